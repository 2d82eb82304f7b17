#pragma once
// A Link on fakes, with an observer that records what the window would be told.
#include "fakes.h"
#include "frame_util.h"
#include "link.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace tavro::test {

// Remembers the largest read the link asked for, so a test can tell it never asked past its buffer.
class ReadLimitPort : public FakeSerialPort {
public:
    using FakeSerialPort::FakeSerialPort;
    int largestRead = 0;
    int reads = 0;
    int read(std::uint8_t *into, int max) override
    {
        ++reads;
        largestRead = std::max(largestRead, max);
        return FakeSerialPort::read(into, max);
    }
};

// Records what the link tells the pages, under the names of the moments.
class LinkRecorder {
public:
    QStringList events;
    QStringList statuses;
    QList<QByteArray> channelFrames; // a null array for "no good frame"

    int count(const QString &event) const { return int(events.count(event)); }

    void attach(Link &link)
    {
        QObject::connect(&link, &Link::inquirySent, [this] { events << "inquirySent"; });
        QObject::connect(&link, &Link::statisticsChanged, [this] { events << "statisticsChanged"; });
        QObject::connect(&link, &Link::status, [this](const QString &text) { statuses << text; });
        QObject::connect(&link, &Link::answerComplete, [this] { events << "answerComplete"; });
        QObject::connect(&link, &Link::answerAccepted, [this] { events << "crcPassed"; });
        QObject::connect(&link, &Link::exchangeEnded, [this](ExchangeOutcome outcome) {
            switch (outcome) {
            case ExchangeOutcome::Answered:
                events << "succeeded";
                break;
            case ExchangeOutcome::Exception:
                events << "exceptionAnswer";
                break;
            case ExchangeOutcome::CrcError:
                events << "crcFailed";
                break;
            case ExchangeOutcome::TimedOut:
                events << "timedOut";
                break;
            case ExchangeOutcome::PortFailed:
                events << "portFailed";
                break;
            }
        });
        QObject::connect(&link, &Link::flushFailed, [this] { events << "flushFailed"; });
        QObject::connect(&link, &Link::runnerGaveUp, [this] { events << "runnerGaveUp"; });
        QObject::connect(&link, &Link::runnerSent,
                         [this](bool write) { events << (write ? "runnerSent write" : "runnerSent read"); });
        QObject::connect(&link, &Link::channelFrame, [this](const std::uint8_t *frame) {
            events << "channelFrame";
            channelFrames << (frame ? QByteArray(reinterpret_cast<const char *>(frame), kChannelFrameLength)
                                    : QByteArray());
        });
    }
};

struct LinkRig {
    ReadLimitPort port;
    FakeTimerFactory timers;
    FakeClock clock;
    RecordingMessages messages;
    LinkRecorder observer;
    Link link{port, timers, clock, messages};

    LinkRig() { observer.attach(link); }
    FakeTimer *waitAnsw() const { return timers.byName(QStringLiteral("TimerWaitAnsw")); }
    FakeTimer *setAuto() const { return timers.byName(QStringLiteral("TimerSetAuto")); }
};

// A channel frame: the header, payload bytes, CRC; 142 bytes.
inline QByteArray channelFrame(char fill)
{
    QByteArray f = bytes({0x55, 0xAA, 0x01, 0x80, 0x8E});
    for (int i = 0; f.size() < kChannelFrameLength - 2; ++i)
        f.append(char(fill + i));
    return withCrc(f);
}

} // namespace tavro::test
