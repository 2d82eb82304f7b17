// The main-parameter sheet in the real window on the link's test doubles: the read chain with what
// it does on the display and calibration sheets, what the main block shows, the writes with their
// checks and what the window follows after them, the guarded edits, and answers of the wrong size.
#include "frame_util.h"
#include "main_params_sheet.h"
#include "numbers.h"
#include "window_rig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

// Drives MainParamsSheet inside the real window on WindowRig's doubles. Buttons are clicked, the
// frames the fake port wrote are compared with Modbus frames built here, answers are fed back
// through port.receive, and the runner and answer timers are fired by hand so that each step of
// the read chain can be checked in turn. As the frames show, the chain reads one version word at
// register 512, then the main block at the same register, then 6 words at 1024 for the display
// lines and 6 at 2816 for the setpoints. Each answer only prepares the next step, which the runner
// sends on its tick. Bench builds the rig and holds the helpers the slots share; data-driven slots
// pair a _data function with QFETCH, and this declaration lets RequestTag be a column type.
Q_DECLARE_METATYPE(tavro::RequestTag)

namespace {

// Shown once the instrument echoes a write; the messages are compared exactly, trailing space
// included.
const QString kWritten = QStringLiteral("Информация записана ");
const QString kNotSet = QStringLiteral("Информация не задана");
// Shown when the list of a write has no selection.
const QString kNoSelection = QStringLiteral("Информация не корректна");
// Shown for a logical number outside 1..247; the carriage returns are part of the compared text.
const QString kRange = QStringLiteral("Логический номер должен \rнаходиться в пределах \rот 1 до 247 ");
constexpr int kBroken = -1; // a logical-number field that does not hold a number

// The given bytes with their CRC appended.
QByteArray frame(std::initializer_list<int> list)
{
    return withCrc(bytes(list));
}

// Each word goes high byte first, so 3456 gives 0x0D 0x80 and 0x00C8 gives 0x00 0xC8; only the low
// 16 bits of a word are kept.
QByteArray wordBytes(const QList<int> &words)
{
    QByteArray out;
    for (int w : words) {
        out.append(char((w >> 8) & 0xFF));
        out.append(char(w & 0xFF));
    }
    return out;
}

// The Response holds a pointer into the array's data, so the array must outlive it.
Response responseOf(const QByteArray &frame)
{
    return Response{reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())};
}

// Returns the text StrToInt throws for the input, or an empty string when it converts, so rows
// expect exactly the conversion's own message.
QString conversionText(const QString &text)
{
    try {
        StrToInt(text);
    } catch (const ConversionError &e) {
        return e.text();
    }
    return QString();
}

// A main block as a newer instrument answers it; changes are (word, value) pairs.
QList<int> mainBlock(int words, std::initializer_list<std::pair<int, int>> changes = {})
{
    // As the rows show, word 0 is the version shown, word 1 the measured-parameter count, word 2
    // the logical number, word 3 the brightness, words 5 and 4 the high and low parts of the
    // device number (12 * 10000 + 3456 = 123456), words 6 and 15 the port speeds, word 8 the input
    // scheme, word 9 the variant and word 14 the port-2 mode.
    QList<int> block = {238, 31, 17, 1, 3456, 12, 9600, 0, 0, 1, 0, 0, 0, 0, 1, 19200, 0};
    for (const auto &[i, v] : changes)
        block[i] = v;
    // Fewer words keep the head of the block, so 10 words drop the port-2 mode and speed.
    return block.mid(0, words);
}

constexpr RequestTag kUnsent = RequestTag::Measure; // not looked at: nothing is sent

// The real window on its doubles, showing the main-parameter sheet of the settings page.
struct Bench {
    WindowRig rig;
    SettingsPage &page = *rig.TStuning();
    MainParamsSheet &sheet = *rig.MainParams();
    DisplaySheet &display = *rig.Display();
    MeasurePage &first = *rig.TS_Tavro();
    FakeSerialPort &port = rig.port;
    RecordingMessages &messages = rig.messages;
    Link &link = rig.link();
    int slave = 1; // the first page's logical number, which the main-parameter read addresses

    Bench()
    {
        // Shows the settings page and its main-parameter tab, as a user opening the sheet would.
        rig.window->PageControl1->setCurrentWidget(&page);
        page.PageControlSetAllParam->setCurrentWidget(page.TSSetParam);
    }

    // The logical numbers of the first page (Edit1) and of the settings page (Edit2); kBroken is
    // "x". The window keeps the two equal and empties a text that is not a number as it is typed,
    // so they are put in quietly: a test can then tell which of them a request uses.
    void setNumbers(int edit1, int edit2)
    {
        setRaw(first.Edit1, edit1 == kBroken ? QStringLiteral("x") : QString::number(edit1));
        setRaw(page.Edit2, edit2 == kBroken ? QStringLiteral("x") : QString::number(edit2));
        slave = edit1;
    }

    // The runner's timer: firing it is one tick of the running cycle.
    FakeTimer *runner() const { return rig.runner(); }
    // The step the runner will send at its next tick, or null when it has none.
    const TInquiry *step() const { return link.runner().StepInquiry(); }
    // Looks a control up by object name among the sheet's children, which is how the data rows
    // name buttons.
    template <class T> T *find(const QString &name) const { return sheet.findChild<T *>(name); }
    // The calibration controls of the metrology sheet, which wait while the main read runs.
    bool calibControlsEnabled() const
    {
        MetrologyPanel &m = *rig.Metrology();
        // All three must be enabled. The main read disables them when it starts, and they are
        // enabled again when it cannot open the port or its version read fails.
        return m.Button3Uan->isEnabled() && m.Button2Ubn->isEnabled() && m.UpDownPa0->isEnabled();
    }
    // The display settings the main read shows again: all three lines, the setpoints, the brightness.
    void fillDisplay()
    {
        // Index 5 and ±33 on every line, and brightness 2, so a read that clears them is visible.
        for (const UstChannel &line : display.lines()) {
            line.param->setCurrentIndex(5);
            line.upper->setText(QStringLiteral("33"));
            line.lower->setText(QStringLiteral("-33"));
        }
        display.ComboBoxBrightness->setCurrentIndex(2);
    }
    bool displayCleared() const
    {
        // Cleared means that no line has a selection (-1) or setpoint text, and no brightness is
        // selected.
        for (const UstChannel &line : display.lines())
            if (line.param->currentIndex() != -1 || !line.upper->text().isEmpty() || !line.lower->text().isEmpty())
                return false;
        return display.ComboBoxBrightness->currentIndex() == -1;
    }

    // The read up to the answer of the main block.
    void readMainBlock(int version, const QByteArray &blockAnswer)
    {
        // One answer completes the block step; the next step is left to the runner.
        readUpToBlock(version);
        port.receive(blockAnswer);
    }
    // The read up to the block's request, sent by the runner and not answered yet.
    void readUpToBlock(int version)
    {
        // The click sends the version read, its answer picks the block size, and the tick then
        // sends the block read, so two frames are written and the block is awaited.
        sheet.BitBtnMainParam->click();
        port.receive(readAnswer(slave, wordBytes({version})));
        runner()->fire();
    }
    void readMainBlock(const QList<int> &block)
    {
        // 17 words go with version 0x00C8 and 10 with 0x00C7, the versions whose low byte selects
        // those sizes in readChain.
        readMainBlock(block.size() == 17 ? 0x00C8 : 0x00C7, readAnswer(slave, wordBytes(block)));
    }
    static void setRaw(QLineEdit *edit, const QString &text)
    {
        // Blocking the edit's signals keeps the window's change rules from rewriting the text.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    static void focus(QWidget *w, QEvent::Type type, Qt::FocusReason reason = Qt::OtherFocusReason)
    {
        // The event goes straight to the widget, so the field's entry and exit rules run with the
        // chosen reason without moving the real focus.
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(w, &event);
    }
    // The window shown and made the active one, as the window system does it: the focus then
    // moves as it does for the user.
    void activate()
    {
        rig.window->show();
        rig.window->activateWindow();
        QCoreApplication::processEvents();
        QVERIFY(rig.window->isActiveWindow());
    }
};

} // namespace

class TestMainParams : public QObject {
    Q_OBJECT
private slots:
    void startsWithPort2ControlsDisabledAndListsEmpty()
    {
        Bench b;
        MainParamsSheet &s = b.sheet;
        QCOMPARE(s.objectName(), QStringLiteral("MainParamsSheet"));
        // The four port-2 controls start disabled until a 17-word block enables them.
        for (QWidget *w :
             {static_cast<QWidget *>(s.sComboBoxStatComB), static_cast<QWidget *>(s.sBitBtnWriteStatysComB),
              static_cast<QWidget *>(s.ComboBoxBaudComB), static_cast<QWidget *>(s.BitBtnWriteBaudComB)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        const QStringList speeds = {"1200", "2400", "4800", "9600", "19200", "38400"};
        for (QComboBox *list : {s.ComboBoxBaudComA, s.ComboBoxBaudComB}) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            QCOMPARE(items, speeds);
            // Both speed lists start without a selection.
            QCOMPARE(list->currentIndex(), -1);
        }
        QCOMPARE(s.sComboBoxStatComB->itemText(0), QStringLiteral("Информ."));
        QCOMPARE(s.sComboBoxStatComB->itemText(1), QStringLiteral("Modbus"));
        QStringList groups;
        for (QGroupBox *g : s.findChildren<QGroupBox *>())
            groups << g->title();
        for (const char *title : {"Настройки каналов связи", "Логический номер", "Скорость (Rs485_1)",
                                  "Конфигурация Rs485_2", "Скорость  (Rs485_2)", "Номер прибора"})
            QVERIFY2(groups.contains(QString::fromUtf8(title)), title);
        const QSize hint = s.sizeHint();
        // The sheet must fit an area of 830 by 440.
        QVERIFY2(hint.width() <= 830 && hint.height() <= 440,
                 qPrintable(QStringLiteral("%1 x %2").arg(hint.width()).arg(hint.height())));
    }

    void readChain_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("blockWords");
        // The low byte 0xC8 selects the 17-word block.
        QTest::newRow("0x00C8 reads 17 words") << 0x00C8 << 17;
        QTest::newRow("0x00C7 reads 10 words") << 0x00C7 << 10;
        QTest::newRow("0x012C reads 10 words: only the low byte counts") << 0x012C << 10;
        // A high byte does not change the choice: 0xFFC8 still reads 17 words.
        QTest::newRow("0xFFC8 reads 17 words") << 0xFFC8 << 17;
    }
    void readChain()
    {
        QFETCH(int, version);
        QFETCH(int, blockWords);
        Bench b;
        b.setNumbers(5, 5);
        MainParamsSheet &s = b.sheet;
        b.fillDisplay();
        QVERIFY(!b.displayCleared());
        // Old values in every field the start of the read clears; EditReadLog is the one field it
        // leaves alone.
        s.StaticTextVersPrg->setText("old");
        s.StaticTextSchInp->setText("old");
        s.EditNumDev->setText("99");
        s.EditReadLog->setText("9");
        s.ComboBoxBaudComA->setCurrentIndex(2);
        s.sComboBoxStatComB->setCurrentIndex(1);
        s.ComboBoxBaudComB->setCurrentIndex(2);

        s.BitBtnMainParam->click();
        // Slave 5, function 3, register 0x0200 and one word: the version read.
        QCOMPARE(b.port.written, QList<QByteArray>{frame({5, 0x03, 0x02, 0x00, 0x00, 0x01})});
        // 5 + 2 * 1 = 7 bytes awaited for one word.
        QCOMPARE(int(b.link.WaitLen()), 7);
        QCOMPARE(s.StaticTextVersPrg->text(), QString());
        QCOMPARE(s.StaticTextSchInp->text(), QString());
        QCOMPARE(s.EditNumDev->text(), QString());
        QCOMPARE(s.EditReadLog->text(), QStringLiteral("9"));
        QCOMPARE(s.ComboBoxBaudComA->currentIndex(), -1);
        QCOMPARE(s.sComboBoxStatComB->currentIndex(), -1);
        QCOMPARE(s.ComboBoxBaudComB->currentIndex(), -1);
        QVERIFY(b.displayCleared()); // what the read shows there is unknown until it arrives
        // From the click on, the main read is the runner's cycle, and it keeps the calibration
        // controls disabled.
        QVERIFY(b.link.runner().runs(s.mainRead()));
        QVERIFY(!b.calibControlsEnabled());

        b.port.receive(readAnswer(5, wordBytes({version})));
        QCOMPARE(b.port.written.size(), 1); // the runner sends the block, not the answer handler
        QVERIFY(b.step());
        QCOMPARE(b.step()->Tag, RequestTag::MainParams);
        QCOMPARE(int(b.step()->Count), blockWords);
        // 2 * 17 + 5 = 39 or 2 * 10 + 5 = 25 bytes awaited.
        QCOMPARE(int(b.step()->AnswLen), 2 * blockWords + 5);
        QCOMPARE(int(b.step()->Addr), 5);
        QVERIFY(b.runner()->isActive());
        // The runner ticks every 1000 ms.
        QCOMPARE(b.runner()->interval(), 1000);
        // Only a 17-word block has the port-2 words, so only then are the port-2 controls enabled.
        const bool port2 = blockWords == 17;
        QCOMPARE(s.sComboBoxStatComB->isEnabled(), port2);
        QCOMPARE(s.sBitBtnWriteStatysComB->isEnabled(), port2);
        QCOMPARE(s.ComboBoxBaudComB->isEnabled(), port2);
        QCOMPARE(s.BitBtnWriteBaudComB->isEnabled(), port2);

        QVERIFY(b.runner()->fire());
        // Register 0x0200 again, now for blockWords words.
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x02, 0x00, 0x00, blockWords}));

        // After the block the next step is the display lines: 6 words at 1024, awaiting 17 bytes.
        b.port.receive(readAnswer(5, wordBytes(mainBlock(blockWords))));
        QVERIFY(b.step());
        QCOMPARE(b.step()->Tag, RequestTag::DisplayLines);
        QCOMPARE(int(b.step()->Reg), 1024);
        QCOMPARE(int(b.step()->Count), 6);
        QCOMPARE(int(b.step()->AnswLen), 17);
        QCOMPARE(int(b.step()->Addr), 5);
        QVERIFY(b.runner()->isActive());
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x04, 0x00, 0x00, 0x06}));
        QVERIFY(b.messages.shown.isEmpty());
        QVERIFY(b.link.runner().runs(s.mainRead())); // the setpoints are still to come
        QVERIFY(!b.calibControlsEnabled());
    }

    void showMainParam_data()
    {
        QTest::addColumn<QList<int>>("block");
        QTest::addColumn<QString>("versPrg");
        QTest::addColumn<QString>("numDev");
        QTest::addColumn<int>("baudA");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("baudB");
        QTest::addColumn<bool>("modeEnabled");
        QTest::addColumn<bool>("baudBEnabled");

        const QString four = QStringLiteral("четырехпроводная");
        const QString three = QStringLiteral("трехпроводная");
        // Port-1 speed 9600 is list index 3 and port-2 speed 19200 index 4; mode 1 is Modbus,
        // scheme 0 four-wire and variant 1 Tavro.
        QTest::newRow("17 words, port 2 Modbus") << mainBlock(17) << "238"
                                                 << "123456" << 3 << four << "Tavro" << 1 << 4 << true << true;
        QTest::newRow("38400 selects 38400") << mainBlock(17, {{6, 38400}}) << "238"
                                             << "123456" << 5 << four << "Tavro" << 1 << 4 << true << true;
        // 57600 is not among the six speeds, so neither list selects anything.
        QTest::newRow("57600 leaves no selection") << mainBlock(17, {{6, 57600}, {15, 57600}}) << "238"
                                                   << "123456" << -1 << four << "Tavro" << 1 << -1 << true << true;
        QTest::newRow("scheme 1 is three-wire, variant 0 KrTavro")
            << mainBlock(17, {{8, 1}, {9, 0}}) << "238"
            << "123456" << 3 << three << "KrTavro" << 1 << 4 << true << true;
        // 0xFFFF and 7 show as three-wire and Tavro: in these rows only scheme 0 gives four-wire
        // and only variant 0 gives KrTavro.
        QTest::newRow("any other scheme and variant") << mainBlock(17, {{8, 0xFFFF}, {9, 7}}) << "238"
                                                      << "123456" << 3 << three << "Tavro" << 1 << 4 << true << true;
        // Mode 0 selects Информ. and disables the port-2 speed, while the mode list itself stays
        // usable.
        QTest::newRow("mode Информ. disables the port-2 speed")
            << mainBlock(17, {{14, 0}}) << "238"
            << "123456" << 3 << four << "Tavro" << 0 << 4 << true << false;
        QTest::newRow("unknown mode: no selection, port-2 speed usable")
            << mainBlock(17, {{14, 2}}) << "238"
            << "123456" << 3 << four << "Tavro" << -1 << 4 << true << true;
        // Each part is taken whole: 65535 * 10000 + 65535 = 655415535.
        QTest::newRow("device number parts above 9999")
            << mainBlock(17, {{4, 65535}, {5, 65535}}) << "238"
            << "655415535" << 3 << four << "Tavro" << 1 << 4 << true << true;
        // Without words 10 to 16 neither port-2 list gets a selection and all four port-2 controls
        // stay disabled; word 0 set to 199 shows as the version.
        QTest::newRow("10 words leave port 2 empty and disabled")
            << mainBlock(10, {{0, 199}}) << "199"
            << "123456" << 3 << four << "Tavro" << -1 << -1 << false << false;
    }
    void showMainParam()
    {
        QFETCH(QList<int>, block);
        QFETCH(QString, versPrg);
        QFETCH(QString, numDev);
        QFETCH(int, baudA);
        QFETCH(QString, scheme);
        QFETCH(QString, variant);
        QFETCH(int, mode);
        QFETCH(int, baudB);
        QFETCH(bool, modeEnabled);
        QFETCH(bool, baudBEnabled);
        Bench b;
        MainParamsSheet &s = b.sheet;
        // The version is chosen from the block's size, so the read awaits exactly that size.
        b.readMainBlock(block);

        // The block was shown and the chain goes on.
        QVERIFY(b.step());
        QCOMPARE(b.step()->Tag, RequestTag::DisplayLines);
        QCOMPARE(s.StaticTextVersPrg->text(), versPrg);
        QCOMPARE(s.StaticTextNumMeasureParam->text(), QStringLiteral("31"));
        QCOMPARE(s.EditReadLog->text(), QStringLiteral("17"));
        QCOMPARE(b.display.ComboBoxBrightness->currentIndex(), 1); // word 3 on the display sheet
        QCOMPARE(s.EditNumDev->text(), numDev);
        QCOMPARE(s.ComboBoxBaudComA->currentIndex(), baudA);
        QCOMPARE(s.StaticTextSchInp->text(), scheme);
        QCOMPARE(s.StaticTextVersDev->text(), variant);
        QCOMPARE(s.sComboBoxStatComB->currentIndex(), mode);
        QCOMPARE(s.ComboBoxBaudComB->currentIndex(), baudB);
        QCOMPARE(s.sComboBoxStatComB->isEnabled(), modeEnabled);
        QCOMPARE(s.sBitBtnWriteStatysComB->isEnabled(), modeEnabled);
        QCOMPARE(s.ComboBoxBaudComB->isEnabled(), baudBEnabled);
        QCOMPARE(s.BitBtnWriteBaudComB->isEnabled(), baudBEnabled);
        QVERIFY(b.messages.shown.isEmpty());
    }

    void writes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("readLog");
        QTest::addColumn<QString>("numDev");
        QTest::addColumn<int>("selection"); // of the button's own list
        QTest::addColumn<int>("edit1");
        QTest::addColumn<int>("edit2");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<RequestTag>("tag");
        QTest::addColumn<QStringList>("shown");

        const QString log = QStringLiteral("BitBtnWriteLog");
        const QString baudA = QStringLiteral("BitBtnWriteBaudComA");
        const QString mode = QStringLiteral("sBitBtnWriteStatysComB");
        const QString baudB = QStringLiteral("BitBtnWriteBaudComB");
        const QString numDev = QStringLiteral("BitBtnSaveNumDev");
        const QStringList none;

        // Function 6 to register 0x0204 (516) with value 17, addressed to Edit1's slave.
        QTest::newRow("logical number 17")
            << log << "17"
            << "" << -1 << 5 << 5 << frame({5, 0x06, 0x02, 0x04, 0x00, 17}) << RequestTag::WordWrite << none;
        QTest::newRow("logical number 1")
            << log << "1"
            << "" << -1 << 5 << 5 << frame({5, 0x06, 0x02, 0x04, 0x00, 1}) << RequestTag::WordWrite << none;
        QTest::newRow("logical number 247")
            << log << "247"
            << "" << -1 << 5 << 5 << frame({5, 0x06, 0x02, 0x04, 0x00, 247}) << RequestTag::WordWrite << none;
        // An empty field is refused with kNotSet before any range check.
        QTest::newRow("logical number empty") << log << ""
                                              << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kNotSet};
        // 300, 0 and 248 are all outside 1..247.
        QTest::newRow("logical number 300 refused")
            << log << "300"
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kRange};
        QTest::newRow("logical number 0 refused")
            << log << "0"
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kRange};
        QTest::newRow("logical number 248 refused")
            << log << "248"
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kRange};
        // 1x fails the conversion, so the conversion's own text is shown.
        QTest::newRow("logical number not an integer")
            << log << "1x"
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{conversionText("1x")};
        // Edit1 is converted even when the field itself holds a valid number, and its failure
        // stops the write.
        QTest::newRow("logical number with Edit1 not a number")
            << log << "17"
            << "" << -1 << kBroken << 5 << QByteArray() << kUnsent << QStringList{conversionText("x")};
        // Index 4 (19200) is written as the index itself to register 0x020C (524).
        QTest::newRow("port-1 speed 19200")
            << baudA << ""
            << "" << 4 << 5 << 5 << frame({5, 0x06, 0x02, 0x0C, 0x00, 4}) << RequestTag::WordWrite << none;
        QTest::newRow("port-1 speed without selection")
            << baudA << ""
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kNoSelection};
        QTest::newRow("port-1 speed: Edit1 not a number is reported before the list")
            << baudA << ""
            << "" << -1 << kBroken << 5 << QByteArray() << kUnsent << QStringList{conversionText("x")};
        // The port-2 mode goes to Edit2's slave, 9, at register 0x021C (540), with value 1 for
        // Modbus.
        QTest::newRow("port-2 mode Modbus to the slave of Edit2")
            << mode << ""
            << "" << 1 << 5 << 9 << frame({9, 0x06, 0x02, 0x1C, 0x00, 1}) << RequestTag::WordWrite << none;
        QTest::newRow("port-2 mode Информ.")
            << mode << ""
            << "" << 0 << 5 << 9 << frame({9, 0x06, 0x02, 0x1C, 0x00, 0}) << RequestTag::WordWrite << none;
        QTest::newRow("port-2 mode unknown (no selection) refused")
            << mode << ""
            << "" << -1 << 5 << 9 << QByteArray() << kUnsent << QStringList{kNoSelection};
        QTest::newRow("port-2 mode: Edit2 not a number is reported before the list")
            << mode << ""
            << "" << -1 << 5 << kBroken << QByteArray() << kUnsent << QStringList{conversionText("x")};
        // The port-2 speed goes to Edit1's slave, 5, at register 0x021E (542).
        QTest::newRow("port-2 speed 38400")
            << baudB << ""
            << "" << 5 << 5 << 9 << frame({5, 0x06, 0x02, 0x1E, 0x00, 5}) << RequestTag::WordWrite << none;
        QTest::newRow("port-2 speed without selection")
            << baudB << ""
            << "" << -1 << 5 << 5 << QByteArray() << kUnsent << QStringList{kNoSelection};
        QTest::newRow("port-2 speed: Edit1 not a number is reported before the list")
            << baudB << ""
            << "" << -1 << kBroken << 5 << QByteArray() << kUnsent << QStringList{conversionText("x")};
        // Function 16 at 0x0208 (520), with 2 registers and 4 bytes: 123456 splits into 12 and
        // 3456 (0x0D80), high part first.
        QTest::newRow("device number 123456 to the slave of Edit2")
            << numDev << ""
            << "123456" << -1 << 5 << 9 << frame({9, 0x10, 0x02, 0x08, 0x00, 0x02, 0x04, 0x00, 12, 0x0D, 0x80})
            << RequestTag::ListWrite << none;
        QTest::newRow("device number 0") << numDev << ""
                                         << "0" << -1 << 5 << 9
                                         << frame({9, 0x10, 0x02, 0x08, 0x00, 0x02, 0x04, 0, 0, 0, 0})
                                         << RequestTag::ListWrite << none;
        // 655415535 / 10000 is 65541, whose low 16 bits are 5, and the remainder 5535 is 0x159F.
        QTest::newRow("device number 655415535: high part keeps its low 16 bits")
            << numDev << ""
            << "655415535" << -1 << 5 << 9 << frame({9, 0x10, 0x02, 0x08, 0x00, 0x02, 0x04, 0x00, 0x05, 0x15, 0x9F})
            << RequestTag::ListWrite << none;
        // -1 is read as 4294967295: the quotient 429496 leaves 0x8DB8 in its low 16 bits, and the
        // remainder 7295 is 0x1C7F.
        QTest::newRow("device number -1 taken unsigned")
            << numDev << ""
            << "-1" << -1 << 5 << 9 << frame({9, 0x10, 0x02, 0x08, 0x00, 0x02, 0x04, 0x8D, 0xB8, 0x1C, 0x7F})
            << RequestTag::ListWrite << none;
        QTest::newRow("device number empty") << numDev << ""
                                             << "" << -1 << 5 << 9 << QByteArray() << kUnsent << QStringList{kNotSet};
        QTest::newRow("device number not an integer")
            << numDev << ""
            << "12a" << -1 << 5 << 9 << QByteArray() << kUnsent << QStringList{conversionText("12a")};
    }
    void writes()
    {
        QFETCH(QString, button);
        QFETCH(QString, readLog);
        QFETCH(QString, numDev);
        QFETCH(int, selection);
        QFETCH(int, edit1);
        QFETCH(int, edit2);
        QFETCH(QByteArray, sent);
        QFETCH(RequestTag, tag);
        QFETCH(QStringList, shown);
        Bench b;
        MainParamsSheet &s = b.sheet;
        // Edit1 and Edit2 are put in quietly, so each write shows which of them addresses it.
        b.setNumbers(edit1, edit2);
        b.setRaw(s.EditReadLog, readLog);
        b.setRaw(s.EditNumDev, numDev);
        // All lists start empty, so only the clicked button's list carries a selection.
        for (QComboBox *list : {s.ComboBoxBaudComA, s.sComboBoxStatComB, s.ComboBoxBaudComB})
            list->setCurrentIndex(-1);
        // The port-2 controls start disabled, and click() on a disabled button does nothing, so
        // they are enabled by hand.
        s.sComboBoxStatComB->setEnabled(true);
        s.sBitBtnWriteStatysComB->setEnabled(true);
        s.ComboBoxBaudComB->setEnabled(true);
        s.BitBtnWriteBaudComB->setEnabled(true);
        if (button == "BitBtnWriteBaudComA")
            s.ComboBoxBaudComA->setCurrentIndex(selection);
        else if (button == "sBitBtnWriteStatysComB")
            s.sComboBoxStatComB->setCurrentIndex(selection);
        else if (button == "BitBtnWriteBaudComB")
            s.ComboBoxBaudComB->setCurrentIndex(selection);

        b.find<QPushButton>(button)->click();

        QCOMPARE(b.messages.shown, shown);
        // A refused write leaves nothing written and nothing awaited.
        if (sent.isEmpty()) {
            QVERIFY(b.port.written.isEmpty());
            QVERIFY(!b.link.WaitAnsw());
            return;
        }
        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        QCOMPARE(b.link.SentTag(), tag);
        // 8 bytes for every write: the function-6 echo, or the 6-byte head of a function-16 reply
        // with its CRC.
        QCOMPARE(int(b.link.WaitLen()), 8);
        QVERIFY(b.link.WaitAnsw());
    }

    // A list write refused for its empty list sends nothing and leaves nothing waiting: with a
    // position chosen, the same button then writes to its own slave and register.
    void refusedListWriteIsAddressed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("reg");
        QTest::newRow("port-1 speed, slave of Edit1") << "BitBtnWriteBaudComA" << 5 << 524;
        QTest::newRow("port-2 mode, slave of Edit2") << "sBitBtnWriteStatysComB" << 9 << 540;
        QTest::newRow("port-2 speed, slave of Edit1") << "BitBtnWriteBaudComB" << 5 << 542;
    }
    void refusedListWriteIsAddressed()
    {
        QFETCH(QString, button);
        QFETCH(int, slave);
        QFETCH(int, reg);
        Bench b;
        MainParamsSheet &s = b.sheet;
        b.setNumbers(5, 9);
        // The port-2 buttons are enabled so that their clicks take effect.
        for (QWidget *w :
             {static_cast<QWidget *>(s.sBitBtnWriteStatysComB), static_cast<QWidget *>(s.BitBtnWriteBaudComB)})
            w->setEnabled(true);

        b.find<QPushButton>(button)->click();

        QCOMPARE(b.messages.shown, QStringList{kNoSelection});
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.link.WaitAnsw());

        for (QComboBox *list : {s.ComboBoxBaudComA, s.sComboBoxStatComB, s.ComboBoxBaudComB})
            list->setCurrentIndex(1);
        b.find<QPushButton>(button)->click();
        QCOMPARE(b.port.written, QList<QByteArray>{frame({slave, 0x06, reg >> 8, reg & 0xFF, 0x00, 0x01})});
        QCOMPARE(b.link.SentTag(), RequestTag::WordWrite);
        // The message list still holds only the first refusal.
        QCOMPARE(b.messages.shown, QStringList{kNoSelection});
    }

    void writeConfirmed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selection");
        QTest::addColumn<bool>("baudBEnabledBefore");
        QTest::addColumn<QString>("logicalNumber"); // on the first page, and so on every page
        QTest::addColumn<int>("portSpeed");         // of the PC port, on the first page and in Tavro.ini
        QTest::addColumn<int>("baudB");
        QTest::addColumn<bool>("baudBEnabled");

        // The written logical number goes to Edit1 and, since the window keeps the two equal, to
        // Edit2.
        QTest::newRow("516: Edit1 takes the new logical number")
            << "BitBtnWriteLog" << -1 << true << "42" << 9600 << 5 << true;
        QTest::newRow("524: the PC port follows the instrument")
            << "BitBtnWriteBaudComA" << 4 << true << "1" << 19200 << 5 << true;
        QTest::newRow("524 at 1200") << "BitBtnWriteBaudComA" << 0 << true << "1" << 1200 << 5 << true;
        QTest::newRow("540 Modbus: port-2 speed enabled")
            << "sBitBtnWriteStatysComB" << 1 << false << "1" << 9600 << 5 << true;
        // Информ. moves the port-2 speed from index 5 to index 3 (9600) and disables it.
        QTest::newRow("540 Информ.: port-2 speed 9600 and disabled")
            << "sBitBtnWriteStatysComB" << 0 << true << "1" << 9600 << 3 << false;
        QTest::newRow("542: nothing follows") << "BitBtnWriteBaudComB" << 5 << true << "1" << 9600 << 5 << true;
        QTest::newRow("520 device number: nothing follows")
            << "BitBtnSaveNumDev" << -1 << true << "1" << 9600 << 5 << true;
    }
    void writeConfirmed()
    {
        QFETCH(QString, button);
        QFETCH(int, selection);
        QFETCH(bool, baudBEnabledBefore);
        QFETCH(QString, logicalNumber);
        QFETCH(int, portSpeed);
        QFETCH(int, baudB);
        QFETCH(bool, baudBEnabled);
        Bench b;
        MainParamsSheet &s = b.sheet;
        // The PC port starts at 9600, which every row expects unless a 524 write changes it.
        QCOMPARE(b.port.baudRate(), 9600);
        s.EditReadLog->setText("42");
        s.EditNumDev->setText("123456");
        s.sComboBoxStatComB->setEnabled(true);
        s.sBitBtnWriteStatysComB->setEnabled(true);
        // Index 5 and the enabled state are set beforehand, so the rows can tell whether a 540
        // answer changes them.
        s.ComboBoxBaudComB->setCurrentIndex(5);
        s.ComboBoxBaudComB->setEnabled(baudBEnabledBefore);
        s.BitBtnWriteBaudComB->setEnabled(true); // clickable for the 542 row
        if (button == "BitBtnWriteBaudComA")
            s.ComboBoxBaudComA->setCurrentIndex(selection);
        else if (button == "sBitBtnWriteStatysComB")
            s.sComboBoxStatComB->setCurrentIndex(selection);

        b.find<QPushButton>(button)->click();
        QCOMPARE(b.port.written.size(), 1);
        QCOMPARE(b.first.Edit1->text(), QStringLiteral("1")); // nothing follows before the answer
        // The instrument echoes a function-6 write, and the head of a function-16 one.
        const QByteArray sent = b.port.lastFrame();
        b.port.receive(sent.at(1) == 0x10 ? withCrc(sent.left(6)) : sent);

        QCOMPARE(b.messages.shown, QStringList{kWritten});
        QCOMPARE(b.first.Edit1->text(), logicalNumber);
        QCOMPARE(b.page.Edit2->text(), logicalNumber);
        // After a 524 write the PC port, both pages' speed lists and the saved setting follow the
        // selected speed.
        QCOMPARE(b.port.baudRate(), portSpeed);
        QCOMPARE(b.first.ComboBoxBaud1->currentText(), QString::number(portSpeed));
        QCOMPARE(b.page.ComboBoxBaud2->currentText(), QString::number(portSpeed));
        QCOMPARE(b.rig.settings.speed(), portSpeed);
        QCOMPARE(s.ComboBoxBaudComB->currentIndex(), baudB);
        QCOMPARE(s.ComboBoxBaudComB->isEnabled(), baudBEnabled);
        if (button == "sBitBtnWriteStatysComB")
            QCOMPARE(s.BitBtnWriteBaudComB->isEnabled(), baudBEnabled);
    }

    void editRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("afterChange");
        QTest::addColumn<QString>("afterExit");

        const QString log = QStringLiteral("EditReadLog");
        const QString dev = QStringLiteral("EditNumDev");
        // The change rule empties a non-integer logical number, and the exit rule leaves an empty
        // one empty.
        QTest::newRow("logical number: non-integer emptied, stays empty when left") << log << "5"
                                                                                    << "5a"
                                                                                    << ""
                                                                                    << "";
        QTest::newRow("logical number: emptied stays empty when left") << log << "5"
                                                                       << ""
                                                                       << ""
                                                                       << "";
        // These rows fit a rule of dropping trailing digits until the number is at most 65535:
        // 70000 becomes 7000 and 65536 becomes 6553.
        QTest::newRow("logical number: 70000 -> 7000") << log << "5"
                                                       << "70000"
                                                       << "7000"
                                                       << "7000";
        QTest::newRow("logical number: 65535 kept") << log << "5"
                                                    << "65535"
                                                    << "65535"
                                                    << "65535";
        QTest::newRow("logical number: 65536 -> 6553") << log << "5"
                                                       << "65536"
                                                       << "6553"
                                                       << "6553";
        // A negative number is first read as 32-bit unsigned: -1 is 4294967295, cut down to 42949,
        // and -70000 is 4294897296, cut down to 42948.
        QTest::newRow("logical number: -1 -> 42949") << log << "5"
                                                     << "-1"
                                                     << "42949"
                                                     << "42949";
        QTest::newRow("logical number: -70000 -> 42948") << log << "5"
                                                         << "-70000"
                                                         << "42948"
                                                         << "42948";
        // The range 1..247 is checked only when writing.
        QTest::newRow("logical number: 300 kept while typing") << log << "5"
                                                               << "300"
                                                               << "300"
                                                               << "300";
        // For the device number, a change to a non-integer brings back the text saved on entry.
        QTest::newRow("device number: non-integer restores the saved text") << dev << "555"
                                                                            << "55x"
                                                                            << "555"
                                                                            << "555";
        // A value beyond the int range counts as not an integer.
        QTest::newRow("device number: beyond int restores the saved text") << dev << "555"
                                                                           << "99999999999"
                                                                           << "555"
                                                                           << "555";
        QTest::newRow("device number: emptied stays empty when left") << dev << "7"
                                                                      << ""
                                                                      << ""
                                                                      << "";
        QTest::newRow("device number: saved empty, non-integer typed") << dev << ""
                                                                       << "x"
                                                                       << ""
                                                                       << "";
        // A saved text that is not an integer comes back on change, and leaving the field turns it
        // into 0.
        QTest::newRow("device number: saved non-integer comes back, exit gives 0") << dev << "12,5"
                                                                                   << "12x"
                                                                                   << "12,5"
                                                                                   << "0";
        QTest::newRow("device number: large number kept") << dev << "1"
                                                          << "655415535"
                                                          << "655415535"
                                                          << "655415535";
    }
    void editRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, afterChange);
        QFETCH(QString, afterExit);
        Bench b;
        auto *edit = b.find<QLineEdit>(field);
        b.setRaw(edit, before);
        // Preset to another value, so the check shows that entering the field saves its own text.
        b.rig.window->SavedEditText = QStringLiteral("left by another field");

        b.focus(edit, QEvent::FocusIn);
        QCOMPARE(b.rig.window->SavedEditText, before);
        // setText runs the change rule here, because the signals are not blocked.
        edit->setText(typed);
        QCOMPARE(edit->text(), afterChange);
        b.focus(edit, QEvent::FocusOut);
        QCOMPARE(edit->text(), afterExit);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // Only a move to another control of the program leaves a field or enters it: a message box,
    // another window or a popup taking the focus and giving it back runs neither rule. The text
    // left is one the exit rule changes, as the program can leave it there.
    void focusFromOtherWindows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<QString>("afterExit");

        // A non-integer left by Tab or mouse becomes 1 in the logical number and 0 in the device
        // number.
        for (const auto &[field, filled] : {std::pair{"EditReadLog", "1"}, std::pair{"EditNumDev", "0"}}) {
            QTest::addRow("%s, Tab", field) << field << Qt::TabFocusReason << filled;
            QTest::addRow("%s, mouse", field) << field << Qt::MouseFocusReason << filled;
            QTest::addRow("%s, another window", field) << field << Qt::ActiveWindowFocusReason << "5x";
            QTest::addRow("%s, a popup", field) << field << Qt::PopupFocusReason << "5x";
        }
    }
    void focusFromOtherWindows()
    {
        QFETCH(QString, field);
        QFETCH(Qt::FocusReason, reason);
        QFETCH(QString, afterExit);
        // Rows whose exit text stays 5x are those where no rule ran.
        const bool move = afterExit != "5x";
        Bench b;
        auto *edit = b.find<QLineEdit>(field);
        b.setRaw(edit, QStringLiteral("7"));
        // Entered by Tab, so the saved text is 7.
        b.focus(edit, QEvent::FocusIn, Qt::TabFocusReason);
        QCOMPARE(b.rig.window->SavedEditText, QStringLiteral("7"));
        // 5x is put in quietly: the change rule would have cleared it, so only the exit rule can
        // now turn it into 1 or 0.
        b.setRaw(edit, QStringLiteral("5x"));

        b.focus(edit, QEvent::FocusOut, reason);
        QCOMPARE(edit->text(), afterExit);
        b.focus(edit, QEvent::FocusIn, reason);
        // Back from a box the field keeps the text it had when the user entered it.
        QCOMPARE(b.rig.window->SavedEditText, move ? afterExit : QStringLiteral("7"));
        QVERIFY(b.messages.shown.isEmpty());
    }

    // A field the user emptied and then wrote with its own "Запись" sends nothing: leaving it for
    // the button does not fill it in.
    void emptiedFieldIsNotWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("byTab");
        QTest::newRow("logical number, mouse") << "EditReadLog"
                                               << "BitBtnWriteLog"
                                               << "5" << false;
        QTest::newRow("logical number, Tab and Space") << "EditReadLog"
                                                       << "BitBtnWriteLog"
                                                       << "5" << true;
        QTest::newRow("device number, mouse") << "EditNumDev"
                                              << "BitBtnSaveNumDev"
                                              << "123456" << false;
        QTest::newRow("device number, Tab and Space") << "EditNumDev"
                                                      << "BitBtnSaveNumDev"
                                                      << "123456" << true;
    }
    void emptiedFieldIsNotWritten()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, before);
        QFETCH(bool, byTab);
        Bench b;
        b.setNumbers(5, 5);
        auto *edit = b.find<QLineEdit>(field);
        auto *write = b.find<QPushButton>(button);
        edit->setText(before);
        // The window is made active so that setFocus and key clicks move the real focus.
        b.activate();
        edit->setFocus(Qt::MouseFocusReason);
        QVERIFY(edit->hasFocus());
        // Entering by mouse saved the old text.
        QCOMPARE(b.rig.window->SavedEditText, before);

        // Ctrl+A and Backspace empty the field through key events, so the change rule runs as it
        // does for a user.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        if (byTab) {
            // Tab moves the focus from the field to its write button, running the exit rule, and
            // Space then presses the button.
            QTest::keyClick(edit, Qt::Key_Tab);
            QVERIFY(write->hasFocus());
            QTest::keyClick(write, Qt::Key_Space);
        } else {
            QTest::mouseClick(write, Qt::LeftButton);
            QVERIFY(write->hasFocus());
        }

        // Leaving for the button did not fill in the empty field, so the write is refused with
        // kNotSet.
        QCOMPARE(edit->text(), QString());
        QCOMPARE(b.messages.shown, QStringList{kNotSet});
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.link.WaitAnsw());
    }

    // Answers whose size does not match the request: what they carry is shown, nothing more.
    void oddBlockAnswers_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("versPrg");
        QTest::addColumn<QString>("numDev");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("mode");

        // A frame as long as the 17-word read waits for, whose byte count claims 2 words.
        QByteArray twoWords = bytes({1, 0x03, 4}) + wordBytes(mainBlock(17));
        // With a byte count of 4 only the version word is shown, and the rest of the frame is
        // ignored.
        QTest::newRow("byte count shorter than the frame") << 0x00C8 << withCrc(twoWords) << "238"
                                                           << ""
                                                           << "" << -1;
        QByteArray overclaimed = bytes({1, 0x03, 200}) + wordBytes(mainBlock(17));
        // A byte count of 200, beyond the frame, still shows all 17 words the frame holds, port-2
        // mode included.
        QTest::newRow("byte count longer than the frame") << 0x00C8 << withCrc(overclaimed) << "238"
                                                          << "123456"
                                                          << "Tavro" << 1;
        // All 17 words arrive, but the read chose 10, so the port-2 mode is not shown.
        QTest::newRow("17 words to a 10-word read") << 0x00C7 << readAnswer(1, wordBytes(mainBlock(17))) << "238"
                                                    << "123456"
                                                    << "Tavro" << -1;
        // The 13 extra words are ignored, and the 17-word fields show as usual.
        QTest::newRow("30 words to a 17-word read")
            << 0x00C8 << readAnswer(1, wordBytes(mainBlock(17) + QList<int>(13, 0xABCD))) << "238"
            << "123456"
            << "Tavro" << 1;
        // 3 + 20 + 2 = 25 bytes, the length the 10-word read awaits; a byte count of 0 leaves
        // every field empty.
        QTest::newRow("no data at all, padded to the waited length")
            << 0x00C7 << withCrc(bytes({1, 0x03, 0}) + QByteArray(20, '\xFF')) << ""
            << ""
            << "" << -1;
    }
    void oddBlockAnswers()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, answer);
        QFETCH(QString, versPrg);
        QFETCH(QString, numDev);
        QFETCH(QString, variant);
        QFETCH(int, mode);
        Bench b;
        MainParamsSheet &s = b.sheet;
        // The link takes none of these as the block's answer (oddBlockAnswersAreNotTaken): the
        // decoder meets them on its own.
        b.readUpToBlock(version);
        // readUpToBlock has already made the sheet choose the block size from the version, and the
        // decoder works with that choice.
        s.ShowMainParam(responseOf(answer));

        // Whatever the block held, the read goes on to the display lines.
        const std::optional<CycleStep> next = s.mainRead().next(b.link.outstanding());
        QVERIFY(next);
        QCOMPARE(next->request.Tag, RequestTag::DisplayLines);
        QCOMPARE(s.StaticTextVersPrg->text(), versPrg);
        QCOMPARE(s.EditNumDev->text(), numDev);
        QCOMPARE(s.StaticTextVersDev->text(), variant);
        QCOMPARE(s.sComboBoxStatComB->currentIndex(), mode);
        // Without a shown mode the port-2 controls stay disabled.
        if (mode < 0) {
            QVERIFY(!s.sComboBoxStatComB->isEnabled());
            QVERIFY(!s.ComboBoxBaudComB->isEnabled());
        }
    }

    // On the line the same answers do not belong to the block's read: nothing of them is shown,
    // the read stays awaited (the runner sends nothing meanwhile) until its time-out, and the next
    // tick asks for the block again.
    void oddBlockAnswersAreNotTaken_data() { oddBlockAnswers_data(); }
    void oddBlockAnswersAreNotTaken()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, answer);
        Bench b;
        MainParamsSheet &s = b.sheet;
        b.readMainBlock(version, answer);
        const QByteArray blockRead = b.port.lastFrame();
        // The version read and the block read.
        QCOMPARE(b.port.written.size(), 2);

        QVERIFY(b.link.WaitAnsw());
        QCOMPARE(s.StaticTextVersPrg->text(), QString());
        QCOMPARE(s.EditNumDev->text(), QString());
        QVERIFY(b.step());
        QCOMPARE(b.step()->Tag, RequestTag::MainParams);
        // A tick during the wait sends nothing.
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), 2);

        QVERIFY(b.rig.answerTimer()->fire());
        QVERIFY(!b.link.WaitAnsw());
        // Only the block read went unanswered; the version read was answered.
        QCOMPARE(int(b.link.statistics().CntNoAnsw), 1);
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), 3);
        // The same block read goes out again.
        QCOMPARE(b.port.lastFrame(), blockRead);
        QCOMPARE(s.StaticTextVersPrg->text(), QString());
        QVERIFY(b.messages.shown.isEmpty());
    }

    // The decoders on their own, with frames shorter than any the link would pass on.
    void truncatedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("slave only") << bytes({1});
        QTest::newRow("header only") << bytes({1, 3, 34});
        QTest::newRow("header and CRC") << bytes({1, 3, 34, 0, 0});
        QTest::newRow("half a word") << bytes({1, 3, 34, 0x00, 0xC8, 0});
    }
    void truncatedAnswers()
    {
        QFETCH(QByteArray, answer);
        Bench b;
        MainParamsSheet &s = b.sheet;
        // Preset so that the end can show no brightness was taken from these frames.
        b.display.ComboBoxBrightness->setCurrentIndex(2);
        const Response response{reinterpret_cast<const std::uint8_t *>(answer.constData()), std::size_t(answer.size())};

        // The block size is chosen from a version word these frames do not hold.
        s.ChooseMainParamBlock(response);
        // What the read asks for after this answer.
        const std::optional<CycleStep> block = s.mainRead().next(ReadRequest(1, 512, 1, RequestTag::MainParamBlock));
        QVERIFY(block);
        QCOMPARE(int(block->request.Count), 10); // without a version word, the block every instrument has
        // The port-2 mode list is disabled because the 10-word block has no port-2 words.
        QVERIFY(!s.sComboBoxStatComB->isEnabled());
        s.ShowMainParam(response);
        QCOMPARE(s.mainRead().next(block->request)->request.Tag, RequestTag::DisplayLines);
        QCOMPARE(s.StaticTextVersPrg->text(), QString());
        QCOMPARE(s.EditNumDev->text(), QString());
        QCOMPARE(b.display.ComboBoxBrightness->currentIndex(), 2); // no word 3, no brightness
    }

    // The steps after the first go to the logical number the read began with: a first-page number
    // that stopped being one meanwhile neither stops the chain nor is reported.
    void laterStepsReadNoLogicalNumber()
    {
        Bench b;
        b.sheet.BitBtnMainParam->click();
        b.port.receive(readAnswer(1, wordBytes({0x00C8})));
        b.runner()->fire();
        // Edit1 now holds x, while the chain already runs with slave 1.
        b.setNumbers(kBroken, 1);
        b.port.receive(readAnswer(1, wordBytes(mainBlock(17))));

        QVERIFY(b.messages.shown.isEmpty());
        QCOMPARE(b.sheet.StaticTextVersPrg->text(), QStringLiteral("238"));
        QVERIFY(b.runner()->fire());
        // The slave byte is skipped; the rest is the display-lines read.
        QCOMPARE(b.port.lastFrame().mid(1, 5), bytes({0x03, 0x04, 0x00, 0x00, 0x06})); // the display lines
    }

    // A number changed while the chain runs is for the next read: every step of this one, the
    // display lines and the setpoints included, goes to the number it began with.
    void chainStaysWithTheNumberItBeganWith()
    {
        Bench b;
        b.setNumbers(5, 5);
        b.sheet.BitBtnMainParam->click();
        // Changed after the click and before any answer.
        b.setNumbers(7, 7);
        b.port.receive(readAnswer(5, wordBytes({0x00C8})));
        QVERIFY(b.runner()->fire());
        // The block read still goes to slave 5.
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x02, 0x00, 0x00, 17}));
        b.port.receive(readAnswer(5, wordBytes(mainBlock(17))));
        QCOMPARE(b.sheet.StaticTextVersPrg->text(), QStringLiteral("238"));
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x04, 0x00, 0x00, 0x06}));
        b.port.receive(readAnswer(5, wordBytes({0, 0, 0, 0, 0, 0})));
        QVERIFY(b.runner()->fire());
        // 6 words at 0x0B00, the setpoints, also to slave 5.
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x0B, 0x00, 0x00, 0x06}));
        // The version, block, display-lines and setpoint reads.
        QCOMPARE(b.port.written.size(), 4);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // A tick of the chain while another request of the sheet is awaited sends nothing: the step
    // goes at the first tick after that answer.
    void chainStepWaitsForTheOutstandingAnswer()
    {
        Bench b;
        b.setNumbers(5, 5);
        b.sheet.BitBtnMainParam->click();
        b.port.receive(readAnswer(5, wordBytes({0x00C8})));
        QVERIFY(b.runner()->isActive());
        // A device-number write sent between two steps of the chain.
        b.sheet.EditNumDev->setText(QStringLiteral("123456"));
        b.sheet.BitBtnSaveNumDev->click();
        QCOMPARE(b.port.written.size(), 2);
        QCOMPARE(b.link.SentTag(), RequestTag::ListWrite);

        // The tick finds the write awaited and sends nothing.
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), 2);
        QVERIFY(b.link.WaitAnsw());
        QCOMPARE(b.link.SentTag(), RequestTag::ListWrite);

        // The head of the function-16 reply with its CRC.
        b.port.receive(withCrc(b.port.lastFrame().left(6)));
        QCOMPARE(b.messages.shown, QStringList{kWritten});
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), 3);
        QCOMPARE(b.port.lastFrame(), frame({5, 0x03, 0x02, 0x00, 0x00, 17}));
    }

    void readWithoutPortKeepsCalibrationControls()
    {
        Bench b;
        // Opening the port fails, so the read neither starts nor takes the calibration controls.
        b.port.failOpen = true;
        b.sheet.BitBtnMainParam->click();
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.link.runner().isRunning());
        QVERIFY(b.calibControlsEnabled());
        QCOMPARE(b.messages.shown, QStringList{"Ошибка при чтении номера порта: COM 1"});
    }

    // The read is under way only once its version word is answered: a failure of that read ends it
    // and gives back what it took. A later step that goes unanswered is asked again at the next
    // tick; an exception ends the read.
    void chainAfterAFailedStep_data()
    {
        QTest::addColumn<int>("answered");   // steps answered before the one that fails
        QTest::addColumn<bool>("exception"); // else no answer at all
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("version word unanswered") << 0 << false << false;
        QTest::newRow("version word met an exception") << 0 << true << false;
        QTest::newRow("main block unanswered: asked again") << 1 << false << true;
        QTest::newRow("display lines met an exception") << 2 << true << false;
        QTest::newRow("setpoints unanswered: asked again") << 3 << false << true;
    }
    void chainAfterAFailedStep()
    {
        QFETCH(int, answered);
        QFETCH(bool, exception);
        QFETCH(bool, goesOn);
        Bench b;
        // Answers for the version, the block and the display lines, in that order.
        const QList<QByteArray> answers{readAnswer(1, wordBytes({0x00C8})), readAnswer(1, wordBytes(mainBlock(17))),
                                        readAnswer(1, wordBytes({0, 0, 0, 0, 0, 0}))};
        b.sheet.BitBtnMainParam->click();
        // Each answer is followed by a tick that sends the next step.
        for (int i = 0; i < answered; ++i) {
            b.port.receive(answers[i]);
            QVERIFY(b.runner()->fire());
        }
        // The frame of the step that is about to fail.
        const QByteArray failed = b.port.lastFrame();
        QCOMPARE(b.port.written.size(), answered + 1);
        // Function 3 with the top bit set and code 2: an exception to the read.
        if (exception)
            b.port.receive(frame({1, 0x83, 0x02}));
        else
            QVERIFY(b.rig.answerTimer()->fire());

        // A read that goes on keeps its timer and sends the same frame at the next tick; a read
        // that ended has no tick, so fire() is false and nothing more is written.
        QCOMPARE(b.link.runner().runs(b.sheet.mainRead()), goesOn);
        QCOMPARE(b.runner()->isActive(), goesOn);
        QCOMPARE(b.runner()->fire(), goesOn);
        QCOMPARE(b.port.written.size(), answered + (goesOn ? 2 : 1));
        QCOMPARE(b.port.lastFrame(), failed);
        QCOMPARE(int(b.link.runner().StepRetry()), 0); // a read only waits for its answers
        // Either way, the read button is usable again.
        QVERIFY(b.sheet.BitBtnMainParam->isEnabled());
        // The calibration controls are checked only when the version read failed.
        if (answered == 0)
            QVERIFY(b.calibControlsEnabled());
    }

    // "     Читать" while a step of the read is awaited is refused as any request then is; the read
    // under way goes on.
    void secondReadWhileAStepIsAwaitedLeavesTheReadAlone()
    {
        Bench b;
        b.readUpToBlock(0x00C8);
        QCOMPARE(b.port.written.size(), 2);
        // A second click during the block's wait sends nothing and puts the waiting message on the
        // status panel.
        b.sheet.BitBtnMainParam->click();
        QCOMPARE(b.port.written.size(), 2);
        QCOMPARE(b.rig.window->StatusPanel1->text(), QStringLiteral("  Ожидается ответ на предыдущий запрос"));
        QVERIFY(b.link.runner().runs(b.sheet.mainRead()));
        // The block answer still completes the step of the read that is already running.
        b.port.receive(readAnswer(1, wordBytes(mainBlock(17))));
        QCOMPARE(b.sheet.StaticTextVersPrg->text(), QStringLiteral("238"));
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.lastFrame(), frame({1, 0x03, 0x04, 0x00, 0x00, 0x06}));
    }
};

// The window and its widgets are created, so a full application is needed.
QTEST_MAIN(TestMainParams)
#include "tst_main_params.moc"
