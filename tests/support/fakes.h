#pragma once
// Test doubles for the link's platform: a scripted serial port, timers fired by hand, a clock
// moved by hand and a message sink that records. Nothing here waits on a real clock.
#include "serial_port.h"
#include "timer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavro::test {

class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    // Script. Each refusal closes the port and throws PortError carrying failCause (none when empty).
    bool failOpen = false;               // choosing a port and every operation that needs the port
    QList<int> missingPorts;             // numbers with no device: as failOpen while one is chosen
    int refusedBaud = 0;                 // a speed the device does not take
    std::optional<Parity> refusedParity; // a parity the device does not take
    bool failRead = false;               // read() throws PortError
    QString failCause;
    QList<QByteArray> written; // each write() as one frame
    QByteArray input;          // bytes waiting to be read

    // Puts bytes on the line and raises the receive event, as the port does.
    void receive(const QByteArray &bytes)
    {
        input += bytes;
        emit bytesArrived(int(input.size()));
    }
    // Raises the receive event with a count of its own, as a port whose count is already stale.
    void announce(int count) { emit bytesArrived(count); }
    QByteArray lastFrame() const { return written.isEmpty() ? QByteArray() : written.last(); }

    // As the real port: choosing a number opens it with the format in use; a format set while open
    // is applied at once, while closed it is only kept.
    QList<int> portsChosen; // every setPortNumber(), in order
    void setPortNumber(int n) override
    {
        number_ = n;
        portsChosen << n;
        open_ = false;
        check();
    }
    int portNumber() const override { return number_; }
    void setBaudRate(int b) override
    {
        baud_ = b;
        applyFormat();
    }
    int baudRate() const override { return baud_; }
    void setParity(Parity p) override
    {
        parity_ = p;
        applyFormat();
    }
    Parity parity() const override { return parity_; }
    void setDataBits(int b) override { dataBits = b; }
    void setStopBits(int b) override { stopBits = b; }
    bool isOpen() const { return open_; }
    int dataBits = 8;
    int stopBits = 1;
    int readThreshold = 1;
    void setReadThreshold(int bytes) override { readThreshold = bytes; }

    int clearsSinceWrite = 0; // output clears since the last frame written: each would drop it on a real port
    void clearOutput() override
    {
        check();
        ++clearsSinceWrite;
    }
    void clearInput() override
    {
        check();
        input.clear();
    }
    void write(const std::uint8_t *bytes, int length) override
    {
        check();
        written.append(QByteArray(reinterpret_cast<const char *>(bytes), length));
        clearsSinceWrite = 0;
        if (onWrite)
            onWrite();
    }
    std::function<void()> onWrite; // called as each frame leaves
    int read(std::uint8_t *into, int max) override
    {
        check();
        if (failRead)
            throw PortError("read failed");
        const int n = std::min<int>(max, int(input.size()));
        std::copy_n(input.constData(), n, into);
        input.remove(0, n);
        return n;
    }
    int bytesAvailable() const override { return int(input.size()); }
    int peek(std::uint8_t *into, int max) const override
    {
        const int n = std::min<int>(max, int(input.size()));
        std::copy_n(input.constData(), n, into);
        return n;
    }

private:
    bool formatRefused() const { return baud_ == refusedBaud || parity_ == refusedParity; }
    // Opens the port when it is closed.
    void check()
    {
        refuseIf(failOpen || missingPorts.contains(number_));
        if (!open_)
            refuseIf(formatRefused());
        open_ = true;
    }
    void applyFormat()
    {
        if (open_)
            refuseIf(formatRefused());
    }
    void refuseIf(bool refused)
    {
        if (!refused)
            return;
        open_ = false;
        throw PortError("refused", failCause);
    }
    bool open_ = false;
    int number_ = 1;
    int baud_ = 9600;
    Parity parity_ = Parity::None;
};

class FakeTimer : public Timer {
    Q_OBJECT
public:
    using Timer::Timer;
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    bool isActive() const override { return active_; }
    // Fires once if running with a non-zero interval, as a real tick would.
    bool fire()
    {
        if (!active_ || interval_ <= 0)
            return false;
        emit timeout();
        return true;
    }

private:
    bool active_ = false;
    int interval_ = 0;
};

class FakeTimerFactory : public TimerFactory {
public:
    Timer *create(QObject *parent, const QString &name, int intervalMs) override
    {
        auto *t = new FakeTimer(parent);
        t->setObjectName(name);
        t->setInterval(intervalMs);
        timers.push_back(t);
        return t;
    }
    FakeTimer *byName(const QString &name) const
    {
        for (FakeTimer *t : timers)
            if (t->objectName() == name)
                return t;
        return nullptr;
    }
    std::vector<FakeTimer *> timers;
};

class FakeClock : public Clock {
public:
    // Both clocks move together; they start far apart, as a monotonic clock and the wall clock do.
    qint64 now = 1'700'000'000'000;
    qint64 elapsed = 5'000;
    qint64 elapsedMs() const override { return elapsed; }
    qint64 nowMs() const override { return now; }
    void advance(qint64 ms)
    {
        now += ms;
        elapsed += ms;
    }
};

class RecordingMessages : public MessageSink {
public:
    QStringList shown;
    QStringList informed; // the confirmations among shown, in information boxes
    void show(const QString &text) override { shown << text; }
    void inform(const QString &text) override
    {
        shown << text;
        informed << text;
    }
    QString takeLast() { return shown.isEmpty() ? QString() : shown.takeLast(); }
};

} // namespace tavro::test
