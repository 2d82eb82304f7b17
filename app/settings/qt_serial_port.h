#pragma once
#include "serial_port.h"

#include <QSerialPort>

#include <termios.h>

class PortResolver;

namespace tavro {

// What is known about a device that failed, gathered when it failed so the explanation can be
// worked out (and tested) without the device.
struct PortFailure {
    enum class Stage { Open, Format, Write, Read };
    int number = 0;
    QString device;          // what Comm<number> stands for; empty when nothing is mapped to it
    bool exists = false;     // the device path is there
    bool accessible = false; // the user may read and write it
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorText; // the system's own words
    Stage stage = Stage::Open;
    QString format; // the line format, when the device refused it
};

// The second line of a port message: which device Comm<number> is, why it failed and what to do.
QString PortFailureCause(const PortFailure &failure);

// The program's serial line over QSerialPort. The port number becomes a device through the
// resolver each time the port is opened, so an adapter plugged in later is found. Choosing a number
// opens the port to try it; a port not chosen yet opens on first use. A device that fails while
// open (an adapter pulled out) is closed, so the next use reports PortError while it is gone and
// opens it again once it is back.
class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    // The resolver must outlive the port.
    explicit QtSerialPort(const PortResolver &resolver, QObject *parent = nullptr);

    void setPortNumber(int number) override;
    int portNumber() const override { return number_; }
    void setBaudRate(int baud) override;
    int baudRate() const override { return baud_; }
    void setParity(Parity parity) override;
    Parity parity() const override { return parity_; }
    void setDataBits(int bits) override;
    void setStopBits(int bits) override;

    void clearOutput() override;
    void clearInput() override;
    void write(const std::uint8_t *bytes, int length) override;
    int read(std::uint8_t *into, int max) override;

    void setReadThreshold(int bytes) override;
    int bytesAvailable() const override;
    int peek(std::uint8_t *into, int max) const override;

    bool isOpen() const { return serial_->isOpen(); }
    // The device path in use; empty while closed.
    QString deviceName() const;

private:
    void ensureOpen();
    bool applyFormat();
    void applyToOpenPort();
    QString formatText() const;
    [[noreturn]] void fail(PortFailure::Stage stage);
    void onError(QSerialPort::SerialPortError error);

    const PortResolver &resolver_;
    QSerialPort *const serial_;
    QString device_; // as last resolved, where QSerialPort keeps only a short name
    int number_ = 1;
    int baud_ = 9600;
    Parity parity_ = Parity::None;
    int dataBits_ = 8;
    int stopBits_ = 1;
    int threshold_ = 1; // applied to the device while open
    // The terminal settings QSerialPort gave the device, read once after each open or change of
    // format: the threshold changes several times an answer and need not read them each time.
    termios lineSettings_{};
    bool lineSettingsRead_ = false;
};

} // namespace tavro
