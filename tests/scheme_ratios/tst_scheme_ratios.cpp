// The scheme and transformer-ratio area of "Настройка метрологии" in the real main window on test
// doubles: the reading chain, the seven-step write with its progress bar, the edit rules, and the
// number texts of the ratio fields.
#include "frame_util.h"
#include "guard.h"
#include "numbers.h"
#include "rated_voltage.h"
#include "scheme_ratios.h"
#include "settings_page.h"
#include "window_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace tavro;
using namespace tavro::test;

namespace {

// Drives the scheme and transformer-ratio area of the real main window over test doubles: a fake
// port that records every written frame and takes answers, fake timers fired by hand, and a
// message double that collects what would be shown. The helpers below build the Modbus RTU frames
// each test expects: function 3 for reads, 6 for single words and 16 for the ratios, each with its
// CRC appended. Rig ties one window to those doubles and adds user actions: picks, focus loss,
// typing, confirming the last write, the full reading and a partial write. Every test builds its
// own Rig, so no state passes between tests. initTestCase must run first to set the Russian
// decimal comma that the number texts rely on.
constexpr int kSlave = 5;
constexpr double kInverse13Double = 0.7692307692307692; // 1 / 1.3 as a double, as the area computes

// Compared whole with the shown messages, so its trailing space is part of the expected text.
const QString kWritten = QStringLiteral("Информация записана ");
// Only looked for inside the message for a scheme or method list left with no selection; the ratio
// and number refusals quote the bad text instead.
const QString kNotCorrect = QStringLiteral("Информация не корректна");
// Item texts of the scheme list as currentText returns them; schemeChange and writeSequence use
// index 0 as three-wire and index 1 as four-wire.
const QString kThreeWire = QStringLiteral("трехпроводная");
const QString kFourWire = QStringLiteral("четырехпроводная");

// Single-precision values as the instrument sends them, most significant byte first.
const QByteArray k130 = bytes({0x43, 0x02, 0x00, 0x00});
const QByteArray k100 = bytes({0x42, 0xC8, 0x00, 0x00});
const QByteArray k6_5 = bytes({0x40, 0xD0, 0x00, 0x00});
const QByteArray k5 = bytes({0x40, 0xA0, 0x00, 0x00});
// Four all-ones bytes; ratios_data sends four of them as one answer and expects every value stored
// as 0 and shown as zero.
const QByteArray kNoData = bytes({0xFF, 0xFF, 0xFF, 0xFF});

// Big-endian 16-bit word that keeps only the low 16 bits of w: word(1) gives 00 01 and
// word(0xFFFF) gives FF FF. It is the answer data of the one-register reads.
QByteArray word(int w)
{
    return bytes({(w >> 8) & 0xFF, w & 0xFF});
}

// A function-6 request, which is also what the instrument echoes to confirm it. For write06(528,
// 0) the register 528 = 0x0210 splits into 02 10, followed by the value 00 00 and the CRC.
QByteArray write06(int reg, int value)
{
    return withCrc(bytes({kSlave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF}));
}

// The single-float write with quantity 8: byte count 16 and still exactly four value bytes.
QByteArray writeRatio(int reg, const QByteArray &value)
{
    // Register 2048 = 0x0800 gives 05 10 08 00 00 08 10, then the four value bytes and the CRC;
    // the expected frames of the write are built this way, so the area's frames must have this
    // exact length.
    return withCrc(bytes({kSlave, 0x10, reg >> 8, reg & 0xFF, 0x00, 0x08, 0x10}) + value);
}

QByteArray write16Answer(int reg)
{
    // The normal reply to function 16: address, function, start register and quantity 8, with no
    // byte count or data. confirmLast builds it from the request's register.
    return withCrc(bytes({kSlave, 0x10, reg >> 8, reg & 0xFF, 0x00, 0x08}));
}

QByteArray read03(int reg, int count)
{
    // A function-3 request. The quantity's high byte is always 0 here, so count must stay below
    // 256, as the 1 and 8 used here do.
    return withCrc(bytes({kSlave, 0x03, reg >> 8, reg & 0xFF, 0, count}));
}

QString sep()
{
    // The decimal mark of the default locale. It is a comma once initTestCase has set Russian, so
    // texts built with it follow the locale the area parses with.
    return QLocale().decimalPoint();
}

// The real main window on the test doubles, on the metrology sheet of "Настройка" where the area
// sits, with the instrument at logical number kSlave.
struct Rig : WindowRig {
    // The references are bound in declaration order, so page must stay declared before tabs, tab3
    // and tab4, which are read from it.
    SettingsPage &page = *TStuning();
    SchemeRatiosArea &area = *GroupBoxNetSchKp();
    QTabWidget &tabs = *page.PageControl2or3Elem;
    QWidget *tab3 = page.TabSheet3; // four-wire panel
    QWidget *tab4 = page.TabSheet4; // three-wire panel
    // The progress bar of this area's write, held by the window rather than by the area.
    QProgressBar &progress = *window->sProgressBarSchKp;
    // The write's step timer, found by object name; it is armed only after a step is confirmed,
    // and each firing sends the next step.
    FakeTimer *saveTimer = timer("TimerSaveMaxVal");
    FakeTimer *saveDoneTimer = timer("TimerSaveDone"); // the write's end, a moment after its last step
    // Every value the bar changes to, in order. QProgressBar emits valueChanged only on a change,
    // so a repeated value appears once.
    QList<int> progressValues;

    // Sets the logical number to kSlave, so every expected frame uses address 5, then brings up
    // the settings page and its metrology sheet, where the area sits.
    Rig()
    {
        // Unlike in setLogicalNumber, signals are not blocked here, so whatever is connected to
        // the field sees this text.
        page.Edit2->setText(QString::number(kSlave));
        window->PageControl1->setCurrentWidget(&page);
        page.PageControlSetAllParam->setCurrentWidget(page.TSSetMetrol);
        // The bar is the lambda's context object, so the connection ends with the bar; the lambda
        // appends to this Rig's list.
        QObject::connect(&progress, &QProgressBar::valueChanged, &progress, [this](int v) { progressValues << v; });
    }

    // The settings page's logical number holds this text, whatever the window's checks would make of it.
    void setLogicalNumber(const QString &text)
    {
        // Blocking the field's signals keeps any handler from reacting. The text is met only when
        // the area next reads the number for a request, which is what the bad-number tests need.
        const QSignalBlocker quiet(page.Edit2);
        page.Edit2->setText(text);
    }

    // Frames written to the fake port since the Rig was made or since the list was last cleared.
    int sent() const { return int(port.written.size()); }
    // The runner's pending inquiry, which may be null; the tests check it before dereferencing it.
    const TInquiry *step() { return link().runner().StepInquiry(); }
    // The status bar's message panel.
    QString status() const { return window->StatusPanel1->text(); }

    // The user picks an item of a drop-down list.
    static void pick(QComboBox *list, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the signal is emitted by hand to run the area's pick handlers.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // The field loses the keyboard focus for this reason, as Qt tells the list.
    static void focusOut(QComboBox *box, Qt::FocusReason reason)
    {
        // A synthetic event sent straight to the box, whether or not it holds the focus; the area
        // tells leaving apart from focus being taken away by the reason it carries.
        QFocusEvent event(QEvent::FocusOut, reason);
        QApplication::sendEvent(box, &event);
    }

    // The user replaces the field's text key by key.
    static void type(QComboBox *box, const QString &text)
    {
        // Key events, rather than setText, make the line edit report user edits, which the area
        // treats as typing; a text set by code is no typing, as editRules checks.
        QLineEdit *edit = box->lineEdit();
        // Selecting all and pressing one backspace empties the field by keys, so even an empty
        // result counts as typed.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The instrument confirms the last write: an echo for function 6, the short answer for 16.
    void confirmLast()
    {
        // Byte 1 of the last frame is the function code.
        const QByteArray last = port.lastFrame();
        if (last.at(1) == 0x06)
            port.receive(last);
        else
            port.receive(write16Answer((std::uint8_t(last.at(2)) << 8) | std::uint8_t(last.at(3))));
    }

    // The whole reading chain: the button, then the runner's two ticks, each answered.
    void readAll(int scheme, int method, const QByteArray &ratios)
    {
        // The click sends the scheme read at once. Each fire of the runner sends the next read,
        // first the method and then the ratios, once the previous answer has come.
        area.BitBtnReadSchKp->click();
        port.receive(readAnswer(kSlave, word(scheme)));
        runner()->fire();
        port.receive(readAnswer(kSlave, word(method)));
        runner()->fire();
        // ratios should hold 16 bytes for four singles, in this order: primary voltage, secondary
        // voltage, primary current, secondary current.
        port.receive(readAnswer(kSlave, ratios));
    }

    // Starts the write and confirms steps until `steps` frames are out and confirmed.
    void saveUntil(int steps)
    {
        // saveUntil(0) sends nothing. With n steps, n frames go out and each is confirmed: the
        // first is sent by the button and the rest by ticks of the step timer, which only a
        // confirmation arms.
        for (int i = 0; i < steps; ++i) {
            if (i == 0)
                area.BitBtnSaveSchKp->click();
            else
                QVERIFY(saveTimer->fire());
            confirmLast();
        }
    }
};

Response responseOf(const QByteArray &frame)
{
    // Points into the frame's bytes without copying, so the frame must outlive every use of the
    // Response.
    return Response{reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())};
}

} // namespace

// Each private slot is a test. A slot ending in _data fills rows with addColumn and newRow, and
// the slot of the same name runs once per row, taking the columns with QFETCH by name and type.
class TestSchemeRatios : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test. With the Russian locale the decimal mark is a comma, so a point
    // is refused, and the rows that test a point are added only when sep() is not a point.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void startState();
    void readChainSendsThreeRequests();
    void readChainStaysWithTheNumberItBeganWith();
    void readButtonEmptiesTextsBeforeTheNumberIsRead();
    void schemeWord_data();
    void schemeWord();
    void straysLeaveTheReadWaiting_data();
    void straysLeaveTheReadWaiting();
    void readingAfterAFailedStep_data();
    void readingAfterAFailedStep();
    void currentMethod_data();
    void currentMethod();
    void ratios_data();
    void ratios();
    void hostileRatioAnswers_data();
    void hostileRatioAnswers();
    void nominalPower_data();
    void nominalPower();
    void writeSequence_data();
    void writeSequence();
    void writeStepsWaitForConfirmation();
    void writeStopsOnBadInput_data();
    void writeStopsOnBadInput();
    void writeSendsWhatTheButtonChecked();
    void writeEndedByLink_data();
    void writeEndedByLink();
    void editRules_data();
    void editRules();
    void focusTakenIsNoLeaving_data();
    void focusTakenIsNoLeaving();
    void pickedItemConverts_data();
    void pickedItemConverts();
    void editRuleLeavesGoodTextAlone();
    void schemeChange_data();
    void schemeChange();
    void schemePagesOfACycle_data();
    void schemePagesOfACycle();
    void fillRatedVoltagesKeepsText();
    void snapRatedVoltage_data();
    void snapRatedVoltage();
};

// The area as built, before any read: the default list texts, the list sizes, the button texts,
// the named children, the tab shown, and nothing sent or running.
void TestSchemeRatios::startState()
{
    Rig rig;
    SchemeRatiosArea &a = rig.area;
    QCOMPARE(a.objectName(), QStringLiteral("GroupBoxNetSchKp"));
    // The area's own pointer member refers to the area itself.
    QCOMPARE(a.GroupBoxNetSchKp, &a);
    QCOMPARE(a.ComboBoxSetSch->currentText(), kThreeWire);
    QCOMPARE(a.ComboBoxCurrMeasure->currentText(), QStringLiteral("измерительный"));
    QVERIFY(a.ComboBoxCurrMeasure->isEnabled());
    QCOMPARE(a.ComboBoxMaxValU->currentText(), QStringLiteral("100"));
    QCOMPARE(a.ComboBoxMaxValU_->currentText(), QStringLiteral("100"));
    QCOMPARE(a.ComboBoxMaxValI->currentText(), QStringLiteral("5"));
    QCOMPARE(a.ComboBoxMaxValI_->currentText(), QStringLiteral("5"));
    // Ten rated voltages plus a trailing empty item, which a scheme read or FillRatedVoltages
    // removes.
    QCOMPARE(a.ComboBoxMaxValU->count(), 11);
    QCOMPARE(a.ComboBoxMaxValU->itemText(10), QString());
    QCOMPARE(a.ComboBoxMaxValI->count(), 24);
    QCOMPARE(a.ComboBoxMaxValI->itemText(23), QStringLiteral("10000"));
    // The button texts end in two spaces and are compared exactly.
    QCOMPARE(a.BitBtnReadSchKp->text(), QStringLiteral("Прочитать  "));
    QCOMPARE(a.BitBtnSaveSchKp->text(), QStringLiteral("Записать  "));
    QVERIFY(a.isEnabled() && a.BitBtnReadSchKp->isEnabled() && a.BitBtnSaveSchKp->isEnabled());
    // Each name must resolve to a widget below the area, since writeStopsOnBadInput looks the
    // fields up by name; the name is the failure text.
    for (const char *name : {"ComboBoxSetSch", "ComboBoxCurrMeasure", "ComboBoxMaxValU", "ComboBoxMaxValU_",
                             "ComboBoxMaxValI", "ComboBoxMaxValI_", "BitBtnReadSchKp", "BitBtnSaveSchKp"})
        QVERIFY2(a.findChild<QWidget *>(QString::fromLatin1(name)), name);
    // The four-wire panel's tab is the visible one at first.
    QVERIFY(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab3)));
    QVERIFY(!rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab4)));
    // The step timer runs at 100 ms but stays off until a write starts.
    QCOMPARE(rig.saveTimer->interval(), 100);
    QVERIFY(!rig.saveTimer->isActive());
    QVERIFY(rig.progress.isHidden());
    QVERIFY(rig.port.written.isEmpty());
}

// One scheme read goes out on the click. Each answer then readies the next read for the runner's
// 1000 ms tick: the method at 546, then the ratios at 2048 for 8 registers, two per single.
void TestSchemeRatios::readChainSendsThreeRequests()
{
    Rig rig;
    rig.area.BitBtnReadSchKp->click();
    // Only the scheme read is out, for one register at 528, and the voltage texts are blanked as
    // it starts.
    QCOMPARE(rig.port.written, QList<QByteArray>{read03(528, 1)});
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QString());
    QCOMPARE(rig.area.ComboBoxMaxValU_->currentText(), QString());
    QVERIFY(rig.messages.shown.isEmpty()); // emptying the texts is no typing error

    rig.port.receive(readAnswer(kSlave, word(0)));
    QVERIFY(rig.step());
    // The pending step is the method read, compared whole with its address, register, count and
    // tag.
    QCOMPARE(rig.step()->Tag, RequestTag::CurrMethod);
    QCOMPARE(*rig.step(), ReadRequest(kSlave, 546, 1, RequestTag::CurrMethod));
    QVERIFY(rig.runner()->isActive());
    QCOMPARE(rig.runner()->interval(), 1000);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(546, 1));

    rig.port.receive(readAnswer(kSlave, word(1)));
    QVERIFY(rig.step());
    // The ratios read has its own tag, RatioReread.
    QCOMPARE(*rig.step(), ReadRequest(kSlave, 2048, 8, RequestTag::RatioReread));
    QVERIFY(rig.runner()->isActive());
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(2048, 8));

    rig.port.receive(readAnswer(kSlave, k130 + k100 + k6_5 + k5));
    // After the ratios answer the runner stops, with three frames sent in all. The primary voltage
    // read as 130 shows as 100, because the primary values are shown divided by 1.3.
    QVERIFY(!rig.runner()->isActive());
    QCOMPARE(rig.sent(), 3);
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QStringLiteral("100"));
    QVERIFY(rig.messages.shown.isEmpty());
}

// A number changed while the reading runs is for the next one: the method and the ratios are
// asked of the instrument the scheme was read from.
void TestSchemeRatios::readChainStaysWithTheNumberItBeganWith()
{
    // The logical number is changed to 8, with signals blocked, after the scheme read has gone
    // out; the next two frames still carry address 5, as read03 builds them.
    Rig rig;
    rig.area.BitBtnReadSchKp->click();
    rig.setLogicalNumber(QStringLiteral("8"));
    rig.port.receive(readAnswer(kSlave, word(1)));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(546, 1));
    rig.port.receive(readAnswer(kSlave, word(0)));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(2048, 8));
    rig.port.receive(readAnswer(kSlave, k130 + k100 + k6_5 + k5));
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QStringLiteral("100"));
    QCOMPARE(rig.sent(), 3);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::readButtonEmptiesTextsBeforeTheNumberIsRead()
{
    Rig rig;
    // A logical number that is not a number stops the read before anything is sent, and one
    // message quotes the text.
    rig.setLogicalNumber(QStringLiteral("abc"));
    rig.area.BitBtnReadSchKp->click();
    QVERIFY(rig.port.written.isEmpty());
    // The voltage texts are emptied first, as the read begins, whatever the number turns out to be.
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QString());
    QCOMPARE(rig.area.ComboBoxMaxValU_->currentText(), QString());
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.shown.first().contains(QStringLiteral("abc")));
}

void TestSchemeRatios::schemeWord_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("after"); // on the line behind the whole answer
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("threeWire");
    // Only 0 is four-wire; every other word tested (1, 7 and 0xFFFF) shows three-wire.
    QTest::newRow("0 is four-wire") << word(0) << QByteArray() << kFourWire << false;
    QTest::newRow("1 is three-wire") << word(1) << QByteArray() << kThreeWire << true;
    QTest::newRow("7 is three-wire") << word(7) << QByteArray() << kThreeWire << true;
    QTest::newRow("all ones") << word(0xFFFF) << QByteArray() << kThreeWire << true;
    // Three bytes after a whole answer do not change how the answer is read.
    QTest::newRow("extra bytes after the answer") << word(0) << bytes({1, 2, 3}) << kFourWire << false;
}

void TestSchemeRatios::schemeWord()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, after);
    QFETCH(QString, shown);
    QFETCH(bool, threeWire);
    Rig rig;
    // ThreeWire starts as the opposite of the expected value, so the check shows that the answer
    // set it.
    rig.area.ThreeWire = !threeWire;
    rig.area.BitBtnReadSchKp->click();
    rig.port.receive(readAnswer(kSlave, data) + after);
    QCOMPARE(rig.area.ComboBoxSetSch->currentText(), shown);
    QCOMPARE(rig.area.ThreeWire, threeWire);
    // The scheme answer refills the voltage list with the ten RatedVoltages and leaves its text
    // blank.
    QCOMPARE(rig.area.ComboBoxMaxValU->count(), 10); // the empty item is gone
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rig.area.ComboBoxMaxValU->itemText(i), RatedVoltages().at(i));
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QString());
}

// Whole answers with a good CRC that are not the scheme read's: none is shown, each counts as a
// stray, and the read still takes its own answer when it comes.
void TestSchemeRatios::straysLeaveTheReadWaiting_data()
{
    QTest::addColumn<QByteArray>("stray");
    // The same read answer, but from address 1.
    QTest::newRow("another logical number") << readAnswer(1, word(0));
    // A byte count of four, where the read asked for one register.
    QTest::newRow("two words to a one-word read") << readAnswer(kSlave, word(0) + word(0));
    // Function 4 with byte count 2 and a zero word.
    QTest::newRow("another function") << withCrc(bytes({kSlave, 0x04, 0x02, 0x00, 0x00}));
    // The echo of a function-6 write to 528, which a read does not await.
    QTest::newRow("a write's echo") << write06(528, 0);
}

void TestSchemeRatios::straysLeaveTheReadWaiting()
{
    QFETCH(QByteArray, stray);
    Rig rig;
    rig.area.ThreeWire = true;
    rig.area.BitBtnReadSchKp->click();
    rig.port.receive(stray);

    // The link still awaits the scheme answer and counts one stray; nothing is shown and the
    // scheme list keeps its text.
    QVERIFY(rig.link().WaitAnsw());
    QCOMPARE(int(rig.link().statistics().CntStray), 1);
    QCOMPARE(rig.area.ComboBoxSetSch->currentText(), kThreeWire);
    QVERIFY(rig.area.ThreeWire);
    // The runner's timer is active, so fire returns true, yet no frame is added while the read is
    // awaited.
    QVERIFY(rig.runner()->fire()); // the reading's tick sends nothing while its read is awaited
    QCOMPARE(rig.sent(), 1);
    QVERIFY(rig.messages.shown.isEmpty());

    // The real answer then ends the wait, shows four-wire and leaves the runner ready for the
    // method read, with still only one frame sent.
    rig.port.receive(readAnswer(kSlave, word(0)));
    QVERIFY(!rig.link().WaitAnsw());
    QCOMPARE(rig.area.ComboBoxSetSch->currentText(), kFourWire);
    QVERIFY(rig.runner()->isActive());
    QCOMPARE(int(rig.link().statistics().CntStray), 1);
    QCOMPARE(rig.sent(), 1);
}

// The reading is under way only once its scheme read is answered: a failure of that read ends it.
// A later read that goes unanswered is asked again at the next tick; an exception ends the reading.
void TestSchemeRatios::readingAfterAFailedStep_data()
{
    QTest::addColumn<int>("answered");   // reads answered before the one that fails
    QTest::addColumn<bool>("exception"); // else no answer at all
    QTest::addColumn<bool>("goesOn");
    // With answered 0 the scheme read fails; with 1 or 2 the method or the ratios read fails after
    // the earlier answers.
    QTest::newRow("scheme unanswered") << 0 << false << false;
    QTest::newRow("scheme met an exception") << 0 << true << false;
    QTest::newRow("method unanswered: asked again") << 1 << false << true;
    QTest::newRow("ratios unanswered: asked again") << 2 << false << true;
    QTest::newRow("method met an exception") << 1 << true << false;
}

void TestSchemeRatios::readingAfterAFailedStep()
{
    QFETCH(int, answered);
    QFETCH(bool, exception);
    QFETCH(bool, goesOn);
    Rig rig;
    rig.area.BitBtnReadSchKp->click();
    // Each loop answers the read just sent with a zero word and fires the runner to send the next
    // read; with answered 2 the method read gets the word and the ratios read goes out.
    for (int i = 0; i < answered; ++i) {
        rig.port.receive(readAnswer(kSlave, word(0)));
        QVERIFY(rig.runner()->fire());
    }
    // Kept to check whether the same frame is sent again.
    const QByteArray failed = rig.port.lastFrame();
    QCOMPARE(rig.sent(), answered + 1);
    // 0x83 is function 3 with the exception bit set, followed by exception code 2.
    if (exception)
        rig.port.receive(withCrc(bytes({kSlave, 0x83, 0x02})));
    else
        QVERIFY(rig.answerTimer()->fire());

    // goesOn decides all that follows. If it is true, the scheme read still runs, the runner stays
    // active, and its next tick resends the failed frame, adding one to the count. If it is false,
    // fire returns false and the last frame is unchanged.
    QCOMPARE(rig.link().runner().runs(rig.area.schemeRead()), goesOn);
    QCOMPARE(rig.runner()->isActive(), goesOn);
    QCOMPARE(rig.runner()->fire(), goesOn);
    QCOMPARE(rig.sent(), answered + (goesOn ? 2 : 1));
    QCOMPARE(rig.port.lastFrame(), failed);
    QCOMPARE(int(rig.link().runner().StepRetry()), 0); // a reading only waits for its answers
}

void TestSchemeRatios::currentMethod_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    // Method 0 selects index 0 and method 1 selects index 1; any other word in a three-wire answer
    // leaves no selection (-1), with the list enabled.
    QTest::newRow("three-wire, measured") << 1 << 0 << 0 << true;
    QTest::newRow("three-wire, calculated") << 1 << 1 << 1 << true;
    QTest::newRow("three-wire, unknown method") << 1 << 5 << -1 << true;
    QTest::newRow("three-wire, all ones") << 7 << 0xFFFF << -1 << true;
    // Four-wire forces index 0 and disables the list, whatever method word came.
    QTest::newRow("four-wire, calculated is forced to measured") << 0 << 1 << 0 << false;
    QTest::newRow("four-wire, unknown method") << 0 << 5 << 0 << false;
}

void TestSchemeRatios::currentMethod()
{
    QFETCH(int, scheme);
    QFETCH(int, method);
    QFETCH(int, index);
    QFETCH(bool, enabled);
    Rig rig;
    // The full reading chain with a scheme word, a method word and a fixed set of ratios.
    rig.readAll(scheme, method, k130 + k100 + k6_5 + k5);
    QCOMPARE(rig.area.ComboBoxCurrMeasure->currentIndex(), index);
    QCOMPARE(rig.area.ComboBoxCurrMeasure->isEnabled(), enabled);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::ratios_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<float>>("values");
    // 130 shows as 100 and 6.5 as 5,0, both divided by 1.3, while the secondaries 100 and 5 show
    // as read; currents carry one decimal and voltages none.
    QTest::newRow("130/100 and 6.5/5") << k130 + k100 + k6_5 + k5
                                       << QStringList{"100", "100", "5" + sep() + "0", "5" + sep() + "0"}
                                       << QList<float>{130, 100, 6.5f, 5};
    // All-ones data reads as 0 in every field and every value.
    QTest::newRow("no data reads as 0") << kNoData + kNoData + kNoData + kNoData
                                        << QStringList{"0", "0", "0" + sep() + "0", "0" + sep() + "0"}
                                        << QList<float>{0, 0, 0, 0};
    // 10000 × 1.3 = 13000 (46 4B 20 00), 1 (3F 80 00 00), 650 (44 22 80 00), 0.5 (3F 00 00 00).
    QTest::newRow("10000/1 and 500/0.5") << bytes({0x46, 0x4B, 0x20, 0x00, 0x3F, 0x80, 0, 0, 0x44, 0x22, 0x80, 0, 0x3F,
                                                   0, 0, 0})
                                         << QStringList{"10000", "1", "500" + sep() + "0", "0" + sep() + "5"}
                                         << QList<float>{13000, 1, 650, 0.5f};
}

void TestSchemeRatios::ratios()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, texts);
    QFETCH(QList<float>, values);
    Rig rig;
    // Three-wire scheme with the measured method, then the ratio data under test.
    rig.readAll(1, 0, data);
    SchemeRatiosArea &a = rig.area;
    QCOMPARE(QStringList({a.ComboBoxMaxValU->currentText(), a.ComboBoxMaxValU_->currentText(),
                          a.ComboBoxMaxValI->currentText(), a.ComboBoxMaxValI_->currentText()}),
             texts);
    // The stored values are the raw singles, before the 1.3 division used for display.
    QCOMPARE(QList<float>({a.UMax, a.USec, a.IMax, a.ISec}), values);
    // UMaxLine ends equal to UMax after this read.
    QCOMPARE(a.UMaxLine, a.UMax);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::hostileRatioAnswers_data()
{
    QTest::addColumn<QByteArray>("data");
    // Named edge-case singles, each repeated to fill the four values.
    const QByteArray nan = bytes({0x7F, 0xC0, 0, 0});
    const QByteArray inf = bytes({0x7F, 0x80, 0, 0});
    const QByteArray negInf = bytes({0xFF, 0x80, 0, 0});
    const QByteArray huge = bytes({0x7F, 0x7F, 0xFF, 0xFF});
    const QByteArray tiny = bytes({0x00, 0x00, 0x00, 0x01});
    QTest::newRow("not a number") << nan + nan + nan + nan;
    QTest::newRow("infinities") << inf + negInf + inf + negInf;
    QTest::newRow("largest single") << huge + huge + huge + huge;
    QTest::newRow("smallest single") << tiny + tiny + tiny + tiny;
    // Answers shorter or longer than the 16 data bytes of four singles.
    QTest::newRow("one value only") << k130;
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("too long") << k130 + k100 + k6_5 + k5 + k130 + k130;
}

void TestSchemeRatios::hostileRatioAnswers()
{
    QFETCH(QByteArray, data);
    Rig rig;
    const QByteArray frame = readAnswer(kSlave, data);
    rig.area.ThreeWire = true;
    // Called directly with the frame and no pending read, so only the display of the data is under
    // test; the frame outlives the call.
    rig.area.ShowRatiosRead(responseOf(frame));
    // The power is then computed the four-wire way from whatever the read stored.
    rig.area.ThreeWire = false;
    rig.area.CalcNominalPower();
    for (QComboBox *box :
         {rig.area.ComboBoxMaxValU, rig.area.ComboBoxMaxValU_, rig.area.ComboBoxMaxValI, rig.area.ComboBoxMaxValI_}) {
        const QString text = box->currentText();
        // Every field shows some text, none longer than 24 characters, whatever the value; the
        // text is the failure message.
        QVERIFY2(!text.isEmpty() && text.size() <= 24, qPrintable(text));
    }
    // Values the answer does not carry read as no data.
    if (data.size() < 16)
        QCOMPARE(rig.area.ISec, 0.0f);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::nominalPower_data()
{
    QTest::addColumn<float>("uMax");
    QTest::addColumn<float>("iMax");
    QTest::addColumn<bool>("threeWire");
    QTest::addColumn<double>("phase"); // rough values, worked out by hand
    QTest::addColumn<double>("total");
    // 130 × 6.5 = 845; divided by 1.3 this gives 650 per phase, and times 3 it gives 1950.
    QTest::newRow("four-wire 130 V 6.5 A") << 130.0f << 6.5f << false << 650.0 << 1950.0;
    // Three-wire: 650 / 1.3 = 500 for the line value, and times 1.7321 and 1.3 this gives
    // 1125.865.
    QTest::newRow("three-wire 130 V 6.5 A") << 130.0f << 6.5f << true << 650.0 << 1125.865;
    QTest::newRow("three-wire 13000 V 650 A") << 13000.0f << 650.0f << true << 6.5e6 << 1.125865e7;
    // 0.1 × 0.3 = 0.03; divided by 1.3 this gives about 0.0230769, and times 3 about 0.0692308.
    QTest::newRow("four-wire 0.1 V 0.3 A") << 0.1f << 0.3f << false << 0.023076923 << 0.069230769;
    QTest::newRow("nothing read") << 0.0f << 0.0f << true << 0.0 << 0.0;
}

void TestSchemeRatios::nominalPower()
{
    QFETCH(float, uMax);
    QFETCH(float, iMax);
    QFETCH(bool, threeWire);
    QFETCH(double, phase);
    QFETCH(double, total);
    Rig rig;
    rig.area.UMax = uMax;
    rig.area.IMax = iMax;
    rig.area.ThreeWire = threeWire;
    rig.area.CalcNominalPower();

    // Each stored result is a single: the phase power, then the line value of the three-wire case.
    const float expectedPhase = float(double(uMax) * double(iMax) * kInverse13Double);
    float expectedTotal;
    if (threeWire) {
        const float line = float(double(expectedPhase) * kInverse13Double);
        expectedTotal = float(double(line) * 1.7321 * 1.3);
    } else {
        expectedTotal = float(double(expectedPhase) * 3);
    }
    QCOMPARE(rig.area.PPhaseMax, expectedPhase);
    QCOMPARE(rig.area.PTotalMax, expectedTotal);
    // The tolerance is 1e-5 of the value, or an absolute 1e-5 below one, as in the zero row.
    QVERIFY(std::fabs(rig.area.PPhaseMax - phase) <= 1e-5 * std::max(1.0, phase));
    QVERIFY(std::fabs(rig.area.PTotalMax - total) <= 1e-5 * std::max(1.0, total));
}

void TestSchemeRatios::writeSequence_data()
{
    QTest::addColumn<int>("scheme"); // list index chosen
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("schemeSent");
    QTest::addColumn<int>("methodSent");
    // schemeSent is the chosen list index, and four-wire sends method 0 even when 1 was picked.
    QTest::newRow("three-wire, calculated") << 0 << 1 << 0 << 1;
    QTest::newRow("three-wire, measured") << 0 << 0 << 0 << 0;
    QTest::newRow("four-wire forces measured") << 1 << 1 << 1 << 0;
}

void TestSchemeRatios::writeSequence()
{
    QFETCH(int, scheme);
    QFETCH(int, method);
    QFETCH(int, schemeSent);
    QFETCH(int, methodSent);
    Rig rig;
    // The texts as a read of 130/100 V and 6.5/5 A shows them: "100", "100", "5,0", "5,0".
    rig.readAll(1, 0, k130 + k100 + k6_5 + k5);
    // With the method picked first, the four-wire row shows the scheme pick overriding it.
    rig.pick(rig.area.ComboBoxCurrMeasure, method);
    rig.pick(rig.area.ComboBoxSetSch, scheme);
    // The reading's frames and bar values are cleared, so only those of the write are compared.
    rig.port.written.clear();
    rig.progressValues.clear();

    // Seven steps: the scheme to 528, the method to 546, the four ratios to 2048, 2052, 2056 and
    // 2060 (taken from the texts as shown, without the 1.3 factor), and finally 0 to 767.
    const QList<QByteArray> expected{
        write06(528, schemeSent), write06(546, methodSent), writeRatio(2048, k100), writeRatio(2052, k100),
        writeRatio(2056, k5),     writeRatio(2060, k5),     write06(767, 0),
    };
    // Answer timeouts per step: 5000 ms for the single-word writes and 3000 ms for the ratio
    // writes.
    const QList<int> timeouts{5000, 5000, 3000, 3000, 3000, 3000, 5000};
    // The status each step shows as it sends; a null text: the step shows none of its own.
    const QStringList statuses{QStringLiteral("  Запись схемы подключения"),
                               QString(),
                               QStringLiteral("  Запись значения напряжения трансформатора напряжения"),
                               QStringLiteral("  Запись значения входного напряжения"),
                               QStringLiteral("  Запись значения тока трансформатора тока"),
                               QStringLiteral("  Запись значение входного тока"),
                               QString()};
    // Each step is sent by the click or by a step tick. While its answer is awaited, the step
    // timer is off, the answer timer runs with that step's timeout and the bar is visible; then
    // the step is confirmed.
    for (int step = 0; step < expected.size(); ++step) {
        const QString shownBefore = rig.status();
        if (step == 0)
            rig.area.BitBtnSaveSchKp->click();
        else
            QVERIFY(rig.saveTimer->fire());
        QVERIFY(!rig.saveTimer->isActive());
        QCOMPARE(rig.sent(), step + 1);
        QCOMPARE(rig.port.lastFrame(), expected.at(step));
        QCOMPARE(rig.answerTimer()->interval(), timeouts.at(step));
        QVERIFY(rig.answerTimer()->isActive());
        QVERIFY(!rig.progress.isHidden());
        // A null entry means the status must still read what it did before the step.
        QCOMPARE(rig.status(), statuses.at(step).isNull() ? shownBefore : statuses.at(step));
        rig.confirmLast();
    }
    // The list has one value more than there are steps, since the bar starts at 0, and the steps
    // do not add equal amounts.
    QCOMPARE(rig.progressValues, (QList<int>{0, 10, 20, 40, 60, 80, 99, 100}));
    // The full bar stays a moment before the end is told; nothing waits meanwhile.
    QVERIFY(rig.messages.shown.isEmpty());
    QVERIFY(!rig.progress.isHidden());
    QVERIFY(rig.saveDoneTimer->isActive());
    QCOMPARE(rig.saveDoneTimer->interval(), 100);
    // Its one firing shows kWritten, hides the bar, gives the area back and leaves no step to
    // send.
    QVERIFY(rig.saveDoneTimer->fire());
    QVERIFY(!rig.saveDoneTimer->isActive()); // once
    QCOMPARE(rig.messages.shown, QStringList{kWritten});
    QVERIFY(rig.progress.isHidden());
    QVERIFY(!rig.saveTimer->isActive());
    QVERIFY(rig.area.isEnabled() && rig.area.BitBtnSaveSchKp->isEnabled());
    QVERIFY(!rig.saveTimer->fire());
    QCOMPARE(rig.sent(), 7);
    // The next reading asks for the method with a read of its own, whatever the write sent.
    rig.area.BitBtnReadSchKp->click();
    rig.port.receive(readAnswer(kSlave, word(1)));
    QVERIFY(rig.step());
    QCOMPARE(rig.step()->Tag, RequestTag::CurrMethod);
    // A one-register read answer is 7 bytes: address, function, byte count, two data bytes and two
    // CRC bytes.
    QCOMPARE(int(rig.step()->AnswLen), 7);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(546, 1));
}

// The write moves on only when the instrument confirms; neither a tick nor a partial frame sends
// the next step.
void TestSchemeRatios::writeStepsWaitForConfirmation()
{
    Rig rig;
    rig.area.BitBtnSaveSchKp->click();
    QCOMPARE(rig.sent(), 1);
    // No confirmation yet: the step timer is off, and an unrelated answer does not move the sequence.
    QVERIFY(!rig.saveTimer->fire());
    // Only the first three bytes of a function-6 frame arrive, too short to be any answer.
    rig.port.receive(withCrc(bytes({kSlave, 0x06, 0x02, 0x11, 0, 0})).left(3));
    QVERIFY(!rig.saveTimer->fire());
    QCOMPARE(rig.sent(), 1);
    // The partial bytes are dropped from the port's input, so they cannot join the confirmation
    // that follows.
    rig.port.input.clear();
    rig.confirmLast();
    // The confirmation arms the step timer at 100 ms instead of sending at once.
    QVERIFY(rig.saveTimer->isActive());
    QCOMPARE(rig.saveTimer->interval(), 100);
    QCOMPARE(rig.sent(), 1); // the next step waits for the tick
    QVERIFY(rig.saveTimer->fire());
    QCOMPARE(rig.sent(), 2);
}

void TestSchemeRatios::writeStopsOnBadInput_data()
{
    QTest::addColumn<QString>("field"); // what is spoiled: before the button when sentBefore is 0
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sentBefore");
    QTest::addColumn<QString>("message");
    // The lists and the ratios are all checked before the first step: nothing at all is written.
    QTest::newRow("scheme list without selection") << "scheme" << QString() << 0 << kNotCorrect;
    QTest::newRow("method list without selection") << "method" << QString() << 0 << kNotCorrect;
    // With a comma as the mark, 6.5 is no number. 1e39 lies beyond the float range, and inf and
    // NaN are refused as well; each is quoted in the message.
    QTest::newRow("primary voltage not a number") << "U"
                                                  << "abc" << 0 << "'abc'";
    QTest::newRow("primary voltage empty") << "U"
                                           << "" << 0 << "''";
    QTest::newRow("primary voltage with a point for a mark") << "U"
                                                             << "6.5" << 0 << "'6.5'";
    QTest::newRow("secondary voltage empty") << "U_"
                                             << "" << 0 << "''";
    QTest::newRow("secondary voltage beyond a single") << "U_"
                                                       << "1e39" << 0 << "'1e39'";
    QTest::newRow("primary current infinite") << "I"
                                              << "inf" << 0 << "'inf'";
    QTest::newRow("primary current empty") << "I"
                                           << "" << 0 << "''";
    QTest::newRow("secondary current beyond a single") << "I_"
                                                       << "1e39" << 0 << "'1e39'";
    QTest::newRow("secondary current not a number") << "I_"
                                                    << "NaN" << 0 << "'NaN'";
    // The logical number is read as each step goes out.
    QTest::newRow("logical number bad at the start") << "edit2"
                                                     << "x" << 0 << "'x'";
    // sentBefore 3: the scheme, method and 2048 writes are out and confirmed, then the tick for
    // 2052 finds an empty number.
    QTest::newRow("logical number bad at a ratio") << "edit2"
                                                   << "" << 3 << "''";
    // sentBefore 6: the tick for the store command at 767 finds 1.5 and refuses it.
    QTest::newRow("logical number bad at the store command") << "edit2"
                                                             << "1.5" << 6 << "'1.5'";
}

void TestSchemeRatios::writeStopsOnBadInput()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, sentBefore);
    QFETCH(QString, message);
    Rig rig;
    // With sentBefore 0 nothing is started. Otherwise that many steps are out and confirmed, and
    // the next tick is the one that meets the spoiled input.
    rig.saveUntil(sentBefore);
    SchemeRatiosArea &a = rig.area;
    if (field == "scheme")
        a.ComboBoxSetSch->setCurrentIndex(-1);
    else if (field == "method")
        a.ComboBoxCurrMeasure->setCurrentIndex(-1);
    else if (field == "edit2")
        rig.setLogicalNumber(text);
    else
        a.findChild<QComboBox *>("ComboBox" + QStringLiteral("MaxVal") + field)->setEditText(text);
    a.EnableSchKp(false); // so that giving the area back shows

    // Called inside RunGuarded, as the button's connection runs it, so that the refusal ends up as
    // the one shown message.
    if (sentBefore == 0)
        RunGuarded(rig.messages, [&] { a.BitBtnSaveSchKpClick(); }); // as the button's connection runs it
    else
        QVERIFY(rig.saveTimer->fire());

    // The refused step sends nothing, so the count stays where it was.
    QCOMPARE(rig.sent(), sentBefore);
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.shown.first().contains(message), qPrintable(rig.messages.shown.first()));
    if (sentBefore == 0) {
        // As any refused write: the step's status was shown, the bar came and went at 0.
        QCOMPARE(rig.status(), QStringLiteral("  Запись схемы подключения"));
        QCOMPARE(rig.progressValues, QList<int>{0});
        QVERIFY(!rig.answerTimer()->isActive());
    }
    QVERIFY(rig.progress.isHidden());
    // Whichever step refused, the bar is hidden, the area and its buttons are enabled again, and
    // no step timer remains.
    QVERIFY(a.isEnabled() && a.BitBtnSaveSchKp->isEnabled() && a.BitBtnReadSchKp->isEnabled());
    QVERIFY(!rig.saveTimer->isActive());
    QVERIFY(!rig.saveTimer->fire());
    QCOMPARE(rig.sent(), sentBefore);
}

// The button takes the method, scheme and four ratios when it is clicked; later edits, even to bad
// texts, change none of the frames sent.
void TestSchemeRatios::writeSendsWhatTheButtonChecked()
{
    Rig rig;
    SchemeRatiosArea &a = rig.area;
    rig.pick(a.ComboBoxCurrMeasure, 1);
    a.ComboBoxMaxValU->setEditText(QStringLiteral("6000"));
    a.ComboBoxMaxValU_->setEditText(QStringLiteral("100"));
    a.ComboBoxMaxValI->setEditText(QStringLiteral("150"));
    a.ComboBoxMaxValI_->setEditText(QStringLiteral("1"));
    // Only the scheme frame is out and confirmed before the fields are spoiled.
    rig.saveUntil(1);

    // Whatever the fields hold once the write is under way, it writes what was checked.
    a.ComboBoxCurrMeasure->setCurrentIndex(-1);
    for (QComboBox *box : {a.ComboBoxMaxValU, a.ComboBoxMaxValU_, a.ComboBoxMaxValI, a.ComboBoxMaxValI_})
        box->setEditText(QStringLiteral("abc"));
    for (int step = 1; step < 7; ++step) {
        QVERIFY(rig.saveTimer->fire());
        rig.confirmLast();
    }
    QVERIFY(rig.saveDoneTimer->fire());
    const QList<QByteArray> expected{
        write06(528, 0),
        write06(546, 1),
        writeRatio(2048, bytes({0x45, 0xBB, 0x80, 0x00})), // 6000
        writeRatio(2052, k100),
        writeRatio(2056, bytes({0x43, 0x16, 0x00, 0x00})), // 150
        writeRatio(2060, bytes({0x3F, 0x80, 0x00, 0x00})), // 1
        write06(767, 0),
    };
    QCOMPARE(rig.port.written, expected);
    QCOMPARE(rig.messages.shown, QStringList{kWritten});
}

void TestSchemeRatios::writeEndedByLink_data()
{
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<QString>("message");
    QTest::newRow("exception answer") << false << QStringLiteral("Адрес данных указанный в запросе недоступен");
    QTest::newRow("no answer") << true << QString();
}

void TestSchemeRatios::writeEndedByLink()
{
    QFETCH(bool, timeout);
    QFETCH(QString, message);
    Rig rig;
    // The scheme and method writes are confirmed, then the tick sends the first ratio write.
    rig.saveUntil(2);
    QVERIFY(rig.saveTimer->fire()); // 2048 goes out
    QCOMPARE(rig.sent(), 3);
    // Disabled here so that the failure can be seen to give the area back.
    rig.area.EnableSchKp(false);
    if (timeout)
        QVERIFY(rig.answerTimer()->fire());
    else
        rig.port.receive(withCrc(bytes({kSlave, 0x90, 0x02})));

    QCOMPARE(rig.messages.shown, message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(rig.progress.isHidden());
    QVERIFY(rig.area.isEnabled() && rig.area.BitBtnSaveSchKp->isEnabled());
    // No step timer is left, so the sequence does not go on.
    QVERIFY(!rig.saveTimer->fire());
    QCOMPARE(rig.sent(), 3);

    // A new write starts over from the scheme.
    rig.progressValues.clear();
    // The click starts again from the first step, with the bar back at 0 and shown.
    rig.area.BitBtnSaveSchKp->click();
    QCOMPARE(rig.port.lastFrame(), write06(528, 0));
    QCOMPARE(rig.progressValues, QList<int>{0});
    QVERIFY(!rig.progress.isHidden());
}

namespace {
// Qt's focus reasons start at 0, so -1 can share the int column with them.
constexpr int kEnter = -1; // the field is done with by Enter rather than left
}

void TestSchemeRatios::editRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("done"); // the reason the field is left, or kEnter
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message"); // a part of the one message shown; null: none
    const QString s = sep();
    const int tab = Qt::TabFocusReason;
    const int mouse = Qt::MouseFocusReason;
    const QString none;
    // Texts above 750000 for voltage or 20000 for current are brought down to the limit when the
    // field is left for any reason that counts as leaving, or on Enter.
    QTest::newRow("voltage above the limit") << "U"
                                             << "800000" << tab << "750000" << none;
    QTest::newRow("current above the limit") << "I"
                                             << "25000" << kEnter << "20000" << none;
    QTest::newRow("voltage at the limit") << "U"
                                          << "750000" << mouse << "750000" << none;
    // A trailing decimal mark is dropped, while a typed fraction stays as typed.
    QTest::newRow("trailing separator dropped") << "U"
                                                << "100" + s << tab << "100" << none;
    QTest::newRow("typed fraction kept") << "I"
                                         << "6" + s + "5" << tab << "6" + s + "5" << none;
    QTest::newRow("fraction kept on Enter") << "I"
                                            << "12" + s + "5" << kEnter << "12" + s + "5" << none;
    // 0,1 goes through a single: the nearest float to 0.1 is about 0.100000001490116, and that is
    // written back.
    QTest::newRow("0.1 comes back as a single")
        << "U"
        << "0" + s + "1" << int(Qt::OtherFocusReason) << "0" + s + "100000001490116" << none;
    if (s != ".")
        QTest::newRow("a point is no decimal mark here") << "I"
                                                         << "2.5" << tab << "2.5"
                                                         << "'2.5'";
    // 1e3 becomes 1000; 1e40, past the single range, is taken as above the limit and shows 750000.
    QTest::newRow("exponent") << "U"
                              << "1e3" << int(Qt::BacktabFocusReason) << "1000" << none;
    QTest::newRow("far beyond a single") << "U"
                                         << "1e40" << tab << "750000" << none;
    // A negative number passes with no lower bound, but -1e40, past the single range, is refused
    // and kept.
    QTest::newRow("negative kept") << "I"
                                   << "-5" << kEnter << "-5" << none;
    QTest::newRow("negative beyond a single") << "I"
                                              << "-1e40" << tab << "-1e40"
                                              << "'-1e40'";
    // Refused texts stay as typed, and one message quotes them.
    QTest::newRow("letters") << "U"
                             << "abc" << tab << "abc"
                             << "'abc'";
    QTest::newRow("letters on Enter") << "I"
                                      << "abc" << kEnter << "abc"
                                      << "'abc'";
    QTest::newRow("not a number") << "U"
                                  << "nan" << mouse << "nan"
                                  << "'nan'";
    QTest::newRow("emptied") << "I"
                             << "" << tab << ""
                             << "''";
    QTest::newRow("sign alone") << "I"
                                << "-" << int(Qt::ShortcutFocusReason) << "-"
                                << "'-'";
}

void TestSchemeRatios::editRules()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, done);
    QFETCH(QString, result);
    QFETCH(QString, message);
    Rig rig;
    // Only the primary voltage and primary current fields are used.
    QComboBox *box = field == "U" ? rig.area.ComboBoxMaxValU : rig.area.ComboBoxMaxValI;

    // Typing, even to an empty text, keeps the text as typed and says nothing.
    Rig::type(box, typed);
    QCOMPARE(box->currentText(), typed);
    QVERIFY(rig.messages.shown.isEmpty());

    if (done == kEnter)
        QTest::keyClick(box, Qt::Key_Return); // the key goes to the list, which holds the focus
    else
        Rig::focusOut(box, Qt::FocusReason(done));
    // The rule has run by now, so result is what the field shows.
    QCOMPARE(box->currentText(), result);
    if (message.isNull()) {
        QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));
    } else {
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.shown.first().contains(message), qPrintable(rig.messages.shown.first()));
    }

    // Once is enough: leaving again without typing says nothing more, a refused text stays.
    rig.messages.shown.clear();
    // Leaving once more without typing runs no rule.
    Rig::focusOut(box, Qt::TabFocusReason);
    QCOMPARE(box->currentText(), result);
    QVERIFY(rig.messages.shown.isEmpty());

    // Setting the text from a handler is no typing: no rule, no message, not even when left.
    box->setEditText(QStringLiteral("abc"));
    Rig::focusOut(box, Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->currentText(), QStringLiteral("abc"));
    QVERIFY(rig.messages.shown.isEmpty());

    // Nor is a text the program puts in place of one typed.
    Rig::type(box, QStringLiteral("x"));
    // Code replaces the typed text before leaving; 800000 would be cut to 750000 if the rule ran,
    // so its staying shows the rule did not run.
    box->setEditText(QStringLiteral("800000"));
    Rig::focusOut(box, Qt::TabFocusReason);
    QCOMPARE(box->currentText(), QStringLiteral("800000"));
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::focusTakenIsNoLeaving_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("ownListOpen");
    // These reasons mean the focus was taken away, not that the user left the field.
    QTest::newRow("a message box or another window") << int(Qt::ActiveWindowFocusReason) << false;
    QTest::newRow("a popup") << int(Qt::PopupFocusReason) << false;
    QTest::newRow("the field's own list opened") << int(Qt::OtherFocusReason) << true;
}

void TestSchemeRatios::focusTakenIsNoLeaving()
{
    QFETCH(int, reason);
    QFETCH(bool, ownListOpen);
    Rig rig;
    QComboBox *box = rig.area.ComboBoxMaxValU;
    // The typed text ends in a mark, so a conversion would show as its removal.
    const QString typed = QStringLiteral("10") + sep();
    Rig::type(box, typed);
    if (ownListOpen) {
        // Opening the box's own list moves the focus into its popup.
        box->showPopup();
        QVERIFY(QApplication::activePopupWidget());
    }
    Rig::focusOut(box, Qt::FocusReason(reason));
    if (ownListOpen) {
        // The popup is closed again so that it does not take the next event.
        box->hidePopup();
        QVERIFY(!QApplication::activePopupWidget());
    }
    QCOMPARE(box->currentText(), typed);
    QVERIFY(rig.messages.shown.isEmpty());

    // The typing is still pending: leaving for another control converts it.
    Rig::focusOut(box, Qt::TabFocusReason);
    // The tab now counts as leaving and drops the trailing mark: "10," becomes "10".
    QCOMPARE(box->currentText(), QStringLiteral("10"));
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::pickedItemConverts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");
    // Index 3 of the voltage list and the last current item both show 10000; the empty voltage
    // item at index 10 is refused with an empty quote.
    QTest::newRow("a rated voltage") << "U" << 3 << "10000" << QString();
    QTest::newRow("the empty voltage item") << "U" << 10 << ""
                                            << "''";
    QTest::newRow("the largest current") << "I" << 23 << "10000" << QString();
}

void TestSchemeRatios::pickedItemConverts()
{
    QFETCH(QString, field);
    QFETCH(int, index);
    QFETCH(QString, result);
    QFETCH(QString, message);
    Rig rig;
    QComboBox *box = field == "U" ? rig.area.ComboBoxMaxValU : rig.area.ComboBoxMaxValI;
    // Typing first leaves a pending rule, which the pick then replaces.
    Rig::type(box, QStringLiteral("abc"));
    rig.pick(box, index);
    QCOMPARE(box->currentText(), result);
    QCOMPARE(rig.messages.shown.size(), message.isNull() ? 0 : 1);
    if (!message.isNull())
        QVERIFY2(rig.messages.shown.first().contains(message), qPrintable(rig.messages.shown.first()));
    // The pick took over from the typing: leaving the field afterwards runs nothing more.
    rig.messages.shown.clear();
    Rig::focusOut(box, Qt::TabFocusReason);
    QCOMPARE(box->currentText(), result);
    QVERIFY(rig.messages.shown.isEmpty());
}

// A good text is not rewritten while typing: there is one textChanged per key, and the cursor
// stays where the key put it.
void TestSchemeRatios::editRuleLeavesGoodTextAlone()
{
    Rig rig;
    QLineEdit *edit = rig.area.ComboBoxMaxValI->lineEdit();
    // setText is no typing, so only the key below goes through the rule.
    edit->setText(QStringLiteral("1500"));
    edit->setCursorPosition(2);
    int changes = 0;
    connect(edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    // 1500 with the cursor after "15" becomes 15000, under the 20000 current limit.
    QTest::keyClick(edit, Qt::Key_0);
    QCOMPARE(edit->text(), QStringLiteral("15000"));
    QCOMPARE(changes, 1);                // only the keystroke itself
    QCOMPARE(edit->cursorPosition(), 3); // not thrown to the end by a rewrite
}

void TestSchemeRatios::schemeChange_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("primaryShown");
    QTest::addColumn<QString>("secondaryShown");
    QTest::addColumn<QString>("message"); // a part of the one message shown; null: the change went through
    const QString s = sep();
    const QString none;
    // Four-wire rows use list index 1, three-wire rows index 0.
    QTest::newRow("four-wire, both numbers") << 1 << "6000"
                                             << "100"
                                             << "6000"
                                             << "100" << none;
    // 10490 lies near the rated 10500 and snaps to it; the secondary 100 stays.
    QTest::newRow("four-wire, near miss snapped to a rated value") << 1 << "10490"
                                                                   << "100"
                                                                   << "10500"
                                                                   << "100" << none;
    // 400,3 rounds to 400 and 100,2 to 100.
    QTest::newRow("three-wire, 400 has no band") << 0 << "400" + s + "3"
                                                 << "100" + s + "2"
                                                 << "400"
                                                 << "100" << none;
    // 800000 is cut to 750000, and 57,7 rounds to 58.
    QTest::newRow("four-wire, above the limit") << 1 << "800000"
                                                << "57" + s + "7"
                                                << "750000"
                                                << "58" << none;
    // 6011,9 snaps to 6000, and 99,9 rounds to 100.
    QTest::newRow("three-wire, secondary beside a snapped primary") << 0 << "6011" + s + "9"
                                                                    << "99" + s + "9"
                                                                    << "6000"
                                                                    << "100" << none;
    // Any refused text stops the change with one message quoting it, and both texts stay as they
    // were.
    QTest::newRow("empty primary") << 1 << ""
                                   << "100"
                                   << ""
                                   << "100"
                                   << "''";
    QTest::newRow("empty secondary") << 0 << "10490"
                                     << ""
                                     << "10490"
                                     << ""
                                     << "''";
    QTest::newRow("both empty") << 1 << ""
                                << ""
                                << ""
                                << ""
                                << "''";
    QTest::newRow("letters in the primary") << 1 << "abc"
                                            << "100"
                                            << "abc"
                                            << "100"
                                            << "'abc'";
    // Even a good primary keeps its typed form when the secondary is refused.
    QTest::newRow("letters in the secondary, primary left as typed") << 0 << "6000" + s + "0"
                                                                     << "x"
                                                                     << "6000" + s + "0"
                                                                     << "x"
                                                                     << "'x'";
    QTest::newRow("secondary beyond a single") << 1 << "6000"
                                               << "1e39"
                                               << "6000"
                                               << "1e39"
                                               << "'1e39'";
    if (s != ".")
        QTest::newRow("a point is no decimal mark here") << 0 << "100.5"
                                                         << "100"
                                                         << "100.5"
                                                         << "100"
                                                         << "'100.5'";
}

void TestSchemeRatios::schemeChange()
{
    QFETCH(int, scheme);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QString, primaryShown);
    QFETCH(QString, secondaryShown);
    QFETCH(QString, message);
    Rig rig;
    SchemeRatiosArea &a = rig.area;
    const bool fourWire = scheme == 1;
    // Method index 1 is chosen first, so that a four-wire change can be seen forcing it to 0.
    a.ComboBoxCurrMeasure->setCurrentIndex(1);
    a.ComboBoxMaxValU->setEditText(primary);
    a.ComboBoxMaxValU_->setEditText(secondary);
    // The tabs as the other scheme shows them, so that a change shows.
    rig.tabs.setTabVisible(rig.tabs.indexOf(rig.tab3), !fourWire);
    rig.tabs.setTabVisible(rig.tabs.indexOf(rig.tab4), fourWire);
    // A user pick, so the area's scheme handler runs.
    rig.pick(a.ComboBoxSetSch, scheme);

    // A text that is no number stops the change before anything else: tabs and method list stay.
    const bool changed = message.isNull();
    QCOMPARE(a.ComboBoxMaxValU->currentText(), primaryShown);
    QCOMPARE(a.ComboBoxMaxValU_->currentText(), secondaryShown);
    // A change shows tab3 for four-wire and tab4 for three-wire; a refusal leaves the tabs as set
    // above.
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab3)), changed ? fourWire : !fourWire);
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab4)), changed ? !fourWire : fourWire);
    QCOMPARE(a.ComboBoxCurrMeasure->isEnabled(), !(changed && fourWire));
    QCOMPARE(a.ComboBoxCurrMeasure->currentIndex(), changed && fourWire ? 0 : 1);
    if (changed) {
        QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));
    } else {
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.shown.first().contains(message), qPrintable(rig.messages.shown.first()));
        return;
    }

    // The sheet-change rule of the window gives the same result, and undoes nothing when three-wire.
    a.ComboBoxSetSch->setCurrentIndex(1 - scheme);
    a.ApplyCurrentMethodRule();
    QCOMPARE(a.ComboBoxCurrMeasure->isEnabled(), fourWire);
    QCOMPARE(a.ComboBoxCurrMeasure->currentIndex(), 0);
}

// The cycles of the metrology sheet and the current outputs show the scheme's panel with the voltage
// texts as they find them, blank when a read got no answer.
void TestSchemeRatios::schemePagesOfACycle_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("primaryShown");
    QTest::addColumn<QString>("secondaryShown");
    QTest::addColumn<QString>("message");
    const QString s = sep();
    const QString none;
    // Blank texts show 100, as SnapRatedVoltage gives for an empty primary text.
    QTest::newRow("nothing read yet") << ""
                                      << ""
                                      << "100"
                                      << "100" << none;
    // A blank primary shows 100, and the secondary 57,7 still rounds to 58 by its own value.
    QTest::newRow("blank primary, secondary snapped by its own value") << ""
                                                                       << "57" + s + "7"
                                                                       << "100"
                                                                       << "58" << none;
    QTest::newRow("blank secondary") << "10490"
                                     << ""
                                     << "10500"
                                     << "100" << none;
    // 35050 snaps to 35000, and 100,1 rounds to 100.
    QTest::newRow("numbers") << "35050"
                             << "100" + s + "1"
                             << "35000"
                             << "100" << none;
    // An answer that carries no number shows as one of these: the cycle goes on.
    QTest::newRow("not a number from an answer") << "NAN"
                                                 << "NAN"
                                                 << "NAN"
                                                 << "NAN" << none;
    // INF is cut to 750000 as above the limit, while -INF stays.
    QTest::newRow("infinities from an answer") << "INF"
                                               << "-INF"
                                               << "750000"
                                               << "-INF" << none;
    // Letters stop the pages with one message and leave the texts and the tabs unchanged.
    QTest::newRow("letters in the primary") << "abc"
                                            << "100"
                                            << "abc"
                                            << "100"
                                            << "'abc'";
    QTest::newRow("letters in the secondary") << "10490"
                                              << "x"
                                              << "10490"
                                              << "x"
                                              << "'x'";
}

void TestSchemeRatios::schemePagesOfACycle()
{
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QString, primaryShown);
    QFETCH(QString, secondaryShown);
    QFETCH(QString, message);
    Rig rig;
    SchemeRatiosArea &a = rig.area;
    // Index 0 is three-wire, opposite to the four-wire tab shown at the start, so that showing the
    // pages can be seen.
    a.ComboBoxSetSch->setCurrentIndex(0); // three-wire, while the four-wire tab shows
    a.ComboBoxMaxValU->setEditText(primary);
    a.ComboBoxMaxValU_->setEditText(secondary);
    // Called inside RunGuarded, so that a refusal becomes one shown message.
    RunGuarded(rig.messages, [&] { a.ShowSchemePages(); }); // as the answer handlers run it

    const bool shown = message.isNull();
    QCOMPARE(a.ComboBoxMaxValU->currentText(), primaryShown);
    QCOMPARE(a.ComboBoxMaxValU_->currentText(), secondaryShown);
    // When the pages are shown, the three-wire tab4 replaces the four-wire tab3.
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab4)), shown);
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab3)), !shown);
    QCOMPARE(rig.messages.shown.size(), shown ? 0 : 1);
    if (!shown)
        QVERIFY2(rig.messages.shown.first().contains(message), qPrintable(rig.messages.shown.first()));
}

// Refilling keeps the edit text and drops the empty item, leaving the ten rated voltages.
void TestSchemeRatios::fillRatedVoltagesKeepsText()
{
    Rig rig;
    rig.area.ComboBoxMaxValU->setEditText(QStringLiteral("12345"));
    rig.area.FillRatedVoltages();
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QStringLiteral("12345"));
    QCOMPARE(rig.area.ComboBoxMaxValU->count(), 10);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestSchemeRatios::snapRatedVoltage_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("primaryText");
    QTest::addColumn<QString>("result");
    // Any non-blank primary text lets v be snapped or rounded; an empty or blank text gives 100
    // whatever v is.
    const QString t = QStringLiteral("1");
    // 10490 snaps to 10500, but 10530 does not.
    QTest::newRow("10490") << 10490.0 << t << "10500";
    QTest::newRow("10530") << 10530.0 << t << "10530";
    // Values that are not snapped round to a whole number, halves away from zero: 400.3 gives 400
    // and 99.5 gives 100.
    QTest::newRow("400.3") << 400.3 << t << "400";
    QTest::newRow("100.2 is outside the open band") << 100.2 << t << "100";
    QTest::newRow("99.8 is outside too") << 99.8 << t << "100";
    QTest::newRow("99.5 rounds away from zero") << 99.5 << t << "100";
    // 6011.9 snaps to 6000 while 6012 stays, so the band around 6000 ends between them.
    QTest::newRow("6011.9") << 6011.9 << t << "6000";
    QTest::newRow("6012") << 6012.0 << t << "6012";
    // Near misses of larger rated values snap too: 15718.7 to 15750, 109790 to 110000, 220439 to
    // 220000 and 500999 to 500000.
    QTest::newRow("15718.7") << 15718.7 << t << "15750";
    QTest::newRow("109790") << 109790.0 << t << "110000";
    QTest::newRow("220439") << 220439.0 << t << "220000";
    // 499000 is not snapped, and 750000, the limit, stays as it is.
    QTest::newRow("499000") << 499000.0 << t << "499000";
    QTest::newRow("500999") << 500999.0 << t << "500000";
    QTest::newRow("750000") << 750000.0 << t << "750000";
    // -0.3 rounds to 0, and NaN comes back as NAN.
    QTest::newRow("negative small") << -0.3 << t << "0";
    QTest::newRow("not a number") << std::nan("") << t << "NAN";
    QTest::newRow("empty text") << 10490.0 << QString() << "100";
    QTest::newRow("blank text") << 0.0 << QStringLiteral("  ") << "100";
}

void TestSchemeRatios::snapRatedVoltage()
{
    QFETCH(double, v);
    QFETCH(QString, primaryText);
    QFETCH(QString, result);
    // A free function, tested without a window.
    QCOMPARE(SnapRatedVoltage(v, primaryText), result);
}

// Defines main, which creates the application object that the widgets and focus events need, then
// runs every private slot in declaration order.
QTEST_MAIN(TestSchemeRatios)
#include "tst_scheme_ratios.moc"
