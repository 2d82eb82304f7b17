// The built-in display settings: the quantity list and setpoint group table, the setpoint rule
// and field guards, and the sheet in the real window on the link's test doubles (the read steps
// for the display lines and setpoints within the main-parameter read, the three writes byte for
// byte with the window's confirmation, and answers of the wrong size).
#include "display_sheet.h"
#include "frame_util.h"
#include "numbers.h"
#include "setpoints.h"
#include "window_rig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

// Exercises the display sheet of the settings page inside a WindowRig, whose serial port, timers
// and message sink are test doubles, so every frame the window sends and every box it shows can be
// read back. Each test builds its own Bench, which opens the settings page on its display tab and
// gives named access to the sheet's three lines, their fields and the link. Reads are started by
// clicking the sheet's "Читать" and then advanced by hand: port.receive delivers an answer and
// firing the runner timer sends the next step. Writes are checked against exact frames from frame
// and wordBytes, together with the link's outstanding request. The locale is reset to C around
// every test because one test changes the default locale and the number parsing depends on it.
Q_DECLARE_METATYPE(tavro::RequestTag)

namespace {

// Expected as the only message when the brightness write is clicked with nothing selected (the "no
// selection" row of writeBrightness).
const QString kNoSelection = QStringLiteral("Информация не корректна");
// Message shown after a write's good answer; it is compared whole, so the trailing space is part
// of the expectation.
const QString kWritten = QStringLiteral("Информация записана ");
// A QComboBox reports -1 as its current index when nothing is selected, and SelectedCode reports
// -1 for such a list too.
constexpr int kNone = -1;

QByteArray frame(std::initializer_list<int> list)
{
    // Each int becomes one byte through bytes, then withCrc adds the check, so tables list only
    // address, function and data. For example {1, 0x03, 0x02, 0x00, 0x00, 0x01} is a function-3
    // read of one register at 0x0200 from instrument 1.
    return withCrc(bytes(list));
}

// Turns words into big-endian byte pairs, high byte first, keeping only the low 16 bits of each
// int. For example -120 gives 0xFF then 0x88, and 130 gives 0x00 then 0x82.
QByteArray wordBytes(const QList<int> &words)
{
    QByteArray out;
    for (int w : words) {
        out.append(char((w >> 8) & 0xFF));
        out.append(char(w & 0xFF));
    }
    return out;
}

// A function-3 answer whose byte count says count while the frame carries data.
QByteArray answerWithCount(int slave, int count, const QByteArray &data)
{
    QByteArray f;
    f.append(char(slave));
    f.append(char(0x03));
    // The count is one byte, written as given and unrelated to data.size(), so tests can claim
    // fewer bytes than sent (2, 0) or more than the frame holds (250).
    f.append(char(count));
    f.append(data);
    return withCrc(f);
}

Response responseOf(const QByteArray &frame)
{
    // Points at the frame's own bytes, so the QByteArray must outlive every use of the response;
    // answersOfTheWrongSize keeps answer in scope across the decoder calls.
    return Response{reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())};
}

// The main block of a newer instrument (17 words; word 3, the brightness, is "средняя").
const QList<int> kMainBlock = {238, 31, 17, 1, 3456, 12, 9600, 0, 0, 1, 0, 0, 0, 0, 1, 19200, 0};

// The real window on its doubles, showing the display sheet of the settings page.
struct Bench {
    // Declared first so it is built before the references below bind to the objects it owns;
    // members initialize in declaration order.
    WindowRig rig;
    SettingsPage &page = *rig.TStuning();
    DisplaySheet &sheet = *rig.Display();
    FakeSerialPort &port = rig.port;
    RecordingMessages &messages = rig.messages;
    Link &link = rig.link();
    // The guard code compares against this when a field is entered and while its text changes;
    // focusFromOtherWindows and changeGuard read it to see what a revert would restore.
    QString &saved = rig.window->SavedEditText; // the text a guarded field had on focus entry
    // Matches the rig's starting number: frames expected without a setSlave call carry address 1.
    int slave = 1;

    Bench()
    {
        // Brings up the settings page and its display tab, as the user would before touching the
        // sheet.
        rig.window->PageControl1->setCurrentWidget(&page);
        page.PageControlSetAllParam->setCurrentWidget(page.sTabSetInd);
    }

    // The logical number typed on the first page, which the reads and writes of this sheet address
    // (the window copies it to the other pages).
    void setSlave(int n)
    {
        slave = n;
        // Typed on the first page's field rather than on this page, so the window's own copying of
        // the number decides what the reads address.
        rig.TS_Tavro()->Edit1->setText(QString::number(n));
    }

    FakeTimer *runner() const { return rig.runner(); }
    // The inquiry the runner will send on its next tick; it can be null, so callers check it
    // before dereferencing.
    const TInquiry *step() const { return link.runner().StepInquiry(); }

    // The main-parameter read as the user starts it with this sheet's "Читать", answered up to the
    // step the runner sends next: the display lines (the lines then answered show Ua each) or the
    // setpoints.
    void readUpTo(RequestTag next)
    {
        // The click sends the one-register request at 0x0200, which is answered with one word.
        // Firing the runner then sends the main block, answered with the 17 words of kMainBlock.
        // When next is DisplayLines the function stops here, so the following tick sends the
        // display-lines step.
        sheet.IBitBtnMainParam->click();
        port.receive(readAnswer(slave, wordBytes({0x00C8})));
        runner()->fire();
        port.receive(readAnswer(slave, wordBytes(kMainBlock)));
        if (next == RequestTag::Setpoints) {
            // For the setpoints the display-lines step must itself be sent and answered. Six zero
            // words put code 0, Ua, on each of the three lines.
            runner()->fire();
            port.receive(readAnswer(slave, wordBytes({0, 0, 0, 0, 0, 0})));
        }
    }
    // That step sent by the runner (the only frame left in port.written) and answered with answer.
    void answerStep(RequestTag next, const QByteArray &answer)
    {
        readUpTo(next);
        // Earlier requests are dropped so the tests can expect exactly one written frame, the step
        // sent by the next fire.
        port.written.clear();
        runner()->fire();
        port.receive(answer);
    }

    // lines() is indexed by std::size_t, and i must be 0, 1 or 2.
    UstChannel line(int i) const { return sheet.lines()[std::size_t(i)]; }
    QLineEdit *field(int line, bool upper) const { return upper ? this->line(line).upper : this->line(line).lower; }

    // The user picks code in line i's list.
    void pick(int i, int code)
    {
        QComboBox *list = line(i).param;
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice;
        // emitting it by hand is what makes the sheet treat this as a pick and put in the
        // defaults.
        list->setCurrentIndex(code);
        emit list->activated(code);
    }
    static void focus(QWidget *w, QEvent::Type type, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        // Sent synchronously to the widget with an explicit reason, without moving real focus. The
        // reason matters: focusFromOtherWindows shows that Tab and mouse reasons run the exit rule
        // while window and popup reasons do not.
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(w, &event);
    }
    // The user enters the field, replaces its text by typing, and leaves it. A lone minus does not
    // stand, so a negative value gets its sign in front of the digits typed first.
    void typeInto(QLineEdit *f, const QString &typed)
    {
        focus(f, QEvent::FocusIn);
        f->clear();
        // For "-200" the keys are "200", then Home, then "-", giving "-200". The change guard
        // would revert a lone leading minus.
        const bool negative = typed.startsWith(QLatin1Char('-'));
        QTest::keyClicks(f, negative ? typed.mid(1) : typed);
        if (negative) {
            QTest::keyClick(f, Qt::Key_Home);
            QTest::keyClick(f, '-');
        }
        focus(f, QEvent::FocusOut);
    }
    void setFields(const QStringList &six) // upper 1, lower 1, upper 2, ...
    {
        for (int i = 0; i < 6; ++i)
            field(i / 2, i % 2 == 0)->setText(six[i]);
    }
};

QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

} // namespace

// QtTest runs each private slot as a test in declaration order. A slot named x_data supplies the
// rows that QFETCH and QTEST read in slot x.
class TestDisplaySheet : public QObject {
    Q_OBJECT

private slots:
    // setpointsThatAreNotWholeAreNotSent sets a Russian default locale; resetting to C before and
    // after each test keeps '.' as the decimal separator everywhere else.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // ---- quantities and the setpoint group table ------------------------------------------------

    void quantityTexts()
    {
        QStringList texts = DisplayQuantityTexts();
        // One entry per quantity code, so codes 0..kQuantityCount-1 index this list directly.
        QCOMPARE(texts.size(), kQuantityCount);
        QCOMPARE(texts[0], QStringLiteral("Напряжение  Ua"));
        QCOMPARE(texts[3], QStringLiteral("Ток  Ia"));
        QCOMPARE(texts[25], QStringLiteral("Частота  F"));
        QCOMPARE(texts[28], QStringLiteral("Напряжение линейное среднее Uл ср"));
        QCOMPARE(texts[30], QStringLiteral("Ток нулевой последовательности Io"));
        // The power factors are spelled with Latin K and p here (the external indicator differs).
        for (int code : {18, 19, 20, 24}) {
            // section with -1 takes the last space-separated word, for example "Kp" from
            // "Коэффициент мощности сумм.  Kp".
            const QString tail = texts[code].section(QLatin1Char(' '), -1);
            QVERIFY2(tail.startsWith(QLatin1String("Kp")), qPrintable(texts[code]));
        }
        QCOMPARE(texts[24], QStringLiteral("Коэффициент мощности сумм.  Kp"));
        // removeDuplicates returns how many entries it dropped; 0 means all texts are distinct.
        QCOMPARE(texts.removeDuplicates(), 0);
    }

    // Each row gives a quantity code and its group's defaults and outer limits, with several codes
    // per group. For example Pa (9) defaults to 120 / -120 and may reach 130 / -130, while F (25)
    // is held to 100 / 0.
    void groupTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("defaultUpper");
        QTest::addColumn<int>("defaultLower");
        QTest::addColumn<int>("largestUpper");
        QTest::addColumn<int>("smallestLower");
        QTest::newRow("Ua: phase voltage") << 0 << 130 << 0 << 150 << 0;
        QTest::newRow("Uф ср: phase voltage") << 26 << 130 << 0 << 150 << 0;
        QTest::newRow("Uo: phase voltage") << 29 << 130 << 0 << 150 << 0;
        QTest::newRow("Ia: current") << 3 << 120 << 0 << 130 << 0;
        QTest::newRow("I ср: current") << 27 << 120 << 0 << 130 << 0;
        QTest::newRow("Io: current") << 30 << 120 << 0 << 130 << 0;
        QTest::newRow("Uab: line voltage") << 6 << 130 << 0 << 150 << 0;
        QTest::newRow("Uл ср: line voltage") << 28 << 130 << 0 << 150 << 0;
        QTest::newRow("Pa: phase power") << 9 << 120 << -120 << 130 << -130;
        QTest::newRow("Qc: phase power") << 14 << 120 << -120 << 130 << -130;
        QTest::newRow("Sa: apparent power") << 15 << 120 << 0 << 130 << 0;
        QTest::newRow("S: apparent power") << 23 << 120 << 0 << 130 << 0;
        QTest::newRow("Kpa: phase power factor") << 18 << 100 << -100 << 100 << -100;
        QTest::newRow("P: total power") << 21 << 120 << -120 << 130 << -130;
        QTest::newRow("Q: total power") << 22 << 120 << -120 << 130 << -130;
        QTest::newRow("Kp: total power factor") << 24 << 100 << -100 << 100 << -100;
        QTest::newRow("F: frequency") << 25 << 100 << 0 << 100 << 0;
    }
    void groupTable()
    {
        QFETCH(int, code);
        // An empty optional means the code has no group, so it is checked before being
        // dereferenced.
        const std::optional<SetpointGroup> group = SetpointGroupOf(code);
        QVERIFY(group);
        const SetpointLimits limits = LimitsOf(*group);
        QTEST(limits.defaultUpper, "defaultUpper");
        QTEST(limits.defaultLower, "defaultLower");
        QTEST(limits.largestUpper, "largestUpper");
        QTEST(limits.smallestLower, "smallestLower");
    }

    void codesOutsideTheListHaveNoGroup()
    {
        // 31 is one past the last code, 30; -1, -128 and 0xFFFF stand for no selection, a negative
        // byte and an all-ones word.
        for (int code : {-1, -128, 31, 255, 0xFFFF})
            QVERIFY2(!SetpointGroupOf(code), qPrintable(QString::number(code)));
    }

    void exitText_data()
    {
        // SetpointExitText clamps only the side being left: an upper field to at most 150 and a
        // lower field to at least -150, with the other direction untouched. "150.5" drops to "150"
        // while "149.5" stays as typed, and empty or unparsable text gives "0".
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("result");
        QTest::newRow("upper above 150") << "200" << true << "150";
        QTest::newRow("upper at 150") << "150" << true << "150";
        QTest::newRow("upper far below zero stays") << "-200" << true << "-200";
        QTest::newRow("lower below -150") << "-200" << false << "-150";
        QTest::newRow("lower above 150 stays") << "200" << false << "200";
        QTest::newRow("decimal kept as typed") << "149.5" << true << "149.5";
        QTest::newRow("decimal above 150") << "150.5" << true << "150";
        QTest::newRow("empty") << "" << true << "0";
        QTest::newRow("lone minus") << "-" << false << "0";
        QTest::newRow("letters") << "abc" << false << "0";
    }
    void exitText()
    {
        QFETCH(QString, text);
        QFETCH(bool, upper);
        QTEST(SetpointExitText(text, upper), "result");
    }

    // ---- the sheet ------------------------------------------------------------------------------

    void startState()
    {
        Bench b;
        DisplaySheet &s = b.sheet;
        QCOMPARE(s.objectName(), QStringLiteral("DisplaySheet"));
        QCOMPARE(itemsOf(s.ComboBoxBrightness),
                 (QStringList{QStringLiteral("максимальная"), QStringLiteral("средняя"), QStringLiteral("низкая")}));
        QVERIFY(!s.ComboBoxBrightness->isEditable());
        // No brightness is shown until a read supplies one.
        QCOMPARE(s.ComboBoxBrightness->currentIndex(), -1);
        for (const UstChannel &line : s.lines()) {
            QCOMPARE(itemsOf(line.param), DisplayQuantityTexts());
            QVERIFY(!line.param->isEditable());
            QCOMPARE(line.param->currentText(), QStringLiteral("Напряжение  Ua"));
            QCOMPARE(line.upper->text(), QString());
            QCOMPARE(line.lower->text(), QString());
        }
        // Only the brightness write starts enabled; the two list writes become usable through
        // EnableSaveButtons, which the tests below call as an ended exchange would.
        QVERIFY(s.BitBtnWriteBrightness->isEnabled());
        QVERIFY(!s.BitBtnSaveIndParam->isEnabled());
        QVERIFY(!s.BitBtnSaveUst->isEnabled());
        for (QPushButton *button : {s.BitBtnWriteBrightness, s.BitBtnSaveIndParam, s.BitBtnSaveUst})
            QCOMPARE(button->text(), QStringLiteral("Запись"));
        QCOMPARE(s.IBitBtnMainParam->text(), QStringLiteral("     Читать"));

        // These object names are looked up with findChild, and writesAddressTheirPagesNumbers
        // finds its buttons by them.
        const char *names[] = {"ComboBoxBrightness", "BitBtnWriteBrightness", "ComboBoxIndParam0", "ComboBoxIndParam1",
                               "ComboBoxIndParam2",  "BitBtnSaveIndParam",    "ITEUstMax00",       "ITEUstMax01",
                               "ITEUstMax02",        "ITEUstMin00",           "ITEUstMin01",       "ITEUstMin02",
                               "BitBtnSaveUst",      "IBitBtnMainParam"};
        for (const char *name : names)
            QVERIFY2(s.findChild<QWidget *>(QString::fromLatin1(name)), name);

        QStringList groups;
        for (QGroupBox *g : s.findChildren<QGroupBox *>())
            groups << g->title();
        for (const char *title :
             {"Яркость", "Отображаемые параметры", "Наименование", "Уставки", "превышения", "принижения"})
            QVERIFY2(groups.contains(QString::fromUtf8(title)), title);
        QStringList labels;
        for (QLabel *l : s.findChildren<QLabel *>())
            labels << l->text();
        // One "%" label per setpoint field, six in all.
        QCOMPARE(labels.count(QStringLiteral("%")), 6);
        for (const char *caption : {"Строка 1", "Строка 2", "Строка 3"})
            QVERIFY2(labels.contains(QString::fromUtf8(caption)), caption);

        const QSize hint = s.sizeHint();
        // The sheet's preferred size stays within 830 by 440.
        QVERIFY2(hint.width() <= 830 && hint.height() <= 440,
                 qPrintable(QStringLiteral("%1 x %2").arg(hint.width()).arg(hint.height())));

        // Placed on its sheet, its lines shared as setpoint channels 4..6 of the window.
        QVERIFY(b.page.sTabSetInd->isAncestorOf(&s));
        for (std::size_t i = 0; i < 3; ++i) {
            // The window's channel entries hold the very same widget pointers, so the window's
            // setpoint code and this sheet act on one set of fields.
            const UstChannel &shared = b.rig.window->Setpoints.UstChannels[SetpointChannels::kDisplayFirst + i];
            QCOMPARE(shared.param, s.lines()[i].param);
            QCOMPARE(shared.upper, s.lines()[i].upper);
            QCOMPARE(shared.lower, s.lines()[i].lower);
        }

        // "Читать" here is the main-parameter read of the main sheet.
        QVERIFY(b.port.written.isEmpty());
        s.IBitBtnMainParam->click();
        // The sheet's read starts the same chain as the main sheet's: a function-3 read of one
        // register at 0x0200 from instrument 1.
        QCOMPARE(b.port.written, QList<QByteArray>{frame({1, 0x03, 0x02, 0x00, 0x00, 0x01})});
        QCOMPARE(b.link.SentTag(), RequestTag::MainParamBlock);
        QVERIFY(b.messages.shown.isEmpty());
    }

    void pickingAQuantityPutsInItsDefaults_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::newRow("line 2 Ток Ia") << 1 << 3 << "120"
                                       << "0";
        QTest::newRow("line 2 Мощность активная Pa") << 1 << 9 << "120"
                                                     << "-120";
        QTest::newRow("line 2 Частота F") << 1 << 25 << "100"
                                          << "0";
        QTest::newRow("line 1 Коэффициент мощности Kpb") << 0 << 19 << "100"
                                                         << "-100";
        QTest::newRow("line 3 Напряжение линейное Uab") << 2 << 6 << "130"
                                                        << "0";
    }
    void pickingAQuantityPutsInItsDefaults()
    {
        QFETCH(int, line);
        QFETCH(int, code);
        Bench b;
        // Distinct texts on every line show which line a pick changed; the upper field is disabled
        // to show that a pick enables it again.
        b.setFields({"11", "-11", "22", "-22", "33", "-33"});
        b.line(line).upper->setEnabled(false);
        b.pick(line, code);
        QTEST(b.line(line).upper->text(), "upper");
        QTEST(b.line(line).lower->text(), "lower");
        QVERIFY(b.line(line).upper->isEnabled());
        QVERIFY(b.sheet.BitBtnSaveIndParam->isEnabled());
        for (int other = 0; other < 3; ++other)
            if (other != line)
                QCOMPARE(b.line(other).upper->text(), QString::number(11 * (other + 1)));
        QVERIFY(b.messages.shown.isEmpty());
        QVERIFY(b.port.written.isEmpty());
    }

    // Letters typed on a line's list only move it to a quantity whose text starts with them; the
    // line never shows a text of its own, and the write sends the code of the quantity reached.
    void typingOnALineOnlyPicksAQuantity_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("no item starts with it: Ua stays")
            << 0 << "xyz" << 0 << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0, 0, 0, 0, 0, 0});
        QTest::newRow("digits and signs: Ua stays")
            << 1 << "12,5-%" << 0 << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0, 0, 0, 0, 0, 0});
        QTest::newRow("Ч reaches Частота F")
            << 1 << "Ч" << 25 << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0, 0, 0, 0x19, 0, 0});
        QTest::newRow("Ток reaches Ток Ia")
            << 2 << "Ток" << 3 << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0, 0, 0, 0, 0, 0x03});
    }
    void typingOnALineOnlyPicksAQuantity()
    {
        QFETCH(int, line);
        QFETCH(QString, typed);
        QFETCH(int, code);
        QFETCH(QByteArray, sent);
        Bench b;
        b.setFields({"11", "-11", "22", "-22", "33", "-33"});
        // The list is not editable, so it has no line edit of its own and typed text can only
        // select an existing item.
        QComboBox *list = b.line(line).param;
        QVERIFY(!list->isEditable());
        QVERIFY(!list->lineEdit());
        for (const QChar c : typed) {
            // Key_unknown with the character as text is delivered to the list, whose keyboard
            // search moves to the first item that starts with what was typed.
            QTest::sendKeyEvent(QTest::Click, list, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QVERIFY2(DisplayQuantityTexts().contains(list->currentText()), qPrintable(list->currentText()));
        }
        QCOMPARE(list->currentIndex(), code);
        QCOMPARE(SelectedCode(list), code);
        QCOMPARE(list->count(), kQuantityCount);

        // A quantity reached by typing is the user's pick: its defaults go in; no move, no defaults.
        const bool moved = code != 0;
        QCOMPARE(b.sheet.BitBtnSaveIndParam->isEnabled(), moved);
        const QString own = QString::number(11 * (line + 1));
        QCOMPARE(b.line(line).upper->text(), moved ? QString::number(code == 25 ? 100 : 120) : own);
        QCOMPARE(b.line(line).lower->text(), moved ? QStringLiteral("0") : QStringLiteral("-") + own);

        b.sheet.EnableSaveButtons(); // as any ended exchange does
        b.sheet.BitBtnSaveIndParam->click();
        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        QVERIFY(b.messages.shown.isEmpty());
    }

    // Each row names the two steps: first the ±150 guard of SetpointExitText, then the group's own
    // limit. For example 200 in Ia's upper field goes to 150 and then to Ia's 130.
    void leavingASetpointField_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("200 upper of Uab: guard 150") << 6 << true << "200"
                                                     << "150";
        QTest::newRow("200 upper of Ia: guard 150, then group 130") << 3 << true << "200"
                                                                    << "130";
        QTest::newRow("-200 lower of Ia: guard -150, then group 0") << 3 << false << "-200"
                                                                    << "0";
        QTest::newRow("-200 lower of P total: guard -150, then group -130") << 21 << false << "-200"
                                                                            << "-130";
        QTest::newRow("-50 lower of Pa inside its limit") << 9 << false << "-50"
                                                          << "-50";
        QTest::newRow("decimal inside its limit stays as typed") << 25 << true << "99.5"
                                                                 << "99.5";
        QTest::newRow("empty becomes 0") << 3 << true << ""
                                         << "0";
        QTest::newRow("empty lower becomes 0") << 9 << false << ""
                                               << "0";
    }
    void leavingASetpointField()
    {
        QFETCH(int, code);
        QFETCH(bool, upper);
        QFETCH(QString, typed);
        Bench b;
        // Picking on every line fills all six fields with defaults, so the rule finds no empty
        // field and shows no message.
        for (int line = 0; line < 3; ++line)
            b.pick(line, code);
        b.typeInto(b.field(1, upper), typed);
        QTEST(b.field(1, upper)->text(), "result");
        QVERIFY2(b.messages.shown.isEmpty(), qPrintable(b.messages.shown.join('|')));
    }

    // Only a move to another control leaves a setpoint field: a message box, another window or a
    // popup taking the focus and giving it back leaves the emptied field empty and runs no rule.
    void focusFromOtherWindows_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<QString>("afterExit");
        QTest::newRow("Tab") << Qt::TabFocusReason << "0";
        QTest::newRow("mouse") << Qt::MouseFocusReason << "0";
        QTest::newRow("another window") << Qt::ActiveWindowFocusReason << "";
        QTest::newRow("a popup") << Qt::PopupFocusReason << "";
    }
    void focusFromOtherWindows()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(QString, afterExit);
        Bench b;
        b.setFields({"120", "0", "120", "0", "120", "0"});
        QLineEdit *f = b.field(1, true);
        // Entering the field records its current text, "120", as the text to return to.
        Bench::focus(f, QEvent::FocusIn);
        QCOMPARE(b.saved, QStringLiteral("120"));
        f->clear();

        // A Tab or mouse exit runs the rule and turns the emptied field into "0"; a window or
        // popup reason leaves it empty.
        Bench::focus(f, QEvent::FocusOut, reason);
        QCOMPARE(f->text(), afterExit);
        Bench::focus(f, QEvent::FocusIn, reason);
        // Back from a box the field keeps the text it had when the user entered it.
        QCOMPARE(b.saved, afterExit.isEmpty() ? QStringLiteral("120") : afterExit);
        QVERIFY2(b.messages.shown.isEmpty(), qPrintable(b.messages.shown.join('|')));
    }

    void upperBelowLowerIsAccepted()
    {
        Bench b;
        for (int line = 0; line < 3; ++line)
            b.pick(line, 9); // Pa: 120 / -120
        b.typeInto(b.field(0, true), "-100");
        b.typeInto(b.field(0, false), "50");
        QCOMPARE(b.field(0, true)->text(), QStringLiteral("-100"));
        QCOMPARE(b.field(0, false)->text(), QStringLiteral("50"));
        QVERIFY(b.messages.shown.isEmpty());

        b.sheet.EnableSaveButtons(); // as any ended exchange does
        b.sheet.BitBtnSaveUst->click();
        QCOMPARE(b.port.lastFrame(), frame({1, 0x10, 0x0B, 0x00, 0x00, 0x06, 0x0C, 0xFF, 0x9C, 0x00, 0x32, 0x00, 0x78,
                                            0xFF, 0x88, 0x00, 0x78, 0xFF, 0x88}));
    }

    void changeGuard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Each keystroke is checked on its own. In "12a" the "1" and "12" stand, but the "a"
        // reverts the whole field to "120". In "-5" the lone minus reverts to "120" and the "5"
        // then lands after it, giving "1205".
        QTest::newRow("a letter reverts to the focus-entry text") << "12a"
                                                                  << "120";
        QTest::newRow("a lone minus reverts") << "-"
                                              << "120";
        QTest::newRow("a minus first reverts, digits then follow it") << "-5"
                                                                      << "1205";
        QTest::newRow("digits") << "75"
                                << "75";
        QTest::newRow("a decimal with the locale's separator") << "7.5"
                                                               << "7.5";
    }
    void changeGuard()
    {
        QFETCH(QString, typed);
        Bench b;
        QLineEdit *f = b.field(0, true);
        f->setText("120");
        Bench::focus(f, QEvent::FocusIn);
        QCOMPARE(b.saved, QStringLiteral("120"));
        // The empty text is taken, so the field can be emptied and retyped.
        f->clear(); // an empty text is accepted
        QCOMPARE(f->text(), QString());
        QTest::keyClicks(f, typed);
        QTEST(f->text(), "result");
    }

    void negativeEntryPutsTheSignInFrontOfDigits()
    {
        Bench b;
        QLineEdit *f = b.field(0, false);
        Bench::focus(f, QEvent::FocusIn);
        QTest::keyClicks(f, "50");
        // Home puts the cursor before the digits, so the minus makes "-50", a text the guard
        // takes, where a minus typed alone reverts.
        QTest::keyClick(f, Qt::Key_Home);
        QTest::keyClick(f, '-');
        QCOMPARE(f->text(), QStringLiteral("-50"));
    }

    void theRuleStopsAtAnEmptyField()
    {
        Bench b; // start: every line shows Ua, every field is empty
        b.setFields({"", "", "", "", "200", ""});
        b.typeInto(b.field(0, true), "50");
        QCOMPARE(b.field(0, true)->text(), QStringLiteral("50"));
        QCOMPARE(b.messages.shown.size(), 1); // line 1's empty lower; lines 2 and 3 are skipped
        QVERIFY(b.messages.shown[0].contains(QStringLiteral("принижения")));
        QCOMPARE(b.field(2, true)->text(), QStringLiteral("200"));
    }

    void aLineWithoutQuantityKeepsItsTexts()
    {
        Bench b;
        b.setFields({"500", "-500", "", "", "", ""});
        // Index -1 gives the line no quantity and so no limits, and 500 / -500 lie outside any
        // group.
        b.line(0).param->setCurrentIndex(-1);
        b.line(0).upper->setEnabled(false);
        b.sheet.ControlITEUst(0, true);
        b.sheet.ControlITEUst(0, false);
        QCOMPARE(b.line(0).upper->text(), QStringLiteral("500"));
        QCOMPARE(b.line(0).lower->text(), QStringLiteral("-500"));
        QVERIFY(b.line(0).upper->isEnabled());
        // Indexes outside 0..2 are passed to show they are tolerated, with no assertion beyond not
        // crashing.
        b.sheet.ControlITEUst(3, true); // no such line
        b.sheet.ControlITEUst(-1, false);
    }

    // ---- the read steps -------------------------------------------------------------------------

    void showIndParam_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("selection");
        // Only the low byte of each word is taken as a signed value. 0x0103 gives 3, while 0x0080
        // gives -128, and 0x00C8 (200) and 0x001F (31) lie past the last code, 30, so these select
        // nothing.
        QTest::newRow("0x0019 Частота F") << 0x0019 << 25;
        QTest::newRow("0x0000 Напряжение Ua") << 0x0000 << 0;
        QTest::newRow("0x001E the last code") << 0x001E << 30;
        QTest::newRow("0x0103 only the low byte counts") << 0x0103 << 3;
        QTest::newRow("0x001F (31) no selection") << 0x001F << kNone;
        QTest::newRow("0xFFFF no selection") << 0xFFFF << kNone;
        QTest::newRow("0x0080 negative byte, no selection") << 0x0080 << kNone;
        QTest::newRow("0x00C8 no selection") << 0x00C8 << kNone;
    }
    void showIndParam()
    {
        QFETCH(int, word);
        QFETCH(int, selection);
        Bench b;
        b.setSlave(7);
        b.answerStep(RequestTag::DisplayLines, readAnswer(7, wordBytes({word, 3, word, 0xFFFF, 0xFFFF, 0xFFFF})));
        QCOMPARE(b.port.written.size(), 1); // the runner sends the next step, not the answer handler
        // The only frame is the display-lines request from the runner: function 3 at 0x0400 for
        // six words, addressed to 7.
        QCOMPARE(b.port.lastFrame(), frame({7, 0x03, 0x04, 0x00, 0x00, 0x06}));
        QCOMPARE(b.sheet.ComboBoxIndParam0->currentIndex(), selection);
        QCOMPARE(b.sheet.ComboBoxIndParam1->currentIndex(), 3);
        QCOMPARE(b.sheet.ComboBoxIndParam2->currentIndex(), selection);
        QCOMPARE(SelectedCode(b.sheet.ComboBoxIndParam0), selection);
        // Not the user's pick: no defaults in the fields the read emptied.
        for (const UstChannel &line : b.sheet.lines()) {
            QCOMPARE(line.upper->text(), QString());
            QCOMPARE(line.lower->text(), QString());
        }
        // The good answer gives both write buttons back, as every ended exchange does.
        QVERIFY(b.sheet.BitBtnSaveIndParam->isEnabled());
        QVERIFY(b.sheet.BitBtnSaveUst->isEnabled());
        QVERIFY(b.messages.shown.isEmpty());

        // The next step: the setpoints at 2816.
        QVERIFY(b.step());
        const TInquiry &next = *b.step();
        QCOMPARE(int(next.Reg), 2816);
        QCOMPARE(int(next.Count), 6);
        // 17 bytes are expected back: address, function and byte count, then 12 data bytes and 2
        // check bytes.
        QCOMPARE(int(next.AnswLen), 17);
        QCOMPARE(next.Tag, RequestTag::Setpoints);
        QCOMPARE(int(next.Addr), 7);
        QVERIFY(b.runner()->isActive());
        // The next step waits on the runner, which is active with a 1000 ms interval; firing it by
        // hand sends the setpoint read to 0x0B00.
        QCOMPARE(b.runner()->interval(), 1000);
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.lastFrame(), frame({7, 0x03, 0x0B, 0x00, 0x00, 0x06}));
    }

    void showITEUstEndsTheRead()
    {
        Bench b;
        QSignalSpy chainEnded(&b.sheet, &DisplaySheet::chainEnded);
        // Words are read as signed 16-bit values: 0xFF88 is -120, 0x0082 is 130, 0x8000 is -32768,
        // 0x7FFF is 32767 and 0xFFFF is -1.
        b.answerStep(RequestTag::Setpoints, readAnswer(1, wordBytes({0xFF88, 0x0000, 0x0082, 0x8000, 0x7FFF, 0xFFFF})));
        const QStringList expected = {"-120", "0", "130", "-32768", "32767", "-1"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(b.field(i / 2, i % 2 == 0)->text(), expected[i]);
        // The setpoints are the last step: the chain reports its end once, the main sheet's read
        // button is enabled again, and the runner is stopped, so a fire sends nothing more.
        QCOMPARE(chainEnded.count(), 1);
        QVERIFY(b.rig.MainParams()->BitBtnMainParam->isEnabled());
        QVERIFY(!b.runner()->isActive());
        QVERIFY(!b.runner()->fire());
        QCOMPARE(b.port.written.size(), 1);
        QVERIFY(b.messages.shown.isEmpty());
    }

    void clearForReadAndBrightness_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("selection");
        QTest::newRow("0 максимальная") << 0 << 0;
        QTest::newRow("1 средняя") << 1 << 1;
        QTest::newRow("2 низкая") << 2 << 2;
        QTest::newRow("3 none") << 3 << kNone;
        QTest::newRow("0xFFFF none") << 0xFFFF << kNone;
    }
    void clearForReadAndBrightness()
    {
        QFETCH(int, word);
        Bench b;
        b.setFields({"1", "2", "3", "4", "5", "6"});
        b.sheet.ComboBoxBrightness->setCurrentIndex(1);
        // ClearForRead deselects every list and the brightness and empties every field, so
        // whatever a read's answers do not carry stays blank.
        b.sheet.ClearForRead();
        for (const UstChannel &line : b.sheet.lines()) {
            QCOMPARE(line.param->currentIndex(), -1);
            QCOMPARE(SelectedCode(line.param), -1);
            QCOMPARE(line.upper->text(), QString());
            QCOMPARE(line.lower->text(), QString());
        }
        QCOMPARE(b.sheet.ComboBoxBrightness->currentIndex(), -1);
        // ShowBrightness selects items 0..2 for words 0..2; any other word, such as 3 or 0xFFFF,
        // leaves no selection.
        b.sheet.ShowBrightness(std::uint16_t(word));
        QTEST(b.sheet.ComboBoxBrightness->currentIndex(), "selection");
    }

    void answersOfTheWrongSize_data()
    {
        QTest::addColumn<RequestTag>("step");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<int>>("selections");
        QTest::addColumn<QStringList>("setpoints");
        const QByteArray six = wordBytes({25, 3, 9, 0, 0, 0});
        const QByteArray points = wordBytes({100, -100, 120, 0, 130, -130});
        // The read empties the lists and fields first: what an answer does not carry stays empty.
        const RequestTag lines = RequestTag::DisplayLines;
        const RequestTag setpoints = RequestTag::Setpoints;
        const QStringList empty = {"", "", "", "", "", ""};
        QTest::newRow("lines: byte count 2 in a full frame")
            << lines << answerWithCount(1, 2, six) << QList<int>{25, kNone, kNone} << empty;
        QTest::newRow("lines: byte count 0")
            << lines << answerWithCount(1, 0, six) << QList<int>{kNone, kNone, kNone} << empty;
        QTest::newRow("lines: byte count beyond the frame")
            << lines << answerWithCount(1, 250, six) << QList<int>{25, 3, 9} << empty;
        QTest::newRow("lines: long answer") << lines << readAnswer(1, six + six) << QList<int>{25, 3, 9} << empty;
        QTest::newRow("setpoints: byte count 4") << setpoints << answerWithCount(1, 4, points) << QList<int>{0, 0, 0}
                                                 << QStringList{"100", "-100", "", "", "", ""};
        QTest::newRow("setpoints: long answer") << setpoints << readAnswer(1, points + points) << QList<int>{0, 0, 0}
                                                << QStringList{"100", "-100", "120", "0", "130", "-130"};
    }
    void answersOfTheWrongSize()
    {
        QFETCH(RequestTag, step);
        QFETCH(QByteArray, answer);
        QFETCH(QList<int>, selections);
        QFETCH(QStringList, setpoints);
        Bench b;
        // The link takes none of these as the step's answer (answersOfTheWrongSizeAreNotTaken): the
        // decoders meet them on their own, while the step is awaited.
        b.readUpTo(step);
        // Sends the step so it is awaited when the decoders are called directly with the odd
        // answers.
        QVERIFY(b.runner()->fire());
        const Response response = responseOf(answer);
        if (step == RequestTag::DisplayLines)
            b.sheet.ShowIndParam(response);
        else
            b.sheet.ShowITEUst(response);
        for (int line = 0; line < 3; ++line)
            QCOMPARE(b.line(line).param->currentIndex(), selections[line]);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(b.field(i / 2, i % 2 == 0)->text(), setpoints[i]);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // On the line the same answers do not belong to the step: nothing of them is shown, the step
    // stays awaited (the runner sends nothing meanwhile) until its time-out, and the next tick
    // sends it again.
    void answersOfTheWrongSizeAreNotTaken_data() { answersOfTheWrongSize_data(); }
    void answersOfTheWrongSizeAreNotTaken()
    {
        QFETCH(RequestTag, step);
        QFETCH(QByteArray, answer);
        Bench b;
        b.answerStep(step, answer);
        // Only the step's request has been written; the odd answer triggered nothing further.
        QCOMPARE(b.port.written.size(), 1);
        const QByteArray sent = b.port.lastFrame();
        // Before the display-lines step the read cleared the lines to -1; before the setpoint step
        // the zero answer had set them to 0.
        const int shownLines = step == RequestTag::Setpoints ? 0 : kNone; // as the step before left them
        for (int line = 0; line < 3; ++line)
            QCOMPARE(b.line(line).param->currentIndex(), shownLines);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(b.field(i / 2, i % 2 == 0)->text(), QString());
        QVERIFY(b.link.WaitAnsw());
        QCOMPARE(b.link.SentTag(), step);
        // While the answer is awaited, a tick of the runner sends nothing.
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written.size(), 1);

        // The answer time-out ends the wait, and the next tick resends the identical request, so
        // written holds it twice.
        QVERIFY(b.rig.answerTimer()->fire());
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.runner()->fire());
        QCOMPARE(b.port.written, (QList<QByteArray>{sent, sent}));
        QVERIFY(b.messages.shown.isEmpty());
    }

    void tinyResponsesDoNotCrash()
    {
        Bench b;
        // The third byte claims 12 data bytes while at most two follow. Sizes 0 to 5 cover each
        // prefix, with a null pointer for size 0.
        const std::uint8_t raw[5] = {1, 3, 12, 0, 25};
        for (std::size_t size = 0; size <= 5; ++size) {
            const Response response{size ? raw : nullptr, size};
            b.sheet.ShowIndParam(response);
            b.sheet.ShowITEUst(response);
        }
        QCOMPARE(b.sheet.ComboBoxIndParam0->currentIndex(), 0);
        QCOMPARE(b.field(0, true)->text(), QString());
    }

    // ---- writes ---------------------------------------------------------------------------------

    void writeBrightness_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("shown");
        // Function 6 writes one register, 0x0206 (518), with the selected index as its value;
        // there is no frame and one message when nothing is selected.
        QTest::newRow("максимальная") << 0 << frame({9, 0x06, 0x02, 0x06, 0x00, 0x00}) << QStringList();
        QTest::newRow("низкая") << 2 << frame({9, 0x06, 0x02, 0x06, 0x00, 0x02}) << QStringList();
        QTest::newRow("no selection") << kNone << QByteArray() << QStringList{kNoSelection};
    }
    void writeBrightness()
    {
        QFETCH(int, selection);
        QFETCH(QByteArray, sent);
        Bench b;
        b.setSlave(9);
        b.sheet.ComboBoxBrightness->setCurrentIndex(selection);
        b.sheet.BitBtnWriteBrightness->click();
        QCOMPARE(b.port.lastFrame(), sent);
        QTEST(b.messages.shown, "shown");
        if (!sent.isEmpty()) {
            QCOMPARE(int(b.link.outstanding().Reg), 518);
            QCOMPARE(b.link.outstanding().Tag, RequestTag::WordWrite);
            QCOMPARE(b.link.SentTag(), RequestTag::WordWrite);
            // The echoed frame counts as the good answer and brings up the written message.
            b.port.receive(sent); // the instrument echoes a function-6 write
            QCOMPARE(b.messages.shown, QStringList{kWritten});
        }
    }

    void writeDisplayLines_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("three quantities")
            << QList<int>{3, 25, 30}
            << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0x00, 0x03, 0x00, 0x19, 0x00, 0x1E});
        // A line with no selection is sent as 0xFFFF in its word.
        QTest::newRow("a line without selection goes as 0xFFFF")
            << QList<int>{0, kNone, 9}
            << frame({1, 0x10, 0x04, 0x00, 0x00, 0x03, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x09});
    }
    void writeDisplayLines()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QByteArray, sent);
        Bench b;
        for (int line = 0; line < 3; ++line)
            b.line(line).param->setCurrentIndex(codes[line]);
        b.sheet.EnableSaveButtons(); // as any ended exchange does
        b.sheet.BitBtnSaveIndParam->click();
        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        // The button stays disabled while its write is awaited.
        QVERIFY(!b.sheet.BitBtnSaveIndParam->isEnabled());
        QCOMPARE(int(b.link.outstanding().Reg), 1024);
        QCOMPARE(int(b.link.outstanding().Count), 3);
        QCOMPARE(b.link.outstanding().Tag, RequestTag::ListWrite);
        QCOMPARE(b.link.SentTag(), RequestTag::ListWrite);
        // The function-16 reply has 8 bytes: address, function, two register bytes, two count
        // bytes and two check bytes.
        QCOMPARE(int(b.link.WaitLen()), 8);

        b.port.receive(frame({1, 0x10, 0x04, 0x00, 0x00, 0x03}));
        QCOMPARE(b.messages.shown, QStringList{kWritten});
        QVERIFY(b.sheet.BitBtnSaveIndParam->isEnabled()); // the good answer gives it back
    }

    void writeSetpointsInterleaved()
    {
        Bench b;
        b.setFields({"130", "0", "120", "-120", "100", "-100"});
        b.sheet.EnableSaveButtons(); // as any ended exchange does
        b.sheet.BitBtnSaveUst->click();
        // Upper and lower alternate per line: 130 (00 82), 0, 120 (00 78), -120 (FF 88), 100 (00
        // 64), -100 (FF 9C).
        QCOMPARE(b.port.written, QList<QByteArray>{frame({1, 0x10, 0x0B, 0x00, 0x00, 0x06, 0x0C, 0x00, 0x82, 0x00, 0x00,
                                                          0x00, 0x78, 0xFF, 0x88, 0x00, 0x64, 0xFF, 0x9C})});
        QVERIFY(!b.sheet.BitBtnSaveUst->isEnabled());
        QCOMPARE(int(b.link.outstanding().Reg), 2816);
        QCOMPARE(int(b.link.outstanding().Count), 6);
        QCOMPARE(b.link.outstanding().Tag, RequestTag::ListWrite);
        QCOMPARE(int(b.link.WaitLen()), 8);
        // The request holds the words sent, after the click as well.
        QCOMPARE(int(b.link.outstanding().Values[3]), 0xFF88);

        // A time-out with no answer also ends the exchange, and no message is shown.
        QVERIFY(b.rig.answerTimer()->fire()); // no answer: the time-out gives the button back
        QVERIFY(b.sheet.BitBtnSaveUst->isEnabled());
        QVERIFY(b.messages.shown.isEmpty());
    }

    // The two list writes address the settings page's logical number, the brightness the first
    // page's; the window keeps them equal, so they are put in quietly here to tell them apart.
    void writesAddressTheirPagesNumbers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("slave");
        QTest::newRow("display lines to the settings page's") << "BitBtnSaveIndParam" << 9;
        QTest::newRow("setpoints to the settings page's") << "BitBtnSaveUst" << 9;
        QTest::newRow("brightness to the first page's") << "BitBtnWriteBrightness" << 5;
    }
    void writesAddressTheirPagesNumbers()
    {
        QFETCH(QString, button);
        QFETCH(int, slave);
        Bench b;
        b.setFields({"130", "0", "120", "-120", "100", "-100"});
        b.sheet.ComboBoxBrightness->setCurrentIndex(1);
        b.sheet.EnableSaveButtons(); // as any ended exchange does
        for (auto [edit, n] : {std::pair{b.rig.TS_Tavro()->Edit1, 5}, std::pair{b.page.Edit2, 9}}) {
            // QSignalBlocker keeps the window from copying the number across pages, so the first
            // page holds 5 and the settings page holds 9.
            const QSignalBlocker quiet(edit);
            edit->setText(QString::number(n));
        }
        b.sheet.findChild<QPushButton *>(button)->click();
        QCOMPARE(b.port.written.size(), 1);
        // The first byte of a frame is the address, read as unsigned.
        QCOMPARE(int(std::uint8_t(b.port.lastFrame().at(0))), slave);
        QCOMPARE(int(b.link.outstanding().Addr), slave);
        QVERIFY(b.messages.shown.isEmpty());
    }

    void setpointsThatAreNotWholeAreNotSent_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("12,5 in a Russian locale") << "ru_RU"
                                                  << "12,5";
        QTest::newRow("12.5 in the C locale") << "C"
                                              << "12.5";
        QTest::newRow("empty") << "C"
                               << "";
        QTest::newRow("beyond a signed word") << "C"
                                              << "40000";
    }
    void setpointsThatAreNotWholeAreNotSent()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // Set before Bench is built so the widgets and parsing work under that locale.
        QLocale::setDefault(QLocale(locale));
        Bench b;
        b.setFields({"130", "0", "120", text, "100", "-100"});
        QCOMPARE(b.field(1, false)->text(), text); // the guards let it stand
        b.sheet.EnableSaveButtons();               // as any ended exchange does
        b.sheet.BitBtnSaveUst->click();
        QVERIFY(b.port.written.isEmpty());
        QCOMPARE(b.messages.shown.size(), 1);
        // One message names "строка 2", the line whose text was refused; nothing is sent, no
        // answer is awaited, and the button stays usable.
        QVERIFY2(b.messages.shown[0].contains(QStringLiteral("строка 2")), qPrintable(b.messages.shown[0]));
        QVERIFY(b.sheet.BitBtnSaveUst->isEnabled());
        QVERIFY(!b.link.WaitAnsw());
    }

    void aWriteThePortRefusesLeavesTheButtonUsable()
    {
        Bench b;
        b.setFields({"130", "0", "120", "0", "100", "0"});
        b.sheet.EnableSaveButtons(); // as any ended exchange does
        // The port double now refuses to open, so neither write reaches written.
        b.port.failOpen = true;
        b.sheet.BitBtnSaveUst->click();
        b.sheet.BitBtnSaveIndParam->click();
        QVERIFY(b.port.written.isEmpty());
        // The port's message boxed for the first button; the same failure again is in the status bar.
        QCOMPARE(b.messages.shown.size(), 1);
        // The first failure is boxed with the port name; the second click's identical failure goes
        // to the status panel, prefixed with two spaces, instead of a second box.
        QVERIFY2(b.messages.shown[0].contains(QStringLiteral("COM 1")), qPrintable(b.messages.shown[0]));
        QCOMPARE(b.rig.window->StatusPanel1->text(), QStringLiteral("  ") + b.messages.shown[0]);
        QVERIFY(b.sheet.BitBtnSaveUst->isEnabled());
        QVERIFY(b.sheet.BitBtnSaveIndParam->isEnabled());
    }
};

// QTEST_MAIN supplies main and the application object the widgets need. The moc file holds the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestDisplaySheet)
#include "tst_display_sheet.moc"
