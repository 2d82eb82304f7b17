#include "qt_serial_port.h"

#include "port_resolver.h"

#include <QFile>
#include <QFileInfo>

#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace tavro {

QString PortFailureCause(const PortFailure &failure)
{
    const QString comm = QStringLiteral("Comm%1").arg(failure.number);
    // A number without a device: another adapter, another port, or a device named for the number.
    const QString choose = QStringLiteral("подключите адаптер или выберите другой порт, либо укажите устройство "
                                          "ключом --port-map %1=ПУТЬ или строкой Comm%1=ПУТЬ в разделе [Порты] "
                                          "файла Tavro.ini.")
                               .arg(failure.number);
    if (failure.device.isEmpty())
        return QStringLiteral("Порту %1 не соответствует ни одно устройство: ").arg(comm) + choose;
    if (!failure.exists || failure.error == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("%1 — это %2, но такого устройства нет: ").arg(comm, failure.device) + choose;
    if (!failure.accessible)
        return QStringLiteral("Нет прав на доступ к %1 (%2): добавьте пользователя в группу dialout "
                              "(sudo usermod -aG dialout $USER) и войдите в систему заново.")
            .arg(failure.device, comm);
    // Readable and writable, yet refused: another program holds the device or its lock file.
    if (failure.error == QSerialPort::PermissionError)
        return QStringLiteral("Устройство %1 (%2) занято другой программой: закройте её и выберите порт снова.")
            .arg(failure.device, comm);
    const QString device = QStringLiteral("Устройство %1 (%2)").arg(failure.device, comm);
    switch (failure.stage) {
    case PortFailure::Stage::Format:
        return QStringLiteral("%1 не принимает формат %2: %3.").arg(device, failure.format, failure.errorText);
    case PortFailure::Stage::Write:
        return QStringLiteral("%1: ошибка записи: %2.").arg(device, failure.errorText);
    case PortFailure::Stage::Read:
        return QStringLiteral("%1: ошибка чтения: %2.").arg(device, failure.errorText);
    case PortFailure::Stage::Open:
        break;
    }
    return QStringLiteral("%1 не открывается: %2.").arg(device, failure.errorText);
}

QtSerialPort::QtSerialPort(const PortResolver &resolver, QObject *parent)
    : SerialPort(parent), resolver_(resolver), serial_(new QSerialPort(this))
{
    connect(serial_, &QSerialPort::readyRead, this, [this] { emit bytesArrived(int(serial_->bytesAvailable())); });
    connect(serial_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QString QtSerialPort::deviceName() const
{
    return serial_->isOpen() ? device_ : QString();
}

void QtSerialPort::setPortNumber(int number)
{
    if (number == number_ && serial_->isOpen())
        return;
    number_ = number;
    if (serial_->isOpen())
        serial_->close();
    ensureOpen(); // the number is tried now, not at the first request
}

void QtSerialPort::setBaudRate(int baud)
{
    baud_ = baud;
    applyToOpenPort();
}

void QtSerialPort::setParity(Parity parity)
{
    parity_ = parity;
    applyToOpenPort();
}

void QtSerialPort::setDataBits(int bits)
{
    dataBits_ = bits;
    applyToOpenPort();
}

void QtSerialPort::setStopBits(int bits)
{
    stopBits_ = bits;
    applyToOpenPort();
}

bool QtSerialPort::applyFormat()
{
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (parity_ == Parity::Odd)
        parity = QSerialPort::OddParity;
    else if (parity_ == Parity::Even)
        parity = QSerialPort::EvenParity;
    const auto dataBits = static_cast<QSerialPort::DataBits>(std::clamp(dataBits_, 5, 8));
    const auto stopBits = stopBits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    return serial_->setBaudRate(baud_) && serial_->setParity(parity) && serial_->setDataBits(dataBits) &&
           serial_->setStopBits(stopBits) && serial_->setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialPort::applyToOpenPort()
{
    threshold_ = 1; // a new format is applied with QSerialPort's own VMIN 0
    lineSettingsRead_ = false;
    // A closed port takes the value at its next opening, which reports a refusal then.
    if (serial_->isOpen() && !applyFormat())
        fail(PortFailure::Stage::Format);
}

QString QtSerialPort::formatText() const
{
    const QString parity = parity_ == Parity::Odd    ? QStringLiteral("контроль нечётности")
                           : parity_ == Parity::Even ? QStringLiteral("контроль чётности")
                                                     : QStringLiteral("без контроля чётности");
    const QString stopBits = stopBits_ == 2 ? QStringLiteral("2 стоп-бита") : QStringLiteral("1 стоп-бит");
    return QStringLiteral("%1 бод, %2, %3 бит данных, %4")
        .arg(QString::number(baud_), parity, QString::number(std::clamp(dataBits_, 5, 8)), stopBits);
}

void QtSerialPort::fail(PortFailure::Stage stage)
{
    PortFailure failure;
    failure.number = number_;
    failure.device = device_;
    failure.error = serial_->error();
    failure.errorText = serial_->errorString();
    failure.stage = stage;
    if (stage == PortFailure::Stage::Format)
        failure.format = formatText();
    if (serial_->isOpen())
        serial_->close();
    if (!device_.isEmpty()) {
        failure.exists = QFileInfo::exists(device_);
        failure.accessible = failure.exists && ::access(QFile::encodeName(device_).constData(), R_OK | W_OK) == 0;
    }
    const QString cause = PortFailureCause(failure);
    throw PortError(cause.toStdString(), cause);
}

void QtSerialPort::ensureOpen()
{
    if (serial_->isOpen())
        return;
    serial_->clearError();
    device_ = resolver_.resolve(number_);
    if (device_.isEmpty())
        fail(PortFailure::Stage::Open);
    serial_->setPortName(device_);
    if (!serial_->open(QIODevice::ReadWrite))
        fail(PortFailure::Stage::Open);
    threshold_ = 1; // QSerialPort opens with VMIN 0: every byte is reported
    lineSettingsRead_ = false;
    if (!applyFormat())
        fail(PortFailure::Stage::Format);
}

void QtSerialPort::setReadThreshold(int bytes)
{
    // The terminal driver's VMIN with VTIME 0: poll() reports the line readable only once that
    // many bytes are in, so the pieces of an answer do not each wake the program.
    bytes = std::clamp(bytes, 1, 255);
    if (!serial_->isOpen() || bytes == threshold_)
        return;
    const int fd = int(serial_->handle());
    if (!lineSettingsRead_) {
        if (tcgetattr(fd, &lineSettings_) != 0)
            return;
        lineSettingsRead_ = true;
    }
    lineSettings_.c_cc[VMIN] = cc_t(bytes);
    lineSettings_.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &lineSettings_) == 0)
        threshold_ = bytes;
    else
        lineSettingsRead_ = false;
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    // A device gone away or failing mid-transfer is closed, so the next use opens it afresh. A line that
    // hung up (an adapter's driver gone, a pseudo-terminal's master closed) keeps raising ReadError.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError)
        serial_->close();
}

void QtSerialPort::clearOutput()
{
    ensureOpen();
    serial_->clear(QSerialPort::Output);
}

void QtSerialPort::clearInput()
{
    ensureOpen();
    serial_->clear(QSerialPort::Input); // drops QSerialPort's own buffer as well as the driver's
}

void QtSerialPort::write(const std::uint8_t *bytes, int length)
{
    ensureOpen();
    if (serial_->write(reinterpret_cast<const char *>(bytes), length) != length)
        fail(PortFailure::Stage::Write);
    serial_->flush(); // hand the bytes to the driver now rather than when the event loop runs
}

int QtSerialPort::read(std::uint8_t *into, int max)
{
    ensureOpen();
    const qint64 n = serial_->read(reinterpret_cast<char *>(into), std::max(max, 0));
    if (n < 0)
        fail(PortFailure::Stage::Read);
    return int(n);
}

int QtSerialPort::bytesAvailable() const
{
    return serial_->isOpen() ? int(serial_->bytesAvailable()) : 0;
}

int QtSerialPort::peek(std::uint8_t *into, int max) const
{
    if (!serial_->isOpen())
        return 0;
    return int(std::max<qint64>(serial_->peek(reinterpret_cast<char *>(into), std::max(max, 0)), 0));
}

} // namespace tavro
