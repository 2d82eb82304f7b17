// Measures the program against tavro-sim and prints each figure with its bound, one a line; the
// last line names the worst figure as a share of its bound. Options run one measure alone, for a
// profiler or a quick look.
#include "long_operations.h"
#include "monitor_cost.h"
#include "poll_instructions.h"
#include "polling.h"
#include "probes.h"
#include "reference_master.h"
#include "report.h"
#include "soak.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

using namespace bench;

namespace {

// Unset, unparseable, zero and negative values all give fallback, since
// qEnvironmentVariableIntValue yields 0 for the first two; TAVRO_BENCH_ROUNDS=0 gives 3 rounds.
int fromEnv(const char *name, int fallback)
{
    return qEnvironmentVariableIntValue(name) > 0 ? qEnvironmentVariableIntValue(name) : fallback;
}

// Ends the process with status 2, which sets usage errors apart from a program that did not start
// (1).
[[noreturn]] void usageError(const QString &what)
{
    std::fprintf(stderr, "%s\nSee --help.\n", qPrintable(what));
    std::exit(2);
}

// A count an option was given: a whole number above 0, or the benchmark ends with a usage error.
int positive(const QString &text, const QString &what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // "0", "-3" and "2.5" all end here; toInt fails on the fraction.
    if (!ok || n <= 0)
        usageError(QStringLiteral("%1 must be a whole number above 0, not \"%2\"").arg(what, text));
    return n;
}

// The seconds given after an option's own value (--poll BAUD SECONDS, --bare RATE SECONDS).
int secondsAfter(const QCommandLineParser &parser, const QString &option)
{
    const QStringList rest = parser.positionalArguments();
    // Exactly one positional argument is accepted, so "--poll 9600" with no seconds and "--poll
    // 9600 5 6" both fail.
    if (rest.size() != 1)
        usageError(QStringLiteral("--%1 wants its SECONDS after its value").arg(option));
    return positive(rest.first(), QStringLiteral("SECONDS"));
}

// The whole benchmark: each figure against its bound.
int measureAll(int seconds, int rounds)
{
    std::printf("Polling figures are taken with the main window shown and exposed, painting as it does for "
                "a user;\nthe link's own cost with it hidden. Each is the median of %d rounds taken in turn with "
                "libmodbus\nand a bare Qt window of the same size and look (31 fields changing at the same "
                "rate).\n",
                rounds);
    if (!kHaveLibmodbus)
        std::printf("This build has no libmodbus: the comparisons with it are skipped.\n");
    std::printf("\n");
    Report report;

    // A failed start ends the whole run with status 1 before any polling is tried.
    const StartComparison start = compareStart(rounds);
    if (!start.started) {
        std::printf("the program did not start\n");
        return 1;
    }
    printStart(start);
    reportStart(report, start);
    report.figure("idle CPU on the first page", measureIdleCpuPercent(seconds), "%", "<=", 0.5);

    // The bare window's CPU per update at 9600 baud is the yardstick for the metrology figure
    // below, so the polling loop must run before measureMetrologyCycle; the 38400 pass does not
    // replace it.
    double bareCpuMs = 0;
    for (const int baud : {9600, 38400}) {
        const PollComparison c = comparePolling(baud, seconds, rounds);
        printComparison(baud, c);
        reportComparison(report, baud, c);
        if (baud == 9600)
            bareCpuMs = c.bare.cpuMsPerPoll;
    }
    // TAVRO_BENCH_POLLS sets how many polls callgrind counts, 200 when unset.
    reportPollInstructions(report, measurePollInstructions(fromEnv("TAVRO_BENCH_POLLS", 200)));
    report.figure("polls monitor open / closed 38400", measureMonitorCost(38400, seconds), "", ">=", 0.99);
    report.figure("main-parameter chain / bound", measureMainParameterChain(9600), "", "<=", 1.05);
    report.figure("seven-step write / bound", measureSchemeWrite(9600), "", "<=", 1.05);
    const MetrologyResult metrology = measureMetrologyCycle(fromEnv("TAVRO_BENCH_TICKS", 60));
    std::printf("CPU per metrology poll: %.3f ms (bare window update %.3f ms)\n", metrology.cpuMsPerPoll, bareCpuMs);
    // A bound of 1.5 allows the metrology poll half as much CPU again as one bare window update.
    report.figure("metrology poll / bare window", metrology.cpuMsPerPoll / bareCpuMs, "", "<=", 1.5);
    report.figure("runner drift over the ticks", metrology.driftPercent, "%", "<=", 5);
    // The channel is streamed before the profile is read, though its two figures are reported
    // after the profile's.
    const ChannelResult channel = measureChannel(fromEnv("TAVRO_BENCH_CHANNEL_SECONDS", 60));
    report.figure("30-minute profile / its pace", measureProfilePace(), "", "<=", 1.05);
    report.figure("channel frames shown / window", channel.shownRatio, "", ">=", 0.95);
    report.figure("memory growth while streaming", channel.rssGrowthMb, "MB", "<", 1);
    report.worst();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // With no display server, Qt is sent to the offscreen platform so the benchmark also runs
    // headless; this has to happen before QApplication is built.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures Tavro against tavro-sim and prints each figure with its bound. Without options, "
                       "the whole benchmark (TAVRO_BENCH_SECONDS per measure, TAVRO_BENCH_ROUNDS rounds, "
                       "TAVRO_BENCH_TICKS metrology polls, TAVRO_BENCH_CHANNEL_SECONDS of streaming, "
                       "TAVRO_BENCH_POLLS polls counted under callgrind)."));
    parser.addHelpOption();
    const QCommandLineOption soakOption(
        QStringLiteral("soak"),
        QStringLiteral("Poll for SECONDS at period 1 and 38400 baud against a simulator injecting faults."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption pollOption(
        QStringLiteral("poll"),
        QStringLiteral("Poll at period 1 and BAUD with the window shown, for SECONDS given after."),
        QStringLiteral("BAUD"));
    const QCommandLineOption metrologyOption(QStringLiteral("metrology"),
                                             QStringLiteral("Run the metrology cycle for TICKS polls."),
                                             QStringLiteral("TICKS"));
    const QCommandLineOption bareOption(
        QStringLiteral("bare"),
        QStringLiteral("Update the bare window's fields UPDATES_PER_SECOND times a second, for SECONDS given after."),
        QStringLiteral("UPDATES_PER_SECOND"));
    const QCommandLineOption compareOption(
        QStringLiteral("compare"), QStringLiteral("Compare program, libmodbus and bare window polling at BAUD."),
        QStringLiteral("BAUD"));
    const QCommandLineOption startOption(QStringLiteral("start"),
                                         QStringLiteral("Compare the start and memory with the bare Qt program's."));
    const QCommandLineOption instructionsOption(
        QStringLiteral("instructions"),
        QStringLiteral("Count the instructions per poll of the link and of libmodbus under callgrind, over POLLS."),
        QStringLiteral("POLLS"));
    const QCommandLineOption eventsOption(
        QStringLiteral("events"), QStringLiteral("With --poll and --metrology: the paint and layout events per poll."));
    // The counting runs measurePollInstructions starts under callgrind.
    std::vector<std::pair<Poller, QCommandLineOption>> countingOptions;
    // One hidden option per poller, each taking a POLLS count; the pairs let the loop below find
    // which poller a set option stands for.
    for (const Poller poller : {Poller::Window, Poller::BareLink, Poller::Libmodbus}) {
        QCommandLineOption option(countingOption(poller), QString(), QStringLiteral("POLLS"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
        countingOptions.emplace_back(poller, option);
    }
    // The DEVICE that a counting run passes on to pollUnderCallgrind.
    QCommandLineOption countingLine(countingLineOption(), QString(), QStringLiteral("DEVICE"));
    countingLine.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(countingLine);
    parser.addOptions({soakOption, pollOption, metrologyOption, bareOption, compareOption, startOption,
                       instructionsOption, eventsOption});
    parser.addPositionalArgument(QStringLiteral("SECONDS"), QStringLiteral("The seconds of --poll and --bare."),
                                 QStringLiteral("[SECONDS]"));
    parser.process(app);

    // Every value read through this must be a whole number above 0, and the error names it by its
    // value name, as in "BAUD must be …".
    const auto valueOf = [&parser](const QCommandLineOption &option) {
        return positive(parser.value(option), option.valueName());
    };
    // A stray SECONDS is refused before any measure runs.
    if (!parser.isSet(pollOption) && !parser.isSet(bareOption) && !parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("SECONDS goes with --poll or --bare"));

    // The options are tried in a fixed order and only the first one set runs: counting, soak,
    // poll, metrology, bare, instructions, start, compare; with none of them, the whole benchmark
    // runs.
    for (const auto &[poller, option] : countingOptions)
        if (parser.isSet(option))
            return pollUnderCallgrind(poller, valueOf(option), parser.value(countingLine));
    if (parser.isSet(soakOption))
        return soak(valueOf(soakOption));

    // With --events, the paint and layout events per poll as well (they cost time of their own).
    std::unique_ptr<EventCensus> census;
    // The census is made before --poll or --metrology so it counts their events, and it is dropped
    // before the other measures run.
    if (parser.isSet(eventsOption))
        census = std::make_unique<EventCensus>();
    if (parser.isSet(pollOption)) {
        const int baud = valueOf(pollOption);
        const int seconds = secondsAfter(parser, pollOption.names().first());
        const PollResult r = measurePolling(baud, seconds, true);
        std::printf("%d answers, %.2f polls/s, %.3f ms CPU per poll\n", r.answers, r.perSecond, r.cpuMsPerPoll);
        if (census)
            census->print(int(r.perSecond * (seconds + 0.5)));
        return 0;
    }
    if (parser.isSet(metrologyOption)) {
        const int ticks = valueOf(metrologyOption);
        const MetrologyResult r = measureMetrologyCycle(ticks);
        std::printf("%.3f ms CPU per metrology poll\n", r.cpuMsPerPoll);
        if (census)
            census->print(ticks);
        return 0;
    }
    census.reset();
    if (parser.isSet(bareOption)) {
        bool ok = false;
        // Unlike the other values, the rate is a real number, so 0.5 updates a second is accepted.
        const double updates = parser.value(bareOption).toDouble(&ok);
        if (!ok || updates <= 0)
            usageError(QStringLiteral("UPDATES_PER_SECOND must be a number above 0"));
        const PollResult r = measureBareWindow(updates, secondsAfter(parser, bareOption.names().first()));
        std::printf("%d answers, %.2f updates/s, %.3f ms CPU per update\n", r.answers, r.perSecond, r.cpuMsPerPoll);
        return 0;
    }
    if (parser.isSet(instructionsOption)) {
        Report report;
        reportPollInstructions(report, measurePollInstructions(valueOf(instructionsOption)));
        return 0;
    }

    // Seconds and rounds come from the environment only for start, compare and the whole
    // benchmark; --poll and --bare take their seconds from the command line.
    const int seconds = fromEnv("TAVRO_BENCH_SECONDS", 5);
    const int rounds = fromEnv("TAVRO_BENCH_ROUNDS", 3);
    if (parser.isSet(startOption)) {
        const StartComparison c = compareStart(rounds);
        if (!c.started)
            return 1;
        printStart(c);
        Report report;
        reportStart(report, c);
        return 0;
    }
    if (parser.isSet(compareOption)) {
        const int baud = valueOf(compareOption);
        const PollComparison c = comparePolling(baud, seconds, rounds);
        printComparison(baud, c);
        Report report;
        reportComparison(report, baud, c);
        return 0;
    }
    return measureAll(seconds, rounds);
}
