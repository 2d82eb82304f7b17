// The clock and pulse-output sheet in the real window on the link's test doubles: what a clock read
// shows beside the PC's time, answers that name no date, the clock write frame and what stops it,
// the edits following the PC clock, the pulse mode read and write, and exchanges that end badly.
#include "clock_sheet.h"
#include "frame_util.h"
#include "numbers.h"
#include "radio_group.h"
#include "window_rig.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// kWritten ends in a space and kNoAnswer starts with two, and comparisons keep them exactly.
const QString kWritten = QStringLiteral("Информация записана ");
const QString kNoSelection = QStringLiteral("Информация не корректна");
const QString kNoAnswer = QStringLiteral("  Нет ответа от устройства !");
const QString kNoClockInAnswer = QStringLiteral("В ответе прибора нет даты и времени");
constexpr int kBroken = -1; // a logical-number field that does not hold a number

// A request or answer from byte values, with its CRC appended by withCrc.
QByteArray frame(std::initializer_list<int> list)
{
    return withCrc(bytes(list));
}

// Words go out high byte first, as Modbus registers are sent: 2009 becomes 07 D9, and 0x0102
// becomes 01 02.
QByteArray wordBytes(const QList<int> &words)
{
    QByteArray out;
    for (int w : words) {
        out.append(char((w >> 8) & 0xFF));
        out.append(char(w & 0xFF));
    }
    return out;
}

// The message StrToInt's ConversionError carries for a text, or an empty string when the text
// converts. Rows compare against this instead of a fixed string, so they follow whatever StrToInt
// says.
QString conversionText(const QString &text)
{
    try {
        StrToInt(text);
    } catch (const ConversionError &e) {
        return e.text();
    }
    return QString();
}

// A clock answer: second, minute, hour, day, month, year and the seventh word.
QByteArray clockAnswer(const QList<int> &words)
{
    return readAnswer(1, wordBytes(words));
}

// Quotes the words as the sheet prints them, e.g. "'03.13.2009 09:07:05' — не дата и время".
QString notATime(const char *text)
{
    return QStringLiteral("'%1' — не дата и время").arg(QString::fromLatin1(text));
}

// A local date and time of the PC, milliseconds included.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Hour, minute, second: the reverse of the order of the instrument's words.
QList<int> editValues(const ClockSheet &s)
{
    return {s.sSpinEditHour->value(), s.sSpinEditMin->value(), s.sSpinEditSek->value()};
}

QStringList editTexts(const ClockSheet &s)
{
    return {s.sSpinEditHour->text(), s.sSpinEditMin->text(), s.sSpinEditSek->text()};
}

// The real window on its doubles, showing the clock sheet, whose tab the settings page hides.
struct Bench {
    // rig owns the window and its doubles, and the references below point into it. rig must stay
    // the first member, since members are initialised in declaration order.
    WindowRig rig;
    SettingsPage &page = *rig.TStuning();
    ClockSheet &sheet = *page.TimeAndPulse;
    MeasurePage &first = *rig.TS_Tavro();
    FakeSerialPort &port = rig.port;
    RecordingMessages &messages = rig.messages;
    Link &link = rig.link();

    explicit Bench(const QDateTime &pc = local(2009, 4, 3, 9, 7, 35))
    {
        // The PC time is set first; then the settings page and the clock sheet's tab are brought
        // forward so clicks reach a shown sheet.
        setPcTime(pc);
        rig.window->PageControl1->setCurrentWidget(&page);
        QTabWidget *sheets = page.PageControlSetAllParam;
        sheets->setTabVisible(sheets->indexOf(page.TSSetTime), true);
        sheets->setCurrentWidget(page.TSSetTime);
    }

    // Milliseconds since the epoch on the rig's clock, which the window reads instead of the
    // system clock.
    void setPcTime(const QDateTime &pc) { rig.clock.now = pc.toMSecsSinceEpoch(); }
    QDateTime pcTime() const { return QDateTime::fromMSecsSinceEpoch(rig.clock.now); }
    // The one-second timer whose ticks drive the following of the PC clock.
    FakeTimer *clockTimer() const { return rig.timer("TimerClock"); }

    // The logical numbers of the first page (Edit1) and of the settings page (Edit2), put in
    // quietly so that a test can tell which of them a request uses; kBroken is "x".
    void setNumbers(int edit1, int edit2)
    {
        // "x" makes StrToInt fail, so a row can see whether a request tried to read that number.
        setRaw(first.Edit1, edit1 == kBroken ? QStringLiteral("x") : QString::number(edit1));
        setRaw(page.Edit2, edit2 == kBroken ? QStringLiteral("x") : QString::number(edit2));
    }
    static void setRaw(QLineEdit *edit, const QString &text)
    {
        // Blocked signals keep the edit's change handlers from running, so only its text changes.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    // What the editor of a time edit holds, as typed or pasted, whatever the edit would accept.
    static void putText(ClockSpinEdit *edit, const QString &text) { edit->editor()->setText(text); }
    void setEdits(int hour, int minute, int second)
    {
        sheet.sSpinEditHour->setValue(hour);
        sheet.sSpinEditMin->setValue(minute);
        sheet.sSpinEditSek->setValue(second);
    }
    // The instrument echoes the head of a function-16 write and the whole of a function-6 one.
    void echo()
    {
        // sent.at(1) is the function code. For 0x10 the first six bytes (slave, function, start,
        // count) come back with a new CRC; anything else, the function-6 pulse write here, comes
        // back whole.
        const QByteArray sent = port.lastFrame();
        port.receive(sent.at(1) == 0x10 ? withCrc(sent.left(6)) : sent);
    }
};

} // namespace

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void startsAsDescribed()
    {
        // A plain rig, not a Bench, so the sheet is seen as the window builds it, with its tab
        // still hidden.
        WindowRig rig;
        SettingsPage &page = *rig.TStuning();
        QTabWidget *sheets = page.PageControlSetAllParam;
        QVERIFY(!sheets->isTabVisible(sheets->indexOf(page.TSSetTime)));
        ClockSheet &s = *page.TimeAndPulse;
        QVERIFY(page.TSSetTime->isAncestorOf(&s));
        // A 1000 ms timer, running from the start whether or not following is checked.
        QCOMPARE(rig.timer("TimerClock")->interval(), 1000);
        QVERIFY(rig.timer("TimerClock")->isActive());

        QCOMPARE(s.GroupBoxDateTime->title(), QStringLiteral("Дата и время"));
        QCOMPARE(s.GroupBoxImpuls->title(), QStringLiteral("Импульсный выход"));
        QCOMPARE(s.sCheckSaveCurrTime->text(), QStringLiteral("Текущее время"));
        QVERIFY(!s.sCheckSaveCurrTime->isChecked());
        QCOMPARE(s.sBitBtnWriteTime->text(), QStringLiteral("Запись"));
        QCOMPARE(s.sBitBtnReadTime->text(), QStringLiteral("Чтение"));
        QCOMPARE(s.sBitBtnSaveImpuls->text(), QStringLiteral("Запись"));
        QCOMPARE(s.sBitBtnReadImpuls->text(), QStringLiteral("Чтение"));
        QVERIFY(s.sBitBtnWriteTime->isEnabled());
        for (const char *name :
             {"sMonthCalendar", "sSpinEditHour", "sSpinEditMin", "sSpinEditSek", "sCheckSaveCurrTime",
              "sBitBtnWriteTime", "sBitBtnReadTime", "sLabelTimeRW", "sLabelCurrTime", "sLabelDifTime", "RGImpuls",
              "sBitBtnSaveImpuls", "sBitBtnReadImpuls"})
            QVERIFY2(rig.find(name), name);
        QStringList captions;
        for (QLabel *label : s.findChildren<QLabel *>())
            captions << label->text();
        for (const char *caption : {"часов", "минут", "секунд", "Текущее время:", "Разница:"})
            QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
        for (QLabel *shown : {s.sLabelTimeRW, s.sLabelCurrTime, s.sLabelDifTime}) {
            QVERIFY(shown->text().isEmpty());
            QVERIFY(shown->alignment() & Qt::AlignHCenter);
        }

        // Edits start at "0", with bounds 0..23 for the hour and 0..59 for minutes and seconds.
        QCOMPARE(editTexts(s), (QStringList{"0", "0", "0"}));
        QCOMPARE(s.sSpinEditHour->maximum(), 23);
        QCOMPARE(s.sSpinEditMin->maximum(), 59);
        QCOMPARE(s.sSpinEditSek->maximum(), 59);
        for (ClockSpinEdit *edit : {s.sSpinEditHour, s.sSpinEditMin, s.sSpinEditSek})
            QCOMPARE(edit->minimum(), 0);
        // The calendar starts on the PC's date by the program's clock, not by the system's.
        QCOMPARE(s.sMonthCalendar->selectedDate(), QDateTime::fromMSecsSinceEpoch(rig.clock.now).date());

        QCOMPARE(s.RGImpuls->title(), QStringLiteral("Режимы"));
        QStringList modes;
        for (int i = 0; i < s.RGImpuls->count(); ++i)
            modes << s.RGImpuls->button(i)->text();
        QCOMPARE(modes, (QStringList{"Выключен", "Активная энергия +", "Активная энергия -", "Реактивная энергия +",
                                     "Реактивная энергия -"}));
        // At start the first item, Выключен, is the checked mode.
        QCOMPARE(s.RGImpuls->itemIndex(), 0);
        QVERIFY(rig.messages.shown.isEmpty());
        const QSize hint = page.TSSetTime->sizeHint();
        QVERIFY2(hint.width() <= 830 && hint.height() <= 480,
                 qPrintable(QStringLiteral("%1 x %2").arg(hint.width()).arg(hint.height())));
    }

    void shownWhenTheSettingsFileAsks()
    {
        // Settings text with CRLF line ends: ПоказатьСкрытые=1 in the [Вид] section makes the tab
        // visible under its own caption.
        WindowRig rig(QStringLiteral("[Вид]\r\nПоказатьСкрытые=1\r\n"));
        SettingsPage &page = *rig.TStuning();
        QTabWidget *sheets = page.PageControlSetAllParam;
        QVERIFY(sheets->isTabVisible(sheets->indexOf(page.TSSetTime)));
        QCOMPARE(sheets->tabText(sheets->indexOf(page.TSSetTime)), QStringLiteral("Прочие настройки"));
        rig.window->PageControl1->setCurrentWidget(&page);
        sheets->setCurrentWidget(page.TSSetTime);
        page.TimeAndPulse->sBitBtnReadImpuls->click();
        // A one-word answer of 2 checks the shown sheet works: item 2 becomes checked.
        rig.port.receive(readAnswer(1, wordBytes({2})));
        QCOMPARE(page.TimeAndPulse->RGImpuls->itemIndex(), 2);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // ---- the clock read -------------------------------------------------------------------------

    void readRequest_data()
    {
        QTest::addColumn<int>("edit1");
        QTest::addColumn<int>("edit2");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("shown");
        // A read of 7 words from 0x0900, sent to Edit1's number 5 and not to Edit2's 9.
        QTest::newRow("to the slave of Edit1") << 5 << 9 << frame({5, 0x03, 0x09, 0x00, 0x00, 0x07}) << QStringList();
        // With Edit1 broken nothing goes out and only the conversion message of "x" is shown.
        QTest::newRow("Edit1 not a number: nothing sent")
            << kBroken << 9 << QByteArray() << QStringList{conversionText("x")};
    }
    void readRequest()
    {
        QFETCH(int, edit1);
        QFETCH(int, edit2);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, shown);
        Bench b;
        b.setNumbers(edit1, edit2);
        b.sheet.sCheckSaveCurrTime->setChecked(true);

        b.sheet.sBitBtnReadTime->click();

        QVERIFY(!b.sheet.sCheckSaveCurrTime->isChecked()); // a read stops the following in any case
        QCOMPARE(b.messages.shown, shown);
        if (sent.isEmpty()) {
            // Refused before sending: no frame written and nothing awaited.
            QVERIFY(b.port.written.isEmpty());
            QVERIFY(!b.link.WaitAnsw());
            return;
        }
        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        QCOMPARE(b.link.SentTag(), RequestTag::Clock);
        // 19 bytes awaited: slave, function and byte count (3), seven words (14) and the CRC (2).
        QCOMPARE(int(b.link.WaitLen()), 19);
        QVERIFY(b.link.WaitAnsw());
    }

    // What a clock answer shows: the instrument's words, the PC's time when the answer came, and
    // the difference. Words that name no date or time show nothing that could pass for one.
    void clockTexts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QDateTime>("pc");
        QTest::addColumn<QString>("timeRW");
        QTest::addColumn<QString>("difTime");
        QTest::addColumn<QList<int>>("edits"); // hour, minute, second after the answer
        QTest::addColumn<QString>("message");

        const QList<int> before = {1, 2, 3}; // the edits as they were before the read
        const QString none;
        // Each row gives the answer, the PC time when it arrives, the instrument's time as shown,
        // the difference, the edits afterwards and the message.
        QTest::newRow("03.04.2009 09:07:05, PC 30 s later")
            << clockAnswer({5, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << "03.04.2009 09:07:05"
            << "00:00:30" << QList<int>{9, 7, 5} << none;
        // A year word below 100 is shown as two digits and counts as 20xx in the difference: 9
        // shows 09 and compares as 2009.
        QTest::newRow("year word 9 shows 09 and is 2009")
            << clockAnswer({5, 7, 9, 3, 4, 9, 0}) << local(2009, 4, 3, 9, 7, 35) << "03.04.09 09:07:05"
            << "00:00:30" << QList<int>{9, 7, 5} << none;
        QTest::newRow("year word 99 is 2099")
            << clockAnswer({0, 0, 0, 1, 1, 99, 0}) << local(2099, 1, 1, 0, 0, 1) << "01.01.99 00:00:00"
            << "00:00:01" << QList<int>{0, 0, 0} << none;
        // The difference has no sign: 30 s ahead and 30 s behind both show 00:00:30.
        QTest::newRow("instrument 30 s ahead, PC on the second")
            << clockAnswer({5, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 6, 35) << "03.04.2009 09:07:05"
            << "00:00:30" << QList<int>{9, 7, 5} << none;
        // PC milliseconds count before truncation: 09:07:05 against 09:06:35.250 is 29.75 s, shown
        // 00:00:29. In the next row, behind by 30.25 s still shows 00:00:30.
        QTest::newRow("instrument 30 s ahead, PC 250 ms past the second")
            << clockAnswer({5, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 6, 35, 250) << "03.04.2009 09:07:05"
            << "00:00:29" << QList<int>{9, 7, 5} << none;
        QTest::newRow("instrument 30 s behind, PC 250 ms past the second")
            << clockAnswer({5, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35, 250) << "03.04.2009 09:07:05"
            << "00:00:30" << QList<int>{9, 7, 5} << none;
        // 09:07:05.999 against 09:07:05 is 0.999 s, which truncates to 00:00:00.
        QTest::newRow("same second") << clockAnswer({5, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 5, 999)
                                     << "03.04.2009 09:07:05"
                                     << "00:00:00" << QList<int>{9, 7, 5} << none;
        // The dates count too: 23:59:50 on the 3rd against 00:00:10 on the 4th is 20 s, not nearly
        // a day.
        QTest::newRow("across midnight, instrument behind")
            << clockAnswer({50, 59, 23, 3, 4, 2009, 0}) << local(2009, 4, 4, 0, 0, 10) << "03.04.2009 23:59:50"
            << "00:00:20" << QList<int>{23, 59, 50} << none;
        QTest::newRow("across midnight, instrument ahead")
            << clockAnswer({10, 0, 0, 4, 4, 2009, 0}) << local(2009, 4, 3, 23, 59, 50) << "04.04.2009 00:00:10"
            << "00:00:20" << QList<int>{0, 0, 10} << none;
        QTest::newRow("across the new year")
            << clockAnswer({59, 59, 23, 31, 12, 2009, 0}) << local(2010, 1, 1, 0, 0, 5) << "31.12.2009 23:59:59"
            << "00:00:06" << QList<int>{23, 59, 59} << none;
        // Whole days drop out of what is shown: 25 hours shows 01:00:00 and 24 hours 00:00:00.
        QTest::newRow("a day and an hour apart shows the hour")
            << clockAnswer({0, 0, 9, 3, 4, 2009, 0}) << local(2009, 4, 4, 10, 0, 0) << "03.04.2009 09:00:00"
            << "01:00:00" << QList<int>{9, 0, 0} << none;
        QTest::newRow("exactly a day apart")
            << clockAnswer({0, 0, 9, 3, 4, 2009, 0}) << local(2009, 4, 2, 9, 0, 0) << "03.04.2009 09:00:00"
            << "00:00:00" << QList<int>{9, 0, 0} << none;
        // 29 February passes only in a leap year; the common-year row below is refused.
        QTest::newRow("leap day") << clockAnswer({0, 0, 12, 29, 2, 2008, 0}) << local(2008, 2, 29, 12, 0, 1)
                                  << "29.02.2008 12:00:00"
                                  << "00:00:01" << QList<int>{12, 0, 0} << none;
        // The seventh word plays no part, even at 0xFFFF.
        QTest::newRow("seventh word not used")
            << clockAnswer({5, 7, 9, 3, 4, 2009, 0xFFFF}) << local(2009, 4, 3, 9, 7, 35) << "03.04.2009 09:07:05"
            << "00:00:30" << QList<int>{9, 7, 5} << none;

        // Refused words leave the edits at 1, 2, 3 and both labels empty. The message pads each
        // word to at least two digits and prints the year as given, e.g. 00 for year 0 and 10000
        // as is.
        QTest::newRow("month 13") << clockAnswer({5, 7, 9, 3, 13, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                  << "" << before << notATime("03.13.2009 09:07:05");
        QTest::newRow("month 0") << clockAnswer({5, 7, 9, 3, 0, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                 << "" << before << notATime("03.00.2009 09:07:05");
        QTest::newRow("day 0") << clockAnswer({5, 7, 9, 0, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                               << "" << before << notATime("00.04.2009 09:07:05");
        QTest::newRow("31 April") << clockAnswer({5, 7, 9, 31, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                  << "" << before << notATime("31.04.2009 09:07:05");
        QTest::newRow("29 February of a common year")
            << clockAnswer({5, 7, 9, 29, 2, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
            << "" << before << notATime("29.02.2009 09:07:05");
        // Year word 0 is refused, though 9 and 99 pass; 10000 is refused too.
        QTest::newRow("year 0") << clockAnswer({5, 7, 9, 3, 4, 0, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                << "" << before << notATime("03.04.00 09:07:05");
        QTest::newRow("year 10000") << clockAnswer({5, 7, 9, 3, 4, 10000, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                    << "" << before << notATime("03.04.10000 09:07:05");
        QTest::newRow("hour 24") << clockAnswer({5, 7, 24, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                 << "" << before << notATime("03.04.2009 24:07:05");
        QTest::newRow("minute 60") << clockAnswer({5, 60, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                   << "" << before << notATime("03.04.2009 09:60:05");
        QTest::newRow("second 60") << clockAnswer({60, 7, 9, 3, 4, 2009, 0}) << local(2009, 4, 3, 9, 7, 35) << ""
                                   << "" << before << notATime("03.04.2009 09:07:60");
        QTest::newRow("all words 0xFFFF") << clockAnswer(QList<int>(7, 0xFFFF)) << local(2009, 4, 3, 9, 7, 35) << ""
                                          << "" << before << notATime("65535.65535.65535 65535:65535:65535");
        // An answer with fewer words: answersWithoutTheirWords.
    }
    void clockTexts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QDateTime, pc);
        QFETCH(QString, timeRW);
        QFETCH(QString, difTime);
        QFETCH(QList<int>, edits);
        QFETCH(QString, message);
        // The PC time is 1 January 2001 at the click and the row's time when the answer comes, so
        // a label showing the earlier one would fail.
        Bench b(local(2001, 1, 1, 12, 0, 0));
        ClockSheet &s = b.sheet;
        // Old label texts show whether an answer clears or overwrites them.
        s.sLabelTimeRW->setText("old");
        s.sLabelDifTime->setText("old");
        // Edits 1, 2, 3 and a 2001 calendar date stand for what the user had before the read.
        b.setEdits(1, 2, 3);
        s.sMonthCalendar->setSelectedDate(QDate(2001, 1, 1));

        s.sBitBtnReadTime->click();
        b.setPcTime(pc); // the PC's time is the one when the answer comes
        b.port.receive(answer);

        // The PC time is shown on every answer with its words, refused ones included.
        QCOMPARE(s.sLabelCurrTime->text(), pc.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        QCOMPARE(s.sLabelTimeRW->text(), timeRW);
        QCOMPARE(s.sLabelDifTime->text(), difTime);
        QCOMPARE(editValues(s), edits);
        QCOMPARE(editTexts(s), (QStringList{QString::number(edits[0]), QString::number(edits[1]),
                                            QString::number(edits[2])})); // plain decimal
        QCOMPARE(s.sMonthCalendar->selectedDate(), QDate(2001, 1, 1));    // a read leaves the calendar alone
        QCOMPARE(b.messages.shown, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!b.link.WaitAnsw()); // the exchange ended as any answered one does
        QCOMPARE(b.rig.window->StatusPanel1->text(), QStringLiteral("  Операция завершена успешно"));
    }

    void pcTimeShownInFull()
    {
        Bench b;
        b.sheet.sBitBtnReadTime->click();
        // 999 ms past the second is cut to 09:07:35, not rounded up to 09:07:36.
        b.setPcTime(local(2009, 4, 3, 9, 7, 35, 999));
        b.port.receive(readAnswer(1, wordBytes({5, 7, 9, 3, 4, 2009, 0})));
        QCOMPARE(b.sheet.sLabelCurrTime->text(), QStringLiteral("03.04.2009 09:07:35"));
    }

    void clockHelpers_data()
    {
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<qint64>("toMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << qint64(0) << "00:00:00";
        QTest::newRow("999 ms") << qint64(999) << qint64(0) << "00:00:00";
        // 0 against 61000 ms is -61 s and shows as 00:01:01.
        QTest::newRow("negative keeps its magnitude") << qint64(0) << qint64(61'000) << "00:01:01";
        QTest::newRow("23:59:59.999") << qint64(86'399'999) << qint64(0) << "23:59:59";
        QTest::newRow("one day") << qint64(86'400'000) << qint64(0) << "00:00:00";
        // Whole days drop out: 400 days plus 3723 s (3600 + 120 + 3) shows 01:02:03.
        QTest::newRow("years apart") << qint64(400LL * 86'400'000 + 3'723'000) << qint64(0) << "01:02:03";
    }
    void clockHelpers()
    {
        QFETCH(qint64, fromMs);
        QFETCH(qint64, toMs);
        QFETCH(QString, text);
        // The same text must come from both orders of the arguments.
        QCOMPARE(ClockDifference(fromMs, toMs), text);
        QCOMPARE(ClockDifference(toMs, fromMs), text);
    }

    // ---- the clock write ------------------------------------------------------------------------

    void writeFrame_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QByteArray>("sent");

        // Function 16 to slave 9 at 0x0900, 6 words in 12 bytes: second, minute, hour, day, month,
        // year. 14:05:00 on 1 March 2010 gives 00 00, 00 05, 00 0E, 00 01, 00 03, 07 DA; the
        // weekday is not sent.
        QTest::newRow("14:05:00 on 1 March 2010 sends 0, 5, 14, 1, 3, 2010")
            << 14 << 5 << 0 << QDate(2010, 3, 1)
            << QByteArray::fromHex("09 10 09 00 00 06 0C 00 00 00 05 00 0E 00 01 00 03 07 DA A0 1F");
        // 2099 is 0x0833 and 2012 is 0x07DC in the last two words.
        QTest::newRow("23:59:59 on 31 December 2099")
            << 23 << 59 << 59 << QDate(2099, 12, 31)
            << frame({9, 0x10, 0x09, 0x00, 0x00, 0x06, 0x0C, 0, 59, 0, 59, 0, 23, 0, 31, 0, 12, 0x08, 0x33});
        QTest::newRow("midnight on 29 February 2012")
            << 0 << 0 << 0 << QDate(2012, 2, 29)
            << frame({9, 0x10, 0x09, 0x00, 0x00, 0x06, 0x0C, 0, 0, 0, 0, 0, 0, 0, 29, 0, 2, 0x07, 0xDC});
    }
    void writeFrame()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(QDate, date);
        QFETCH(QByteArray, sent);
        Bench b;
        ClockSheet &s = b.sheet;
        b.setNumbers(5, 9);
        b.setEdits(hour, minute, second);
        s.sMonthCalendar->setSelectedDate(date);

        s.sBitBtnWriteTime->click();

        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        QCOMPARE(b.link.SentTag(), RequestTag::ListWrite);
        // 8 bytes awaited: the echoed slave, function, start and count plus the CRC.
        QCOMPARE(int(b.link.WaitLen()), 8);
        QVERIFY(!s.sBitBtnWriteTime->isEnabled());
        // The list write goes to the settings page's number, not the first page's.
        const TInquiry &write = b.link.outstanding();
        QCOMPARE(int(write.Addr), 9);
        QCOMPARE(int(write.Reg), 2304);
        QCOMPARE(int(write.Count), 6);
        // Six values in instrument order; no weekday word is written.
        QCOMPARE(write.Values, (std::vector<std::uint16_t>{std::uint16_t(second), std::uint16_t(minute),
                                                           std::uint16_t(hour), std::uint16_t(date.day()),
                                                           std::uint16_t(date.month()), std::uint16_t(date.year())}));
        QCOMPARE(write.Tag, RequestTag::ListWrite);
        QVERIFY(b.messages.shown.isEmpty());

        // The echoed head completes the write, which confirms it as information, not a complaint,
        // and enables the button again.
        b.echo();
        QCOMPARE(b.messages.shown, QStringList{kWritten});
        QCOMPARE(b.messages.informed, QStringList{kWritten}); // a confirmation, not a complaint
        QVERIFY(s.sBitBtnWriteTime->isEnabled());
        QCOMPARE(b.port.written.size(), 1); // nothing follows the confirmation
    }

    // Typed input that is not a time, and logical numbers that are not numbers: a message, nothing
    // sent, and the button stays usable.
    void writeRefused_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("edit1");
        QTest::addColumn<int>("edit2");
        QTest::addColumn<QString>("message");

        // Texts go into the editors directly, past the spin edits' own filtering, so they reach
        // the write's checks. A non-integer gives "не целое число" with the text quoted; an
        // integer outside the bounds gives the range message with the value unquoted.
        QTest::newRow("hour 1x") << "1x"
                                 << "5"
                                 << "0" << 1 << 1 << QStringLiteral("Часы: '1x' — не целое число");
        QTest::newRow("minute 7.5") << "14"
                                    << "7.5"
                                    << "0" << 1 << 1 << QStringLiteral("Минуты: '7.5' — не целое число");
        QTest::newRow("second 5 5") << "14"
                                    << "5"
                                    << "5 5" << 1 << 1 << QStringLiteral("Секунды: '5 5' — не целое число");
        // 99999999999 does not fit an int, so it counts as not an integer rather than out of
        // range.
        QTest::newRow("hour beyond an int") << "99999999999"
                                            << "5"
                                            << "0" << 1 << 1 << QStringLiteral("Часы: '99999999999' — не целое число");
        QTest::newRow("hour 24") << "24"
                                 << "5"
                                 << "0" << 1 << 1 << QStringLiteral("Часы: 24 — вне пределов от 0 до 23");
        QTest::newRow("minute 60") << "14"
                                   << "60"
                                   << "0" << 1 << 1 << QStringLiteral("Минуты: 60 — вне пределов от 0 до 59");
        QTest::newRow("second -1") << "14"
                                   << "5"
                                   << "-1" << 1 << 1 << QStringLiteral("Секунды: -1 — вне пределов от 0 до 59");
        // A broken Edit1 refuses the write too, even though the frame goes to Edit2's number.
        QTest::newRow("Edit1 not a number") << "14"
                                            << "5"
                                            << "0" << kBroken << 1 << conversionText("x");
        QTest::newRow("Edit2 not a number") << "14"
                                            << "5"
                                            << "0" << 1 << kBroken << conversionText("x");
    }
    void writeRefused()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, second);
        QFETCH(int, edit1);
        QFETCH(int, edit2);
        QFETCH(QString, message);
        Bench b;
        ClockSheet &s = b.sheet;
        b.setNumbers(edit1, edit2);
        b.putText(s.sSpinEditHour, hour);
        b.putText(s.sSpinEditMin, minute);
        b.putText(s.sSpinEditSek, second);

        s.sBitBtnWriteTime->click();

        QCOMPARE(b.messages.shown, QStringList{message});
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.link.WaitAnsw());
        // Nothing is awaited, so the button stays enabled.
        QVERIFY(s.sBitBtnWriteTime->isEnabled());
    }

    void typedLettersNeverReachAnEdit()
    {
        Bench b;
        ClockSheet &s = b.sheet;
        b.setEdits(14, 5, 0);
        for (ClockSpinEdit *edit : {s.sSpinEditHour, s.sSpinEditMin, s.sSpinEditSek}) {
            edit->editor()->selectAll();
            // Letters, colon and dot typed over a selected value are dropped, and each edit keeps
            // its value.
            QTest::keyClicks(edit->editor(), QStringLiteral("ab:."));
        }
        QCOMPARE(editTexts(s), (QStringList{"14", "5", "0"}));
        s.sMonthCalendar->setSelectedDate(QDate(2010, 3, 1));
        b.setNumbers(9, 9);
        s.sBitBtnWriteTime->click();
        // The same frame as the 14:05:00 on 1 March 2010 row, so the typing changed nothing.
        QCOMPARE(b.port.lastFrame(),
                 QByteArray::fromHex("09 10 09 00 00 06 0C 00 00 00 05 00 0E 00 01 00 03 07 DA A0 1F"));
    }

    void emptyEditBecomesZero_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("hour") << "sSpinEditHour";
        QTest::newRow("minute") << "sSpinEditMin";
        QTest::newRow("second") << "sSpinEditSek";
    }
    void emptyEditBecomesZero()
    {
        QFETCH(QString, edit);
        Bench b;
        auto *field = b.sheet.findChild<ClockSpinEdit *>(edit);
        QVERIFY(field);
        field->setValue(7);
        // Clearing, backspacing a full selection and a lone blank each give "0" and value 0, with
        // no message.
        field->editor()->clear();
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(field->value(), 0);
        field->setValue(7);
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(field->value(), 0);
        field->setValue(7);
        field->editor()->setText(QStringLiteral(" ")); // blanks alone are no number either
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(field->value(), 0);
        QVERIFY(b.messages.shown.isEmpty());
    }

    // ---- following the PC clock -----------------------------------------------------------------

    void followsThePcClockWhileChecked()
    {
        // Starts 1.6 s before midnight, so the second and third ticks cross into 4 April.
        Bench b(local(2009, 4, 3, 23, 59, 58, 400));
        ClockSheet &s = b.sheet;
        s.sMonthCalendar->setSelectedDate(QDate(2001, 1, 1));

        QVERIFY(b.clockTimer()->fire()); // unchecked: nothing follows
        QCOMPARE(editValues(s), (QList<int>{0, 0, 0}));
        QCOMPARE(s.sMonthCalendar->selectedDate(), QDate(2001, 1, 1));

        s.sCheckSaveCurrTime->setChecked(true); // takes the PC's time at once
        QCOMPARE(editValues(s), (QList<int>{23, 59, 58}));
        QCOMPARE(s.sMonthCalendar->selectedDate(), QDate(2009, 4, 3));

        const QList<QList<int>> ticks = {{23, 59, 59}, {0, 0, 0}, {0, 0, 1}};
        // Each round moves the clock 1 s: 23:59:58.4 becomes 23:59:59, then 00:00:00 and 00:00:01
        // of 4 April. The edits change only when the timer fires.
        for (const QList<int> &expected : ticks) {
            const QList<int> before = editValues(s);
            b.rig.clock.advance(1000);
            QCOMPARE(editValues(s), before); // nothing moves between ticks
            QVERIFY(b.clockTimer()->fire());
            QCOMPARE(editValues(s), expected);
        }
        QCOMPARE(editTexts(s), (QStringList{"0", "0", "1"}));
        // The calendar followed the change of day, and following is still checked.
        QCOMPARE(s.sMonthCalendar->selectedDate(), QDate(2009, 4, 4));
        QVERIFY(s.sCheckSaveCurrTime->isChecked());

        // Unchecked again, a tick 5 s later leaves 00:00:01 as it was.
        s.sCheckSaveCurrTime->setChecked(false);
        b.rig.clock.advance(5000);
        QVERIFY(b.clockTimer()->fire());
        QCOMPARE(editValues(s), (QList<int>{0, 0, 1}));
        QVERIFY(b.messages.shown.isEmpty());
    }

    // A click into the calendar or one of the edits (or a key or the wheel there) stops the
    // following, so the PC clock never overwrites what the user is setting.
    void touchStopsFollowing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("how");
        for (const char *edit : {"sSpinEditHour", "sSpinEditMin", "sSpinEditSek"}) {
            QTest::addRow("click %s", edit) << edit << "click";
            QTest::addRow("key in %s", edit) << edit << "key";
        }
        QTest::newRow("click on the spin edit's frame") << "sSpinEditHour"
                                                        << "arrow";
        QTest::newRow("click into the calendar") << "sMonthCalendar"
                                                 << "click";
        QTest::newRow("key in the calendar") << "sMonthCalendar"
                                             << "key";
    }
    void touchStopsFollowing()
    {
        QFETCH(QString, where);
        QFETCH(QString, how);
        Bench b(local(2010, 3, 1, 14, 5, 0));
        ClockSheet &s = b.sheet;
        s.sCheckSaveCurrTime->setChecked(true);

        QWidget *target = nullptr;
        // The name picks a spin edit; "arrow" sends the event to the spin edit itself rather than
        // its editor. Otherwise the event goes to the viewport of the calendar's item view.
        if (auto *edit = s.findChild<ClockSpinEdit *>(where))
            target = how == "arrow" ? static_cast<QWidget *>(edit) : edit->editor();
        else
            target = s.sMonthCalendar->findChild<QAbstractItemView *>()->viewport();
        if (how == "key")
            QTest::keyClick(target, Qt::Key_Shift);
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!s.sCheckSaveCurrTime->isChecked());

        const QList<int> edits = editValues(s);
        const QDate date = s.sMonthCalendar->selectedDate();
        // An hour and 61 s later the tick must change neither the edits nor the date.
        b.rig.clock.advance(3'600'000 + 61'000);
        QVERIFY(b.clockTimer()->fire());
        QCOMPARE(editValues(s), edits);
        QCOMPARE(s.sMonthCalendar->selectedDate(), date);
    }

    void clicksElsewhereDoNotStopFollowing()
    {
        Bench b(local(2010, 3, 1, 14, 5, 0));
        ClockSheet &s = b.sheet;
        s.sCheckSaveCurrTime->setChecked(true);
        // Clicks on a label and on the mode group are not touches of the time fields.
        QTest::mouseClick(s.sLabelTimeRW, Qt::LeftButton);
        QTest::mouseClick(s.RGImpuls, Qt::LeftButton);
        b.rig.clock.advance(1000);
        QVERIFY(b.clockTimer()->fire());
        QVERIFY(s.sCheckSaveCurrTime->isChecked());
        // 14:05:00 plus 1 s shows 14:05:01, so the following went on.
        QCOMPARE(editValues(s), (QList<int>{14, 5, 1}));
    }

    void writeWhileFollowingSendsThePcTimeOfTheClick()
    {
        // The PC is at 14:04:59.300; 900 ms on it is 14:05:00.200, while the edits still show
        // 14:04:59 because no tick has fired.
        Bench b(local(2010, 3, 1, 14, 4, 59, 300));
        ClockSheet &s = b.sheet;
        b.setNumbers(9, 9);
        s.sCheckSaveCurrTime->setChecked(true);
        QCOMPARE(editValues(s), (QList<int>{14, 4, 59}));
        b.rig.clock.advance(900); // no tick yet: the edits still show 14:04:59

        s.sBitBtnWriteTime->click();

        // The frame holds 14:05:00, the PC time at the click, not the edits' 14:04:59: the same
        // bytes as the 1 March 2010 row.
        QCOMPARE(b.port.written, QList<QByteArray>{QByteArray::fromHex(
                                     "09 10 09 00 00 06 0C 00 00 00 05 00 0E 00 01 00 03 07 DA A0 1F")});
        // A write leaves the following on, unlike a read.
        QVERIFY(s.sCheckSaveCurrTime->isChecked());
    }

    // ---- the pulse output -----------------------------------------------------------------------

    void pulseModeRead_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("mode"); // the checked item's text, empty for none
        QTest::addColumn<QStringList>("shown");

        const QStringList none;
        QTest::newRow("0 Выключен") << readAnswer(1, wordBytes({0})) << 0 << "Выключен" << none;
        QTest::newRow("1 Активная энергия +") << readAnswer(1, wordBytes({1})) << 1 << "Активная энергия +" << none;
        QTest::newRow("2 Активная энергия -") << readAnswer(1, wordBytes({2})) << 2 << "Активная энергия -" << none;
        QTest::newRow("3 Реактивная энергия +") << readAnswer(1, wordBytes({3})) << 3 << "Реактивная энергия +" << none;
        QTest::newRow("4 Реактивная энергия -") << readAnswer(1, wordBytes({4})) << 4 << "Реактивная энергия -" << none;
        QTest::newRow("5 is no mode: nothing checked")
            << readAnswer(1, wordBytes({5})) << -1 << ""
            << QStringList{QStringLiteral("Неизвестный режим импульсного выхода: 5")};
        // The whole word is the mode: 0x0102 is 258, not mode 2 from its low byte.
        QTest::newRow("0x0102 is no mode: the high byte counts")
            << readAnswer(1, wordBytes({0x0102})) << -1 << ""
            << QStringList{QStringLiteral("Неизвестный режим импульсного выхода: 258")};
        // An answer without its word: answersWithoutTheirWords.
    }
    void pulseModeRead()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, index);
        QFETCH(QString, mode);
        QFETCH(QStringList, shown);
        Bench b;
        ClockSheet &s = b.sheet;
        // Starts from another mode than the expected one (1 when 3 is expected, else 3), so a read
        // that changes nothing is caught.
        s.RGImpuls->setItemIndex(index == 3 ? 1 : 3);

        s.sBitBtnReadImpuls->click();
        // One word at 0x0218 from slave 1. 7 bytes are awaited: slave, function, byte count, one
        // word and the CRC.
        QCOMPARE(b.port.written, QList<QByteArray>{frame({1, 0x03, 0x02, 0x18, 0x00, 0x01})});
        QCOMPARE(b.link.SentTag(), RequestTag::PulseMode);
        QCOMPARE(int(b.link.WaitLen()), 7);
        b.port.receive(answer);

        // An index of -1 means no item is checked.
        QCOMPARE(s.RGImpuls->itemIndex(), index);
        QStringList checked;
        for (int i = 0; i < s.RGImpuls->count(); ++i)
            if (s.RGImpuls->button(i)->isChecked())
                checked << s.RGImpuls->button(i)->text();
        QCOMPARE(checked, mode.isEmpty() ? QStringList() : QStringList{mode});
        QCOMPARE(b.messages.shown, shown);
        QVERIFY(!b.link.WaitAnsw());
    }

    void pulseModeWrite_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("sent");
        // Function 6 writes the item index as the word at 0x0218, to Edit2's number 9.
        QTest::newRow("Реактивная энергия + sends 3") << 3 << frame({9, 0x06, 0x02, 0x18, 0x00, 0x03});
        QTest::newRow("Выключен sends 0") << 0 << frame({9, 0x06, 0x02, 0x18, 0x00, 0x00});
        QTest::newRow("Реактивная энергия - sends 4") << 4 << frame({9, 0x06, 0x02, 0x18, 0x00, 0x04});
    }
    void pulseModeWrite()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, sent);
        Bench b;
        ClockSheet &s = b.sheet;
        b.setNumbers(5, 9);
        // The mode is picked by clicking its button, as a user would.
        s.RGImpuls->button(index)->click();
        QCOMPARE(s.RGImpuls->itemIndex(), index);

        s.sBitBtnSaveImpuls->click();
        QCOMPARE(b.port.written, QList<QByteArray>{sent});
        QCOMPARE(b.link.SentTag(), RequestTag::WordWrite);
        QCOMPARE(int(b.link.WaitLen()), 8);

        b.echo();
        QCOMPARE(b.messages.shown, QStringList{kWritten});
        QCOMPARE(b.messages.informed, QStringList{kWritten});
        QCOMPARE(b.port.written.size(), 1); // no follow-up for the pulse mode
        QVERIFY(!b.rig.runner()->isActive());
        QCOMPARE(s.RGImpuls->itemIndex(), index);
        // Edit1 still holds 5: the write used Edit2's number and changed neither field.
        QCOMPARE(b.first.Edit1->text(), QStringLiteral("5"));
    }

    void pulseModeWriteRefused_data()
    {
        QTest::addColumn<bool>("unknownRead"); // the last read named no mode, so none is checked
        QTest::addColumn<int>("edit2");
        QTest::addColumn<QString>("message");
        QTest::newRow("no mode checked") << true << 9 << kNoSelection;
        QTest::newRow("Edit2 not a number") << false << kBroken << conversionText("x");
    }
    void pulseModeWriteRefused()
    {
        QFETCH(bool, unknownRead);
        QFETCH(int, edit2);
        QFETCH(QString, message);
        Bench b;
        ClockSheet &s = b.sheet;
        // A read answering 9, which is no mode, leaves nothing checked. Its message and frame are
        // then cleared so only the write's effects are compared.
        if (unknownRead) {
            s.sBitBtnReadImpuls->click();
            b.port.receive(readAnswer(1, wordBytes({9})));
            b.messages.shown.clear();
            b.port.written.clear();
        }
        // Edit1 is 1 in both rows; only Edit2 decides the refusal.
        b.setNumbers(1, edit2);

        s.sBitBtnSaveImpuls->click();
        QCOMPARE(b.messages.shown, QStringList{message});
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(!b.link.WaitAnsw());
    }

    // Answers with fewer words than the read asked for. The link does not take them: the read
    // stays awaited until its time-out and nothing changes. The decoders, meeting them on their
    // own, show nothing that could pass for a reading and say why.
    void answersWithoutTheirWords_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // Byte count 10 claims five words; four zero bytes pad the frame to the 19 bytes awaited
        // (3 + 10 + 4 + 2), yet the link does not take it.
        QTest::newRow("clock: five words only")
            << "sBitBtnReadTime" << withCrc(bytes({1, 0x03, 10}) + wordBytes({5, 7, 9, 3, 4}) + QByteArray(4, 0))
            << kNoClockInAnswer;
        // Byte count 0 and two FF bytes make the 7 bytes of a pulse-mode answer, with no word
        // declared.
        QTest::newRow("pulse mode: no word") << "sBitBtnReadImpuls" << withCrc(bytes({1, 0x03, 0, 0xFF, 0xFF}))
                                             << QStringLiteral("В ответе прибора нет режима импульсного выхода");
    }
    void answersWithoutTheirWords()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        const bool clock = button == "sBitBtnReadTime";
        Bench b(local(2001, 1, 1, 12, 0, 0));
        ClockSheet &s = b.sheet;
        s.sLabelTimeRW->setText("old");
        s.sLabelDifTime->setText("old");
        b.setEdits(1, 2, 3);
        s.RGImpuls->setItemIndex(3);

        s.findChild<QPushButton *>(button)->click();
        b.setPcTime(local(2009, 4, 3, 9, 7, 35));
        b.port.receive(answer);
        // Still awaited: the link held the answer back, so nothing on the sheet changed.
        QVERIFY(b.link.WaitAnsw());
        QVERIFY(b.messages.shown.isEmpty());
        QCOMPARE(s.sLabelTimeRW->text(), QStringLiteral("old"));
        QCOMPARE(s.sLabelCurrTime->text(), QString());
        QCOMPARE(s.RGImpuls->itemIndex(), 3);
        // Only the time-out ends the wait, and it shows no message here.
        QVERIFY(b.rig.answerTimer()->fire());
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.messages.shown.isEmpty());

        // The decoders get the same bytes directly, so their own refusal can be seen.
        const Response response{reinterpret_cast<const std::uint8_t *>(answer.constData()), std::size_t(answer.size())};
        if (clock)
            s.ShowClock(response);
        else
            s.ShowPulseMode(response);
        QCOMPARE(b.messages.shown, QStringList{message});
        if (clock) {
            // The clock decoder still shows the PC time and clears both labels, but leaves the
            // edits and the mode as they were.
            QCOMPARE(s.sLabelCurrTime->text(), QStringLiteral("03.04.2009 09:07:35"));
            QCOMPARE(s.sLabelTimeRW->text(), QString());
            QCOMPARE(s.sLabelDifTime->text(), QString());
            QCOMPARE(editValues(s), (QList<int>{1, 2, 3}));
            QCOMPARE(s.RGImpuls->itemIndex(), 3);
        } else {
            // The pulse decoder unchecks every mode and leaves the clock labels alone.
            QCOMPARE(s.RGImpuls->itemIndex(), -1);
            for (int i = 0; i < s.RGImpuls->count(); ++i)
                QVERIFY(!s.RGImpuls->button(i)->isChecked());
            QCOMPARE(s.sLabelTimeRW->text(), QStringLiteral("old"));
        }
    }

    // ---- exchanges that end without the answer --------------------------------------------------

    void timeOuts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("clock read") << "sBitBtnReadTime";
        QTest::newRow("clock write") << "sBitBtnWriteTime";
        QTest::newRow("pulse mode read") << "sBitBtnReadImpuls";
        QTest::newRow("pulse mode write") << "sBitBtnSaveImpuls";
    }
    void timeOuts()
    {
        QFETCH(QString, button);
        Bench b;
        ClockSheet &s = b.sheet;
        s.sLabelTimeRW->setText("old");
        s.sLabelCurrTime->setText("old");
        s.sLabelDifTime->setText("old");
        b.setEdits(1, 2, 3);
        s.RGImpuls->setItemIndex(2);

        s.findChild<QPushButton *>(button)->click();
        QCOMPARE(b.port.written.size(), 1);
        QVERIFY(b.link.WaitAnsw());
        // 3 s on, the answer timer fires: one no-answer is counted and the status panel says so,
        // with no message.
        b.rig.clock.advance(3000);
        QVERIFY(b.rig.answerTimer()->fire());

        QVERIFY(!b.link.WaitAnsw());
        QCOMPARE(int(b.link.statistics().CntNoAnsw), 1);
        QCOMPARE(b.rig.window->StatusPanel1->text(), kNoAnswer);
        QVERIFY(b.messages.shown.isEmpty());
        // The write button is back even for the clock write, which disabled it; no field changed.
        QVERIFY(s.sBitBtnWriteTime->isEnabled());
        QCOMPARE(s.sLabelTimeRW->text(), QStringLiteral("old"));
        QCOMPARE(s.sLabelCurrTime->text(), QStringLiteral("old"));
        QCOMPARE(s.sLabelDifTime->text(), QStringLiteral("old"));
        QCOMPARE(editValues(s), (QList<int>{1, 2, 3}));
        QCOMPARE(s.RGImpuls->itemIndex(), 2);

        // A late answer changes nothing: no request is outstanding.
        b.port.receive(readAnswer(1, wordBytes({5, 7, 9, 3, 4, 2009, 0})));
        QCOMPARE(s.sLabelTimeRW->text(), QStringLiteral("old"));
        QVERIFY(b.messages.shown.isEmpty());
    }

    // The write button comes back with every complete answer, good or not, and when nothing went out.
    void writeButtonComesBack_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the port cannot be used
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("waiting");
        // An exception answer to function 16 carries 0x90, the function with its top bit set, and
        // code 2.
        QTest::newRow("exception answer")
            << frame({1, 0x90, 0x02}) << QStringList{QStringLiteral("Адрес данных указанный в запросе недоступен")}
            << false;
        // The echo head with the low bit of its last byte, the second CRC byte, flipped.
        QByteArray broken = withCrc(bytes({1, 0x10, 0x09, 0x00, 0x00, 0x06}));
        broken[7] = char(broken[7] ^ 0x01);
        // The bad CRC leaves the write awaited, yet the button comes back.
        QTest::newRow("answer with a bad CRC") << broken << QStringList() << true;
        QTest::newRow("port cannot be opened")
            << QByteArray() << QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 1")} << false;
    }
    void writeButtonComesBack()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, shown);
        QFETCH(bool, waiting);
        Bench b;
        ClockSheet &s = b.sheet;
        // With the port failing to open nothing is sent, and the message names the port.
        b.port.failOpen = answer.isEmpty();

        s.sBitBtnWriteTime->click();
        if (!answer.isEmpty()) {
            QVERIFY(!s.sBitBtnWriteTime->isEnabled());
            b.port.receive(answer);
        }

        // The button is back in every row, and kWritten never shows.
        QVERIFY(s.sBitBtnWriteTime->isEnabled());
        QCOMPARE(b.messages.shown, shown);
        QVERIFY(!b.messages.shown.contains(kWritten));
        QCOMPARE(b.link.WaitAnsw(), waiting);
    }

    void exceptionToTheReadsChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("clock read") << "sBitBtnReadTime";
        QTest::newRow("pulse mode read") << "sBitBtnReadImpuls";
    }
    void exceptionToTheReadsChangesNothing()
    {
        QFETCH(QString, button);
        Bench b;
        ClockSheet &s = b.sheet;
        s.sLabelTimeRW->setText("old");
        s.sLabelDifTime->setText("old");
        s.RGImpuls->setItemIndex(4);
        s.findChild<QPushButton *>(button)->click();
        // 0x83 is function 3 with its top bit set, followed by exception code 2.
        b.port.receive(frame({1, 0x83, 0x02}));
        QCOMPARE(b.messages.shown, QStringList{QStringLiteral("Адрес данных указанный в запросе недоступен")});
        QCOMPARE(s.sLabelTimeRW->text(), QStringLiteral("old"));
        QCOMPARE(s.sLabelDifTime->text(), QStringLiteral("old"));
        // An exception answer does not show the PC time, unlike answers whose words are refused,
        // and keeps the checked mode.
        QCOMPARE(s.sLabelCurrTime->text(), QString());
        QCOMPARE(s.RGImpuls->itemIndex(), 4);
    }
};

QTEST_MAIN(TestClock)
#include "tst_clock.moc"
