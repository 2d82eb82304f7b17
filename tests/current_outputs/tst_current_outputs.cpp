// The current-output sheet in the real window on the link's test doubles: the variant write, the
// adjustment cycle from its start through limit writes, adjustments, measured values and the store
// command to its stop, what the window does around it ("Выход", the scheme's tabs, the value entry
// dialog), the runner's failure limit, and answers or typed texts that cannot be trusted.
#include "current_outputs_sheet.h"
#include "frame_util.h"
#include "numbers.h"
#include "status_lamp.h"
#include "value_entry_dialog.h"
#include "window_rig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

// The enabled state of the output controls: x 100 and x 10, the measured values with "Ввод", x 1.
struct OutputControlsRow {
    // fastSteps stands for both the x 100 and the x 10 controls. measured covers the value field
    // and its "Ввод" button. singleSteps covers x 1.
    bool fastSteps;
    bool measured;
    bool singleSteps;
};
// Registering the struct as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(OutputControlsRow)

namespace {

// Every expected frame starts with this number, and Bench types it into Edit2 as the logical
// number.
constexpr int kSlave = 7;
constexpr int kNone = -1; // nothing is sent
using Limit = CurrentOutputsSheet::Limit;

// Appends the CRC from withCrc, so each expected frame is whole and compares byte for byte with
// what the fake port recorded.
QByteArray frame(std::initializer_list<int> list)
{
    return withCrc(bytes(list));
}

// Builds a function 6 frame: slave, function, register high and low byte, value high and low byte.
// For example, write06(766, 2) gives {7, 0x06, 0x02, 0xFE, 0x00, 0x02} before the CRC.
QByteArray write06(int reg, int value)
{
    return frame({kSlave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF});
}

// Gives a register value big-endian, as readAnswer takes it: word(0x1234) gives 0x12 then 0x34.
// The masks keep only the low 16 bits.
QByteArray word(int w)
{
    return bytes({(w >> 8) & 0xFF, w & 0xFF});
}

// Reads one register at 0x0214, which is 532. The cycle polls it between its writes.
const QByteArray kRead532 = frame({kSlave, 0x03, 0x02, 0x14, 0x00, 0x01});
// Writes 0 to register 766 (0x02FE), the register the limit writes fill with limit + 1. Every stop
// is checked against this frame.
const QByteArray kStopWrite = frame({kSlave, 0x06, 0x02, 0xFE, 0x00, 0x00});
// Reads one register at 0x0216, which is 534. This is the first frame of each start, and its
// answered word is taken as the variant.
const QByteArray kStartRead = frame({kSlave, 0x03, 0x02, 0x16, 0x00, 0x01});

// The real window on its doubles, showing the current-output sheet of the settings page, with the
// logical number kSlave typed on that page.
struct Bench {
    // rig must stay the first member. Members are initialized in declaration order, and every
    // reference below is taken from rig.
    WindowRig rig;
    SettingsPage &page = *rig.TStuning();
    CurrentOutputsSheet &sheet = *rig.CurrentOuts();
    FakeSerialPort &port = rig.port;
    FakeClock &clock = rig.clock;
    RecordingMessages &messages = rig.messages;
    Link &link = rig.link();
    // The tests check that the sheet's ApdStatusLight2 is this same lamp and that every stop hides
    // it.
    StatusLamp *lamp = page.ApdStatusLight2;

    Bench()
    {
        // Reaches the sheet the way a user does, page first, then sheet. The logical number is
        // typed with signals on, so the window takes it as it would from the user.
        rig.window->PageControl1->setCurrentWidget(&page);
        page.PageControlSetAllParam->setCurrentWidget(page.TSSetCurrent);
        page.Edit2->setText(QString::number(kSlave));
    }

    FakeTimer *runner() const { return rig.runner(); }
    FakeTimer *answerTimer() const { return rig.answerTimer(); }
    // Returns null when the runner holds no request. stopEndsTheCycleAtOnce checks this after the
    // stop write is confirmed.
    const TInquiry *step() const { return link.runner().StepInquiry(); }
    // The runner's next tick sends this request, whatever time-out it waits with.
    bool stepIs(const TInquiry &request) const { return step() && WithTimeout(*step(), request.TimeoutMs) == request; }
    bool exitEnabled() const { return rig.window->BitBtnExit->isEnabled(); }
    // The scheme's panel tabs of the metrology sheet: the three-wire one is hidden until the
    // scheme is shown (the list starts at "трехпроводная").
    bool threeWireTabShown() const
    {
        // startsTheCycle finds this false before the start and true once the variant answer has
        // come.
        return page.PageControl2or3Elem->isTabVisible(page.PageControl2or3Elem->indexOf(page.TabSheet4));
    }
    // A logical number on the settings page that is not one. The window empties such a text as it
    // is typed, so it is put in quietly.
    void breakLogicalNumber()
    {
        // The blocker keeps Edit2's signals from the window for this scope, so the "x" stays and
        // the start has to meet it (startThatCannotGoOut).
        const QSignalBlocker quiet(page.Edit2);
        page.Edit2->setText(QStringLiteral("x"));
    }

    QByteArray tick()
    {
        // fire() runs the runner's tick at once. When that tick sends nothing, lastFrame can still
        // be an earlier frame, which is why some tests count port.written instead.
        runner()->fire();
        return port.lastFrame();
    }
    // The instrument's answer to the write just sent: function 6 echoes, function 16 echoes the head.
    void confirmWrite()
    {
        const QByteArray sent = port.lastFrame();
        // For function 0x10, the first six bytes (slave, function, start address, register count)
        // are sealed again with a fresh CRC. Any other function gets its frame back whole. Call
        // this right after the tick that sent the write, since it echoes the last frame.
        port.receive(sent.at(1) == 0x10 ? withCrc(sent.left(6)) : sent);
    }
    // A read of 532 the runner sent that is never answered.
    void dropAnswer()
    {
        // Stands for one failed exchange. The tick must send the 532 read, and firing the answer
        // timer ends it unanswered. Three calls leave StepRetry at 3, and ten stop the cycle.
        QCOMPARE(tick(), kRead532);
        QVERIFY(answerTimer()->fire());
    }
    void selectQuietly(int limit)
    {
        // With the group's signals blocked, the index changes without asking for a limit write.
        // Outside a cycle this only sets which limit the start will write.
        const QSignalBlocker quiet(sheet.sRadioGroupHwCurr);
        sheet.sRadioGroupHwCurr->setItemIndex(limit);
    }
    // Start at the given limit, the limit write confirmed, the runner reading 532.
    void runCycle(int variant, int limit)
    {
        // The start click sends kStartRead, and the variant answer makes the cycle active. The
        // next tick sends write06(766, limit + 1), and confirming it leaves the runner on 3000 ms
        // with the 532 read next.
        selectQuietly(limit);
        sheet.sBitBtnSetCurr->click();
        port.receive(readAnswer(kSlave, word(variant)));
        tick();
        confirmWrite();
    }
};

void verifyOutputControls(const CurrentOutputsSheet &s, OutputControlsRow expected)
{
    // x 100 and x 10 share one expected flag, since no row in the tables sets them apart. The
    // check runs over all kOutputs outputs.
    for (int t = 0; t < CurrentOutputsSheet::kOutputs; ++t) {
        QCOMPARE(s.stepUpDowns(100)[t]->isEnabled(), expected.fastSteps);
        QCOMPARE(s.stepUpDowns(10)[t]->isEnabled(), expected.fastSteps);
        QCOMPARE(s.measuredEdits()[t]->isEnabled(), expected.measured);
        QCOMPARE(s.enterButtons()[t]->isEnabled(), expected.measured);
        QCOMPARE(s.stepUpDowns(1)[t]->isEnabled(), expected.singleSteps);
    }
}

void verifyIdle(const CurrentOutputsSheet &s)
{
    // Describes the idle state. The variant list and its write button are usable, while the limits
    // and the store are not. The start button reads "   Старт" with its leading blanks, and no
    // output control is enabled.
    QVERIFY(s.sComboBoxSelHwCurr->isEnabled());
    QVERIFY(s.sBitBtnSaveSelHwCurr->isEnabled());
    QVERIFY(!s.sRadioGroupHwCurr->isEnabled());
    QVERIFY(!s.BitBtnSeveHwCurrInfo->isEnabled());
    QCOMPARE(s.sBitBtnSetCurr->text(), QStringLiteral("   Старт"));
    verifyOutputControls(s, {false, false, false});
}

QStringList texts(const CurrentOutputsSheet &s)
{
    // Collects the measured-value text of each output in order. Before a start these read "0,000";
    // after it they read the limit text, such as "20.0".
    QStringList out;
    for (DecimalSpinEdit *e : s.measuredEdits())
        out << e->text();
    return out;
}

QStringList childTexts(const QWidget &root)
{
    // Collects label texts, then group-box titles. The caption check only uses contains, so order
    // and duplicates do not matter.
    QStringList out;
    for (const QLabel *l : root.findChildren<QLabel *>())
        out << l->text();
    for (const QGroupBox *g : root.findChildren<QGroupBox *>())
        out << g->title();
    return out;
}

} // namespace

// Each slot builds its own Bench, so window, port, clock and messages start fresh for every data
// row.
class TestCurrentOutputs : public QObject {
    Q_OBJECT
private slots:
    // The cycle's first tick comes after the runner's 1000 ms, on a fresh program and after a stop
    // that left a write's longer interval behind.
    void startRunsAtTheRunnersPace()
    {
        Bench b;
        b.runCycle(1, 1); // the mode write is confirmed: the next tick is 3000 ms away
        QCOMPARE(b.runner()->interval(), 3000);
        // The same button now stops the cycle. Confirming the stop write ends that exchange, so
        // the next start is not held behind it.
        b.sheet.sBitBtnSetCurr->click(); // stop
        b.confirmWrite();
        b.sheet.sBitBtnSetCurr->click(); // start again
        // Only the answer to the new variant read turns the cycle on. The interval must be back at
        // 1000 although the stop left 3000 behind.
        b.port.receive(readAnswer(kSlave, word(1)));
        QVERIFY(b.sheet.CurrActive);
        QVERIFY(b.runner()->isActive());
        QCOMPARE(b.runner()->interval(), 1000);
    }

    void startsIdleWithTheMiddleLimit()
    {
        Bench b;
        const CurrentOutputsSheet &s = b.sheet;
        QCOMPARE(s.objectName(), QStringLiteral("CurrentOutputsSheet"));
        QVERIFY(b.page.TSSetCurrent->isAncestorOf(&s));
        QCOMPARE(s.sComboBoxSelHwCurr->count(), 2);
        QCOMPARE(s.sComboBoxSelHwCurr->itemText(0), QStringLiteral("-5mA     0mA     +5mA"));
        QCOMPARE(s.sComboBoxSelHwCurr->itemText(1), QStringLiteral(" 4mA   12mA   +20mA"));
        // The variant list starts with no selection, while the limit group already stands on
        // Middle.
        QCOMPARE(s.sComboBoxSelHwCurr->currentIndex(), -1);
        QCOMPARE(s.sRadioGroupHwCurr->itemIndex(), int(Limit::Middle));
        QCOMPARE(s.sRadioGroupHwCurr->button(0)->text(), QStringLiteral("Верхний предел"));
        QCOMPARE(s.sRadioGroupHwCurr->button(1)->text(), QStringLiteral("Средний предел"));
        QCOMPARE(s.sRadioGroupHwCurr->button(2)->text(), QStringLiteral("Нижний предел"));
        QCOMPARE(s.sBitBtnSaveSelHwCurr->text(), QStringLiteral("Запись"));
        // The idle texts use a comma ("0,000"), but the limit texts after a start use a point, so
        // comparisons keep both forms.
        QCOMPARE(texts(s), QStringList({"0,000", "0,000", "0,000"}));
        verifyIdle(s);
        QVERIFY(!s.CurrActive);
        QCOMPARE(s.ApdStatusLight2, b.lamp);
        QVERIFY(s.isAncestorOf(b.lamp));
        QVERIFY(!b.lamp->isInSight());
        QVERIFY(b.exitEnabled());
        // Building the window alone sends nothing to the port.
        QVERIFY(b.port.written.isEmpty());

        // QVERIFY2 prints the caption or object name that was not found.
        const QStringList shown = childTexts(s);
        for (const char *caption :
             {"Аппаратная реализация", "Пределы", "Установить связь:", "Сохранить изменения:", "Токовый выход 1",
              "Токовый выход 2", "Токовый выход 3", "Измеренное значение", "x 1", "x 10", "x 100"})
            QVERIFY2(shown.contains(QString::fromUtf8(caption)), caption);
        for (const char *name : {"sComboBoxSelHwCurr", "sBitBtnSaveSelHwCurr", "sRadioGroupHwCurr", "sBitBtnSetCurr",
                                 "BitBtnSeveHwCurrInfo", "sDecimalSpinEditCurr1", "sDecimalSpinEditCurr3",
                                 "sBitBtnEnterCurr2", "sUpDownSFast1", "sUpDownFast2", "sUpDownCurr3"})
            QVERIFY2(s.findChild<QWidget *>(QString::fromLatin1(name)), name);
        // Every step control sits at position 50 while idle, and adjustsAnOutput finds it at 50
        // again after a click.
        for (int size : {1, 10, 100})
            for (AdjustUpDown *u : s.stepUpDowns(size))
                QCOMPARE(u->position(), 50);
    }

    void writesTheVariant_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("shown");
        // Index 0 writes 0 and index 1 writes 1 to register 530 (0x0212). With no selection
        // nothing goes out, and a message is shown instead.
        QTest::newRow("±5 mA") << 0 << frame({kSlave, 0x06, 0x02, 0x12, 0x00, 0x00}) << QStringList();
        QTest::newRow("4..20 mA") << 1 << frame({kSlave, 0x06, 0x02, 0x12, 0x00, 0x01}) << QStringList();
        QTest::newRow("no selection") << -1 << QByteArray() << QStringList{"Информация не корректна"};
    }
    void writesTheVariant()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, shown);
        Bench b;
        b.sheet.sComboBoxSelHwCurr->setCurrentIndex(index);
        b.sheet.sBitBtnSaveSelHwCurr->click();
        // An empty expected frame means the port recorded nothing.
        QCOMPARE(b.port.lastFrame(), sent);
        QCOMPARE(b.messages.shown, shown);
        if (sent.isEmpty())
            return;
        // A single-word write of the settings: the window confirms it.
        QCOMPARE(b.link.SentTag(), RequestTag::WordWrite);
        QCOMPARE(int(b.link.outstanding().Reg), 530);
        // The message "Информация записана " (with its trailing blank) appears only after the
        // echo, and the variant write does not start a cycle.
        b.confirmWrite();
        QCOMPARE(b.messages.shown, QStringList{"Информация записана "});
        QVERIFY(!b.sheet.CurrActive);
    }

    void startsTheCycle_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<QString>("limitText");
        QTest::addColumn<OutputControlsRow>("controls");
        // Variant 1 selects list index 1 and the limit texts 20.0, 12.0 and 4.0. Variant 0 selects
        // index 0 and 5.0, 0.0 and -5.0. The unknown variant 5 leaves the list unselected yet
        // still shows 12.0 at Middle.
        QTest::newRow("4..20 mA, upper") << 1 << int(Limit::Upper) << 1 << "20.0"
                                         << OutputControlsRow{false, true, true};
        // For the controls column, Upper enables the measured values and x 1, Middle enables x
        // 100, x 10 and x 1, and Lower enables none.
        QTest::newRow("±5 mA, middle") << 0 << int(Limit::Middle) << 0 << "0.0" << OutputControlsRow{true, false, true};
        QTest::newRow("4..20 mA, lower") << 1 << int(Limit::Lower) << 1 << "4.0"
                                         << OutputControlsRow{false, false, false};
        QTest::newRow("±5 mA, lower") << 0 << int(Limit::Lower) << 0 << "-5.0"
                                      << OutputControlsRow{false, false, false};
        QTest::newRow("unknown variant") << 5 << int(Limit::Middle) << -1 << "12.0"
                                         << OutputControlsRow{true, false, true};
    }
    void startsTheCycle()
    {
        QFETCH(int, variant);
        QFETCH(int, limit);
        QFETCH(int, listIndex);
        QFETCH(QString, limitText);
        QFETCH(OutputControlsRow, controls);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.selectQuietly(limit);
        QVERIFY(!b.threeWireTabShown());

        s.sBitBtnSetCurr->click();
        // The start sends the variant read at once, with no tick, and "Выход" is already disabled.
        // The cycle is not active until the answer comes.
        QCOMPARE(b.port.lastFrame(), kStartRead);
        QVERIFY(!b.exitEnabled());
        QVERIFY(!s.CurrActive);
        // While the start read's answer is awaited, the runner's step is the start request.
        QVERIFY(b.stepIs(s.InqCurrStart));

        b.port.receive(readAnswer(kSlave, word(variant)));
        QVERIFY(s.CurrActive);
        QCOMPARE(s.sBitBtnSetCurr->text(), QStringLiteral("   Стоп"));
        QCOMPARE(s.sComboBoxSelHwCurr->currentIndex(), listIndex);
        QCOMPARE(texts(s), QStringList({limitText, limitText, limitText}));
        QVERIFY(!s.sComboBoxSelHwCurr->isEnabled());
        QVERIFY(!s.sBitBtnSaveSelHwCurr->isEnabled());
        QVERIFY(s.sRadioGroupHwCurr->isEnabled());
        QVERIFY(s.BitBtnSeveHwCurrInfo->isEnabled());
        verifyOutputControls(s, controls);
        QVERIFY(b.threeWireTabShown()); // the scheme's panel tab follows the scheme list
        QVERIFY(!b.exitEnabled());
        QVERIFY(b.runner()->isActive());

        // The runner writes the selected limit, then reads 532 at every tick.
        QCOMPARE(b.tick(), write06(766, limit + 1));
        b.confirmWrite();
        // After the first write is confirmed, the runner waits 3000 ms. The read then goes and the
        // interval drops back to 1000.
        QCOMPARE(b.runner()->interval(), 3000);
        QVERIFY(b.stepIs(s.InqReg532));
        QCOMPARE(b.tick(), kRead532);
        QCOMPARE(b.runner()->interval(), 1000);
        QCOMPARE(b.answerTimer()->interval(), 5000); // the first read after a write waits longer
        b.port.receive(readAnswer(kSlave, word(0x1234)));
        QVERIFY(b.stepIs(s.InqReg532));
        // Clearing written means lastFrame can only be this tick's frame.
        b.port.written.clear();
        QCOMPARE(b.tick(), kRead532);
        // This second read does not follow a write, so its answer timer is 3000 ms.
        QCOMPARE(b.answerTimer()->interval(), 3000);
        QCOMPARE(b.messages.shown, QStringList());
        QVERIFY(!b.exitEnabled());
    }

    void selectsTheLimit_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<QString>("limitText");
        QTest::addColumn<OutputControlsRow>("controls");
        // from is set before the start with selectQuietly, and to is chosen inside the cycle. A
        // click or a signalled setItemIndex both ask for the limit write, and the controls follow
        // to before the write is sent.
        QTest::newRow("4..20 mA upper to lower")
            << 1 << int(Limit::Upper) << int(Limit::Lower) << true << "4.0" << OutputControlsRow{false, false, false};
        QTest::newRow("±5 mA middle to lower")
            << 0 << int(Limit::Middle) << int(Limit::Lower) << true << "-5.0" << OutputControlsRow{false, false, false};
        QTest::newRow("±5 mA middle to upper")
            << 0 << int(Limit::Middle) << int(Limit::Upper) << true << "5.0" << OutputControlsRow{false, true, true};
        QTest::newRow("4..20 mA lower to middle")
            << 1 << int(Limit::Lower) << int(Limit::Middle) << true << "12.0" << OutputControlsRow{true, false, true};
        QTest::newRow("set by the program")
            << 1 << int(Limit::Middle) << int(Limit::Upper) << false << "20.0" << OutputControlsRow{false, true, true};
    }
    void selectsTheLimit()
    {
        QFETCH(int, variant);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, byUser);
        QFETCH(QString, limitText);
        QFETCH(OutputControlsRow, controls);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.runCycle(variant, from);

        if (byUser)
            s.sRadioGroupHwCurr->button(to)->click();
        else
            s.sRadioGroupHwCurr->setItemIndex(to);
        QVERIFY(b.stepIs(s.InqCurrLimit));
        verifyOutputControls(s, controls);

        // Lower, for example, gives write06(766, 3).
        QCOMPARE(b.tick(), write06(766, to + 1));
        b.confirmWrite();
        // After the echo, every measured-value field shows the new limit's text.
        QCOMPARE(texts(s), QStringList({limitText, limitText, limitText}));
        QVERIFY(b.stepIs(s.InqReg532));
        QCOMPARE(b.runner()->interval(), 1000); // the limit write does not pause the cycle
    }

    void entersAMeasuredValue_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("direct"); // the handler itself, not the button
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("reported");
        // Limit converts to int without a cast here, so it is a plain enum.
        const int up = Limit::Upper;
        // A value goes as a function 16 write of two registers (0x0002, byte count 4), at an
        // address picked by limit and output. At Upper, outputs 1, 2 and 3 use 0x0780, 0x0784 and
        // 0x0788; output 3 at Lower uses 0x07A0.
        QTest::newRow("upper, output 2") << up << 1 << "19.950"
                                         << "C" << false
                                         << frame({kSlave, 0x10, 0x07, 0x84, 0x00, 0x02, 0x04, 0x41, 0x9F, 0x99, 0x9A})
                                         << false;
        QTest::newRow("upper, output 1, limit text")
            << up << 0 << "20.0"
            << "C" << false << frame({kSlave, 0x10, 0x07, 0x80, 0x00, 0x02, 0x04, 0x41, 0xA0, 0x00, 0x00}) << false;
        QTest::newRow("upper, output 3, negative")
            << up << 2 << "-4.5"
            << "C" << false << frame({kSlave, 0x10, 0x07, 0x88, 0x00, 0x02, 0x04, 0xC0, 0x90, 0x00, 0x00}) << false;
        // Under ru_RU, "12,5" and "12.5" give the same four bytes, so the text is taken with
        // either separator.
        QTest::newRow("comma in a Russian locale")
            << up << 2 << "12,5"
            << "ru_RU" << false << frame({kSlave, 0x10, 0x07, 0x88, 0x00, 0x02, 0x04, 0x41, 0x48, 0x00, 0x00}) << false;
        QTest::newRow("point in a Russian locale")
            << up << 0 << "12.5"
            << "ru_RU" << false << frame({kSlave, 0x10, 0x07, 0x80, 0x00, 0x02, 0x04, 0x41, 0x48, 0x00, 0x00}) << false;
        QTest::newRow("lower limit address")
            << int(Limit::Lower) << 2 << "1"
            << "C" << true << frame({kSlave, 0x10, 0x07, 0xA0, 0x00, 0x02, 0x04, 0x3F, 0x80, 0x00, 0x00}) << false;
        // At Middle the "Ввод" buttons are disabled, and click() on a disabled button does
        // nothing, so there is no message and no write.
        QTest::newRow("middle: button disabled") << int(Limit::Middle) << 1 << "19.950"
                                                 << "C" << false << QByteArray() << false;
        // A text that is not a number gives one message and no write, and the cycle goes on
        // reading 532.
        QTest::newRow("not a number") << up << 0 << "abc"
                                      << "C" << false << QByteArray() << true;
        QTest::newRow("two points") << up << 1 << "1.2.3"
                                    << "C" << false << QByteArray() << true;
        // An empty field is reported ("Информация не задана") and nothing is sent.
        QTest::newRow("empty") << up << 2 << ""
                               << "C" << false << QByteArray() << true;
        QTest::newRow("blanks") << up << 2 << "   "
                                << "C" << false << QByteArray() << true;
    }
    void entersAMeasuredValue()
    {
        QFETCH(int, limit);
        QFETCH(int, output);
        QFETCH(QString, typed);
        QFETCH(QString, locale);
        QFETCH(bool, direct);
        QFETCH(QByteArray, sent);
        QFETCH(bool, reported);
        // previous copies the default locale before it changes. The scope guard restores it even
        // when a QCOMPARE returns early, so later rows start from the same locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        // Every row uses variant 1, the 4..20 mA one.
        b.runCycle(1, limit);

        s.measuredEdits()[output]->setText(typed);
        // direct calls the sheet's handler with the output index, which bypasses the button's
        // enabled state.
        if (direct)
            s.sBitBtnEnterCurr1Click(output);
        else
            s.enterButtons()[output]->click();
        // A rejected text gives one message at the click, before any tick; an accepted one gives
        // none.
        QCOMPARE(b.messages.shown.size(), reported ? 1 : 0);
        // With nothing queued, the runner's next request is the usual 532 read.
        if (sent.isEmpty()) {
            QVERIFY(b.stepIs(s.InqReg532));
            QCOMPARE(b.tick(), kRead532);
            return;
        }
        // The value is queued as InqCurrEnter and goes at the next tick in place of the read.
        QVERIFY(b.stepIs(s.InqCurrEnter));
        QCOMPARE(b.tick(), sent);
        b.confirmWrite();
        QVERIFY(b.stepIs(s.InqReg532));
        QCOMPARE(b.runner()->interval(), 1000); // a measured value does not pause the cycle
        QVERIFY(b.messages.shown.isEmpty());
    }

    void adjustsAnOutput_data()
    {
        QTest::addColumn<int>("size"); // 1, 10 or 100
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("direct");
        // reg is 642 for up and 643 for down, and code is the value written. Both are kNone when
        // nothing may be sent.
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("code");
        const int mid = Limit::Middle;
        const int upper = Limit::Upper;
        QTest::newRow("x 10, output 3, middle, up") << 10 << mid << 2 << true << false << 642 << 12;
        QTest::newRow("x 10, output 3, middle, down") << 10 << mid << 2 << false << false << 643 << 12;
        // At Upper, x 10 and x 100 are disabled. The handler rows show that calling the handler
        // directly also sends nothing.
        QTest::newRow("x 10 at upper: disabled") << 10 << upper << 2 << true << false << kNone << kNone;
        QTest::newRow("x 10 at upper: handler refuses") << 10 << upper << 2 << true << true << kNone << kNone;
        QTest::newRow("x 100, output 2, middle, up") << 100 << mid << 1 << true << false << 642 << 21;
        QTest::newRow("x 100, output 1, middle, down") << 100 << mid << 0 << false << false << 643 << 20;
        QTest::newRow("x 100 at upper: handler refuses") << 100 << upper << 0 << false << true << kNone << kNone;
        QTest::newRow("x 1, output 1, middle") << 1 << mid << 0 << true << false << 642 << 0;
        QTest::newRow("x 1, output 1, upper") << 1 << upper << 0 << true << false << 642 << 3;
        QTest::newRow("x 1, output 3, upper, down") << 1 << upper << 2 << false << false << 643 << 5;
        QTest::newRow("x 1 at lower: disabled") << 1 << int(Limit::Lower) << 0 << true << false << kNone << kNone;
    }
    void adjustsAnOutput()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(int, output);
        QFETCH(bool, up);
        QFETCH(bool, direct);
        QFETCH(int, reg);
        QFETCH(int, code);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        // Every row uses variant 0, the ±5 mA one.
        b.runCycle(0, limit);
        AdjustUpDown *control = s.stepUpDowns(size)[output];

        // Direct rows call the handlers: size 10 goes to sUpDownFast2Click and any other size to
        // sUpDownSFast2Click. The table uses only size 100 with the latter.
        if (direct) {
            if (size == 10)
                s.sUpDownFast2Click(output, up);
            else
                s.sUpDownSFast2Click(output, up);
        } else {
            (up ? control->upButton : control->downButton)->click();
        }
        // After the click the control stands at 50 again, whether or not a write was asked for.
        QCOMPARE(control->position(), 50);
        if (reg == kNone) {
            QVERIFY(b.stepIs(s.InqReg532));
            QCOMPARE(b.tick(), kRead532);
            return;
        }
        QVERIFY(b.stepIs(s.InqCurrAdjust));
        QCOMPARE(b.tick(), write06(reg, code));
        b.confirmWrite();
        // An adjustment pauses the cycle: 3000 ms pass before the next read, and that read's
        // answer timer is 5000.
        QCOMPARE(b.runner()->interval(), 3000);
        QVERIFY(b.stepIs(s.InqReg532));
        QCOMPARE(b.tick(), kRead532);
        QCOMPARE(b.answerTimer()->interval(), 5000);
    }

    void aSecondAdjustmentReplacesTheFirst()
    {
        Bench b;
        b.runCycle(1, Limit::Middle);
        // Two clicks come before any tick. Only the second one's write, 643 with 1, goes out, and
        // the 642 with 10 of the first is never written.
        b.sheet.sUpDownFast1->upButton->click();
        b.sheet.sUpDownCurr2->downButton->click();
        QCOMPARE(b.tick(), write06(643, 1));
        QCOMPARE(b.port.written.count(write06(642, 10)), 0);
    }

    // The store goes in place of the next read, at the cycle's pace, and pauses the cycle after it
    // as any adjustment does.
    void storesTheAdjustment()
    {
        Bench b;
        b.runCycle(1, Limit::Middle);
        // One plain read is answered first, so the store takes the place of an ordinary next read.
        QCOMPARE(b.tick(), kRead532);
        b.port.receive(readAnswer(kSlave, word(0)));
        b.sheet.BitBtnSeveHwCurrInfo->click();
        // The store click changes no pace. It stays at 1000 ms until the store goes and while it
        // is awaited, and only its echo brings 3000.
        QCOMPARE(b.runner()->interval(), 1000);
        QVERIFY(b.stepIs(b.sheet.InqCurrAdjust));
        // The store writes 0 to register 767 (0x02FF).
        QCOMPARE(b.tick(), frame({kSlave, 0x06, 0x02, 0xFF, 0x00, 0x00}));
        QCOMPARE(b.runner()->interval(), 1000);
        b.confirmWrite();
        QCOMPARE(b.runner()->interval(), 3000);
        QVERIFY(b.stepIs(b.sheet.InqReg532));
    }

    void stopEndsTheCycleAtOnce_data()
    {
        // queued names what is asked for before the stop: "532" for nothing, or "adjust", "value"
        // or "store". answerOutstanding sends the read and leaves it unanswered when the stop
        // comes.
        QTest::addColumn<QString>("queued");
        QTest::addColumn<bool>("answerOutstanding");
        QTest::newRow("reading 532") << "532" << false;
        QTest::newRow("read of 532 outstanding") << "532" << true;
        QTest::newRow("adjustment queued") << "adjust" << false;
        QTest::newRow("measured value queued") << "value" << false;
        QTest::newRow("store queued") << "store" << false;
    }
    void stopEndsTheCycleAtOnce()
    {
        QFETCH(QString, queued);
        QFETCH(bool, answerOutstanding);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.runCycle(1, Limit::Upper);
        // Three unanswered reads give the runner a retry count that the stop must clear.
        for (int i = 0; i < 3; ++i)
            b.dropAnswer();
        QCOMPARE(int(b.link.runner().StepRetry()), 3);
        if (queued == "adjust")
            s.sUpDownCurr1->upButton->click();
        else if (queued == "value")
            s.sBitBtnEnterCurr1->click();
        else if (queued == "store")
            s.BitBtnSeveHwCurrInfo->click();
        if (answerOutstanding)
            b.tick();
        // The lamp and the value entry dialog are shown so the test can see the stop hide them.
        b.lamp->setInSight(true);
        b.rig.Metrology()->Form2->show();

        s.sBitBtnSetCurr->click();
        if (answerOutstanding) {
            // The stop write goes as soon as the read out is answered (stopWriteWaitsForTheExchangeOut).
            QCOMPARE(b.port.lastFrame(), kRead532);
            b.port.receive(readAnswer(kSlave, word(0)));
        }
        // Whatever was queued, the stop write goes out. After its echo the runner holds nothing,
        // so the queued request is never sent.
        QCOMPARE(b.port.lastFrame(), kStopWrite);
        QVERIFY(b.exitEnabled());
        QVERIFY(!s.CurrActive);
        QVERIFY(!b.runner()->isActive());
        QCOMPARE(int(b.link.runner().StepRetry()), 0);
        QVERIFY(!b.lamp->isInSight());
        QVERIFY(!b.rig.Metrology()->Form2->isVisible());
        verifyIdle(s);

        b.confirmWrite();
        QVERIFY(!b.step()); // the cycle has ended: the runner holds nothing to send
        QVERIFY(!b.runner()->isActive());

        // The next start begins again with the variant read.
        s.sBitBtnSetCurr->click();
        QCOMPARE(b.port.lastFrame(), kStartRead);
        QVERIFY(!b.exitEnabled());
    }

    // The stop write is not refused while an answer is awaited: it goes right after that exchange
    // ends, answered or not, once, and before anything else.
    void stopWriteWaitsForTheExchangeOut_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("answered") << "answer";
        QTest::newRow("timed out") << "time-out";
        QTest::newRow("exception answer") << "exception";
    }
    void stopWriteWaitsForTheExchangeOut()
    {
        QFETCH(QString, end);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.runCycle(1, Limit::Middle);
        QCOMPARE(b.tick(), kRead532);
        // before counts the frames so far, so later checks see exactly what the stop adds.
        const qsizetype before = b.port.written.size();

        // The click ends the cycle at once, but nothing is written while the 532 read is awaited.
        // The runner is already stopped, so fire() returns false.
        s.sBitBtnSetCurr->click();
        QVERIFY(!s.CurrActive);
        QCOMPARE(b.port.written.size(), before);
        QVERIFY(b.link.WaitAnsw());
        QCOMPARE(b.link.SentTag(), RequestTag::CurrPoll);
        QVERIFY(!b.runner()->fire());

        if (end == "answer")
            b.port.receive(readAnswer(kSlave, word(0)));
        else if (end == "time-out")
            QVERIFY(b.answerTimer()->fire());
        else
            b.port.receive(frame({kSlave, 0x83, 0x02}));
        QCOMPARE(b.port.written.size(), before + 1);
        QCOMPARE(b.port.lastFrame(), kStopWrite);
        // The stop write is tagged CurrAdjust and awaited like any other write.
        QCOMPARE(b.link.SentTag(), RequestTag::CurrAdjust);
        QVERIFY(b.link.WaitAnsw());

        b.confirmWrite();
        // Its echo ends the wait, and no further frame follows on any tick.
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(!b.runner()->fire());
        QCOMPARE(b.port.written.size(), before + 1);
        QVERIFY(b.exitEnabled());
        verifyIdle(s);
    }

    // A tick while the cycle's read is awaited sends nothing; a write asked for meanwhile goes at
    // the first tick after the answer.
    void aTickWhileTheReadIsAwaitedSendsNothing()
    {
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.runCycle(1, Limit::Middle);
        QCOMPARE(b.tick(), kRead532);
        const qsizetype before = b.port.written.size();
        // fire() returns true because the runner still ticks, but it sends nothing while the
        // answer is awaited. An adjustment clicked meanwhile waits too.
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), before);
        s.sUpDownCurr1->upButton->click();
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), before);

        b.port.receive(readAnswer(kSlave, word(0)));
        QCOMPARE(b.port.written.size(), before);
        // The answer itself sends nothing. The next tick sends the queued write06(642, 0) in place
        // of the read.
        QCOMPARE(b.tick(), write06(642, 0));
        QCOMPARE(b.port.written.size(), before + 1);
    }

    // A number changed while the start read is out is for the next cycle: the mode write and the
    // reads of this one go to the instrument the cycle started with.
    void cycleStaysWithTheNumberItStartedWith()
    {
        Bench b;
        b.selectQuietly(Limit::Upper);
        b.sheet.sBitBtnSetCurr->click();
        QCOMPARE(b.port.lastFrame(), kStartRead);
        // The number is changed with signals on, as a user would type it, while the 534 read is
        // out.
        b.page.Edit2->setText(QStringLiteral("9"));
        b.port.receive(readAnswer(kSlave, word(1)));
        QVERIFY(b.sheet.CurrActive);
        // Every later frame still starts with slave 7.
        QCOMPARE(b.tick(), write06(766, 1));
        b.confirmWrite();
        QCOMPARE(b.tick(), kRead532);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // The value entry dialog of the calibration cannot be opened by the user while this cycle
    // runs (it disables the window, and the metrology sheet is elsewhere), so it is shown directly.
    void stoppingTheCycleClosesTheValueEntry_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("\"   Стоп\"") << "button";
        QTest::newRow("another sheet of the settings page") << "sheet";
        // Here the metrology panel, stopped too, closes the dialog as well.
        QTest::newRow("the runner gives up") << "give up";
    }
    void stoppingTheCycleClosesTheValueEntry()
    {
        QFETCH(QString, stop);
        Bench b;
        // Form2 is the metrology panel's value entry dialog, shown directly before the cycle
        // starts.
        QWidget *dialog = b.rig.Metrology()->Form2;
        dialog->show();
        b.runCycle(1, Limit::Upper);
        QVERIFY(b.sheet.CurrActive);
        QVERIFY(dialog->isVisible());

        if (stop == "button") {
            b.sheet.sBitBtnSetCurr->click();
        } else if (stop == "sheet") {
            // Moving the settings page to another sheet stops the cycle just as the button does.
            b.page.PageControlSetAllParam->setCurrentWidget(b.page.TSSetMetrol);
        } else {
            // After kRunnerFailureLimit unanswered reads, the next tick sends the stop write
            // instead of a read.
            for (int i = 0; i < kRunnerFailureLimit; ++i)
                b.dropAnswer();
            b.tick();
        }
        QVERIFY(!b.sheet.CurrActive);
        QCOMPARE(b.port.lastFrame(), kStopWrite);
        QVERIFY(!dialog->isVisible());
        // None of the three ways of stopping shows a message.
        QVERIFY(b.messages.shown.isEmpty());
    }

    void leavingTheSheetStopsTheCycle()
    {
        Bench b;
        b.runCycle(0, Limit::Middle);
        b.lamp->setInSight(true);
        // Going to any other sheet, here TSSetParam, stops the cycle and gives "Выход" back.
        b.page.PageControlSetAllParam->setCurrentWidget(b.page.TSSetParam);
        QVERIFY(!b.sheet.CurrActive);
        QCOMPARE(b.port.lastFrame(), kStopWrite);
        QVERIFY(!b.runner()->isActive());
        QVERIFY(!b.lamp->isInSight());
        QVERIFY(b.exitEnabled());
        verifyIdle(b.sheet);

        // Back on the sheet, nothing runs until the user starts again.
        b.port.written.clear();
        // Returning to the sheet restarts nothing and sends nothing.
        b.page.PageControlSetAllParam->setCurrentWidget(b.page.TSSetCurrent);
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.sheet.CurrActive);
    }

    void stopWithoutACycleStillLeavesAdjustment_data()
    {
        QTest::addColumn<bool>("metrologyGivesUp");
        QTest::newRow("called directly") << false;
        QTest::newRow("the metrology cycle gives up") << true;
    }
    void stopWithoutACycleStillLeavesAdjustment()
    {
        QFETCH(bool, metrologyGivesUp);
        Bench b;
        // Here only the metrology cycle runs, and it is made to fail kRunnerFailureLimit times.
        // Its give-up tick is expected to send just the current-output stop write, with no current
        // cycle ever started.
        if (metrologyGivesUp) {
            MetrologyPanel &metrology = *b.rig.Metrology();
            b.page.PageControlSetAllParam->setCurrentWidget(b.page.TSSetMetrol);
            metrology.BitBtnSetNet->click();
            b.port.receive(readAnswer(kSlave, word(0))); // the scheme word: four-wire
            QVERIFY(metrology.NetActive);
            for (int i = 0; i < kRunnerFailureLimit; ++i) {
                b.tick();
                QVERIFY(b.answerTimer()->fire());
            }
            b.port.written.clear();
            b.tick();
            QVERIFY(!metrology.NetActive);
        } else {
            // Called with no cycle running, StopSetCurr still sends the stop write once and leaves
            // the sheet idle.
            b.sheet.StopSetCurr();
        }
        QCOMPARE(b.port.written, QList<QByteArray>{kStopWrite});
        QVERIFY(b.exitEnabled());
        QVERIFY(!b.sheet.CurrActive);
        verifyIdle(b.sheet);
    }

    void runnerFailureLimitStopsTheCycle_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("stopped");
        // After nine unanswered reads the tick still sends a read. After ten it sends the stop
        // write instead and restores the idle state.
        QTest::newRow("nine failures") << 9 << false;
        QTest::newRow("ten failures") << 10 << true;
    }
    void runnerFailureLimitStopsTheCycle()
    {
        QFETCH(int, failures);
        QFETCH(bool, stopped);
        Bench b;
        b.runCycle(1, Limit::Middle);
        for (int i = 0; i < failures; ++i)
            b.dropAnswer();
        QCOMPARE(b.tick(), stopped ? kStopWrite : kRead532);
        QCOMPARE(b.sheet.CurrActive, !stopped);
        QCOMPARE(b.runner()->isActive(), !stopped);
        QCOMPARE(b.sheet.sBitBtnSetCurr->text(), stopped ? QStringLiteral("   Старт") : QStringLiteral("   Стоп"));
        QCOMPARE(b.exitEnabled(), stopped);
    }

    // After a mode, adjustment or store write the cycle pauses on the runner's timer, with no wait
    // on the clock: the next read goes 3000 ms after the answer and is given longer to answer.
    // After a limit or a measured value the cycle goes on at the runner's pace.
    void pacingAfterAWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("readTimeoutMs");
        QTest::newRow("mode") << "mode" << 3000 << 5000;
        QTest::newRow("adjustment") << "adjust" << 3000 << 5000;
        QTest::newRow("store") << "store" << 3000 << 5000;
        QTest::newRow("limit") << "limit" << 1000 << 3000;
        QTest::newRow("measured value") << "value" << 1000 << 3000;
    }
    void pacingAfterAWrite()
    {
        QFETCH(QString, write);
        QFETCH(int, pauseMs);
        QFETCH(int, readTimeoutMs);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.selectQuietly(Limit::Upper);
        s.sBitBtnSetCurr->click();
        b.port.receive(readAnswer(kSlave, word(1)));
        // "mode" is the first 766 write of a start. The other rows first finish that write and one
        // answered read, then ask for their own write.
        if (write != "mode") {
            QCOMPARE(b.tick(), write06(766, 1));
            b.confirmWrite();
            QCOMPARE(b.tick(), kRead532);
            b.port.receive(readAnswer(kSlave, word(0)));
            QCOMPARE(b.runner()->interval(), 1000);
            if (write == "adjust")
                s.sUpDownCurr1->upButton->click();
            else if (write == "store")
                s.BitBtnSeveHwCurrInfo->click();
            else if (write == "limit")
                s.sRadioGroupHwCurr->button(Limit::Lower)->click();
            else
                s.sBitBtnEnterCurr1->click();
        }
        const qsizetype before = b.port.written.size();
        // The tick sends the asked-for write rather than a read, exactly one frame.
        QVERIFY(b.tick() != kRead532);
        QCOMPARE(b.port.written.size(), before + 1);
        b.confirmWrite();

        QVERIFY(b.runner()->isActive());
        // Limit and value writes keep 1000 ms and a 3000 answer timer. Mode, adjustment and store
        // writes pause 3000 and give the read 5000, though the mode and limit writes use the same
        // register 766.
        QCOMPARE(b.runner()->interval(), pauseMs);
        QVERIFY(b.stepIs(s.InqReg532));
        QCOMPARE(b.tick(), kRead532);
        QCOMPARE(b.answerTimer()->interval(), readTimeoutMs);
        QCOMPARE(b.runner()->interval(), 1000); // then the runner's own pace
        QVERIFY(b.messages.shown.isEmpty());
    }

    // A write asked for while another write is awaited is not lost: it goes next, then the read.
    void writeAskedForDuringAWriteKeepsItsPlace()
    {
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.selectQuietly(Limit::Middle);
        s.sBitBtnSetCurr->click();
        b.port.receive(readAnswer(kSlave, word(1)));
        // Middle writes 2 to 766, and the adjustment below is clicked while this echo is awaited.
        QCOMPARE(b.tick(), write06(766, 2)); // the mode write, awaited
        s.sUpDownFast2->downButton->click();
        b.confirmWrite();
        // The adjustment, write06(643, 11), goes before the read, and the 532 read comes only
        // after its echo.
        QVERIFY(b.stepIs(s.InqCurrAdjust));
        QCOMPARE(b.tick(), write06(643, 11));
        b.confirmWrite();
        QCOMPARE(b.tick(), kRead532);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // The cycle has begun only once its variant read is answered: a time-out or an exception of
    // that read ends it and gives "Выход" back; nothing is asked again and no stop write goes.
    void failedStartEndsTheCycle_data()
    {
        QTest::addColumn<bool>("exception");
        QTest::newRow("no answer") << false;
        QTest::newRow("exception") << true;
    }
    void failedStartEndsTheCycle()
    {
        QFETCH(bool, exception);
        Bench b;
        b.sheet.sBitBtnSetCurr->click();
        QVERIFY(!b.exitEnabled());
        // Once the start read is out, the runner runs the sheet's cycle.
        QVERIFY(b.link.runner().runs(b.sheet.cycle()));
        if (exception)
            b.port.receive(frame({kSlave, 0x83, 0x02}));
        else
            QVERIFY(b.answerTimer()->fire());

        QVERIFY(!b.link.runner().isRunning());
        QVERIFY(!b.runner()->isActive());
        QVERIFY(!b.sheet.CurrActive);
        QVERIFY(b.exitEnabled());
        QVERIFY(!b.lamp->isInSight());
        verifyIdle(b.sheet);
        // Only the start read went out: there is no retry and no stop write.
        QCOMPARE(b.port.written, QList<QByteArray>{kStartRead});
        // An exception answer shows one message, while a time-out shows none.
        QCOMPARE(b.messages.shown.size(), exception ? 1 : 0);

        // A new start sends the variant read again and disables "Выход".
        b.sheet.sBitBtnSetCurr->click();
        QCOMPARE(b.port.written, (QList<QByteArray>{kStartRead, kStartRead}));
        QVERIFY(!b.exitEnabled());
    }

    // The settings page's number may be changed, emptied or spoilt while the cycle runs: the writes
    // asked for and the stop go to the instrument the cycle started with, and nothing is refused,
    // so the outputs always leave their adjustment mode.
    void writesAndStopGoToTheCyclesNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("emptied") << "";
        QTest::newRow("not a number") << "x";
        QTest::newRow("another number") << "9";
    }
    void writesAndStopGoToTheCyclesNumber()
    {
        QFETCH(QString, text);
        Bench b;
        CurrentOutputsSheet &s = b.sheet;
        b.runCycle(1, Limit::Upper);
        {
            const QSignalBlocker quiet(b.page.Edit2);
            b.page.Edit2->setText(text);
        }
        // At Upper: x 1 up on output 1 writes 3 to 642, and "Ввод" of output 2 sends 20.0 to
        // 0x0784. The store writes 0 to 767 and Lower writes 3 to 766, all to slave 7.
        s.sUpDownCurr1->upButton->click();
        QCOMPARE(b.tick(), write06(642, 3));
        b.confirmWrite();
        s.sBitBtnEnterCurr2->click();
        QCOMPARE(b.tick(), frame({kSlave, 0x10, 0x07, 0x84, 0x00, 0x02, 0x04, 0x41, 0xA0, 0x00, 0x00}));
        b.confirmWrite();
        s.BitBtnSeveHwCurrInfo->click();
        QCOMPARE(b.tick(), write06(767, 0));
        b.confirmWrite();
        s.sRadioGroupHwCurr->button(Limit::Lower)->click();
        QCOMPARE(b.tick(), write06(766, 3));
        b.confirmWrite();

        // The stop still goes out, and no message appears whatever the field holds.
        s.sBitBtnSetCurr->click();
        QCOMPARE(b.port.lastFrame(), kStopWrite);
        QVERIFY(b.messages.shown.isEmpty());
        QVERIFY(!s.CurrActive);
        QVERIFY(b.exitEnabled());
        verifyIdle(s);
    }

    void untrustedStartAnswersNeverCrash_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<QString>("limitText");
        const QString untouched = QStringLiteral("0,000");
        // Every row leaves the cycle active. Short answers leave the list at 1 and the fields at
        // "0,000". Longer ones take the first two data bytes as the variant: 0x0000 gives list 0
        // and "0.0", 0xFFFF no selection and 12.0, 0x0001 list 1 and 12.0.
        QTest::newRow("no data") << frame({kSlave, 0x03, 0x00}) << 1 << untouched;
        QTest::newRow("one byte") << frame({kSlave, 0x03, 0x01, 0x00}) << 1 << untouched;
        QTest::newRow("count above the data") << frame({kSlave, 0x03, 0x02, 0x00}) << 1 << untouched;
        QTest::newRow("odd count") << frame({kSlave, 0x03, 0x03, 0x00, 0x00, 0x09}) << 0 << "0.0";
        QTest::newRow("all ones") << frame({kSlave, 0x03, 0x02, 0xFF, 0xFF}) << -1 << "12.0";
        QTest::newRow("two words") << frame({kSlave, 0x03, 0x04, 0x00, 0x01, 0x00, 0x00}) << 1 << "12.0";
    }
    void untrustedStartAnswersNeverCrash()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, listIndex);
        QFETCH(QString, limitText);
        Bench b;
        // Selecting 1 beforehand lets the rows that change nothing be told apart.
        b.sheet.sComboBoxSelHwCurr->setCurrentIndex(1);
        b.sheet.sBitBtnSetCurr->click();
        // Straight to the handler: the link takes no answer but a whole word read. The read stays
        // awaited; the cycle moves on once the link takes an answer.
        b.sheet.StartCurrCycle(
            Response{reinterpret_cast<const std::uint8_t *>(answer.constData()), std::size_t(answer.size())});
        QVERIFY(b.sheet.CurrActive);
        QCOMPARE(b.sheet.sComboBoxSelHwCurr->currentIndex(), listIndex);
        QCOMPARE(texts(b.sheet), QStringList({limitText, limitText, limitText}));
        // The real answer, word 1, still ends the awaited read. The next tick writes the middle
        // limit, 2 to 766.
        b.port.receive(readAnswer(kSlave, word(1)));
        QCOMPARE(b.tick(), write06(766, 2));
    }

    void startThatCannotGoOut_data()
    {
        QTest::addColumn<bool>("brokenNumber");
        QTest::addColumn<bool>("portFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("settings number not a number") << true << false << "'x' — не целое число";
        QTest::newRow("port cannot be used") << false << true << "Ошибка при чтении номера порта: COM 1";
    }
    void startThatCannotGoOut()
    {
        QFETCH(bool, brokenNumber);
        QFETCH(bool, portFails);
        QFETCH(QString, shown);
        Bench b;
        // breakLogicalNumber leaves "x" in Edit2 without the window emptying it.
        if (brokenNumber)
            b.breakLogicalNumber();
        // failOpen makes the fake port refuse to open.
        b.port.failOpen = portFails;
        b.sheet.sBitBtnSetCurr->click();
        // Nothing is written and nothing awaited, "Выход" stays enabled, and one message gives the
        // reason.
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(b.exitEnabled());
        QCOMPARE(b.messages.shown, QStringList{shown});
        QVERIFY(!b.sheet.CurrActive);
        QVERIFY(!b.link.WaitAnsw());
        verifyIdle(b.sheet);
    }

    void spinArrowsStepByOneThousandth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("result");
        QTest::newRow("up") << "19.950" << 1 << "19.951";
        QTest::newRow("down past zero") << "0.000" << -2 << "-0.002";
        QTest::newRow("not a number stays") << "abc" << 1 << "abc";
    }
    void spinArrowsStepByOneThousandth()
    {
        QFETCH(QString, text);
        QFETCH(int, steps);
        QFETCH(QString, result);
        const QLocale previous;
        // The C locale gives a point as separator. The guard restores the default afterwards.
        QLocale::setDefault(QLocale::c());
        auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        DecimalSpinEdit edit;
        edit.setText(text);
        // stepBy moves by 0.001 per step: 19.950 + 1 gives 19.951, and 0.000 − 2 gives -0.002. A
        // text that is not a number stays as it is.
        edit.stepBy(steps);
        QCOMPARE(edit.text(), result);
    }
};

// QTEST_MAIN supplies main for the class. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestCurrentOutputs)
#include "tst_current_outputs.moc"
