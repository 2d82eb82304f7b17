#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavro {

// A port that cannot be opened or used. The link turns it into the port message of the program;
// the cause, when there is one, tells the user which device failed, why, and what to do about it.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string &what, const QString &cause = QString())
        : std::runtime_error(what), cause_(cause)
    {
    }
    const QString &cause() const { return cause_; }
    // The program's own first line, with the cause on a second line when there is one.
    QString withCause(const QString &firstLine) const
    {
        return cause_.isEmpty() ? firstLine : firstLine + u'\n' + cause_;
    }

private:
    QString cause_;
};

enum class Parity { None = 0, Odd = 1, Even = 2 };

// The serial line as the link sees it: numbered "Comm" ports, tried when chosen and otherwise
// opened on first use, with block reads and writes and an event for bytes that arrive.
// Implemented over QSerialPort in the program, over a pseudo-terminal in tests, and by a
// scripted fake.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // 1..16. Tries the device at once: opens it with the format in use, PortError when it cannot
    // (the number is kept, so messages name it). The number already open keeps its port; the number
    // of a closed port is tried again.
    virtual void setPortNumber(int number) = 0;
    virtual int portNumber() const = 0;
    // The line format. An open port that refuses it is closed and PortError is thrown; a closed
    // port only keeps the value for its next opening, so a missing device is reported once.
    virtual void setBaudRate(int baud) = 0;
    virtual int baudRate() const = 0;
    virtual void setParity(Parity parity) = 0;
    virtual Parity parity() const = 0;
    virtual void setDataBits(int bits) = 0;
    virtual void setStopBits(int bits) = 0;

    // Each of these opens the port when it is closed; PortError when it cannot.
    virtual void clearOutput() = 0;
    virtual void clearInput() = 0;
    virtual void write(const std::uint8_t *bytes, int length) = 0;
    virtual int read(std::uint8_t *into, int max) = 0;

    // bytesArrived may wait until this many bytes are waiting (1: every byte). Saves waking the
    // program for every piece of an answer whose length is known; ports that cannot do it ignore it.
    virtual void setReadThreshold(int bytes) { (void)bytes; }

    virtual int bytesAvailable() const = 0;
    virtual int peek(std::uint8_t *into, int max) const = 0;

signals:
    // Bytes are waiting; count is how many at this moment.
    void bytesArrived(int count);
};

} // namespace tavro
