// The serial port over QSerialPort, driven through a pseudo-terminal whose slave side the resolver
// maps to a port number, as an adapter would be.
#include "port_resolver.h"
#include "qt_serial_port.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

using tavro::Parity;
using tavro::PortError;
using tavro::QtSerialPort;

namespace {

// The upper bound for QTRY waits. They return as soon as their condition holds, so this only
// matters on failure or on a slow machine.
constexpr int kIoTimeoutMs = 5000;

// The master side of a pseudo-terminal; the port under test opens its slave.
class Pty {
public:
    // POSIX requires grantpt and unlockpt before the slave can be opened. O_NOCTTY keeps the
    // master from becoming the test's controlling terminal. Any failure aborts the run.
    Pty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            qFatal("no pseudo-terminal: %s", strerror(errno));
        // Non-blocking, so take() returns what is waiting instead of stalling. On an empty master,
        // read returns -1 and the drain loop ends.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        // This is the path the port under test opens, through a run mapping or a symlink.
        slave_ = QString::fromLocal8Bit(ptsname(master_));
    }
    // Closing the master hangs up the slave, and the tests that pull a device out rely on this.
    ~Pty() { close(); }
    // Copies are forbidden because each copy would close the same descriptor.
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const QString &slavePath() const { return slave_; }
    int fd() const { return master_; }

    void send(const QByteArray &bytes) const
    {
        // A short write aborts the run; otherwise later checks would compare against bytes that
        // were never sent.
        if (::write(master_, bytes.constData(), size_t(bytes.size())) != bytes.size())
            qFatal("pty write failed");
    }
    // Whatever the port has written so far.
    QByteArray take() const
    {
        char buf[256];
        QByteArray got;
        // Reads 256 bytes at a time until read returns 0, or -1 once nothing more is waiting.
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    }
    // The line settings the slave side has, which a master shares on Linux.
    termios settings() const
    {
        // Zero-initialised before tcgetattr fills it from the master.
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    void close()
    {
        // Can be called more than once: after the first call, -1 marks the descriptor closed, so
        // the destructor does not close it twice.
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString slave_;
};

} // namespace

// Registers PortFailure so it can be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(tavro::PortFailure)

class TestQtSerialPort : public QObject {
    Q_OBJECT

    static QByteArray readAll(QtSerialPort &port)
    {
        // Sized by what the port reports waiting, then trimmed to the count read actually
        // returned.
        QByteArray got(port.bytesAvailable(), '\0');
        got.resize(port.read(reinterpret_cast<std::uint8_t *>(got.data()), int(got.size())));
        return got;
    }
    static void write(QtSerialPort &port, const QByteArray &bytes)
    {
        port.write(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
    }

private slots:
    // The second line of a port message from what is known of the failure. Each cause names the
    // number and its device and gives one remedy: another device, the dialout group, or closing the
    // other program; a failure none of them mends gives the system's own words.
    void failureCauses_data()
    {
        using Stage = tavro::PortFailure::Stage;
        // Each row holds a failure, the phrases its cause must contain, and the single remedy
        // expected, if any.
        QTest::addColumn<tavro::PortFailure>("failure");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QString>("remedy"); // "device", "dialout", "close" or none
        const QString usb = QStringLiteral("/dev/ttyUSB2");
        // Every failure is for Comm3, and the format text is left empty. Only the format row below
        // fills it in.
        auto failure = [&](QString device, bool exists, bool accessible, QSerialPort::SerialPortError error,
                           QString text, Stage stage = Stage::Open) {
            // The fields in order are the number, the device, whether it exists, whether it is
            // accessible, the Qt error, the system text, the stage and the format text.
            return tavro::PortFailure{3, device, exists, accessible, error, text, stage, QString()};
        };
        // With no device at all, the cause names both ways to map one: the command-line option and
        // the entry in the settings file.
        QTest::newRow("nothing mapped") << failure(QString(), false, false, QSerialPort::NoError, QString())
                                        << QStringList{"Порту Comm3 не соответствует ни одно устройство",
                                                       "--port-map 3=ПУТЬ", "Comm3=ПУТЬ в разделе [Порты]"}
                                        << "device";
        QTest::newRow("device file missing")
            << failure(usb, false, false, QSerialPort::DeviceNotFoundError, "No such file or directory")
            << QStringList{"Comm3 — это /dev/ttyUSB2, но такого устройства нет", "подключите адаптер",
                           "--port-map 3=ПУТЬ"}
            << "device";
        // The node exists and can be opened, yet DeviceNotFoundError still counts as a missing
        // device.
        QTest::newRow("node without its device")
            << failure(usb, true, true, QSerialPort::DeviceNotFoundError, "No such device")
            << QStringList{"Comm3 — это /dev/ttyUSB2, но такого устройства нет"} << "device";
        // A write error on a device that no longer exists is reported as a missing device, not as
        // a write failure.
        QTest::newRow("gone while writing")
            << failure(usb, false, false, QSerialPort::WriteError, "Input/output error", Stage::Write)
            << QStringList{"Comm3 — это /dev/ttyUSB2, но такого устройства нет"} << "device";
        QTest::newRow("not the user's to open")
            << failure(usb, true, false, QSerialPort::PermissionError, "Permission denied")
            << QStringList{"Нет прав на доступ к /dev/ttyUSB2 (Comm3)", "sudo usermod -aG dialout $USER",
                           "войдите в систему заново"}
            << "dialout";
        // When the device is not accessible, the dialout remedy is given whatever Qt error came
        // with it.
        QTest::newRow("not accessible, whatever the error")
            << failure(usb, true, false, QSerialPort::OpenError, "Unknown error")
            << QStringList{"Нет прав на доступ к /dev/ttyUSB2 (Comm3)"} << "dialout";
        // The device is accessible but a PermissionError came anyway, and the system text is about
        // locking, so the device is reported as busy.
        QTest::newRow("locked by another program")
            << failure(usb, true, true, QSerialPort::PermissionError, "Permission error while locking the device")
            << QStringList{"Устройство /dev/ttyUSB2 (Comm3) занято другой программой"} << "close";
        // No remedy applies here, so the cause ends with the system's own text.
        QTest::newRow("other open failure")
            << failure(usb, true, true, QSerialPort::ResourceError, "Input/output error")
            << QStringList{"Устройство /dev/ttyUSB2 (Comm3) не открывается: Input/output error."} << QString();
        QTest::newRow("write failure") << failure(usb, true, true, QSerialPort::WriteError, "Broken pipe", Stage::Write)
                                       << QStringList{"Устройство /dev/ttyUSB2 (Comm3): ошибка записи: Broken pipe."}
                                       << QString();
        QTest::newRow("read failure")
            << failure(usb, true, true, QSerialPort::ReadError, "Input/output error", Stage::Read)
            << QStringList{"Устройство /dev/ttyUSB2 (Comm3): ошибка чтения: Input/output error."} << QString();
        // Built outside the lambda because only this row needs the format text.
        tavro::PortFailure format =
            failure(usb, true, true, QSerialPort::UnsupportedOperationError, "Invalid argument", Stage::Format);
        format.format = QStringLiteral("9600 бод, контроль чётности, 8 бит данных, 1 стоп-бит");
        QTest::newRow("format refused")
            << format
            << QStringList{"Устройство /dev/ttyUSB2 (Comm3) не принимает формат 9600 бод, контроль чётности, 8 бит "
                           "данных, 1 стоп-бит: Invalid argument."}
            << QString();
    }
    void failureCauses()
    {
        QFETCH(tavro::PortFailure, failure);
        QFETCH(QStringList, says);
        QFETCH(QString, remedy);
        const QString cause = tavro::PortFailureCause(failure);
        for (const QString &part : says)
            QVERIFY2(cause.contains(part), qPrintable(cause));
        QVERIFY2(!cause.contains(u'\n'), qPrintable(cause)); // one line under the program's own
        // Each remedy has a telltale phrase. The loop requires the expected phrase and forbids the
        // other two. A row with no remedy therefore forbids all three.
        const std::map<QString, QString> remedies{
            {"device", "выберите другой порт"}, {"dialout", "dialout"}, {"close", "закройте"}};
        for (const auto &[name, words] : remedies)
            QVERIFY2(cause.contains(words) == (name == remedy), qPrintable(cause));
    }

    void receivesAndSends()
    {
        Pty pty;
        // A settings path that is empty and an empty listing leave the run mapping as the only
        // source for Comm3.
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{3, pty.slavePath()}});
        QtSerialPort port(resolver);
        port.setPortNumber(3); // tried at once
        QVERIFY(port.isOpen());
        QCOMPARE(port.deviceName(), pty.slavePath());
        // Starts with an empty input buffer, so the counts below see only the answer.
        port.clearInput();

        QList<int> counts;
        connect(&port, &tavro::SerialPort::bytesArrived, this, [&](int count) {
            QCOMPARE(count, port.bytesAvailable()); // the count is what is waiting right then
            counts.append(count);
        });
        // The length is given explicitly because the bytes include a NUL, which would end a C
        // string.
        const QByteArray answer("\x01\x03\x04\x00\xFF\x12\x34", 7);
        pty.send(answer);
        // The answer may arrive in several pieces, each with its own signal. Each count is the
        // total waiting, so the last count must equal the whole answer.
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), int(answer.size()), kIoTimeoutMs);
        QVERIFY(!counts.isEmpty());
        QCOMPARE(counts.last(), int(answer.size()));

        std::uint8_t first[2] = {};
        QCOMPARE(port.peek(first, 2), 2);
        QCOMPARE(first[0], 0x01);
        QCOMPARE(first[1], 0x03);
        QCOMPARE(port.bytesAvailable(), int(answer.size())); // peeking takes nothing
        QCOMPARE(readAll(port), answer);
        QCOMPARE(port.bytesAvailable(), 0);

        // The length is explicit here as well.
        const QByteArray request("\x01\x03\x00\x00\x00\x3E\xC4\x1A", 8);
        write(port, request);
        QByteArray sent;
        // The written bytes may come out of the master in pieces. sent grows on each retry of the
        // comparison until it holds the whole request.
        QTRY_COMPARE_WITH_TIMEOUT((sent += pty.take()), request, kIoTimeoutMs);
    }

    void clearInputDropsWaitingBytes()
    {
        Pty pty;
        // The listing returns the slave as the only system device, so Comm1 resolves to it without
        // any run mapping.
        PortResolver resolver(AppSettings(QString()), [&pty] { return QStringList{pty.slavePath()}; });
        QtSerialPort port(resolver); // Comm1: the only system device
        // The port opens on first use; clearOutput is called here to make it open.
        port.clearOutput();
        QCOMPARE(port.deviceName(), pty.slavePath());
        pty.send("stale");
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), 5, kIoTimeoutMs);
        port.clearInput();
        QCOMPARE(port.bytesAvailable(), 0);
        std::uint8_t byte;
        // Reading from an empty buffer returns 0 at once instead of waiting.
        QCOMPARE(port.read(&byte, 1), 0);
    }

    // A pseudo-terminal keeps speed and stop bits but always runs 8 bits without parity.
    void lineFormatReachesTheDevice_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("setWhileOpen");
        QTest::newRow("9600, one stop bit, at open") << 9600 << 1 << false;
        QTest::newRow("19200, two stop bits, at open") << 19200 << 2 << false;
        QTest::newRow("1200, two stop bits, while open") << 1200 << 2 << true;
        QTest::newRow("38400, one stop bit, while open") << 38400 << 1 << true;
    }
    void lineFormatReachesTheDevice()
    {
        QFETCH(int, baud);
        QFETCH(int, stopBits);
        QFETCH(bool, setWhileOpen);
        Pty pty;
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{1, pty.slavePath()}});
        QtSerialPort port(resolver);
        // Opening first with another speed and other stop bits means the later setters must
        // reconfigure a live port, not just store values for the next open.
        if (setWhileOpen) {
            port.setBaudRate(4800);
            port.setStopBits(stopBits == 1 ? 2 : 1);
            port.clearOutput();
        }
        port.setBaudRate(baud);
        port.setStopBits(stopBits);
        port.setDataBits(8);
        port.setParity(Parity::None);
        // In the rows set at open, this is the call that opens the port with the settings stored
        // so far.
        port.clearOutput();
        QVERIFY(port.isOpen());
        const termios t = pty.settings();
        // Maps each baud rate in the data to its termios constant. at() would throw for a rate
        // missing from the table.
        const std::map<int, speed_t> speeds{{1200, B1200}, {9600, B9600}, {19200, B19200}, {38400, B38400}};
        QCOMPARE(cfgetospeed(&t), speeds.at(baud));
        QCOMPARE(cfgetispeed(&t), speeds.at(baud));
        QCOMPARE(bool(t.c_cflag & CSTOPB), stopBits == 2);
        // Masking with CSIZE and PARENB must leave exactly CS8, which means eight data bits and no
        // parity.
        QCOMPARE(t.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
        // No hardware or software flow control may be switched on.
        QVERIFY(!(t.c_cflag & CRTSCTS));
        QVERIFY(!(t.c_iflag & (IXON | IXOFF)));
    }

    // The pseudo-terminal stands in for a device that refuses a parity or a character size.
    void refusedLineFormatIsReported_data()
    {
        // Parity travels through the data column as an int and is cast back when used.
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("dataBits");
        QTest::newRow("even parity") << int(Parity::Even) << 8;
        QTest::newRow("seven bits") << int(Parity::None) << 7;
    }
    void refusedLineFormatIsReported()
    {
        QFETCH(int, parity);
        QFETCH(int, dataBits);
        Pty pty;
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{1, pty.slavePath()}});

        // Set on a closed port, the format is only stored. The refusal comes from the first use
        // that opens the port.
        QtSerialPort atOpen(resolver);
        atOpen.setParity(Parity(parity));
        atOpen.setDataBits(dataBits);
        QVERIFY_THROWS_EXCEPTION(PortError, atOpen.clearOutput());
        // After a refused format, the port stays closed.
        QVERIFY(!atOpen.isOpen());

        // Set on the open port, the format is refused at once and the port closed; what is set
        // while it is closed is only kept, so the same refusal is not reported twice.
        QtSerialPort whileOpen(resolver);
        // Opens with the default format, which the device accepts.
        whileOpen.clearOutput();
        try {
            // The setter that makes the format unacceptable throws at once. In the even-parity
            // row, setDataBits is therefore never reached.
            whileOpen.setParity(Parity(parity));
            whileOpen.setDataBits(dataBits);
            QFAIL("no PortError");
        } catch (const PortError &e) {
            QVERIFY2(e.cause().contains(QStringLiteral("не принимает формат")), qPrintable(e.cause()));
            QVERIFY2(e.cause().contains(pty.slavePath()), qPrintable(e.cause()));
        }
        QVERIFY(!whileOpen.isOpen());
        // The same format set again on the now-closed port only stores it, and the next use
        // reports the refusal.
        whileOpen.setParity(Parity(parity));
        whileOpen.setDataBits(dataBits);
        QVERIFY_THROWS_EXCEPTION(PortError, whileOpen.clearOutput());
        whileOpen.setParity(Parity::None); // back to a format the device takes
        whileOpen.setDataBits(8);
        whileOpen.clearOutput();
        QVERIFY(whileOpen.isOpen());
    }

    void choosingANumberTriesItsDevice()
    {
        Pty pty;
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{1, pty.slavePath()}});
        QtSerialPort port(resolver);
        port.setPortNumber(1);
        QVERIFY(port.isOpen());
        // The spy connects to bytesArrived before the byte is sent.
        QSignalSpy arrived(&port, &tavro::SerialPort::bytesArrived);
        pty.send("a");
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), 1, kIoTimeoutMs);
        port.setPortNumber(1); // the number already open keeps its port and what it received
        QCOMPARE(port.bytesAvailable(), 1);

        QVERIFY_THROWS_EXCEPTION(PortError, port.setPortNumber(2)); // Comm2 has no device
        QVERIFY(!port.isOpen());
        QCOMPARE(port.portNumber(), 2); // kept, so the message names it
        // After a failed choice, every use fails again for Comm2; the port does not fall back to
        // the device it had before.
        QVERIFY_THROWS_EXCEPTION(PortError, port.clearOutput());
        port.setPortNumber(1);
        QVERIFY(port.isOpen());
        QCOMPARE(port.bytesAvailable(), 0); // opened afresh
    }

    // The device is found when the same number is chosen again, as a page entry does.
    void aDeviceThatIsNotThereIsNamedAndTriedAgain()
    {
        QTemporaryDir dir;
        // This path does not exist yet; the test creates it later as a link.
        const QString path = dir.filePath(QStringLiteral("ttyUSB7"));
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{6, path}});
        QtSerialPort port(resolver);
        try {
            port.setPortNumber(6);
            QFAIL("no PortError");
        } catch (const PortError &e) {
            // The cause starts with the number and the path. The system's text follows after the
            // colon.
            QVERIFY2(e.cause().startsWith(QStringLiteral("Comm6 — это %1, но такого устройства нет: ").arg(path)),
                     qPrintable(e.cause()));
        }
        QVERIFY(!port.isOpen());

        Pty pty;
        // A symlink to the slave makes the missing name appear, and choosing Comm6 again opens it.
        QVERIFY(QFile::link(pty.slavePath(), path));
        port.setPortNumber(6);
        QVERIFY(port.isOpen());
        // deviceName gives the configured path, the link itself, not the link's target.
        QCOMPARE(port.deviceName(), path);
    }

    // QSerialPort locks the device; a second opening, here or by another program, is refused with
    // a permission error on a device the user may otherwise use: the device is busy.
    void aDeviceHeldElsewhereIsBusy()
    {
        Pty pty;
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{2, pty.slavePath()}});
        // Held in a unique_ptr so its lifetime can end partway through the test, which releases
        // the lock.
        auto holder = std::make_unique<QtSerialPort>(resolver);
        holder->setPortNumber(2);
        QVERIFY(holder->isOpen());

        QtSerialPort port(resolver);
        try {
            port.setPortNumber(2);
            QFAIL("no PortError");
        } catch (const PortError &e) {
            // The whole message is compared word for word, including the remedy.
            QCOMPARE(e.cause(), QStringLiteral("Устройство %1 (Comm2) занято другой программой: закройте её и "
                                               "выберите порт снова.")
                                    .arg(pty.slavePath()));
        }
        QVERIFY(!port.isOpen());

        holder.reset(); // the other program lets go
        port.setPortNumber(2);
        QVERIFY(port.isOpen());
    }

    void everyUseNeedsADevice_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("operation");
        // 0 and 17 are out of range, and 2 maps to a path that cannot exist. Each is tried with
        // all four uses.
        for (const int number : {0, 2, 17})
            for (int operation = 0; operation < 4; ++operation)
                QTest::addRow("Comm%d op%d", number, operation) << number << operation;
    }
    void everyUseNeedsADevice()
    {
        QFETCH(int, number);
        QFETCH(int, operation);
        // Comm1 does have a device, so these rows also show that a failed choice does not fall
        // back to another number.
        PortResolver resolver(AppSettings(QString()), [] { return QStringList{"/dev/ttyS0"}; });
        resolver.setOverrides({{2, QStringLiteral("/nonexistent/tty")}});
        QtSerialPort port(resolver);
        // The failed choice throws, and the port stays on the chosen number.
        QVERIFY_THROWS_EXCEPTION(PortError, port.setPortNumber(number));
        std::uint8_t bytes[4] = {1, 2, 3, 4};
        try {
            switch (operation) {
            case 0:
                port.clearOutput();
                break;
            case 1:
                port.clearInput();
                break;
            case 2:
                port.write(bytes, 4);
                break;
            default:
                port.read(bytes, 4);
                break;
            }
            QFAIL("no PortError");
        } catch (const PortError &e) {
            // The cause always names the number that was chosen.
            QVERIFY(e.cause().contains(QStringLiteral("Comm%1").arg(number)));
            // what() carries the same text as cause().
            QCOMPARE(QString::fromStdString(e.what()), e.cause());
        }
        // A closed port answers bytesAvailable and peek with 0 instead of throwing.
        QVERIFY(!port.isOpen());
        QCOMPARE(port.bytesAvailable(), 0);
        QCOMPARE(port.peek(bytes, 4), 0);
    }

    void deviceThatVanishesIsReopenedWhenBack()
    {
        QTemporaryDir dir;
        // A link name inside the temporary folder lets the device disappear and come back under
        // the same name.
        const QString link = dir.filePath(QStringLiteral("ttyTavro"));
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{4, link}});
        QtSerialPort port(resolver);
        auto pty = std::make_unique<Pty>();
        QVERIFY(QFile::link(pty->slavePath(), link));
        port.setPortNumber(4);
        QVERIFY(port.isOpen());

        // Pulled out: the line hangs up under the open port, and the device name is gone.
        pty.reset();
        // The name is removed as well, so reopening finds no device.
        QVERIFY(QFile::remove(link));
        // The port notices the hang-up by itself while QTRY processes events; no call into the
        // port is needed.
        QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), kIoTimeoutMs);
        try {
            port.clearOutput();
            QFAIL("no PortError");
        } catch (const PortError &e) {
            QVERIFY2(e.cause().startsWith(QStringLiteral("Comm4 — это %1, но такого устройства нет").arg(link)),
                     qPrintable(e.cause()));
        }
        // Writing also throws while the device is gone.
        QVERIFY_THROWS_EXCEPTION(PortError, write(port, "x"));

        // Plugged in again, under the same name.
        pty = std::make_unique<Pty>();
        // A new pseudo-terminal is linked under the old name.
        QVERIFY(QFile::link(pty->slavePath(), link));
        // The next use reopens the port through the same number.
        port.clearOutput();
        QVERIFY(port.isOpen());
        QSignalSpy arrived(&port, &tavro::SerialPort::bytesArrived);
        pty->send("ok");
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), 2, kIoTimeoutMs);
        QVERIFY(!arrived.isEmpty());
        QCOMPARE(readAll(port), QByteArray("ok"));
    }

    void writeToAHungUpLineClosesThePort()
    {
        Pty pty;
        PortResolver resolver(AppSettings(QString()), [] { return QStringList(); });
        resolver.setOverrides({{1, pty.slavePath()}});
        QtSerialPort port(resolver);
        port.clearOutput();
        // Closing the master hangs up the slave under the open port.
        pty.close();
        // Whichever comes first, the hang-up noticed on reading or the failed write, closes it.
        try {
            write(port, "abc");
        } catch (const PortError &) {
        }
        // Once the hang-up is noticed, the port closes without any further call.
        QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), kIoTimeoutMs);
        QVERIFY_THROWS_EXCEPTION(PortError, port.clearInput()); // the slave went with its master
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which gives them the event loop that
// QTRY and the port's signals need.
QTEST_GUILESS_MAIN(TestQtSerialPort)
#include "tst_qt_serial_port.moc"
