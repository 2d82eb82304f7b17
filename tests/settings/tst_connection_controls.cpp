// The "Связь" fields when the port fails: the loader's messages, the selectors' reactions, and the
// cause under the program's own first line, through the real window.
#include "connection_controls.h"
#include "measure_page.h"
#include "port_resolver.h"
#include "qt_serial_port.h"
#include "window_rig.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kCause = QStringLiteral("Устройство /dev/ttyUSB0 (Comm1) занято другой программой.");
const QStringList kPortSelectors{"ComboBoxPort1", "ComboBoxPort2", "ComboBoxPort3", "ComboBoxPort4", "ComboBoxPort5"};

// The window started on a port already scripted to fail, so the loader of the start meets it.
struct StartRig {
    QTemporaryDir dir;
    FakeSerialPort port;
    FakeTimerFactory timers;
    FakeClock clock;
    RecordingMessages messages;
    AppSettings settings{dir.filePath(QStringLiteral("Tavro.ini"))};
    std::unique_ptr<MainWindow> window;

    StartRig(const QString &iniText, const std::function<void(FakeSerialPort &)> &script)
    {
        QFile f(settings.filePath());
        if (!f.open(QIODevice::WriteOnly) || f.write(toCp1251(iniText)) < 0)
            qFatal("cannot write the settings file");
        f.close();
        script(port);
        window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, nullptr});
    }
    ~StartRig() { window.reset(); }
    // A control of any page, every page built by then.
    template <class T> T *find(const char *name) const
    {
        window->pages();
        return window->findChild<T *>(QString::fromLatin1(name));
    }
};

template <class Rig> QStringList selectorTexts(const Rig &rig)
{
    QStringList texts;
    for (const QString &name : kPortSelectors)
        texts << rig.template find<QComboBox>(name.toLatin1().constData())->currentText();
    return texts;
}

void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestConnectionControls : public QObject {
    Q_OBJECT

private slots:
    // Each failing step of the loader shows its own box, the program's line over the cause, and the
    // loader goes on with the next step; a port that failed only keeps what the later steps set.
    void loaderReportsEachFailingStep_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QList<int>>("missingPorts");
        QTest::addColumn<int>("refusedBaud");
        QTest::addColumn<int>("refusedParity"); // -1: every parity is taken
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("storedPort");
        const QString ini = QStringLiteral("[Соединение]\nПорт=3\nСкорость=19200\nПаритет=1\n");
        QTest::newRow("port") << ini << QList<int>{3} << 0 << -1
                              << QStringList{"Ошибка при чтении номера порта: COM 3\n" + kCause} << 3 << 19200 << 1
                              << 3;
        QTest::newRow("speed") << ini << QList<int>() << 19200 << -1
                               << QStringList{"Ошибка при чтении скорости порта: COM 3\n" + kCause} << 3 << 19200 << 1
                               << 3;
        QTest::newRow("parity") << ini << QList<int>() << 0 << 1
                                << QStringList{"Ошибка при чтении паритета порта: COM 3\n" + kCause} << 3 << 19200 << 1
                                << 3;
        QTest::newRow("port out of range, the first port missing")
            << "[Соединение]\nПорт=17\nСкорость=19200\n"
            << QList<int>{1} << 0 << -1
            << QStringList{"Ошибочный номер порта: COM 17", "Ошибка при чтении номера порта: COM 1\n" + kCause} << 1
            << 19200 << 0 << 1;
        QTest::newRow("speed out of range, the device refusing 9600")
            << "[Соединение]\nСкорость=100\n"
            << QList<int>() << 9600 << -1
            << QStringList{"Ошибка при чтении номера порта: COM 1\n" + kCause, "Ошибочная скорость порта: 100"} << 1
            << 9600 << 0 << 1;
    }
    void loaderReportsEachFailingStep()
    {
        QFETCH(QString, ini);
        QFETCH(QList<int>, missingPorts);
        QFETCH(int, refusedBaud);
        QFETCH(int, refusedParity);
        QFETCH(QStringList, messages);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, storedPort);
        StartRig rig(ini, [&](FakeSerialPort &p) {
            p.missingPorts = missingPorts;
            p.refusedBaud = refusedBaud;
            if (refusedParity >= 0)
                p.refusedParity = Parity(refusedParity);
            p.failCause = kCause;
        });
        QCOMPARE(rig.messages.shown, messages);
        QCOMPARE(rig.port.portNumber(), port);
        QCOMPARE(rig.port.baudRate(), baud);
        QCOMPARE(int(rig.port.parity()), parity);
        QCOMPARE(rig.port.dataBits, 8);
        QCOMPARE(rig.port.stopBits, 1);
        QCOMPARE(selectorTexts(rig), QStringList(5, QStringLiteral("Comm%1").arg(port)));
        QCOMPARE(rig.find<QComboBox>("ComboBoxBaud1")->currentIndex(), ConnectionControls::BaudIndex(baud));
        QCOMPARE(AppSettings(rig.settings.filePath()).port(), storedPort);
    }

    // A port chosen on the first three pages that fails is reported and nothing else changes; on the
    // information channel and energy pages the first port is taken instead, everywhere and in the file.
    void failedPortChoice_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QList<int>>("missingPorts");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("selectors");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("storedPort");
        const QString comm7 = "Ошибка при чтении номера порта: COM 7\n" + kCause;
        const QString comm1 = "Ошибка при чтении номера порта: COM 1\n" + kCause;
        for (const char *name : {"ComboBoxPort1", "ComboBoxPort2", "ComboBoxPort3"}) {
            QStringList shown(5, QStringLiteral("Comm2"));
            shown[kPortSelectors.indexOf(QLatin1String(name))] = QStringLiteral("Comm7");
            QTest::addRow("%s stops", name) << name << QList<int>{7} << QStringList{comm7} << shown << 7 << 2;
        }
        for (const char *name : {"ComboBoxPort4", "ComboBoxPort5"}) {
            QTest::addRow("%s falls back", name)
                << name << QList<int>{7} << QStringList{comm7} << QStringList(5, QStringLiteral("Comm1")) << 1 << 1;
            QTest::addRow("%s falls back to a port that fails too", name)
                << name << QList<int>{7, 1} << QStringList{comm7, comm1} << QStringList(5, QStringLiteral("Comm1")) << 1
                << 1;
        }
    }
    void failedPortChoice()
    {
        QFETCH(QString, selector);
        QFETCH(QList<int>, missingPorts);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, selectors);
        QFETCH(int, port);
        QFETCH(int, storedPort);
        WindowRig rig(QStringLiteral("[Соединение]\nПорт=2\n"));
        QVERIFY(rig.messages.shown.isEmpty());
        rig.port.missingPorts = missingPorts;
        rig.port.failCause = kCause;
        choose(rig.find<QComboBox>(selector.toLatin1().constData()), 6);
        QCOMPARE(rig.messages.shown, messages);
        QCOMPARE(selectorTexts(rig), selectors);
        QCOMPARE(rig.port.portNumber(), port);
        QCOMPARE(AppSettings(rig.settings.filePath()).port(), storedPort);
    }

    void speedTheOpenPortRefusesIsReported()
    {
        WindowRig rig;
        rig.port.refusedBaud = 38400;
        rig.port.failCause = kCause;
        choose(rig.find<QComboBox>("ComboBoxBaud2"), 5);
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при чтении скорости порта: COM 1\n" + kCause});
        QCOMPARE(rig.find<QComboBox>("ComboBoxBaud1")->currentText(), QStringLiteral("38400"));
        QCOMPARE(AppSettings(rig.settings.filePath()).speed(), 38400); // the choice is kept

        // The closed port reports the same refusal once more, at the next request.
        rig.messages.shown.clear();
        rig.TS_Tavro()->BitBtnStart->click();
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при чтении номера порта: COM 1\n" + kCause});
        QVERIFY(rig.port.written.isEmpty());
    }

    // Entering the channel page on a port that fails goes back to the first page before the one
    // message, which carries the cause.
    void channelPageEntryOnAFailingPort()
    {
        WindowRig rig(QStringLiteral("[Соединение]\nПорт=2\n"));
        rig.port.failOpen = true;
        rig.port.failCause = kCause;
        rig.window->PageControl1->setCurrentIndex(3);
        QCOMPARE(rig.window->PageControl1->currentIndex(), 0);
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при чтении номера порта: COM 2\n" + kCause});
        QVERIFY(!rig.link().ChanListening());
    }

    void requestOnAFailingPortNamesTheCause()
    {
        WindowRig rig;
        rig.port.failOpen = true;
        rig.port.failCause = kCause;
        rig.TS_Tavro()->BitBtnStart->click();
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при чтении номера порта: COM 1\n" + kCause});
        QVERIFY(rig.TS_Tavro()->BitBtnStart->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());
    }

    // The ports' tooltips name the devices present when the list opens, every time it opens; the
    // system's devices are not looked at for them before.
    void portListNamesTheDevicesPresentWhenItOpens()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("Tavro.ini")));
        QStringList devices{QStringLiteral("/dev/ttyUSB0")};
        int looks = 0;
        PortResolver resolver(settings, [&] {
            ++looks;
            return devices;
        });
        FakeSerialPort port;
        FakeTimerFactory timers;
        FakeClock clock;
        RecordingMessages messages;
        MainWindow window(Platform{port, timers, clock, messages, settings, &resolver});
        window.show();
        QCOMPARE(looks, 0);
        auto *box = window.findChild<QComboBox *>(QStringLiteral("ComboBoxPort1"));
        auto tips = [box] {
            return QStringList{box->itemData(0, Qt::ToolTipRole).toString(),
                               box->itemData(1, Qt::ToolTipRole).toString()};
        };
        box->showPopup();
        box->hidePopup();
        QCOMPARE(tips(), (QStringList{"/dev/ttyUSB0", "Нет устройства для Comm2"}));
        devices << QStringLiteral("/dev/ttyUSB1"); // an adapter plugged in
        box->showPopup();
        box->hidePopup();
        QCOMPARE(tips(), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
        QCOMPARE(looks, 2);
    }

    // The real port: a device mapped for Comm1 that is not there is reported at start-up with its
    // path, not only at the first request, and again, the same way, when a request is made.
    void startUpNamesAMissingDevice()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
        AppSettings settings(dir.filePath(QStringLiteral("Tavro.ini")));
        PortResolver resolver(settings, [] { return QStringList(); });
        resolver.setOverrides({{1, device}});
        QtSerialPort port(resolver);
        FakeTimerFactory timers;
        FakeClock clock;
        RecordingMessages messages;
        auto window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, &resolver});
        const QString expected =
            QStringLiteral("Ошибка при чтении номера порта: COM 1\nComm1 — это %1, но такого устройства нет: ")
                .arg(device);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.first().startsWith(expected), qPrintable(messages.shown.first()));

        auto *measure = window->findChild<MeasurePage *>();
        QVERIFY(measure);
        measure->BitBtnStart->click();
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown.last(), messages.shown.first());
        window.reset();
    }
};

QTEST_MAIN(TestConnectionControls)
#include "tst_connection_controls.moc"
