/*
 * Measures instructions per poll by running this same program again under callgrind. The parent
 * side (measurePollInstructions, then instructionsPerPoll) serves a stepped instrument on a
 * pseudo-terminal, launches valgrind with a counting option and the instrument's device path,
 * waits within a time limit, and reads the totals line of the callgrind output. The child side
 * (pollUnderCallgrind) polls that device through the hidden window, the bare link or libmodbus.
 * Instrumentation starts switched off, so only the stretch between the last settling answer and
 * the last counted one is counted. reportPollInstructions prints the figures and bounds the bare
 * link against libmodbus.
 */
#include "poll_instructions.h"

#include "inquiry.h"
#include "reference_master.h"
#include "registers.h"
#include "report.h"
#include "rig.h"
#include "stepped_instrument.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// With the header present, the client-request macros switch instrumentation in the running
// process. Without it they expand to nothing, and measurePollInstructions declines to count.
#define TAVRO_HAVE_CALLGRIND 1
#else
#define TAVRO_HAVE_CALLGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace tavro;

namespace bench {

namespace {

// Polls taken before counting: the first ones fill caches and lay out what they show first.
constexpr int kSettlePolls = 20;

// Counts answers; instrumentation goes on at the last settling answer and off at the polls-th
// answer after it, so it covers polls whole polls from an answer to an answer.
struct CountedSpan {
    int polls = 0;
    int answers = 0;
    QEventLoop loop;

    explicit CountedSpan(int count) : polls(count) {}
    void answered()
    {
        ++answers;
        // Example: with kSettlePolls 20 and polls 100, instrumentation starts at answer 20 and
        // stops at answer 120. That covers exactly 100 answer-to-answer intervals, and quitting
        // the loop ends run().
        if (answers == kSettlePolls) {
            CALLGRIND_START_INSTRUMENTATION;
        } else if (answers == kSettlePolls + polls) {
            CALLGRIND_STOP_INSTRUMENTATION;
            loop.quit();
        }
    }
    // Runs until the last poll counted; 0 when it came.
    int run(const char *who)
    {
        // The limit is 60 s plus 1 s per counted poll, e.g. 160 s for 100 polls, so a silent
        // instrument ends the run with 1 instead of hanging.
        QTimer::singleShot(60000 + polls * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        if (answers >= kSettlePolls + polls)
            return 0;
        // The shortfall goes to stderr, which the parent merges into the output it reads.
        std::fprintf(stderr, "%s got %d answers of %d\n", who, answers, kSettlePolls + polls);
        return 1;
    }
};

// Polls device through the program's window at period 1 and counts each Measure answer the link
// reports.
int pollWindow(int polls, const QString &device)
{
    BenchWindow bench;
    bench.startOn(device);
    MeasurePage &page = startPollingAtPeriod1(bench);
    CountedSpan span(polls);
    QObject watch;
    watchAnswers(bench.link(), RequestTag::Measure, &watch, nullptr, [&] { span.answered(); });
    const int failed = span.run("the window");
    stopPolling(page);
    return failed;
}

// Builds a Link by hand, with settings in a temporary directory and port 1 overridden to device.
// No window or page takes part, and each exchange's end sends the next request, giving
// back-to-back polls.
int pollBareLink(int polls, const QString &device)
{
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("Tavro.ini")));
    PortResolver resolver(settings, [] { return QStringList(); });
    resolver.setOverrides({{1, device}});
    QtSerialPort port(resolver);
    QtTimerFactory timers;
    SystemClock clock;
    CountingSink messages;
    CountedSpan span(polls);
    Link link(port, timers, clock, messages);
    const TInquiry poll = ReadRequest(1, reg::kMeasured, reg::kMeasuredWords, RequestTag::Measure);
    // The Measure handler ignores the response, so the count holds the exchange and no use of the
    // values.
    link.setHandler(RequestTag::Measure, [](const Response &) {});
    QObject::connect(&link, &Link::exchangeEnded, &link, [&](ExchangeOutcome outcome) {
        if (outcome == ExchangeOutcome::Answered)
            span.answered();
        // Sending stops once the loop has quit or the last counted answer has come. A failed
        // exchange still sends the next request; it just isn't counted.
        if (span.loop.isRunning() && span.answers < kSettlePolls + polls)
            link.send(poll);
    });
    // The first send is queued until span.run starts the loop, because the check in exchangeEnded
    // needs loop.isRunning() to be true.
    QTimer::singleShot(0, &link, [&] { link.send(poll); });
    return span.run("the link");
}

int pollLibmodbus([[maybe_unused]] int polls, [[maybe_unused]] const QString &device)
{
#if TAVRO_HAVE_LIBMODBUS
    ReferenceMaster master;
    if (!master.open(device, 9600)) // a pseudo-terminal has no speed: as the window's port
        return 1;
    int answers = 0;
    // Settling reads are summed too, so the final check needs all kSettlePolls + polls reads to
    // succeed.
    for (int k = 0; k < kSettlePolls; ++k)
        answers += master.readMeasured();
    CALLGRIND_START_INSTRUMENTATION;
    for (int k = 0; k < polls; ++k)
        answers += master.readMeasured();
    CALLGRIND_STOP_INSTRUMENTATION;
    if (answers == kSettlePolls + polls)
        return 0;
    std::fprintf(stderr, "libmodbus got %d answers of %d\n", answers, kSettlePolls + polls);
    return 1;
#else
    return 1;
#endif
}

// The instructions callgrind counted in a run, from the totals line of its output; -1 when there is
// none.
double countedInstructions(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    while (!file.atEnd()) {
        const QByteArray l = file.readLine();
        // Takes the first field after "totals:", which with callgrind's default event is the
        // instruction count; "totals: 1234567" gives 1234567.
        if (l.startsWith("totals:"))
            return l.mid(7).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// Runs this program under callgrind for poller against an instrument served from here; the
// instructions per poll, or -1 with why set.
double instructionsPerPoll(const QString &valgrind, Poller poller, int polls, QString &why)
{
    // This process serves the instrument while the child runs, which is why the wait below is an
    // event loop and not a blocking wait.
    SteppedInstrument instrument;
    if (!instrument.open()) {
        why = QStringLiteral("no pseudo-terminal for the instrument");
        return -1;
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("callgrind.out"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child's window run without a display, and XDG_CONFIG_HOME
    // points the child's configuration at the temporary directory.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this program with, e.g., "--count-window-polls 100 --counting-line" and the
    // device path. The option --instr-atstart=no leaves counting to CountedSpan's macros.
    run.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                         QStringLiteral("--callgrind-out-file=") + out, QCoreApplication::applicationFilePath(),
                         QStringLiteral("--") + countingOption(poller), QString::number(polls),
                         QStringLiteral("--") + countingLineOption(), instrument.devicePath()});
    // The instrument answers while the run goes on. Under valgrind the program runs a few dozen
    // times slower.
    QEventLoop loop;
    QObject::connect(&run, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The limit is 300 s plus 2 s per poll, e.g. 500 s for 100 polls.
    limit.start(300000 + polls * 2000);
    if (run.waitForStarted())
        loop.exec();
    // A process still running means the limit fired, so it is killed and reaped before returning.
    if (run.state() != QProcess::NotRunning) {
        run.kill();
        run.waitForFinished();
        why = QStringLiteral("valgrind did not finish");
        return -1;
    }
    const double instructions = countedInstructions(out);
    // A crash, a nonzero exit code or no totals each count as failure. The last line of the merged
    // output becomes the reason.
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 || instructions <= 0) {
        const QList<QByteArray> said = run.readAll().trimmed().split('\n');
        why = QStringLiteral("valgrind could not count: ") + QString::fromLocal8Bit(said.value(said.size() - 1));
        return -1;
    }
    // Dividing by polls gives a per-poll cost because instrumentation covered exactly polls
    // intervals.
    return instructions / polls;
}

} // namespace

// Libmodbus falls out of the switch to the final return, so every value, even one outside the
// enum, yields an option.
QString countingOption(Poller poller)
{
    switch (poller) {
    case Poller::Window:
        return QStringLiteral("count-window-polls");
    case Poller::BareLink:
        return QStringLiteral("count-link-polls");
    case Poller::Libmodbus:
        break;
    }
    return QStringLiteral("count-libmodbus-polls");
}

QString countingLineOption()
{
    return QStringLiteral("counting-line");
}

int pollUnderCallgrind(Poller poller, int polls, const QString &device)
{
    switch (poller) {
    case Poller::Window:
        return pollWindow(polls, device);
    case Poller::BareLink:
        return pollBareLink(polls, device);
    case Poller::Libmodbus:
        break;
    }
    return pollLibmodbus(polls, device);
}

PollInstructions measurePollInstructions(int polls)
{
    PollInstructions counted;
    counted.polls = polls;
    if (!TAVRO_HAVE_CALLGRIND) {
        counted.why = QStringLiteral("built without valgrind's callgrind.h");
        return counted;
    }
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        counted.why = QStringLiteral("no valgrind on this machine");
        return counted;
    }
    // Each call stores one poller's result. Through && the chain stops at the first failure,
    // leaving why from that step, and libmodbus is counted only when built with it.
    const auto count = [&](Poller poller, double &perPoll) {
        perPoll = instructionsPerPoll(valgrind, poller, polls, counted.why);
        return perPoll > 0;
    };
    counted.taken = count(Poller::Window, counted.windowPerPoll) && count(Poller::BareLink, counted.bareLinkPerPoll) &&
                    (!kHaveLibmodbus || count(Poller::Libmodbus, counted.libmodbusPerPoll));
    return counted;
}

void reportPollInstructions(Report &report, const PollInstructions &counted)
{
    const char *name = "link instructions / libmodbus's";
    // When not taken, the figure is skipped with the reason from the first failed step.
    if (!counted.taken) {
        report.skip(name, qPrintable(counted.why));
        return;
    }
    std::printf("instructions per poll over %d polls: window hidden %.0f, the link alone %.0f", counted.polls,
                counted.windowPerPoll, counted.bareLinkPerPoll);
    if (!kHaveLibmodbus) {
        std::printf("\n");
        report.skip(name, kWithoutLibmodbus);
        return;
    }
    // The window's ratio to libmodbus is printed for reference only.
    std::printf(", libmodbus %.0f (with the hidden window %.2f times libmodbus)\n", counted.libmodbusPerPoll,
                counted.windowPerPoll / counted.libmodbusPerPoll);
    // The bound is the link's own cost: the exchange, not the page filling its fields.
    report.figure(name, counted.bareLinkPerPoll / counted.libmodbusPerPoll, "", "<=", 2);
}

} // namespace bench
