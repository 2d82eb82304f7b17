// Port numbers to devices: the run's mapping, Tavro.ini, then the system's devices in order.
#include "cp1251.h"
#include "port_resolver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using PortMap = QMap<int, QString>;

class TestPortResolver : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Every call rewrites the same file in the temporary folder, so all AppSettings made by one
    // test object share one path. The text is stored as code page 1251 bytes, so Cyrillic section
    // names reach the reader in the encoding it decodes. A failed open aborts the whole run
    // instead of letting rows pass on defaults.
    AppSettings settingsWith(const QString &iniText)
    {
        const QString path = dir_.filePath(QStringLiteral("Tavro.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot prepare %s", qPrintable(path));
        file.write(toCp1251(iniText));
        return AppSettings(path);
    }

private slots:
    // Each row gives the run mapping, the settings file text, the system device listing, the
    // number asked for and the device expected; an empty expected device means the number resolves
    // to nothing.
    void resolves_data()
    {
        QTest::addColumn<PortMap>("overrides");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("device");

        // The listing is given out of order. The rows below expect it numbered ttyUSB0, ttyUSB1,
        // ttyACM0, ttyS0 for Comm1 to Comm4.
        const QStringList system{"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"};
        // Comm1 has a device in the settings file and Comm3 an empty value. Rows expect the empty
        // value to fall through to the system listing rather than resolve to an empty device.
        const QString ini = QStringLiteral("[Порты]\nComm1=/dev/ttyS4\nComm3=\n");
        // Comm5 has no system device, since the listing holds four, so it can only be reached
        // through this mapping.
        const PortMap run{{1, "/tmp/pty1"}, {5, "/tmp/pty5"}};

        QTest::newRow("run mapping wins over ini") << run << ini << system << 1 << "/tmp/pty1";
        QTest::newRow("run mapping past the system list") << run << ini << system << 5 << "/tmp/pty5";
        QTest::newRow("ini wins over system") << PortMap{} << ini << system << 1 << "/dev/ttyS4";
        // Section and key names match regardless of letter case, Cyrillic included.
        QTest::newRow("ini key in other case") << PortMap{} << "[порты]\ncomm2=/dev/x\n" << system << 2 << "/dev/x";
        QTest::newRow("empty ini value falls to system") << PortMap{} << ini << system << 3 << "/dev/ttyACM0";
        QTest::newRow("system, first is the lowest USB") << PortMap{} << QString() << system << 1 << "/dev/ttyUSB0";
        QTest::newRow("system, second") << PortMap{} << QString() << system << 2 << "/dev/ttyUSB1";
        QTest::newRow("system, last") << PortMap{} << QString() << system << 4 << "/dev/ttyS0";
        // Comm1 is claimed by both the run and the settings file, yet Comm2 still gets the second
        // system device. System numbering counts the listing alone, not the numbers that other
        // sources take.
        QTest::newRow("system numbering ignores other sources") << run << ini << system << 2 << "/dev/ttyUSB1";
        QTest::newRow("past the system list") << PortMap{} << QString() << system << 5 << "";
        QTest::newRow("no devices at all") << PortMap{} << QString() << QStringList{} << 1 << "";
        // Numbers outside 1 to 16 resolve to nothing, even when the settings file or the run
        // mapping names a device for them.
        QTest::newRow("zero") << PortMap{} << "[Порты]\nComm0=/dev/x\n" << system << 0 << "";
        QTest::newRow("seventeen") << PortMap{{17, "/dev/x"}} << "[Порты]\nComm17=/dev/x\n" << system << 17 << "";
        QTest::newRow("negative") << PortMap{} << QString() << system << -1 << "";
    }
    // Every source is rebuilt per row. The listing lambda captures the row's list by value, so the
    // resolver may call it at any time while it lives.
    void resolves()
    {
        QFETCH(PortMap, overrides);
        QFETCH(QString, ini);
        QFETCH(QStringList, system);
        QFETCH(int, number);
        QFETCH(QString, device);
        PortResolver resolver(settingsWith(ini), [system] { return system; });
        // The mapping is set after construction, so the resolver has to consult it on each
        // resolve.
        resolver.setOverrides(overrides);
        QCOMPARE(resolver.resolve(number), device);
    }

    // The second settingsWith rewrites the path the first AppSettings already points at. The
    // resolver must therefore read the file as it is at each resolve, not as it was when it was
    // built.
    void seesIniChangesAfterConstruction()
    {
        AppSettings settings = settingsWith(QString());
        const PortResolver resolver(settings, [] { return QStringList{"/dev/ttyS0"}; });
        QCOMPARE(resolver.resolve(1), QStringLiteral("/dev/ttyS0"));
        settingsWith(QStringLiteral("[Порты]\nComm1=/dev/other\n"));
        QCOMPARE(resolver.resolve(1), QStringLiteral("/dev/other"));
    }

    void ordersSystemDevices_data()
    {
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QStringList>("ordered");
        // Numeric suffixes compare as numbers, so ttyUSB10 comes after ttyUSB2 instead of before
        // it as plain text would.
        QTest::newRow("usb numbers as numbers") << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyUSB0"}
                                                << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10"};
        QTest::newRow("usb, then acm, then the rest")
            << QStringList{"/dev/ttyS0", "/dev/ttyACM1", "/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyUSB3"}
            << QStringList{"/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/rfcomm0", "/dev/ttyS0"};
        // Outside the USB and ACM groups, names sort by their text and then by number, so ttyAMA0
        // comes before every ttyS and ttyS10 comes last.
        QTest::newRow("the rest by name, numbers as numbers")
            << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyAMA0", "/dev/ttyS1", "/dev/ttyS0"}
            << QStringList{"/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10"};
        // A digit run beyond the range of any integer type must still sort after a short one, so
        // the comparison cannot simply convert it to a fixed-width number.
        QTest::newRow("long numbers do not overflow") << QStringList{"/dev/ttyS99999999999999999999", "/dev/ttyS3"}
                                                      << QStringList{"/dev/ttyS3", "/dev/ttyS99999999999999999999"};
        // Repeated names appear once in the result.
        QTest::newRow("duplicates once") << QStringList{"/dev/ttyS1", "/dev/ttyS1", "/dev/ttyUSB0"}
                                         << QStringList{"/dev/ttyUSB0", "/dev/ttyS1"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void ordersSystemDevices()
    {
        QFETCH(QStringList, reported);
        QFETCH(QStringList, ordered);
        QCOMPARE(PortResolver::orderSystemPorts(reported), ordered);
    }

    // A sysfs tty class folder as the kernel lays it out: each tty a link to its folder, a device
    // link where hardware sits behind it, and a "type" for the UART slots.
    void listsTheTtysWithADevice()
    {
        QTemporaryDir sys;
        const QDir root(sys.path());
        // Builds devices/<name>, with an optional device subfolder and type file, and links
        // class/tty/<name> to it as sysfs does. A QVERIFY inside the lambda returns only from the
        // lambda; the failure is still recorded.
        const auto tty = [&](const QString &name, bool device, const QByteArray &type = QByteArray()) {
            const QString folder = QStringLiteral("devices/") + name;
            root.mkpath(folder);
            if (device)
                root.mkpath(folder + QStringLiteral("/device"));
            // A null type means no type file at all, which is not the same as an empty one.
            if (!type.isNull()) {
                QFile file(root.filePath(folder + QStringLiteral("/type")));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(type);
            }
            root.mkpath(QStringLiteral("class/tty"));
            QVERIFY(QFile::link(root.filePath(folder), root.filePath(QStringLiteral("class/tty/") + name)));
        };
        tty(QStringLiteral("ttyUSB0"), true);
        tty(QStringLiteral("ttyACM1"), true);
        tty(QStringLiteral("ttyS0"), true, "4\n"); // a 16550A
        tty(QStringLiteral("ttyS1"), true, "0\n"); // a slot without a UART
        tty(QStringLiteral("ttyS2"), true, "garbage");
        tty(QStringLiteral("tty0"), false); // a virtual console
        tty(QStringLiteral("ptmx"), false);

        // Only entries with a device link are kept, and the slot whose type reads 0 is dropped. An
        // unparsable type keeps its entry. The result is sorted by name and placed under the given
        // device folder; it is not put in USB-first order.
        QCOMPARE(PortResolver::serialPortsIn(root.filePath(QStringLiteral("class/tty")), QStringLiteral("/dev")),
                 (QStringList{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyUSB0"}));
        // A folder that does not exist gives an empty list rather than an error.
        QCOMPARE(PortResolver::serialPortsIn(root.filePath(QStringLiteral("missing")), QStringLiteral("/dev")),
                 QStringList());
    }

    void describesEachNumber()
    {
        int listings = 0;
        // The listing counts its calls so the test can check how often describeAll asks for system
        // devices.
        PortResolver resolver(settingsWith(QStringLiteral("[Порты]\nComm2=/dev/fromini\n")), [&listings] {
            ++listings;
            return QStringList{"/dev/ttyUSB0"};
        });
        resolver.setOverrides({{3, "/tmp/pty"}});
        QCOMPARE(resolver.describe(1), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(resolver.describe(2), QStringLiteral("/dev/fromini"));
        QCOMPARE(resolver.describe(3), QStringLiteral("/tmp/pty"));
        // A number with no device is described by a message that names it, not by an empty string.
        QCOMPARE(resolver.describe(4), QStringLiteral("Нет устройства для Comm4"));

        // The counter is reset so that only the listings made by describeAll are counted.
        listings = 0;
        const QStringList all = resolver.describeAll();
        // describeAll lists the system devices once for all sixteen numbers, not once per number.
        QCOMPARE(listings, 1);
        // There is one entry per number from Comm1 to Comm16, in order.
        QCOMPARE(all.size(), 16);
        QCOMPARE(all.mid(0, 4), (QStringList{"/dev/ttyUSB0", "/dev/fromini", "/tmp/pty", "Нет устройства для Comm4"}));
        QCOMPARE(all.last(), QStringLiteral("Нет устройства для Comm16"));
    }

    void parsesPortMapEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<PortMap>("ports");
        QTest::addColumn<QStringList>("badEntries");
        QTest::newRow("none") << QStringList{} << PortMap{} << QStringList{};
        QTest::newRow("one") << QStringList{"1=/dev/pts/3"} << PortMap{{1, "/dev/pts/3"}} << QStringList{};
        // The result is a map, so the order of the entries does not affect it.
        QTest::newRow("several") << QStringList{"16=/b", "2=/a"} << PortMap{{2, "/a"}, {16, "/b"}} << QStringList{};
        // When the same number appears twice, the later entry wins. Reading the settings file
        // keeps the first instead.
        QTest::newRow("later wins") << QStringList{"2=/a", "2=/b"} << PortMap{{2, "/b"}} << QStringList{};
        // Only the first equals sign separates the number from the path.
        QTest::newRow("equals in path") << QStringList{"3=/tmp/a=b"} << PortMap{{3, "/tmp/a=b"}} << QStringList{};
        QTest::newRow("blanks") << QStringList{" 4 = /x "} << PortMap{{4, "/x"}} << QStringList{};
        QTest::newRow("not a number") << QStringList{"x=/a"} << PortMap{} << QStringList{"x=/a"};
        // Only 1 to 16 are accepted; 0 and 17 are both rejected as bad entries.
        QTest::newRow("zero") << QStringList{"0=/a"} << PortMap{} << QStringList{"0=/a"};
        QTest::newRow("seventeen") << QStringList{"17=/a"} << PortMap{} << QStringList{"17=/a"};
        QTest::newRow("no path") << QStringList{"5="} << PortMap{} << QStringList{"5="};
        QTest::newRow("no equals") << QStringList{"5"} << PortMap{} << QStringList{"5"};
        QTest::newRow("no number") << QStringList{"=/a"} << PortMap{} << QStringList{"=/a"};
        // Bad entries do not discard the good ones. Each bad entry gets its own error line, in
        // input order.
        QTest::newRow("good ones kept") << QStringList{"1=/a", "bad", "2=/b", "99=/c"} << PortMap{{1, "/a"}, {2, "/b"}}
                                        << QStringList{"bad", "99=/c"};
    }
    void parsesPortMapEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(PortMap, ports);
        QFETCH(QStringList, badEntries);
        QString error;
        QCOMPARE(parsePortMapArgs(entries, &error), ports);
        // An empty error means no bad lines; splitting an empty string would give one empty line
        // instead.
        const QStringList lines = error.isEmpty() ? QStringList() : error.split(u'\n');
        QCOMPARE(lines.size(), badEntries.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].contains(badEntries[i]), qPrintable(lines[i]));
        // The error pointer is optional; without it the parse result must be the same.
        QCOMPARE(parsePortMapArgs(entries), ports); // the error text is optional
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestPortResolver)
#include "tst_port_resolver.moc"
