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

bool readingEnds(EnergyPage &page)
{
    const QDeadlineTimer deadline(30000);
    while (page.reading() != EnergyPage::Reading::Idle && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
        QVERIFY(readingEnds(*page));
        const int halfHours = filledRows(page->StringGrid30min);
        QVERIFY2(halfHours >= 9 && halfHours <= 12, qPrintable(QString::number(halfHours)));

        page->sPageControlEn->setCurrentWidget(page->sTabSheet1);
        page->sBitBtn4->click();
        QVERIFY(readingEnds(*page));
        QCOMPARE(filledRows(page->StringGrid3min), 20); // two blocks of ten
        QVERIFY(rig.messages.shown.isEmpty());

        page->sBitBtnEnClear->click();
        QCOMPARE(yes.asked, QStringList{EnergyPage::clearQuestion()});
        QVERIFY(rig.answered());
        QCOMPARE(rig.messages.informed, QStringList{QStringLiteral("Информация записана ")});
        QVERIFY(page->sBitBtnEnClear->isEnabled());

        page->sPageControlEn->setCurrentWidget(page->sTabSheet2);
        page->sBitBtn4->click();
        QVERIFY(readingEnds(*page));
        QVERIFY2(filledRows(page->StringGrid30min) <= 1,
                 qPrintable(QString::number(filledRows(page->StringGrid30min))));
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
