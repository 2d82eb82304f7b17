#pragma once
// The simulated line without a tty and without a clock: the dispatcher with a recording port,
// driven through time by the test as the line server drives it.
#include "line_dispatcher.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace tavro::test {

constexpr std::int64_t kMs = 1'000'000;

class RecordingPort : public sim::LinePort {
public:
    struct Write {
        std::int64_t at;
        QByteArray bytes;
    };

    std::int64_t now = 0;
    QList<Write> writes;
    QList<std::pair<std::int64_t, std::uint32_t>> speeds; // when, baud
    QStringList logs;

    void write(const std::uint8_t *bytes, std::size_t length) override
    {
        writes.append({now, QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length))});
    }
    void setSpeed(std::uint32_t baud) override { speeds.append({now, baud}); }
    void log(const std::string &line) override { logs.append(QString::fromStdString(line)); }
    std::time_t wallTime() const override { return 1700000000; }

    QByteArray written() const
    {
        QByteArray all;
        for (const auto &w : writes)
            all += w.bytes;
        return all;
    }
    // When the byte at offset of everything written went out.
    std::int64_t writtenAt(qsizetype offset) const
    {
        for (const auto &w : writes) {
            if (offset < w.bytes.size())
                return w.at;
            offset -= w.bytes.size();
        }
        return -1;
    }
};

class LineRig {
public:
    explicit LineRig(const sim::LineSettings &settings = {}) : dispatcher(settings, port) {}

    // Lets the line run up to t, waking whenever the dispatcher asks to.
    void runUntil(std::int64_t t)
    {
        for (int steps = 0; const auto wake = dispatcher.nextWake(port.now); ++steps) {
            if (*wake > t)
                break;
            if (steps > 1'000'000)
                qFatal("the line keeps asking to wake at %lld", static_cast<long long>(*wake));
            port.now = *wake;
            dispatcher.advance(port.now);
        }
        port.now = t;
        dispatcher.advance(t);
    }

    // Bytes arriving at t.
    void send(const QByteArray &bytes, std::int64_t t)
    {
        runUntil(t);
        dispatcher.received(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()), t);
        dispatcher.advance(t);
    }

    RecordingPort port;
    sim::LineDispatcher dispatcher;
};

} // namespace tavro::test
