// The information channel page and the external indicator page against tavro-sim: frames
// streamed at 9600 baud are shown as they come, a spoilt frame is reported, the watchdog's blank
// page fills again with the next frame, and a configuration written to the indicator reads back.
#include "e2e_rig.h"
#include "ext_dev_page.h"
#include "info_channel_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kChannelPage = 3;
constexpr int kDevicesPage = 2;
constexpr int kFramesMs = 5000; // several windows of three frames at 9600 baud

bool waitFor(const std::function<bool()> &done, int ms = kFramesMs)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace

class TestDevicesEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void channelFramesAreShown()
    {
        EndToEndRig rig;
        QVERIFY(rig.start({QStringLiteral("--channel-only"), QStringLiteral("--emulate-line")}));
        auto *page = rig.pageOf<InfoChannelPage>();
        rig.window->PageControl1->setCurrentIndex(kChannelPage);
        QVERIFY(rig.link().ChanListening());
        QVERIFY(waitFor([page] { return !page->EditChanUa->text().isEmpty(); }));
        // The simulated grid: about 230 V, 5 A, 50 Hz.
        QVERIFY2(qAbs(rig.shown(page->EditChanUa) - 230) < 30, qPrintable(page->EditChanUa->text()));
        QVERIFY2(qAbs(rig.shown(page->EditChanFrec) - 50) < 1, qPrintable(page->EditChanFrec->text()));
        QCOMPARE(page->StaticTextDevSatus->text(), QStringLiteral("  норма"));
        QCOMPARE(page->sEditNetAddr->text(), QStringLiteral("1"));
        QVERIFY(page->LabelChanInfoMess->text().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());

        // The watchdog blanks the page; the next frame fills it again.
        QVERIFY(rig.timer("TimerChanInfo")->fire());
        QCOMPARE(page->LabelChanInfoMess->text(), QStringLiteral("информация отсутствует"));
        QVERIFY(page->EditChanUa->text().isEmpty());
        QVERIFY(waitFor([page] { return !page->EditChanUa->text().isEmpty(); }));
        QVERIFY(page->LabelChanInfoMess->text().isEmpty());

        // Leaving the page ends the listening: the stream is no longer read.
        rig.window->PageControl1->setCurrentIndex(0);
        QVERIFY(!rig.link().ChanListening());
    }

    void spoiltFramesAreReported()
    {
        EndToEndRig rig;
        QVERIFY(rig.start({QStringLiteral("--channel-only"), QStringLiteral("--emulate-line"),
                           QStringLiteral("--channel-corrupt-every"), QStringLiteral("1")}));
        auto *page = rig.pageOf<InfoChannelPage>();
        rig.window->PageControl1->setCurrentIndex(kChannelPage);
        QVERIFY(waitFor(
            [&rig] { return rig.window->StatusPanel1->text() == QStringLiteral("  Ошибка контрольной суммы !"); }));
        QVERIFY(page->EditChanUa->text().isEmpty());
    }

    void indicatorKeepsWhatIsWritten()
    {
        EndToEndRig rig;
        QVERIFY(rig.start({}));
        auto *page = rig.pageOf<ExtDevPage>();
        rig.window->PageControl1->setCurrentIndex(kDevicesPage);
        page->CBIndParamName00->setCurrentIndex(6); // Uab
        page->CBIndParamName00Change();
        page->CBIndParamName02->setCurrentIndex(25); // F
        page->CBIndParamName02Change();
        page->TEUstMax00->setText(QStringLiteral("110"));
        const QString upper0 = page->TEUstMax00->text();
        const QString lower2 = page->TEUstMin02->text();
        page->BitBtnSave->click();
        QVERIFY(rig.answered());
        QVERIFY(rig.messages.shown.isEmpty());

        // Something else on the screen, then the indicator's own configuration read back.
        page->CBIndParamName00->setCurrentIndex(0);
        page->CBIndParamName02->setCurrentIndex(0);
        page->TEUstMax00->clear();
        page->BitBtnRead->click();
        QVERIFY(rig.answered());
        QCOMPARE(page->CBIndParamName00->currentIndex(), 6);
        QCOMPARE(page->CBIndParamName02->currentIndex(), 25);
        QCOMPARE(page->TEUstMax00->text(), upper0);
        QCOMPARE(page->TEUstMin02->text(), lower2);
        QVERIFY(rig.messages.shown.isEmpty());

        // The instrument on the same line still answers its own requests.
        rig.window->PageControl1->setCurrentIndex(0);
        rig.page().BitBtnStart->click();
        QVERIFY(rig.answered());
        QVERIFY(!rig.page().findChild<QLineEdit *>(QStringLiteral("EditUa"))->text().isEmpty());
    }
};

QTEST_MAIN(TestDevicesEndToEnd)
#include "tst_devices_e2e.moc"
