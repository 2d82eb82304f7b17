// The energy page against tavro-sim with a day of history: the counters, both profiles read down to
// the clearing time, and the clear command asked first, after which the profiles are empty.
#include "clock_sheet.h"
#include "e2e_rig.h"
#include "energy_page.h"
#include "profile_table.h"
#include "question.h"
#include "radio_group.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <ctime>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kEnergyPage = 4;

class Yes : public Question {
public:
    QStringList asked;
    bool ask(const QString &text) override
    {
        asked << text;
        return true;
    }
};

int filledRows(const ProfileTable *table)
{
    int rows = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0) && !table->item(r, 0)->text().isEmpty())
            ++rows;
    return rows;
}

// The reading runs to its end; the rig's timers are fired by hand, so each pause between its
// requests runs out as soon as the line is free.
bool readingEnds(EndToEndRig &rig, EnergyPage &page)
{
    FakeTimer *pause = rig.timer("TimerProfilePause");
    const QDeadlineTimer deadline(30000);
    while (page.reading() != EnergyPage::Reading::Idle && !deadline.hasExpired()) {
        if (!rig.link().WaitAnsw())
            pause->fire();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return page.reading() == EnergyPage::Reading::Idle;
}

} // namespace

class TestEnergyEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void profilesDownToTheClearingAndAfterIt()
    {
        EndToEndRig rig;
        // Cleared five hours ago and running since: 10 half hours, 100 three-minute intervals.
        const std::time_t now = std::time(nullptr);
        const QString state = rig.dir.filePath(QStringLiteral("sim.state"));
        QFile file(state);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("cleared %1\non %1 %2\n").arg(now - 5 * 3600).arg(now - 1).toLatin1());
        file.close();
        rig.clock.now = qint64(now) * 1000; // the profiles' time stamps count back from the PC's time
        QVERIFY(rig.start({QStringLiteral("--state"), state}));
        EnergyPage *page = rig.window->page<EnergyPage>();
        QVERIFY(page);
        Yes yes;
        page->setQuestion(&yes);
        rig.window->PageControl1->setTabVisible(kEnergyPage, true);
        rig.window->PageControl1->setCurrentIndex(kEnergyPage);

        page->sBitBtnReadEnergy->click();
        QVERIFY(rig.answered());
        QVERIFY(!page->sLabelsEnergyAp->text().isEmpty());

        page->sPageControlEn->setCurrentWidget(page->sTabSheet2);
        page->sBitBtn4->click();
        QVERIFY(readingEnds(rig, *page));
        const int halfHours = filledRows(page->StringGrid30min);
        QVERIFY2(halfHours >= 9 && halfHours <= 12, qPrintable(QString::number(halfHours)));

        page->sPageControlEn->setCurrentWidget(page->sTabSheet1);
        page->sBitBtn4->click();
        QVERIFY(readingEnds(rig, *page));
        QCOMPARE(filledRows(page->StringGrid3min), 20); // two blocks of ten
        QVERIFY(rig.messages.shown.isEmpty());

        page->sBitBtnEnClear->click();
        QCOMPARE(yes.asked, QStringList{EnergyPage::clearQuestion()});
        QVERIFY(rig.answered());
        QCOMPARE(rig.messages.informed, QStringList{QStringLiteral("Информация записана ")});
        QVERIFY(page->sBitBtnEnClear->isEnabled());

        page->sPageControlEn->setCurrentWidget(page->sTabSheet2);
        page->sBitBtn4->click();
        QVERIFY(readingEnds(rig, *page));
        QVERIFY2(filledRows(page->StringGrid30min) <= 1,
                 qPrintable(QString::number(filledRows(page->StringGrid30min))));
    }

    // With "Авто опрос" ticked on the first page, a reading of another page ends when it ends: no
    // request goes after it and the poll's period does not start.
    void readingsOfOtherPagesAreNotPolled_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::newRow("energy counters") << "energy";
        QTest::newRow("clearing date") << "clearing";
        QTest::newRow("clock") << "clock";
        QTest::newRow("3-minute profile") << "3-minute";
        QTest::newRow("30-minute profile") << "30-minute";
    }
    void readingsOfOtherPagesAreNotPolled()
    {
        QFETCH(QString, reading);
        EndToEndRig rig;
        // Cleared an hour ago and running since: two half hours, twenty three-minute intervals.
        const std::time_t now = std::time(nullptr);
        const QString state = rig.dir.filePath(QStringLiteral("sim.state"));
        QFile file(state);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("cleared %1\non %1 %2\n").arg(now - 3600).arg(now - 1).toLatin1());
        file.close();
        rig.clock.now = qint64(now) * 1000;
        QVERIFY(rig.start({QStringLiteral("--state"), state}));
        rig.page().CheckBoxAuto->setChecked(true);
        int sent = 0;
        QObject watch;
        connect(&rig.link(), &Link::inquirySent, &watch, [&sent] { ++sent; });

        if (reading == QStringLiteral("clock")) {
            SettingsPage &settings = *rig.TStuning();
            settings.revealHidden();
            rig.window->PageControl1->setCurrentWidget(&settings);
            settings.PageControlSetAllParam->setCurrentWidget(settings.TSSetTime);
            settings.TimeAndPulse->sBitBtnReadTime->click();
            QVERIFY(rig.answered());
            QVERIFY(!settings.TimeAndPulse->sLabelTimeRW->text().isEmpty());
        } else {
            EnergyPage &page = *rig.window->page<EnergyPage>();
            rig.window->PageControl1->setTabVisible(kEnergyPage, true);
            rig.window->PageControl1->setCurrentIndex(kEnergyPage);
            if (reading == QStringLiteral("energy")) {
                page.sBitBtnReadEnergy->click();
                QVERIFY(rig.answered());
                QVERIFY(!page.sLabelsEnergyAp->text().isEmpty());
            } else if (reading == QStringLiteral("clearing")) {
                page.sBitBtnReadClrEnergyTime->click();
                QVERIFY(rig.answered());
                QVERIFY(!page.sLabelClrEnergyTime->text().isEmpty());
            } else {
                const bool threeMinute = reading == QStringLiteral("3-minute");
                page.sPageControlEn->setCurrentWidget(threeMinute ? page.sTabSheet1 : page.sTabSheet2);
                page.sBitBtn4->click();
                QVERIFY(readingEnds(rig, page));
                QVERIFY(filledRows(threeMinute ? page.StringGrid3min : page.StringGrid30min) > 0);
            }
        }
        QVERIFY(sent >= 1);
        QVERIFY(!rig.link().WaitAnsw());
        const int ended = sent;
        auto *poll = qobject_cast<FakeTimer *>(rig.page().TimerAuto);
        QVERIFY(poll);
        QVERIFY(!poll->isActive());
        for (const char *name : {"TimerAuto", "TimerSetAuto", "TimerWaitAnsw"})
            rig.timer(name)->fire();
        QCOMPARE(sent, ended);
        QVERIFY(!rig.link().WaitAnsw());
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.page().CheckBoxAuto->isChecked());
    }

    // The clock sheet against the simulated instrument: set its clock to the PC's, read it back
    // with no difference to speak of; the pulse output mode written and read back.
    void clockAndPulseOutput()
    {
        EndToEndRig rig;
        rig.clock.now = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(rig.start({}));
        SettingsPage &settings = *rig.TStuning();
        ClockSheet &sheet = *settings.TimeAndPulse;
        settings.revealHidden();
        rig.window->PageControl1->setCurrentWidget(&settings);
        settings.PageControlSetAllParam->setCurrentWidget(settings.TSSetTime);

        sheet.sCheckSaveCurrTime->setChecked(true);
        sheet.sBitBtnWriteTime->click();
        QVERIFY(rig.answered());
        QCOMPARE(rig.messages.informed, QStringList{QStringLiteral("Информация записана ")});
        sheet.sBitBtnReadTime->click();
        QVERIFY(rig.answered());
        QVERIFY(!sheet.sLabelTimeRW->text().isEmpty());
        QVERIFY2(sheet.sLabelDifTime->text().contains(QRegularExpression(QStringLiteral("^00:00:0[0-5]$"))) ||
                     sheet.sLabelDifTime->text().startsWith(QStringLiteral("0")),
                 qPrintable(sheet.sLabelDifTime->text()));

        sheet.RGImpuls->setItemIndex(3);
        sheet.sBitBtnSaveImpuls->click();
        QVERIFY(rig.answered());
        sheet.RGImpuls->setItemIndex(0);
        sheet.sBitBtnReadImpuls->click();
        QVERIFY(rig.answered());
        QCOMPARE(sheet.RGImpuls->itemIndex(), 3);
        QCOMPARE(rig.messages.shown.size(), 2); // the two confirmations, nothing else
    }
};

QTEST_MAIN(TestEnergyEndToEnd)
#include "tst_energy_e2e.moc"
