/*
 * Times each long operation in a BenchWindow against the least time the line and the operation's
 * pauses allow: 1 means exactly that bound, and above 1 means slower. msUntilAnswer times the two
 * operations that a button starts, while the profile and channel measures count answers or frames
 * themselves. A failed start gives -1, or an empty ChannelResult.
 */
#include "long_operations.h"

#include "energy_page.h"
#include "info_channel_page.h"
#include "main_params_sheet.h"
#include "probes.h"
#include "rig.h"
#include "scheme_ratios.h"
#include "settings_page.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace tavro;

namespace bench {

namespace {

// Runs until the answer with tag arrives (the window's handler decodes it); its time from now in
// milliseconds, or -1 when it did not come within limitMs.
double msUntilAnswer(BenchWindow &bench, RequestTag tag, const std::function<void()> &start, int limitMs)
{
    // The clock starts just before start(), so building the window is not counted. Each call of
    // the first callback stamps checkedMs, and the second copies the latest stamp into ms and ends
    // the loop. If limitMs passes first, the timer ends the loop and ms stays -1.
    QElapsedTimer wall;
    QEventLoop loop;
    double ms = -1;
    double checkedMs = -1;
    QObject watch;
    watchAnswers(
        bench.link(), tag, &watch, [&] { checkedMs = double(wall.nsecsElapsed()) / 1e6; },
        [&] {
            ms = checkedMs;
            loop.quit();
        });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    wall.start();
    start();
    loop.exec();
    return ms;
}

} // namespace

// The chain of a 17-word instrument: the version word, then three runner ticks for the block, the
// display lines and the setpoints.
double measureMainParameterChain(int baud)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    MainParamsSheet &sheet = *bench.settingsPage().MainParams;
    const double ms = msUntilAnswer(
        bench, RequestTag::Setpoints, [&] { sheet.BitBtnMainParam->click(); }, 10000);
    // The bound is three 1000 ms runner ticks plus wireMs for the bytes of the four exchanges
    // summed here.
    const int bytes = 4 * 8 + (5 + 2) + (5 + 34) + (5 + 12) + (5 + 12);
    return ms / (3 * 1000.0 + wireMs(bytes, baud));
}

// Seven exchanges and six 100 ms steps.
double measureSchemeWrite(int baud)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    SchemeRatiosArea &area = *bench.settingsPage().GroupBoxNetSchKp;
    const double ms = msUntilAnswer(
        bench, RequestTag::SaveStore, [&] { area.BitBtnSaveSchKp->click(); }, 10000);
    const int bytes = 3 * (8 + 8) + 4 * (13 + 8);
    // Six 100 ms steps plus wireMs for the bytes of the seven exchanges; a result of 1.05 means 5
    // % over the bound.
    return ms / (6 * 100.0 + wireMs(bytes, baud));
}

// The time from the first record's answer to the last against one exchange plus the 100 ms pause
// per record.
double measureProfilePace()
{
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString state = dir.filePath(QStringLiteral("sim.state"));
    QFile file(state);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // The state file, passed with --state, gives times relative to now: 49 × 1800 s reaches 24.5
    // hours back.
    file.write(QStringLiteral("cleared %1\non %1 %2\n").arg(now - 49 * 1800).arg(now - 1).toLatin1());
    file.close();
    BenchWindow bench;
    if (!bench.start(lineAt(9600) + QStringList{QStringLiteral("--state"), state}))
        return -1;
    EnergyPage &page = bench.pageOf<EnergyPage>();
    bench.window->PageControl1->setTabVisible(bench.window->PageControl1->indexOf(&page), true);
    bench.window->PageControl1->setCurrentWidget(&page);
    page.sPageControlEn->setCurrentWidget(page.sTabSheet2);
    Link &link = bench.link();
    QElapsedTimer wall;
    wall.start();
    qint64 firstNs = -1, lastNs = -1;
    int records = 0;
    QObject watch;
    // Only Profile30min answers are timed; watch is the connection's context, so Qt drops the
    // handler once watch goes out of scope.
    QObject::connect(&link, &Link::answerAccepted, &watch, [&] {
        if (link.SentTag() != RequestTag::Profile30min)
            return;
        lastNs = wall.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
        ++records;
    });
    page.sBitBtn4->click();
    const QDeadlineTimer deadline(120000);
    while (page.reading() != EnergyPage::Reading::Idle && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // At least two answers are needed for one interval: with 10 records, the first-to-last span is
    // divided by 9 record paces.
    if (records < 2)
        return -1;
    const double perRecordMs = wireMs(11 + 25, 9600) + 100;
    return double(lastNs - firstNs) / 1e6 / ((records - 1) * perRecordMs);
}

ChannelResult measureChannel(int seconds)
{
    BenchWindow bench;
    if (!bench.start({QStringLiteral("--channel-only"), QStringLiteral("--emulate-line")}))
        return {};
    bench.window->PageControl1->setCurrentWidget(&bench.pageOf<InfoChannelPage>());
    runFor(3000); // settle: the first windows, the page's first texts
    int shown = 0;
    QObject watch;
    QObject::connect(&bench.link(), &Link::channelFrame, &watch, [&shown](const std::uint8_t *frame) {
        if (frame)
            ++shown;
    });
    // The memory baseline is taken after the 3 s settle, so start-up allocation does not count as
    // growth; frames that arrive as null are not counted as shown.
    const double rss0 = residentMb(QCoreApplication::applicationPid());
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    ChannelResult r;
    const double windowsPerSecond = 9600.0 / kBitsPerByte / (3 * kChannelFrameLength);
    r.shownRatio = shown / elapsed / windowsPerSecond;
    r.rssGrowthMb = residentMb(QCoreApplication::applicationPid()) - rss0;
    return r;
}

} // namespace bench
