#include "monitor_cost.h"

#include "measure_page.h"
#include "probes.h"
#include "rig.h"

using namespace tavro;

namespace bench {

namespace {

// Polls per second over ms of polling, from the first answer in that time to the last.
double pollsPerSecond(Link &link, int ms)
{
    PollCounter counter;
    QObject watch;
    watchAnswers(link, RequestTag::Measure, &watch, nullptr, [&] { counter.answered(); });
    counter.begin();
    runFor(ms);
    return counter.perSecond();
}

} // namespace

// Closed and open in turn, closed first and last, so a drift of the machine's load does not count
// as the monitor's cost.
double measureMonitorCost(int baud, int seconds)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    const QString tool = QStringLiteral("Монитор обмена");
    showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);
    runFor(500); // settle
    Link &link = bench.link();
    double closed = 0, open = 0;
    for (int turn = 0; turn < 5; ++turn) {
        const bool monitorOpen = turn % 2 == 1;
        if (monitorOpen)
            bench.window->openTool(tool);
        else if (QWidget *monitor = bench.window->tool(tool))
            monitor->close();
        runFor(300);
        (monitorOpen ? open : closed) += pollsPerSecond(link, seconds * 1000) / (monitorOpen ? 2 : 3);
    }
    stopPolling(page);
    return closed > 0 ? open / closed : 0;
}

} // namespace bench
