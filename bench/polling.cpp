/*
 * Takes the polling benchmarks against the simulator. measurePolling counts the window's Measure
 * answers at period 1 over a timed span, measureLibmodbus does the same reads with a plain master,
 * and measureBareWindow repaints a window of the same shape at the program's rate to give Qt's own
 * cost. comparePolling alternates these over several rounds and keeps medians, which
 * printComparison and reportComparison turn into a table and bounded ratios. Idle processor use
 * and the metrology cycle's cost and drift are measured separately.
 */
#include "polling.h"

#include "app_settings.h"
#include "measure_page.h"
#include "measured_values_panel.h"
#include "metrology_panel.h"
#include "numbers.h"
#include "reference_master.h"
#include "report.h"
#include "rig.h"
#include "settings_page.h"
#include "skins.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tavro;

namespace bench {

PollResult measurePolling(int baud, int seconds, bool shown)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return {};
    if (shown)
        showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);
    runFor(500); // settle

    Link &link = bench.link();
    PollCounter counter;
    QObject watch;
    watchAnswers(link, RequestTag::Measure, &watch, nullptr, [&] { counter.answered(); });
    counter.begin();
    runFor(seconds * 1000);
    // The result is taken before polling stops, so stopping falls outside the span.
    const PollResult r = counter.result(baud);
    stopPolling(page);
    const LinkStatistics &stats = link.statistics();
    // Missing, corrupt or stray answers are reported on stderr but leave the result unchanged.
    if (stats.CntNoAnsw || stats.CntErrCRC || stats.CntStray)
        std::fprintf(stderr, "at %d baud: %u missing answers, %u CRC errors, %u stray answers\n", baud, stats.CntNoAnsw,
                     stats.CntErrCRC, stats.CntStray);
    return r;
}

namespace {

// A plain libmodbus master reading the same 62 registers from the same simulator, back to back.
PollResult measureLibmodbus([[maybe_unused]] int baud, [[maybe_unused]] int seconds)
{
#if TAVRO_HAVE_LIBMODBUS
    test::SimProcess sim(lineAt(baud));
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
        return {};
    }
    ReferenceMaster master;
    if (!master.open(sim.devicePath(), baud))
        return {};
    QElapsedTimer settle;
    settle.start();
    // Half a second of uncounted reads comes first, as the window's settle does.
    while (settle.elapsed() < 500)
        master.readMeasured();
    PollCounter counter;
    counter.begin();
    // Reads run back to back, bounded by the counter's own wall clock, and only reads that return
    // an answer count.
    while (counter.wall.elapsed() < seconds * 1000)
        if (master.readMeasured())
            counter.answered();
    return counter.result(baud);
#else
    return {};
#endif
}

} // namespace

PollResult measureBareWindow(double updatesPerSecond, int seconds)
{
    ApplySkin(AppSettings::kDefaultSkin); // the program's look on a fresh start
    QWidget window;
    window.setFixedSize(846, 630);
    auto *grid = new QGridLayout(&window);
    std::vector<QLineEdit *> fields;
    for (int k = 0; k < MeasuredValuesPanel::kQuantityCount; ++k) {
        auto *field = new QLineEdit;
        field->setReadOnly(true);
        field->setFixedWidth(110);
        // Quantities go down columns of 11, each as a label then a field: k = 12 puts its label in
        // row 1, column 2 and its field in column 3.
        grid->addWidget(new QLabel(MeasuredValuesPanel::captionOf(k)), k % 11, 2 * (k / 11));
        grid->addWidget(field, k % 11, 2 * (k / 11) + 1);
        fields.push_back(field);
    }
    showExposed(window);
    runFor(300);
    int n = 0;
    PollCounter counter;
    QTimer updates;
    updates.setTimerType(Qt::PreciseTimer);
    // The interval is in whole milliseconds, at least 1. 4.5 updates per second gives round(222.2)
    // = 222 ms, and any rate under 1, including 0, is treated as 1, giving 1000 ms.
    updates.setInterval(std::max(1, int(std::lround(1000.0 / std::max(updatesPerSecond, 1.0)))));
    QObject::connect(&updates, &QTimer::timeout, [&] {
        ++n;
        for (int k = 0; k < int(fields.size()); ++k)
            fields[std::size_t(k)]->setText(
                ValueToText(ValueStyle::ThreeDecimals, float(220.0 + k + 0.001 * n), false));
        counter.answered();
    });
    counter.begin();
    updates.start();
    runFor(seconds * 1000);
    updates.stop();
    PollResult r = counter.result(9600);
    // The ratio to the wire is cleared because this repaint uses no serial line.
    r.ratio = 0;
    return r;
}

PollComparison comparePolling(int baud, int seconds, int rounds)
{
    std::vector<double> shownRate, shownCpu, hiddenCpu, refRate, refCpu, bareCpu;
    // Each round runs all four measurements in turn, so a drift in load spreads over all of them.
    // The bare window repaints at the shown window's rate from the same round.
    for (int i = 0; i < rounds; ++i) {
        const PollResult shown = measurePolling(baud, seconds, true);
        if (kHaveLibmodbus) {
            const PollResult reference = measureLibmodbus(baud, seconds);
            refRate.push_back(reference.perSecond);
            refCpu.push_back(reference.cpuMsPerPoll);
        }
        const PollResult hidden = measurePolling(baud, seconds, false);
        const PollResult bare = measureBareWindow(shown.perSecond, seconds);
        shownRate.push_back(shown.perSecond);
        shownCpu.push_back(shown.cpuMsPerPoll);
        hiddenCpu.push_back(hidden.cpuMsPerPoll);
        bareCpu.push_back(bare.cpuMsPerPoll);
    }
    PollComparison c;
    c.program.perSecond = median(shownRate);
    // The ratio is polls per second over the wire limit: 20 against a limit of 25 gives 0.8.
    c.program.ratio = c.program.perSecond / wireLimit(baud);
    c.program.cpuMsPerPoll = median(shownCpu);
    c.programHidden.cpuMsPerPoll = median(hiddenCpu);
    c.libmodbus.perSecond = median(refRate);
    c.libmodbus.ratio = c.libmodbus.perSecond / wireLimit(baud);
    c.libmodbus.cpuMsPerPoll = median(refCpu);
    c.bare.cpuMsPerPoll = median(bareCpu);
    return c;
}

void printComparison(int baud, const PollComparison &c)
{
    std::printf("at %d baud             program  libmodbus  bare window\n", baud);
    if (kHaveLibmodbus) {
        std::printf("  polls per second     %8.2f  %9.2f\n", c.program.perSecond, c.libmodbus.perSecond);
        std::printf("  polls / wire limit   %8.3f  %9.3f\n", c.program.ratio, c.libmodbus.ratio);
        std::printf("  CPU ms per poll      %8.3f  %9.3f  %11.3f   (hidden window: %.3f)\n", c.program.cpuMsPerPoll,
                    c.libmodbus.cpuMsPerPoll, c.bare.cpuMsPerPoll, c.programHidden.cpuMsPerPoll);
    } else {
        std::printf("  polls per second     %8.2f  %9s\n", c.program.perSecond, "-");
        std::printf("  polls / wire limit   %8.3f  %9s\n", c.program.ratio, "-");
        std::printf("  CPU ms per poll      %8.3f  %9s  %11.3f   (hidden window: %.3f)\n", c.program.cpuMsPerPoll, "-",
                    c.bare.cpuMsPerPoll, c.programHidden.cpuMsPerPoll);
    }
    std::fflush(stdout);
}

void reportComparison(Report &report, int baud, const PollComparison &c)
{
    const QByteArray at = QByteArray(" at ") + QByteArray::number(baud);
    const QByteArray polls = "polls / libmodbus's" + at, cpu = "CPU per poll / bare window" + at,
                     linkCpu = "link CPU / libmodbus's" + at;
    // Bounds: the program polls at least 0.99 times as fast as libmodbus, the shown window uses at
    // most 1.5 times the bare window's CPU per poll, and the hidden window at most twice
    // libmodbus's.
    if (kHaveLibmodbus)
        report.figure(polls.constData(), c.program.perSecond / c.libmodbus.perSecond, "", ">=", 0.99);
    else
        report.skip(polls.constData(), kWithoutLibmodbus);
    report.figure(cpu.constData(), c.program.cpuMsPerPoll / c.bare.cpuMsPerPoll, "", "<=", 1.5);
    if (kHaveLibmodbus)
        report.figure(linkCpu.constData(), c.programHidden.cpuMsPerPoll / c.libmodbus.cpuMsPerPoll, "", "<=", 2);
    else
        report.skip(linkCpu.constData(), kWithoutLibmodbus);
}

double measureIdleCpuPercent(int seconds)
{
    BenchWindow bench;
    bench.startWithoutSimulator();
    bench.window->show();
    runFor(500);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    // Percent of one core over wall time: 0.3 s of CPU over 10 s gives 3.
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

MetrologyResult measureMetrologyCycle(int ticks)
{
    BenchWindow bench;
    if (!bench.start(lineAt(9600)))
        return {};
    MainWindow &w = *bench.window;
    showExposed(w);
    SettingsPage &settings = bench.settingsPage();
    w.PageControl1->setCurrentIndex(1);
    settings.PageControlSetAllParam->setCurrentWidget(settings.TSSetMetrol);
    QElapsedTimer wall;
    QEventLoop loop;
    std::vector<qint64> answers;
    double cpu0 = 0;
    QObject watch;
    watchAnswers(w.link(), RequestTag::CalibMeasure, &watch, nullptr, [&] {
        // cpu0 is taken at the first answer, leaving out the cycle's start-up. ticks + 1 answers
        // span ticks intervals, which is also the divisor below.
        if (answers.empty())
            cpu0 = cpuSeconds();
        answers.push_back(wall.nsecsElapsed());
        if (int(answers.size()) > ticks)
            loop.quit();
    });
    // The time limit gives ten seconds' slack at one answer a second. If it fires first, answers
    // stay at or below ticks and both fields stay -1.
    QTimer::singleShot((ticks + 10) * 1000, &loop, &QEventLoop::quit);
    wall.start();
    settings.Metrology->BitBtnSetNet->click();
    loop.exec();
    MetrologyResult r;
    if (int(answers.size()) <= ticks)
        return r;
    r.cpuMsPerPoll = 1000.0 * (cpuSeconds() - cpu0) / ticks;
    const double spanMs = double(answers.back() - answers.front()) / 1e6;
    // Example: 10 ticks whose answers span 10050 ms give |10050 − 10000| / 10000 = 0.5%.
    r.driftPercent = 100.0 * std::abs(spanMs - ticks * 1000.0) / (ticks * 1000.0);
    return r;
}

} // namespace bench
