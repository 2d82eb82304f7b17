// Reading and writing the instrument's configuration against tavro-sim: every value written is
// what the instrument then holds, and reading it back shows the same.
#include "display_sheet.h"
#include "e2e_rig.h"
#include "main_params_sheet.h"
#include "scheme_ratios.h"
#include "settings_page.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace tavro;
using namespace tavro::test;

namespace {

// Sets the index and then emits activated by hand, because setCurrentIndex alone does not emit
// activated, so any handler tied to the user's choice runs as if the user had picked the item.
void pick(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// Each test builds its own rig, so it gets its own simulator, settings file and window, and
// nothing carries over from one test to the next.
class TestConfigurationEndToEnd : public QObject {
    Q_OBJECT

    // Runs the main-parameter chain: the version word, then three runner ticks.
    static bool readMainParameters(EndToEndRig &rig)
    {
        // The click sends the first request of the chain, and each of the three runner ticks sends
        // one more; every step waits for its answer before the next tick, so a dropped answer or a
        // false result from fire ends the read as failed.
        rig.MainParams()->BitBtnMainParam->click();
        if (!rig.answered())
            return false;
        for (int step = 0; step < 3; ++step) {
            if (!rig.timer("TimerSetAuto")->fire() || !rig.answered())
                return false;
        }
        // The chain counts as finished only once the runner timer has stopped and the read button
        // is enabled again.
        return !rig.timer("TimerSetAuto")->isActive() && rig.MainParams()->BitBtnMainParam->isEnabled();
    }

    static bool readSchemeAndRatios(EndToEndRig &rig)
    {
        // Same pattern as the main-parameter read, but this chain has two runner ticks after the
        // button's own request.
        rig.GroupBoxNetSchKp()->BitBtnReadSchKp->click();
        if (!rig.answered())
            return false;
        for (int step = 0; step < 2; ++step)
            if (!rig.timer("TimerSetAuto")->fire() || !rig.answered())
                return false;
        return !rig.timer("TimerSetAuto")->isActive();
    }

    // Presses the write button, then lets each confirmed step's 100 ms tick run the next one, and
    // after a whole write the moment before its end is told.
    static int writeSchemeAndRatios(EndToEndRig &rig)
    {
        int steps = 0;
        rig.GroupBoxNetSchKp()->BitBtnSaveSchKp->click();
        // The loop goes on while a step is outstanding and answered; a step left unanswered ends
        // it with its request still pending, and a false fire from the save timer ends it early.
        while (rig.link().WaitAnsw() && rig.answered()) {
            ++steps;
            if (!rig.timer("TimerSaveMaxVal")->fire())
                break;
        }
        // Fired even after a write that stopped early, and its result is ignored, so callers can
        // check how a broken sequence leaves the sheet.
        rig.timer("TimerSaveDone")->fire();
        // A complete write answers seven steps, which the tests below expect.
        return steps;
    }

private slots:
    // Each row gives the version the simulator reports and whether the port-2 controls should be
    // enabled for it.
    void readsOldAndNewInstruments_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("port2");
        QTest::newRow("17-word instrument") << "238" << true;
        QTest::newRow("10-word instrument") << "150" << false;
    }
    void readsOldAndNewInstruments()
    {
        QFETCH(QString, version);
        QFETCH(bool, port2);
        EndToEndRig rig;
        // The device number passed here has to come back in EditNumDev, which shows that the field
        // is filled from the instrument's answer.
        QVERIFY(rig.start({"--version", version, "--device-number", "765432"}));
        QVERIFY(readMainParameters(rig));
        MainParamsSheet &m = *rig.MainParams();
        QCOMPARE(m.StaticTextVersPrg->text(), version);
        QCOMPARE(m.StaticTextNumMeasureParam->text(), QStringLiteral("31"));
        QCOMPARE(m.EditNumDev->text(), QStringLiteral("765432"));
        QCOMPARE(m.EditReadLog->text(), QStringLiteral("1"));
        QCOMPARE(m.ComboBoxBaudComA->currentText(), QStringLiteral("9600"));
        QCOMPARE(m.sComboBoxStatComB->isEnabled(), port2);
        // An index of -1 is Qt's value for no current item, so with port2 false both port-2 boxes
        // are expected to stay unset.
        QCOMPARE(m.sComboBoxStatComB->currentIndex(), port2 ? 1 : -1);
        QCOMPARE(m.ComboBoxBaudComB->currentIndex(), port2 ? 3 : -1);
        QCOMPARE(rig.Display()->ComboBoxBrightness->currentIndex(), 2);
        QCOMPARE(rig.Display()->ITEUstMax00->text(), QStringLiteral("0"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void everyValueWrittenReadsBack()
    {
        EndToEndRig rig;
        QVERIFY(rig.start({}));
        MainWindow &w = *rig.window;
        QVERIFY(readMainParameters(rig));
        // The message text the window shows after each successful write; the count checked below
        // depends on it.
        const QString written = QStringLiteral("Информация записана ");

        DisplaySheet &d = *rig.Display();
        pick(d.ComboBoxBrightness, 1);
        d.BitBtnWriteBrightness->click();
        QVERIFY(rig.answered());
        pick(d.ComboBoxIndParam0, 3);  // Ток Ia: setpoints 120 / 0
        pick(d.ComboBoxIndParam1, 9);  // Мощность активная Pa: 120 / -120
        pick(d.ComboBoxIndParam2, 25); // Частота F: 100 / 0
        d.BitBtnSaveIndParam->click();
        QVERIFY(rig.answered());
        d.ITEUstMax00->setText("110");
        d.BitBtnSaveUst->click();
        QVERIFY(rig.answered());

        MainParamsSheet &m = *rig.MainParams();
        m.EditNumDev->setText("4321");
        m.BitBtnSaveNumDev->click();
        QVERIFY(rig.answered());
        pick(m.sComboBoxStatComB, 0); // "Информ.": the port-2 speed falls back to 9600 and is locked
        m.sBitBtnWriteStatysComB->click();
        QVERIFY(rig.answered());
        QVERIFY(!m.ComboBoxBaudComB->isEnabled());

        SchemeRatiosArea &s = *rig.GroupBoxNetSchKp();
        pick(s.ComboBoxSetSch, 1); // four-wire
        s.ComboBoxMaxValU->setEditText("10000");
        s.ComboBoxMaxValI->setEditText("200");
        QCOMPARE(writeSchemeAndRatios(rig), 7);
        QVERIFY(!w.sProgressBarSchKp->isVisible());
        // Brightness, indicator parameters, setpoint, device number and port-2 status make five
        // writes, and the scheme sequence adds one more message, giving six in all.
        QCOMPARE(rig.messages.shown, QStringList(6, written)); // five writes and the scheme sequence
        QCOMPARE(rig.link().statistics().CntNoAnsw, std::uint32_t(0));

        // Everything again from the instrument.
        d.ITEUstMax00->clear();
        // ITEUstMax00 was cleared just above, so the "110" checked below can only have come from
        // this read.
        QVERIFY(readMainParameters(rig));
        QCOMPARE(d.ComboBoxBrightness->currentIndex(), 1);
        QCOMPARE(d.ComboBoxIndParam0->currentIndex(), 3);
        QCOMPARE(d.ComboBoxIndParam1->currentIndex(), 9);
        QCOMPARE(d.ComboBoxIndParam2->currentIndex(), 25);
        QCOMPARE(d.ITEUstMax00->text(), QStringLiteral("110"));
        QCOMPARE(d.ITEUstMin01->text(), QStringLiteral("-120"));
        QCOMPARE(d.ITEUstMax02->text(), QStringLiteral("100"));
        QCOMPARE(m.EditNumDev->text(), QStringLiteral("4321"));
        QCOMPARE(m.sComboBoxStatComB->currentIndex(), 0);
        QCOMPARE(m.StaticTextSchInp->text(), QStringLiteral("четырехпроводная"));

        // The voltage text is cleared first for the same reason, so the "10000" seen after the
        // read is the instrument's.
        s.ComboBoxMaxValU->setEditText("");
        QVERIFY(readSchemeAndRatios(rig));
        QCOMPARE(s.ComboBoxSetSch->currentIndex(), 1);
        QVERIFY(!s.ComboBoxCurrMeasure->isEnabled());
        // The instrument keeps 1.3 times the primary values written; they show as written.
        QCOMPARE(s.UMax, 13000.0f);
        QCOMPARE(s.IMax, 260.0f);
        QCOMPARE(s.ComboBoxMaxValU->currentText(), QStringLiteral("10000"));
        // The current shows with one decimal in the locale's separator: 260 / 1.3 = 200, which
        // shows as "200.0" in a dot locale and "200,0" in a comma locale.
        QCOMPARE(s.ComboBoxMaxValI->currentText(), QStringLiteral("200") + QLocale().decimalPoint() + "0");
    }

    // What a read shows, written back unchanged, is what the next read shows: the instrument keeps
    // the values it had.
    void ratiosWrittenAsReadReadTheSame_data()
    {
        QTest::addColumn<QStringList>("first"); // written before the round; none: as the instrument comes
        QTest::addColumn<int>("scheme");
        // The locale's separator is used so that "7.5" is typed the way the field expects to parse
        // it.
        const QString s = QLocale().decimalPoint();
        QTest::newRow("as the instrument comes: 100/100 V, 5/5 A, four-wire") << QStringList() << 1;
        QTest::newRow("6000/100 V, 150/1 A, three-wire") << QStringList{"6000", "100", "150", "1"} << 0;
        QTest::newRow("10500/110 V, 7.5/5 A, four-wire") << QStringList{"10500", "110", "7" + s + "5", "5"} << 1;
    }
    void ratiosWrittenAsReadReadTheSame()
    {
        QFETCH(QStringList, first);
        QFETCH(int, scheme);
        EndToEndRig rig;
        QVERIFY(rig.start({}));
        SchemeRatiosArea &s = *rig.GroupBoxNetSchKp();
        // This order matches both the order of the four texts in a row's first list and the order
        // of the values lambda.
        const QList<QComboBox *> fields{s.ComboBoxMaxValU, s.ComboBoxMaxValU_, s.ComboBoxMaxValI, s.ComboBoxMaxValI_};
        const auto texts = [&] {
            QStringList shown;
            for (QComboBox *box : fields)
                shown << box->currentText();
            return shown;
        };
        // Captures the numbers the sheet holds, so the second read can be checked against them
        // exactly and not only by their rounded text.
        const auto values = [&] { return QList<float>{s.UMax, s.USec, s.IMax, s.ISec}; };
        // Rows with values write them first; after that, every row runs the same read, write, read
        // round.
        if (!first.isEmpty()) {
            pick(s.ComboBoxSetSch, scheme);
            for (int i = 0; i < 4; ++i)
                fields[i]->setEditText(first[i]);
            QCOMPARE(writeSchemeAndRatios(rig), 7);
        }

        QVERIFY(readSchemeAndRatios(rig));
        const QStringList read = texts();
        const QList<float> kept = values();
        QCOMPARE(s.ComboBoxSetSch->currentIndex(), scheme);
        QCOMPARE(writeSchemeAndRatios(rig), 7);
        QCOMPARE(texts(), read); // the write changes nothing on the screen
        QVERIFY(readSchemeAndRatios(rig));
        QCOMPARE(texts(), read);
        QCOMPARE(values(), kept);
        QCOMPARE(s.ComboBoxSetSch->currentIndex(), scheme);
        // One success message for each full write: one for the round itself, plus one more when
        // the row wrote its own values first.
        QCOMPARE(rig.messages.shown, QStringList(first.isEmpty() ? 1 : 2, QStringLiteral("Информация записана ")));
    }

    void programFollowsNewLogicalNumberAndSpeed()
    {
        EndToEndRig rig;
        QVERIFY(rig.start({}));
        MainParamsSheet &m = *rig.MainParams();
        QVERIFY(readMainParameters(rig));

        // After the write, the address fields on the measure and settings pages must follow the
        // new logical number.
        m.EditReadLog->setText("17");
        m.BitBtnWriteLog->click();
        QVERIFY(rig.answered());
        QCOMPARE(rig.TS_Tavro()->Edit1->text(), QStringLiteral("17"));
        QCOMPARE(rig.TStuning()->Edit2->text(), QStringLiteral("17"));

        // Index 4 of the baud box is 19200, which the asserts below expect to see on the port, on
        // the measure page and in the settings file.
        pick(m.ComboBoxBaudComA, 4); // 19200
        m.BitBtnWriteBaudComA->click();
        QVERIFY(rig.answered());
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(rig.TS_Tavro()->ComboBoxBaud1->currentText(), QStringLiteral("19200"));
        // A fresh AppSettings over the same file reads 19200, so the speed was saved to disk and
        // not only kept in memory.
        QCOMPARE(AppSettings(rig.settings.filePath()).speed(), 19200);

        QVERIFY(readMainParameters(rig)); // addressed to 17 now
        QCOMPARE(m.EditReadLog->text(), QStringLiteral("17"));
        QCOMPARE(m.ComboBoxBaudComA->currentText(), QStringLiteral("19200"));

        m.EditReadLog->setText("300"); // refused: the instrument would become unreachable
        // The unchanged request count, together with no pending exchange, shows that the refused
        // number was never sent.
        const int sent = int(rig.link().statistics().CntAllEnquiry);
        m.BitBtnWriteLog->click();
        QVERIFY(!rig.link().WaitAnsw());
        QCOMPARE(int(rig.link().statistics().CntAllEnquiry), sent);
        QVERIFY(rig.messages.shown.last().startsWith(QStringLiteral("Логический номер должен")));
    }

    void chainsSurviveAMissingAnswer_data()
    {
        QTest::addColumn<bool>("mainParameters");
        QTest::newRow("main-parameter chain") << true;
        QTest::newRow("scheme and ratios") << false;
    }
    void chainsSurviveAMissingAnswer()
    {
        QFETCH(bool, mainParameters);
        EndToEndRig rig;
        QVERIFY(rig.start({"--drop-every", "2"})); // the chain's second request goes unanswered first
        if (mainParameters)
            rig.MainParams()->BitBtnMainParam->click();
        else
            rig.GroupBoxNetSchKp()->BitBtnReadSchKp->click();
        QVERIFY(rig.answered());
        FakeTimer *runner = rig.timer("TimerSetAuto");
        // Eight ticks bound the loop; when a request is dropped, firing the time-out frees the
        // link so the runner can ask again at its next tick.
        for (int tick = 0; tick < 8 && runner->isActive(); ++tick) {
            runner->fire();
            if (!rig.answered())
                rig.fireTimeout(); // the runner asks again at its next tick
        }
        // A stopped runner means the chain reached its end in spite of the dropped answer.
        QVERIFY(!runner->isActive());
        QVERIFY(rig.link().statistics().CntNoAnsw >= 1);
        if (mainParameters) {
            // With no --version argument, the simulator reports the version that the test expects
            // here.
            QCOMPARE(rig.MainParams()->StaticTextVersPrg->text(), QStringLiteral("238"));
            QVERIFY(!rig.Display()->ITEUstMax00->text().isEmpty());
        } else {
            // The instrument keeps 1.3 times the rated primary current: 6.5 shows as 5.0.
            QCOMPARE(rig.GroupBoxNetSchKp()->IMax, 6.5f);
            QCOMPARE(rig.GroupBoxNetSchKp()->ComboBoxMaxValI->currentText(),
                     QStringLiteral("5") + QLocale().decimalPoint() + "0");
        }
    }

    void writeSequenceStopsOnExceptionAndOnTimeout_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("message");
        // The first row makes the simulator answer one write step with an exception, after four
        // answered steps; the second drops every third request, so only two steps are answered.
        QTest::newRow("exception at the secondary voltage")
            << QStringList{"--exception", "2052:2"} << 4 << "Адрес данных указанный в запросе недоступен";
        QTest::newRow("no answer at the third step") << QStringList{"--drop-every", "3"} << 2 << QString();
    }
    void writeSequenceStopsOnExceptionAndOnTimeout()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, answered);
        QFETCH(QString, message);
        EndToEndRig rig;
        QVERIFY(rig.start(simArgs));
        SchemeRatiosArea &s = *rig.GroupBoxNetSchKp();
        const int steps = writeSchemeAndRatios(rig);
        QCOMPARE(steps, answered);
        // After a dropped step the request is still pending, so the test fires the time-out to end
        // it before checking the sheet.
        if (rig.link().WaitAnsw())
            rig.fireTimeout();
        // After either kind of stop, no further step is scheduled, the progress bar is hidden and
        // the sheet and its write button can be used again.
        QVERIFY(!rig.timer("TimerSaveMaxVal")->isActive());
        QVERIFY(!rig.window->sProgressBarSchKp->isVisibleTo(rig.window.get()));
        QVERIFY(s.isEnabled() && s.BitBtnSaveSchKp->isEnabled());
        if (!message.isEmpty())
            QCOMPARE(rig.messages.shown.last(), message);
        // A sequence that stopped early must never report success.
        QVERIFY(!rig.messages.shown.contains(QStringLiteral("Информация записана ")));
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot as a test;
// the moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConfigurationEndToEnd)
#include "tst_configuration_e2e.moc"
