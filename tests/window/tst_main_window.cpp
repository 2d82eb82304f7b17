/*
 * Drives the whole main window through a WindowRig and checks what the user would see. The rig
 * supplies the port, timers, a settable clock, a settings file and a recorder of the messages
 * shown. Each slot builds a fresh rig, clicks buttons or emits a combo box's activated signal,
 * feeds answer frames through rig.port.receive and fires timers by hand. It then compares the
 * frames written, widget texts, enabled states and stored settings. The helpers at the top build
 * answer frames from big-endian floats, and startMetrology runs the metrology start shared by
 * several slots.
 */
#include "connection_controls.h"
#include "current_outputs_sheet.h"
#include "display_sheet.h"
#include "frame_util.h"
#include "main_params_sheet.h"
#include "measure_page.h"
#include "measured_values_panel.h"
#include "metrology_panel.h"
#include "scheme_ratios.h"
#include "settings_page.h"
#include "skins.h"
#include "status_lamp.h"
#include "value_entry_dialog.h"
#include "window_rig.h"

#include <QTabBar>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <QProgressBar>

#include <cstring>

using namespace tavro;
using namespace tavro::test;

namespace {

// The exact frame that one read of the measure page is expected to send.
// singleReadShowsValuesAndCounts compares the first frame written with it byte for byte.
const QByteArray kMeasureRequest = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x3E, 0xC4, 0x1A});

// Splits a float's IEEE 754 bits into four bytes, most significant first: 230.0f has the bits
// 0x43660000 and becomes 0x43, 0x66, 0x00, 0x00. memcpy copies the bits without breaking aliasing
// rules.
QByteArray floatBytes(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bytes({int(bits >> 24), int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF)});
}

// A measured-values answer: value k is base + k.
QByteArray measuredAnswer(float base = 230.0f)
{
    // Thirty-one values of four bytes each, 124 bytes in all. With the default base, the checks
    // below expect value 0 (230) in EditUa and value 3 (233) in EditIa.
    QByteArray data;
    for (int k = 0; k < 31; ++k)
        data += floatBytes(base + float(k));
    return readAnswer(1, data);
}

// Collects the captions of visible tabs only, in tab order, so a tab hidden by default, such as
// index 4, is left out of the lists compared below.
QStringList tabCaptions(QTabWidget *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            out << tabs->tabText(i);
    return out;
}

} // namespace

// Each slot makes its own WindowRig, so no port state, timer or message carries over from one test
// to the next. The rig's timers tick only when a test calls fire(), and the checks treat fire()'s
// result as whether the timer was running. Every tick and time-out below therefore happens exactly
// where the test puts it.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Checks the state right after construction. Only the measure page is built, and the visible
    // main tabs and settings sheets carry their captions. The request timers are idle while the
    // channel-information and clock timers already run, and the progress bar and skin list start
    // hidden.
    void startsWithItsPagesAndTimers()
    {
        WindowRig rig;
        MainWindow &w = *rig.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tavro v2.38"));
        QCOMPARE(w.builtPages(), QList<Page *>{rig.TS_Tavro()}); // the others are built when asked for
        QCOMPARE(w.size(), QSize(846, 630));
        QCOMPARE(tabCaptions(w.PageControl1),
                 (QStringList{"Измеряемая информация", "Настройка", "Внешние устройства", "Информационный канал"}));
        QCOMPARE(tabCaptions(rig.TStuning()->PageControlSetAllParam),
                 (QStringList{"Насторойка основных параметров", "Настройка параметров индикации",
                              "Настройка метрологии", "Настройка токовых выходов"}));
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        // Each check passes the timer's name as its message, so a failure says which timer was
        // running.
        for (const char *idle : {"TimerWaitAnsw", "TimerMess", "TimerAuto", "TimerSetAuto", "TimerSaveMaxVal"})
            QVERIFY2(!rig.timer(idle)->isActive(), idle);
        // The interval is already set even though the timer is idle.
        QCOMPARE(rig.timer("TimerSetAuto")->interval(), 500);
        // A failure prints the name that rig.find could not find.
        for (const char *name : {"BitBtnExit", "sBitBtn1", "sComboBoxSkin", "BitBtnStart", "EditAuto", "CheckBoxAuto",
                                 "ButtonStatClear", "Edit1", "Edit2", "Edit12", "ComboBoxPort1", "ComboBoxPort5",
                                 "ComboBoxBaud4", "sProgressBarSchKp", "ApdStatusLight3"})
            QVERIFY2(rig.find(name), name);
        QVERIFY(rig.timer("TimerChanInfo")->isActive());
        QVERIFY(rig.timer("TimerClock")->isActive());
        QVERIFY(!w.sProgressBarSchKp->isVisibleTo(&w));
        QVERIFY(!w.sComboBoxSkin->isVisibleTo(&w));
        // The leading spaces belong to the caption and are compared as well.
        QCOMPARE(rig.TS_Tavro()->BitBtnStart->text(), QStringLiteral("     Читать"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Under the skin's style sheet a made widget moved to another parent is restyled with all it
    // holds, which made up a sixth of the start and a third of entering a page. Each widget is
    // styled once, as it is made in its place (the window itself also takes the look after it is
    // made); only an editable list's popup is put together by Qt from a moved view.
    void pagesAreBuiltWithoutRestylingAWidget()
    {
        // Listens to the whole application while it exists, so a failed check leaves no filter behind.
        struct StyleChanges : QObject {
            // Number of StyleChange events each widget has received since the last clear(), keyed
            // by the widget's address.
            QHash<const QObject *, int> perWidget;
            StyleChanges() { qApp->installEventFilter(this); }
            ~StyleChanges() override { qApp->removeEventFilter(this); }
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::StyleChange && watched->isWidgetType())
                    ++perWidget[watched];
                // Returning false lets every event go on to its target; the filter only counts.
                return false;
            }
            // Lists, as class name and object name, every widget under root that was styled more
            // than once. A widget is excused when the nearest QComboBox above it is editable. The
            // search stops at that nearest list, so an outer editable list does not excuse a
            // widget inside a non-editable one.
            QStringList restyledIn(const QWidget *root) const
            {
                QStringList restyled;
                for (const QWidget *widget : root->findChildren<QWidget *>()) {
                    const QComboBox *list = nullptr;
                    for (const QWidget *up = widget->parentWidget(); up && !list; up = up->parentWidget())
                        list = qobject_cast<const QComboBox *>(up);
                    // One StyleChange is the styling each widget gets where it is made, so only a
                    // count above one marks a restyle.
                    if (perWidget.value(widget) > 1 && !(list && list->isEditable()))
                        restyled << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                                        widget->objectName();
                }
                return restyled;
            }
        } changes;
        WindowRig rig;
        rig.window->show();
        // Guards against the check passing on a window that holds almost no widgets.
        QVERIFY(rig.window->findChildren<QWidget *>().size() > 100);
        // An empty list is the expected value, so on failure QCOMPARE prints the names of the
        // restyled widgets.
        QCOMPARE(changes.restyledIn(rig.window.get()), QStringList());

        // Page 0 is built at start and was covered above; each other page is built on its first
        // entry here.
        for (int i = 1; i < rig.window->PageControl1->count(); ++i) {
            // Clearing first limits the counts to what entering this one page causes.
            changes.perWidget.clear();
            rig.window->PageControl1->setCurrentIndex(i);
            const QWidget *page = rig.window->PageControl1->widget(i);
            QVERIFY(page->findChildren<QWidget *>().size() > 20);
            QCOMPARE(changes.restyledIn(page), QStringList());
        }
    }

    // One read: the click sends the request, disables the button and counts one enquiry. The
    // answer then comes 1020 ms later on the rig's clock.
    void singleReadShowsValuesAndCounts()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        QCOMPARE(rig.port.lastFrame(), kMeasureRequest);
        QVERIFY(!page.BitBtnStart->isEnabled());
        QCOMPARE(page.StaticTextAllEnquiry->text(), QStringLiteral("1"));
        QVERIFY(rig.timer("TimerWaitAnsw")->isActive());

        // The 1020 ms wait is shown split into 1 s and 20 ms as the measure time, and whole as the
        // longest time.
        rig.clock.advance(1020);
        rig.port.receive(measuredAnswer());
        QVERIFY(page.BitBtnStart->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());
        // Value 0 of the answer (230) goes to EditUa with three decimals and value 3 (233) to
        // EditIa with four, both in the current locale's format.
        QCOMPARE(page.Values->EditUa->text(), QLocale().toString(230.0, 'f', 3));
        QCOMPARE(page.Values->EditIa->text(), QLocale().toString(233.0, 'f', 4));
        QCOMPARE(page.StaticTextTimeMeasure->text(), QStringLiteral("1c 20mc"));
        QCOMPARE(page.StaticTextMax->text(), QStringLiteral("1020mc")); // the whole answer time
        QCOMPARE(rig.window->StatusPanel1->text(), QStringLiteral("  Операция завершена успешно"));
        // The message timer's tick empties the status line.
        QVERIFY(rig.timer("TimerMess")->fire());
        QVERIFY(rig.window->StatusPanel1->text().isEmpty());
        // The whole answer was consumed, so nothing is left in the port's input.
        QVERIFY(rig.port.input.isEmpty());
    }

    void missingAnswerClearsAllButZeroSequence()
    {
        // A good read fills the fields first; a second read is then left unanswered and ends
        // through the time-out.
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer());
        const QString uo = page.Values->EditUo->text();
        QVERIFY(!uo.isEmpty());

        page.BitBtnStart->click();
        // Firing the wait timer is the time-out: it counts one missing answer, reports it and
        // empties every value field except EditUo.
        QVERIFY(rig.timer("TimerWaitAnsw")->fire());
        QCOMPARE(page.StaticTextNoAnsw->text(), QStringLiteral("1"));
        QCOMPARE(rig.window->StatusPanel1->text(), QStringLiteral("  Нет ответа от устройства !"));
        QVERIFY(page.Values->EditUa->text().isEmpty());
        QVERIFY(page.Values->EditFrec->text().isEmpty());
        QCOMPARE(page.Values->EditUo->text(), uo);
        QVERIFY(page.BitBtnStart->isEnabled());
        // The status lamp turns red on the missing answer.
        QCOMPARE(page.ApdStatusLight3->color(), QColor(Qt::red));
        QVERIFY(!rig.timer("TimerWaitAnsw")->isActive());
    }

    void badCrcCountsAndWaitsForTheTimeout()
    {
        // A frame whose checksum fails is counted and reported but does not end the exchange. Only
        // the later time-out ends it, and that time-out also counts as a missing answer.
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        QByteArray answer = measuredAnswer();
        // Flipping the lowest bit of one byte is enough to make the checksum fail.
        answer[10] = char(answer[10] ^ 0x01);
        rig.port.receive(answer);
        QCOMPARE(page.StaticTextErrCRC->text(), QStringLiteral("1"));
        QCOMPARE(rig.window->StatusPanel1->text(), QStringLiteral("  Ошибка контрольной суммы !"));
        // The bad frame left the request outstanding, so the link is still waiting.
        QVERIFY(rig.link().WaitAnsw());
        QVERIFY(page.Values->EditUa->text().isEmpty());
        QVERIFY(rig.timer("TimerWaitAnsw")->fire());
        QCOMPARE(page.StaticTextNoAnsw->text(), QStringLiteral("1"));
    }

    void exceptionAnswerKeepsTheValues()
    {
        // An exception answer ends the exchange like a good one but leaves the previous values in
        // the fields.
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer());
        const QString ua = page.Values->EditUa->text();
        page.BitBtnStart->click();
        // A short exception answer; the link turns it into the message checked below.
        rig.port.receive(bytes({0x01, 0x83, 0x02, 0xC0, 0xF1}));
        QCOMPARE(rig.messages.shown, QStringList{"Адрес данных указанный в запросе недоступен"});
        QCOMPARE(page.Values->EditUa->text(), ua);
        // Unlike a bad checksum, the exception frees the link at once.
        QVERIFY(!rig.link().WaitAnsw());
    }

    void portThatCannotBeOpenedIsReported()
    {
        // A port that will not open stops the read before anything is sent or counted, and the
        // button stays usable.
        WindowRig rig;
        rig.port.failOpen = true;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        // The message names the port taken from the default settings, COM 1.
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при чтении номера порта: COM 1"});
        QVERIFY(page.BitBtnStart->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());
        QVERIFY(!rig.timer("TimerWaitAnsw")->isActive());
        QCOMPARE(rig.link().statistics().CntAllEnquiry, std::uint32_t(0));
    }

    void logicalNumberThatIsNotANumberIsShownAndNothingSent()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        {
            // Blocking Edit1's signals empties it without running its handlers, so the empty text
            // reaches the click unchanged.
            const QSignalBlocker quiet(page.Edit1);
            page.Edit1->setText(QString());
        }
        page.BitBtnStart->click();
        QCOMPARE(rig.messages.shown.size(), 1);
        // The message quotes the rejected text, here empty, between single quotes.
        QVERIFY2(rig.messages.shown.first().contains(QStringLiteral("''")), qPrintable(rig.messages.shown.first()));
        // Nothing is written to the port when the number is bad.
        QVERIFY(rig.port.written.isEmpty());
        QVERIFY(page.BitBtnStart->isEnabled());
    }

    void pollingPeriod_data()
    {
        // Rows hold the text typed into EditAuto, the expected polling interval and the text
        // EditAuto shows afterwards. Values past 65535 are refused rather than cut to 16 bits,
        // which would turn 65537 into 1 and 70000 into 4464. Refused or non-numeric text empties
        // the field and leaves the interval at 100. 65000 is lowered to 60000, and 0 keeps the
        // timer active but it never fires.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "250" << 250 << "250";
        QTest::newRow("past 16 bits is refused, never wrapped") << "70000" << 100 << "";
        QTest::newRow("65537 would poll back to back") << "65537" << 100 << "";
        QTest::newRow("negative is refused") << "-5" << 100 << "";
        QTest::newRow("capped") << "65000" << 60000 << "60000";
        QTest::newRow("zero never fires") << "0" << 0 << "0";
        QTest::newRow("not a number keeps the period") << "abc" << 100 << "";
    }
    void pollingPeriod()
    {
        // Starts polling with the typed period and checks the interval and the field. After the
        // first answer it fires the timer once, which sends a second request only when the
        // interval is above zero.
        QFETCH(QString, typed);
        QFETCH(int, interval);
        QFETCH(QString, shown);
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.EditAuto->setText(typed);
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        FakeTimer *autoTimer = rig.timer("TimerAuto");
        QVERIFY(autoTimer->isActive());
        QCOMPARE(autoTimer->interval(), interval);
        QCOMPARE(page.EditAuto->text(), shown);
        // So far only the request sent by the click itself has gone out.
        QCOMPARE(rig.port.written.size(), 1);
        rig.port.receive(measuredAnswer());
        QCOMPARE(autoTimer->fire(), interval > 0);
        QCOMPARE(rig.port.written.size(), interval > 0 ? 2 : 1);
    }

    // A poll whose period passed while the answer was coming leaves when the exchange ends.
    void duePollLeavesWhenTheExchangeEnds_data()
    {
        // Rows hold how long after the first request the answer or time-out comes, whether it is a
        // time-out, and whether the held poll leaves the moment the exchange ends. With a 250 ms
        // period, an answer at exactly 250 ms already finds the poll due.
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("answer within the period waits for the tick") << 100 << false << false;
        QTest::newRow("answer after the period") << 300 << false << true;
        QTest::newRow("answer just at the period") << 250 << false << true;
        QTest::newRow("time-out") << 3000 << true << true;
    }
    void duePollLeavesWhenTheExchangeEnds()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, timedOut);
        QFETCH(bool, atOnce);
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.EditAuto->setText(QStringLiteral("250"));
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        FakeTimer *autoTimer = rig.timer("TimerAuto");
        rig.clock.advance(answerAfterMs);
        // A tick at or past 250 ms finds the first request still outstanding, so it sends nothing
        // and the poll waits for the exchange to end.
        if (answerAfterMs >= 250)
            autoTimer->fire(); // the tick came while the answer was awaited
        if (timedOut)
            rig.answerTimer()->fire();
        else
            rig.port.receive(measuredAnswer());
        // When the poll was due, the second request leaves as soon as the answer or time-out ends
        // the first exchange; otherwise only the first request has been written.
        QCOMPARE(rig.port.written.size(), atOnce ? 2 : 1);
        // Never two requests outstanding, and the next tick counts from the new send.
        QVERIFY(autoTimer->isActive());
        QCOMPARE(autoTimer->interval(), 250);
        // This tick sends the second request only in the rows where it had not left yet. Where it
        // had, that request is still outstanding and the tick sends nothing, so every row ends
        // with two frames.
        autoTimer->fire();
        QCOMPARE(rig.port.written.size(), 2);
    }

    // At a short period the next request leaves before the answer's values are drawn into the
    // fields, so the line does not wait for them; they are shown before the call returns.
    void nextPollLeavesBeforeTheValuesAreDrawn()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        // A 1 ms period makes the next poll due by the time the answer arrives 40 ms later.
        page.EditAuto->setText(QStringLiteral("1"));
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        QStringList shownAtSend;
        // Records field 0's text at every later write. The first request was sent before this hook
        // was set, so only the poll sent inside receive() is recorded.
        rig.port.onWrite = [&] { shownAtSend << page.Values->field(0)->text(); };
        QList<qint64> recorded;
        connect(&page, &MeasurePage::sampleRead, this, [&](const MeasuredSample &s) { recorded << s.wallMs; });
        // The arrival time is the clock after the 40 ms advance below, the moment receive() runs.
        const qint64 arrival = rig.clock.nowMs() + 40;
        rig.clock.advance(40);
        rig.port.receive(measuredAnswer());
        // One empty text: the poll went out before field 0 was drawn.
        QCOMPARE(shownAtSend, QStringList{QString()});
        QVERIFY(!page.Values->field(0)->text().isEmpty());
        QCOMPARE(recorded, QList<qint64>{arrival}); // stamped with the answer's arrival
        // The new poll is outstanding when receive() returns.
        QVERIFY(rig.link().WaitAnsw());
    }

    void pollingNeverOverlapsAndStopsOnPageChange()
    {
        // Polling disables Edit1, the auto box and Выход. Extra ticks while a request is
        // outstanding send nothing, and changing to another page stops polling, unchecks the auto
        // box and gives the controls back.
        WindowRig rig;
        MainWindow &w = *rig.window;
        MeasurePage &page = *rig.TS_Tavro();
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        QCOMPARE(page.BitBtnStart->text(), QStringLiteral("     Стoп"));
        QVERIFY(!page.Edit1->isEnabled());
        QVERIFY(!page.CheckBoxAuto->isEnabled());
        QVERIFY(!w.BitBtnExit->isEnabled());

        FakeTimer *autoTimer = rig.timer("TimerAuto");
        autoTimer->fire();
        autoTimer->fire();
        QCOMPARE(rig.port.written.size(), 1); // the first request is still outstanding
        rig.port.receive(measuredAnswer());
        autoTimer->fire();
        QCOMPARE(rig.port.written.size(), 2);
        // Two enquiries are counted, one per frame actually sent, not one per tick.
        QCOMPARE(page.StaticTextAllEnquiry->text(), QStringLiteral("2"));

        w.PageControl1->setCurrentIndex(1);
        QVERIFY(!autoTimer->isActive());
        QVERIFY(page.Edit1->isEnabled());
        QVERIFY(!page.CheckBoxAuto->isChecked());
        QVERIFY(w.BitBtnExit->isEnabled());
        QCOMPARE(page.BitBtnStart->text(), QStringLiteral("     Читать"));
    }

    void resetEmptiesCountersButNotTheTimes()
    {
        // One 40 ms answer is followed by one time-out. Clearing empties the three counters, while
        // the last and longest measure times keep their 40 ms.
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.BitBtnStart->click();
        rig.clock.advance(40);
        rig.port.receive(measuredAnswer());
        page.BitBtnStart->click();
        rig.timer("TimerWaitAnsw")->fire();
        page.ButtonStatClear->click();
        QVERIFY(page.StaticTextAllEnquiry->text().isEmpty());
        QVERIFY(page.StaticTextNoAnsw->text().isEmpty());
        QVERIFY(page.StaticTextErrCRC->text().isEmpty());
        // The timed-out exchange changed neither time, so both still show the 40 ms of the
        // answered read.
        QCOMPARE(page.StaticTextTimeMeasure->text(), QStringLiteral("0c 40mc"));
        QCOMPARE(page.StaticTextMax->text(), QStringLiteral("40mc"));
        page.BitBtnStart->click();
        // Counting restarts from 1 after the clear.
        QCOMPARE(page.StaticTextAllEnquiry->text(), QStringLiteral("1"));
    }

    void portChoiceShowsEverywhereAndIsKept()
    {
        // activated is emitted by hand because setCurrentIndex only raises currentIndexChanged,
        // and the window reacts to the user's choice. Index 3 is Comm4, so the port becomes 4, the
        // choice is written to the settings file, and a rig started from that file's text comes up
        // on port 4.
        WindowRig rig;
        MainWindow &w = *rig.window;
        QComboBox *ext = rig.find<QComboBox>("ComboBoxPort2");
        ext->setCurrentIndex(3);
        emit ext->activated(3);
        for (const char *name : {"ComboBoxPort1", "ComboBoxPort2", "ComboBoxPort3", "ComboBoxPort4", "ComboBoxPort5"})
            QCOMPARE(rig.find<QComboBox>(name)->currentText(), QStringLiteral("Comm4"));
        QCOMPARE(rig.port.portNumber(), 4);
        QCOMPARE(AppSettings(rig.settings.filePath()).port(), 4);
        QVERIFY(rig.iniBytesAsText().contains(QStringLiteral("Порт=4")));

        WindowRig restarted(rig.iniBytesAsText());
        QCOMPARE(restarted.find<QComboBox>("ComboBoxPort5")->currentText(), QStringLiteral("Comm4"));
        QCOMPARE(restarted.port.portNumber(), 4);
        Q_UNUSED(w);
    }

    // The window opens with the first page; a page built later shows the choices made before it,
    // sends to the same instrument and comes locked while a cycle holds the other pages.
    void pagesBuiltLaterJoinWhatTheOthersShow()
    {
        WindowRig rig;
        MainWindow &w = *rig.window;
        MeasurePage &first = *rig.TS_Tavro();
        QCOMPARE(w.builtPages(), QList<Page *>{&first});
        // Index 3 on the port list and index 5 on the speed list give Comm4 and 38400 baud, which
        // the energy page must show once it is built.
        first.ComboBoxPort1->setCurrentIndex(3);
        emit first.ComboBoxPort1->activated(3);
        first.ComboBoxBaud1->setCurrentIndex(5);
        emit first.ComboBoxBaud1->activated(5);
        first.Edit1->setText(QStringLiteral("7"));
        first.BitBtnStart->click(); // the settings page's number is not there yet: the first page's counts
        // The frame's first byte is the logical number typed into Edit1.
        QCOMPARE(rig.port.lastFrame().at(0), char(7));
        // The time-out ends this read before the metrology start below.
        rig.answerTimer()->fire();

        EnergyPage &energy = *rig.sTabSheet8(); // built without being entered
        QCOMPARE(energy.ComboBoxPort5->currentText(), QStringLiteral("Comm4"));
        QCOMPARE(energy.ComboBoxBaud4->currentText(), QStringLiteral("38400"));
        QCOMPARE(energy.Edit12->text(), QStringLiteral("7"));
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        // Building the energy page neither makes its tab visible nor moves the current page.
        QVERIFY(!w.PageControl1->isTabVisible(4));

        startMetrology(rig); // builds the settings page on entry
        QCOMPARE(rig.TStuning()->Edit2->text(), QStringLiteral("7"));
        QCOMPARE(rig.port.lastFrame().at(0), char(7));
        ExtDevPage &ext = *rig.TS_ExtDev();
        // The metrology cycle started above locks the external devices page until BitBtnSetNet
        // stops it.
        QVERIFY(!ext.isEnabled());
        rig.Metrology()->BitBtnSetNet->click();
        QVERIFY(ext.isEnabled());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void speedChoiceIsKeptAndAppliedToAllSelectors()
    {
        // Index 5 on one speed list sets the port to 38400 baud, shows that speed on the other
        // lists and stores it.
        WindowRig rig;
        QComboBox *baud = rig.find<QComboBox>("ComboBoxBaud2");
        baud->setCurrentIndex(5);
        emit baud->activated(5);
        QCOMPARE(rig.port.baudRate(), 38400);
        QCOMPARE(rig.find<QComboBox>("ComboBoxBaud1")->currentText(), QStringLiteral("38400"));
        QCOMPARE(rig.find<QComboBox>("ComboBoxBaud4")->currentText(), QStringLiteral("38400"));
        QCOMPARE(AppSettings(rig.settings.filePath()).speed(), 38400);
    }

    void channelPageForces9600AndFirstPageReloads()
    {
        // Parity 2 in the file is read as even parity.
        WindowRig rig("[Соединение]\r\nПорт=2\r\nСкорость=19200\r\nПаритет=2\r\n");
        MainWindow &w = *rig.window;
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(rig.port.parity(), Parity::Even);
        // The channel page forces 9600 baud without parity for its listening, without writing that
        // to the settings.
        w.PageControl1->setCurrentIndex(3);
        QCOMPARE(rig.port.baudRate(), 9600);
        QCOMPARE(rig.port.parity(), Parity::None);
        QVERIFY(rig.link().ChanListening());
        // Back on the first page the file is read again, so its 19200 baud and even parity return.
        w.PageControl1->setCurrentIndex(0);
        QVERIFY(!rig.link().ChanListening());
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(rig.port.parity(), Parity::Even);
        // The stored speed is still the file's 19200, not the forced 9600.
        QCOMPARE(AppSettings(rig.settings.filePath()).speed(), 19200);
    }

    // A failed entry to the channel page goes back to the first page without reading the settings
    // file again: the port keeps the channel's 9600 baud without parity, and one message is shown.
    void failedChannelEntryReturnsWithoutReloading()
    {
        WindowRig rig("[Соединение]\r\nПорт=2\r\nСкорость=19200\r\nПаритет=2\r\n");
        // Cleared so that only the message from the failed entry is compared.
        rig.messages.shown.clear();
        rig.port.failOpen = true;
        rig.window->PageControl1->setCurrentIndex(3);
        // The failed entry switches back to page 0 by itself.
        QCOMPARE(rig.window->PageControl1->currentIndex(), 0);
        QVERIFY(!rig.link().ChanListening());
        QCOMPARE(rig.port.baudRate(), 9600);
        QCOMPARE(rig.port.parity(), Parity::None);
        QCOMPARE(rig.messages.shown, QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 2")});
        // The user's own choice of the first page reads the file again.
        rig.port.failOpen = false;
        rig.window->PageControl1->setCurrentIndex(1);
        QCOMPARE(rig.port.baudRate(), 19200);
    }

    // Settings that cannot be written are reported once, with the file and the reason.
    void vanishedPortStopsPollingWithOneMessage()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        page.EditAuto->setText(QStringLiteral("100"));
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer());
        rig.port.failOpen = true; // the adapter is pulled out
        // The tick tries to send, fails to open the port and stops polling: the auto flag and box
        // are cleared, and the button caption and Выход return.
        QVERIFY(rig.timer("TimerAuto")->fire());
        QCOMPARE(rig.messages.shown, QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 1")});
        QVERIFY(!page.AutoReading);
        QVERIFY(!page.CheckBoxAuto->isChecked());
        QCOMPARE(page.BitBtnStart->text(), QStringLiteral("     Читать"));
        QVERIFY(rig.window->BitBtnExit->isEnabled());
        // The stopped timer does not fire again, so no second message appears.
        QVERIFY(!rig.timer("TimerAuto")->fire());
        QCOMPARE(rig.messages.shown.size(), 1);
    }

    // Confirmations come in information boxes; errors keep their own.
    // A metrology start still unanswered has locked the other pages; a tab change then leaves the
    // first page's polling choice and "Выход" as they are.
    void tabChangeAfterAnUnansweredStartTouchesNothingLocked()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        // The box is only checked; polling is never started here.
        page.CheckBoxAuto->setChecked(true);
        rig.window->PageControl1->setCurrentIndex(1);
        rig.TStuning()->PageControlSetAllParam->setCurrentWidget(rig.TStuning()->TSSetMetrol);
        rig.Metrology()->BitBtnSetNet->click(); // no answer comes
        QVERIFY(!page.isEnabled());
        QVERIFY(!rig.window->BitBtnExit->isEnabled());
        // Unlike stopping a running poll, this tab change neither unchecks the box nor frees Выход
        // while the metrology start is outstanding.
        rig.window->PageControl1->setCurrentIndex(2);
        QVERIFY(page.CheckBoxAuto->isChecked());
        QVERIFY(!rig.window->BitBtnExit->isEnabled());
    }

    void hiddenPartsAreShownWhenTheFileAsks_data()
    {
        // Only the exact value 1 shows the hidden parts; no file, or any other value, leaves them
        // hidden.
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("shown");
        QTest::newRow("by default hidden") << QString() << false;
        QTest::newRow("ПоказатьСкрытые=1") << QStringLiteral("[Вид]\r\nПоказатьСкрытые=1\r\n") << true;
        QTest::newRow("any other value") << QStringLiteral("[Вид]\r\nПоказатьСкрытые=да\r\n") << false;
    }
    void hiddenPartsAreShownWhenTheFileAsks()
    {
        QFETCH(QString, ini);
        QFETCH(bool, shown);
        WindowRig rig(ini);
        QTabWidget *tabs = rig.window->PageControl1;
        QCOMPARE(tabs->isTabVisible(4), shown); // "   Энергия   "
        // Each tab hidden at start is the tab of a page that says it is hidden by default.
        QList<bool> visibleAtStart;
        for (int i = 0; i < tabs->count(); ++i)
            visibleAtStart << tabs->isTabVisible(i);
        // pages() must list one page per tab in tab order. Each tab is visible at start exactly
        // when the parts are shown or its page is not hidden by default.
        const QList<Page *> pages = rig.window->pages();
        QCOMPARE(pages.size(), visibleAtStart.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(visibleAtStart[i], shown || !pages[i]->hiddenByDefault());
        QTabWidget *sheets = rig.TStuning()->PageControlSetAllParam;
        // The settings sheet TSSetTime follows the same flag.
        QCOMPARE(sheets->isTabVisible(sheets->indexOf(rig.TStuning()->TSSetTime)), shown); // "Прочие настройки"
    }

    // After "     Читать" of the main parameters, a confirmed word write (the brightness) leaves the
    // calibration controls waiting for the read's end; a list write gives them back.
    void onlyAListWriteGivesTheCalibrationControlsBack()
    {
        WindowRig rig;
        rig.window->PageControl1->setCurrentIndex(1);
        rig.MainParams()->BitBtnMainParam->click();
        // Reading the main parameters disables the calibration button Button3Uan for as long as
        // the read runs.
        QVERIFY(rig.link().runner().runs(rig.MainParams()->mainRead())); // the read is under way
        QVERIFY(!rig.Metrology()->Button3Uan->isEnabled());
        QVERIFY(rig.answerTimer()->fire()); // the read goes unanswered; the time-out gives them back
        rig.MainParams()->BitBtnMainParam->click();
        // The read's first answer arms the chain; the write goes out before the chain's next step.
        rig.port.receive(readAnswer(1, bytes({0x00, 0x10})));
        // A word write sent straight through the link while the read chain is armed.
        QVERIFY(rig.link().send(WordWrite(1, 518, 3, RequestTag::WordWrite)));
        // Sending the written frame back is taken as the write's confirmation.
        rig.port.receive(rig.port.lastFrame());
        // The read chain still runs after the confirmed write, so Button3Uan stays disabled.
        QVERIFY(rig.link().runner().runs(rig.MainParams()->mainRead()));
        QVERIFY(!rig.Metrology()->Button3Uan->isEnabled());
    }

    void confirmationsAreInformation()
    {
        // A word write confirmed by its echo gives an information box, while an exception answer
        // to the same write gives only an error box. messages.shown records both kinds, and
        // messages.informed records only the information boxes.
        WindowRig rig;
        const TInquiry brightness = WordWrite(1, 518, 3, RequestTag::WordWrite);
        QVERIFY(rig.link().send(brightness));
        rig.port.receive(rig.port.lastFrame()); // the echo
        QVERIFY(rig.link().send(brightness));
        rig.port.receive(bytes({0x01, 0x86, 0x02, 0xC3, 0xA1})); // exception 2
        // The trailing space is part of the expected text.
        QCOMPARE(rig.messages.informed, QStringList{QStringLiteral("Информация записана ")});
        QCOMPARE(rig.messages.shown, (QStringList{QStringLiteral("Информация записана "),
                                                  QStringLiteral("Адрес данных указанный в запросе недоступен")}));
    }

    void unsavedSettingsAreReportedOnce()
    {
        WindowRig rig;
        // A directory at the settings path makes every write of the file fail.
        QVERIFY(QDir().mkpath(rig.settings.filePath())); // a directory where the file should be
        rig.messages.shown.clear();
        QComboBox *ports = rig.find<QComboBox>("ComboBoxPort1");
        ports->setCurrentIndex(2);
        emit ports->activated(2);
        QComboBox *speeds = rig.find<QComboBox>("ComboBoxBaud1");
        speeds->setCurrentIndex(5);
        emit speeds->activated(5);
        // Two changes that each try to save produce only one message, and that message names the
        // file's path.
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.shown.first().contains(rig.settings.filePath()), qPrintable(rig.messages.shown.first()));
        QCOMPARE(rig.port.baudRate(), 38400); // the choice still applies
    }

    void badSettingsAreReported_data()
    {
        // Each row holds the settings text, the messages expected at start, the port number, baud
        // rate and parity the port ends with, and the port read back from the file. An absent,
        // empty or garbled file gives COM 1, 9600 baud and parity 0 without a message. A rejected
        // port, speed or parity is reported and replaced by the same default.
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("storedPort");
        // The null QString() row stands for no file at all, and the empty string in the next row
        // for an empty file.
        QTest::newRow("no file") << QString() << QStringList() << 1 << 9600 << 0 << 1;
        QTest::newRow("empty file") << QString("") << QStringList() << 1 << 9600 << 0 << 1;
        QTest::newRow("garbled") << QString("\x01\x02[[[=\n==\nПорт") << QStringList() << 1 << 9600 << 0 << 1;
        QTest::newRow("port 0") << "[Соединение]\nПорт=0\n"
                                << QStringList{"Ошибочный номер порта: COM 0"} << 1 << 9600 << 0 << 1;
        QTest::newRow("port 17") << "[Соединение]\nПорт=17\n"
                                 << QStringList{"Ошибочный номер порта: COM 17"} << 1 << 9600 << 0 << 1;
        QTest::newRow("speed 100") << "[Соединение]\nСкорость=100\n"
                                   << QStringList{"Ошибочная скорость порта: 100"} << 1 << 9600 << 0 << 1;
        // 14400 is accepted and used by the port, while the speed lists show whatever entry
        // BaudIndex gives for it.
        QTest::newRow("speed 14400 runs, selectors show 9600") << "[Соединение]\nСкорость=14400\n"
                                                               << QStringList() << 1 << 14400 << 0 << 1;
        QTest::newRow("parity 5") << "[Соединение]\nПаритет=5\n"
                                  << QStringList{"Ошибка в задании контроля четности порта: 5"} << 1 << 9600 << 0 << 1;
    }
    void badSettingsAreReported()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, messages);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, storedPort);
        WindowRig rig(ini);
        QCOMPARE(rig.messages.shown, messages);
        QCOMPARE(rig.port.portNumber(), port);
        QCOMPARE(rig.port.baudRate(), baud);
        QCOMPARE(int(rig.port.parity()), parity);
        // The speed list must sit on the index that ConnectionControls::BaudIndex gives for the
        // rate in use.
        QCOMPARE(rig.find<QComboBox>("ComboBoxBaud1")->currentIndex(), ConnectionControls::BaudIndex(baud));
        // In every row the port read back from the file is 1.
        QCOMPARE(AppSettings(rig.settings.filePath()).port(), storedPort);
    }

    void logicalNumbersStayEqualAndInRange()
    {
        // Edit1, Edit2 and Edit12 mirror one logical number, so setting Edit2 fills the other two.
        // A number outside 1 to 247, such as 300, is reported and clears all three; text that is
        // not a number, such as 12a, clears them without a message.
        WindowRig rig;
        auto *edit1 = rig.find<QLineEdit>("Edit1");
        auto *edit2 = rig.find<QLineEdit>("Edit2");
        auto *edit12 = rig.find<QLineEdit>("Edit12");
        edit2->setText("12");
        QCOMPARE(edit1->text(), QStringLiteral("12"));
        QCOMPARE(edit12->text(), QStringLiteral("12"));
        QVERIFY(rig.messages.shown.isEmpty());

        edit2->setText("300");
        QCOMPARE(rig.messages.shown, QStringList{"Логический номер должен \rнаходиться в пределах \rот 1 до 247 "});
        QVERIFY(edit1->text().isEmpty() && edit2->text().isEmpty() && edit12->text().isEmpty());

        rig.messages.shown.clear();
        edit1->setText("12a");
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(edit1->text().isEmpty() && edit2->text().isEmpty() && edit12->text().isEmpty());
    }

    void skinsAreChosenAndKept()
    {
        // The file's skin is preselected in the list opened by sBitBtn1. Choosing another skin
        // hides the list and stores the name, and applying an empty name is reported as an error.
        WindowRig rig("[Скины]\nSkinName=Wood (internal)\n");
        MainWindow &w = *rig.window;
        w.sBitBtn1->click();
        QVERIFY(w.sComboBoxSkin->isVisibleTo(&w));
        QCOMPARE(w.sComboBoxSkin->currentText(), QStringLiteral("Wood (internal)"));
        w.sComboBoxSkin->setCurrentText(QStringLiteral("Golden (internal)"));
        emit w.sComboBoxSkin->activated(w.sComboBoxSkin->currentIndex());
        QVERIFY(!w.sComboBoxSkin->isVisibleTo(&w));
        QCOMPARE(AppSettings(rig.settings.filePath()).skinName(), QStringLiteral("Golden (internal)"));
        w.SetSkin(QString());
        QCOMPARE(rig.messages.shown, QStringList{"Ошибка при изменении внешнего вида"});
    }

    void writeSequenceEndsCleanlyOnExceptionAndTimeout_data()
    {
        // Rows end the write sequence either with an exception answer or with the wait timer's
        // time-out.
        QTest::addColumn<bool>("exception");
        QTest::newRow("exception answer") << true;
        QTest::newRow("no answer") << false;
    }
    void writeSequenceEndsCleanlyOnExceptionAndTimeout()
    {
        QFETCH(bool, exception);
        WindowRig rig;
        MainWindow &w = *rig.window;
        rig.GroupBoxNetSchKp()->BitBtnSaveSchKp->click();
        // BitBtnSaveSchKp starts a write whose frame begins with these four bytes, and the
        // progress bar shows while it runs.
        QCOMPARE(rig.port.lastFrame().left(4), bytes({0x01, 0x06, 0x02, 0x10}));
        QVERIFY(w.sProgressBarSchKp->isVisibleTo(&w));
        if (exception)
            rig.port.receive(withCrc(bytes({0x01, 0x86, 0x02})));
        else
            QVERIFY(rig.timer("TimerWaitAnsw")->fire());
        // Either ending hides the progress bar, frees the group and its button, and stops
        // TimerSaveMaxVal. The single frame written shows that no further step of the sequence was
        // sent.
        QVERIFY(!w.sProgressBarSchKp->isVisibleTo(&w));
        QVERIFY(rig.GroupBoxNetSchKp()->isEnabled() && rig.GroupBoxNetSchKp()->BitBtnSaveSchKp->isEnabled());
        QVERIFY(!rig.timer("TimerSaveMaxVal")->isActive());
        QCOMPARE(rig.port.written.size(), 1);
    }

    void displaySheetFollowsTheWindow()
    {
        WindowRig rig;
        MainWindow &w = *rig.window;
        DisplaySheet &d = *rig.Display();
        // Both write buttons of the display sheet start disabled.
        QVERIFY(!d.BitBtnSaveIndParam->isEnabled() && !d.BitBtnSaveUst->isEnabled());

        // Entering the external devices page puts each line's default setpoints in.
        w.PageControl1->setCurrentIndex(2);
        QCOMPARE(d.ITEUstMax00->text(), QStringLiteral("130")); // "Напряжение  Ua"
        QCOMPARE(d.ITEUstMin02->text(), QStringLiteral("0"));
        w.PageControl1->setCurrentIndex(1);

        // Its read button runs the main-parameter chain of the other sheet.
        d.IBitBtnMainParam->click();
        // The request that goes out starts with these six bytes, and the default setpoint put in
        // on entering page 2 is cleared.
        QCOMPARE(rig.port.lastFrame().left(6), bytes({0x01, 0x03, 0x02, 0x00, 0x00, 0x01}));
        QVERIFY(d.ITEUstMax00->text().isEmpty());
        QVERIFY(rig.timer("TimerWaitAnsw")->fire()); // a time-out gives the write buttons back
        QVERIFY(d.BitBtnSaveIndParam->isEnabled() && d.BitBtnSaveUst->isEnabled());
        QVERIFY(rig.MainParams()->BitBtnMainParam->isEnabled());
    }

    // Starts the metrology cycle on its sheet: the scheme, then the ratios, then polling.
    static void startMetrology(WindowRig &rig)
    {
        MainWindow &w = *rig.window;
        // The cycle is started from the metrology sheet of the settings page, which is built on
        // entry.
        w.PageControl1->setCurrentIndex(1);
        rig.TStuning()->PageControlSetAllParam->setCurrentWidget(rig.TStuning()->TSSetMetrol);
        rig.Metrology()->BitBtnSetNet->click();
        const int slave = rig.port.lastFrame().at(0);       // answered by the number asked
        rig.port.receive(readAnswer(slave, bytes({0, 0}))); // four-wire
        // Firing TimerSetAuto moves the cycle on to the ratio request, which is answered with
        // sixteen zero bytes.
        QVERIFY(rig.timer("TimerSetAuto")->fire());
        rig.port.receive(readAnswer(slave, QByteArray(16, '\0')));
    }

    void runnerGivesUpAfterTenFailures()
    {
        // Ten rounds each fire the runner and let its request time out, bringing StepRetry to 10.
        // The next tick gives up: the cycle stops, the counter goes back to 0, and the Старт
        // caption and Выход return.
        WindowRig rig;
        startMetrology(rig);
        Link &link = rig.link();
        // After startMetrology the cycle is running and holds Выход and the measure page.
        QVERIFY(rig.Metrology()->NetActive);
        QVERIFY(!rig.window->BitBtnExit->isEnabled());
        QVERIFY(!rig.TS_Tavro()->isEnabled());
        FakeTimer *runner = rig.timer("TimerSetAuto");
        for (int i = 0; i < 10; ++i) {
            QVERIFY(runner->fire());
            QVERIFY(rig.timer("TimerWaitAnsw")->fire());
        }
        QCOMPARE(link.runner().StepRetry(), std::uint16_t(10));
        QVERIFY(runner->fire());
        QVERIFY(!rig.Metrology()->NetActive);
        QVERIFY(!runner->isActive());
        QCOMPARE(link.runner().StepRetry(), std::uint16_t(0));
        QCOMPARE(rig.Metrology()->BitBtnSetNet->text(), QStringLiteral("   Старт"));
        QVERIFY(rig.window->BitBtnExit->isEnabled());
        // The current outputs leave their adjustment mode whether their cycle ran or not.
        QCOMPARE(rig.port.lastFrame(), withCrc(bytes({0x01, 0x06, 0x02, 0xFE, 0x00, 0x00})));
    }

    void leavingTheSheetOrTabEndsTheCycle_data()
    {
        // Rows leave the running cycle either through another settings sheet or through another
        // main tab.
        QTest::addColumn<bool>("otherTab");
        QTest::newRow("another sheet") << false;
        QTest::newRow("another tab") << true;
    }
    void leavingTheSheetOrTabEndsTheCycle()
    {
        QFETCH(bool, otherTab);
        WindowRig rig;
        startMetrology(rig);
        MainWindow &w = *rig.window;
        QVERIFY(rig.Metrology()->NetActive);
        if (otherTab)
            w.PageControl1->setCurrentIndex(0);
        else
            rig.TStuning()->PageControlSetAllParam->setCurrentWidget(rig.TStuning()->TSSetCurrent);
        // Either way the cycle stops, its timer stops, and the measure page, Выход and
        // GroupBoxNetSchKp are enabled again.
        QVERIFY(!rig.Metrology()->NetActive);
        QVERIFY(!rig.timer("TimerSetAuto")->isActive());
        QVERIFY(rig.TS_Tavro()->isEnabled() && w.BitBtnExit->isEnabled());
        QVERIFY(rig.GroupBoxNetSchKp()->isEnabled());
    }

    // What each cycle locks while it runs, and what it leaves when it stops, through the real wiring.
    void cyclesLockAndReleaseThroughTheWindow()
    {
        WindowRig rig;
        MainWindow &w = *rig.window;
        // True when Выход and the three pages the cycles can lock are all enabled.
        auto unlocked = [&] {
            return w.BitBtnExit->isEnabled() && rig.TS_Tavro()->isEnabled() && rig.TS_ExtDev()->isEnabled() &&
                   rig.MainParams()->isEnabled();
        };
        QVERIFY(unlocked());

        // Polling holds "Выход" only.
        rig.TS_Tavro()->CheckBoxAuto->setChecked(true);
        rig.TS_Tavro()->BitBtnStart->click();
        QVERIFY(!w.BitBtnExit->isEnabled());
        // The second click stops polling.
        rig.TS_Tavro()->BitBtnStart->click();
        QVERIFY(unlocked());
        rig.port.receive(measuredAnswer()); // the last poll's answer still comes
        // That answer ends the exchange, leaving the link idle before the metrology start.
        QVERIFY(!rig.link().WaitAnsw());

        // The metrology cycle holds the other pages, the main-parameter sheet beside it and "Выход".
        startMetrology(rig);
        QVERIFY(!w.BitBtnExit->isEnabled());
        QVERIFY(!rig.TS_Tavro()->isEnabled() && !rig.TS_ExtDev()->isEnabled() && !rig.MainParams()->isEnabled());
        // The display sheet stays enabled during the metrology cycle.
        QVERIFY(rig.Display()->isEnabled());
        // A second click on BitBtnSetNet stops the cycle.
        rig.Metrology()->BitBtnSetNet->click();
        QVERIFY(unlocked());

        // The current-output cycle holds "Выход"; stopping it closes the value entry dialog.
        rig.TStuning()->PageControlSetAllParam->setCurrentWidget(rig.TStuning()->TSSetCurrent);
        CurrentOutputsSheet &outputs = *rig.CurrentOuts();
        outputs.sBitBtnSetCurr->click();
        // The answer to the current-output start puts the cycle into CurrActive.
        rig.port.receive(readAnswer(1, bytes({0, 1})));
        QVERIFY(outputs.CurrActive);
        QVERIFY(!w.BitBtnExit->isEnabled());
        // Form2 is shown by hand so that the stop can be seen to close it.
        rig.Metrology()->Form2->show();
        QVERIFY(rig.Metrology()->Form2->isVisible());
        outputs.sBitBtnSetCurr->click();
        QVERIFY(!outputs.CurrActive);
        QVERIFY(!rig.Metrology()->Form2->isVisible());
        QVERIFY(unlocked());
    }

    void pageTabsAreFortyPixelsInEverySkin()
    {
        WindowRig rig;
        // Shown so that the tab bar is laid out again under each skin.
        rig.window->show();
        for (const QString &skin : SkinNames()) {
            rig.window->SetSkin(skin);
            QTabBar *bar = rig.window->PageControl1->tabBar();
            // Only the first four tabs are checked, since index 4 is hidden by default.
            for (int i = 0; i < 4; ++i)
                QVERIFY2(
                    bar->tabRect(i).height() == 40,
                    qPrintable(QStringLiteral("%1: tab %2 is %3 px").arg(skin).arg(i).arg(bar->tabRect(i).height())));
        }
    }
};

// Creates the application, runs every test of TestMainWindow and returns QTest's result. The moc
// include below is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
