// Measures the program against tavro-sim and prints each figure with its bound, one a line.
// The last line is the worse of the two polling ratios.
#include "app_settings.h"
#include "display_sheet.h"
#include "energy_page.h"
#include "info_channel_page.h"
#include "main_params_sheet.h"
#include "main_window.h"
#include "measure_page.h"
#include "measured_values_panel.h"
#include "metrology_panel.h"
#include "port_resolver.h"
#include "qt_platform.h"
#include "qt_serial_port.h"
#include "scheme_ratios.h"
#include "settings_page.h"
#include "sim_process.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace tavro;

namespace {

constexpr double kRequestBytes = 8, kAnswerBytes = 129, kBitsPerByte = 10;

class CountingSink : public MessageSink {
public:
    int count = 0;
    void show(const QString &text) override
    {
        ++count;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void line(const char *name, double value, const char *unit, const char *relation, double bound)
{
    std::printf("%-34s %10.3f %-6s (bound %s %g)\n", name, value, unit, relation, bound);
    std::fflush(stdout);
}

// The program's window on the real serial port and timers, against tavro-sim when simArgs are given.
struct BenchWindow {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("Tavro.ini"))};
    PortResolver resolver{settings, [] { return QStringList(); }};
    QtSerialPort port{resolver};
    QtTimerFactory timers;
    SystemClock clock;
    CountingSink messages;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<MainWindow> window;

    bool start(const QStringList &simArgs)
    {
        if (!simArgs.isEmpty()) {
            sim = std::make_unique<test::SimProcess>(simArgs);
            if (!sim->start()) {
                std::fprintf(stderr, "%s\n", qPrintable(sim->errorString()));
                return false;
            }
            resolver.setOverrides({{1, sim->devicePath()}});
        }
        window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, &resolver});
        return true;
    }
    ~BenchWindow() { window.reset(); }

    template <class P> P &pageOf() const
    {
        for (Page *p : window->pages())
            if (auto *typed = qobject_cast<P *>(p))
                return *typed;
        std::fprintf(stderr, "the window has no page %s\n", P::staticMetaObject.className());
        std::abort();
    }
    SettingsPage &settingsPage() const { return pageOf<SettingsPage>(); }
};

// The window's answers to requests carrying tag, beside the window's own handler for it: checked
// runs when an answer has passed its CRC check, just before that handler would decode it (an
// exception answer gets no further); dispatched runs once the handler has decoded it. The watch
// ends with context.
void WatchAnswers(Link &link, RequestTag tag, QObject *context, std::function<void()> checked,
                  std::function<void()> dispatched)
{
    auto ours = std::make_shared<bool>(false);
    QObject::connect(&link, &Link::answerAccepted, context, [&link, tag, ours, checked = std::move(checked)] {
        *ours = link.SentTag() == tag;
        if (*ours && checked)
            checked();
    });
    QObject::connect(&link, &Link::exchangeEnded, context,
                     [ours, dispatched = std::move(dispatched)](ExchangeOutcome outcome) {
                         // Only these two end an exchange whose answer passed its check.
                         if (outcome != ExchangeOutcome::Answered && outcome != ExchangeOutcome::Exception)
                             return;
                         if (std::exchange(*ours, false) && outcome == ExchangeOutcome::Answered && dispatched)
                             dispatched();
                     });
}

QStringList lineAt(int baud)
{
    return {QStringLiteral("--emulate-line"), QStringLiteral("--baud"), QString::number(baud)};
}

double wireMs(int bytes, int baud)
{
    return 1000.0 * bytes * kBitsPerByte / baud;
}

struct PollResult {
    double ratio = 0;
    double cpuMsPerPoll = 0;
};

PollResult measurePolling(int baud, int seconds)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return {};
    MeasurePage &page = bench.pageOf<MeasurePage>();
    page.EditAuto->setText(QStringLiteral("1"));
    page.CheckBoxAuto->setChecked(true);
    page.BitBtnStart->click();
    runFor(500); // settle

    // Polls are counted from the first answer in the window to the last, so the edges of the
    // window do not count as polls.
    Link &link = bench.window->link();
    QElapsedTimer wall;
    wall.start();
    qint64 firstNs = -1, lastNs = -1;
    int answers = 0;
    QObject watch;
    WatchAnswers(link, RequestTag::Measure, &watch, nullptr, [&] {
        lastNs = wall.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
        ++answers;
    });
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    page.BitBtnStart->click();
    const int polls = answers - 1;
    const double elapsed = double(lastNs - firstNs) / 1e9;

    const double wireLimit = baud / (kBitsPerByte * (kRequestBytes + kAnswerBytes));
    PollResult r;
    r.ratio = polls > 0 && elapsed > 0 ? polls / elapsed / wireLimit : 0;
    r.cpuMsPerPoll = answers > 0 ? 1000.0 * cpu / answers : 0;
    const LinkStatistics &stats = link.statistics();
    if (stats.CntNoAnsw || stats.CntErrCRC)
        std::fprintf(stderr, "at %d baud: %d missing answers, %d CRC errors\n", baud, stats.CntNoAnsw, stats.CntErrCRC);
    return r;
}

// Polls per second over ms of polling, from the first answer in that time to the last.
double pollsPerSecond(Link &link, int ms)
{
    QElapsedTimer wall;
    wall.start();
    qint64 firstNs = -1, lastNs = -1;
    int answers = 0;
    QObject watch;
    WatchAnswers(link, RequestTag::Measure, &watch, nullptr, [&] {
        lastNs = wall.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
        ++answers;
    });
    runFor(ms);
    return answers > 1 ? (answers - 1) / (double(lastNs - firstNs) / 1e9) : 0;
}

// Polling at period 1 with the traffic monitor open against the same polling with it closed, in
// one run: closed and open in turn, closed first and last, so a drift of the machine's load does
// not count as the monitor's cost.
double measureMonitorCost(int baud, int seconds)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    const QString tool = QStringLiteral("Монитор обмена");
    MeasurePage &page = bench.pageOf<MeasurePage>();
    page.EditAuto->setText(QStringLiteral("1"));
    page.CheckBoxAuto->setChecked(true);
    page.BitBtnStart->click();
    runFor(500); // settle
    Link &link = bench.window->link();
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
    page.BitBtnStart->click();
    return closed > 0 ? open / closed : 0;
}

double measureIdleCpuPercent(int seconds)
{
    BenchWindow bench;
    if (!bench.start({}))
        return -1;
    bench.window->show();
    runFor(500);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

// Runs until the answer with tag arrives (the window's handler decodes it); its time from now in
// milliseconds, or -1 when it did not come within limitMs.
double msUntilAnswer(BenchWindow &bench, RequestTag tag, const std::function<void()> &start, int limitMs)
{
    QElapsedTimer wall;
    QEventLoop loop;
    double ms = -1;
    double checkedMs = -1;
    QObject watch;
    WatchAnswers(
        bench.window->link(), tag, &watch, [&] { checkedMs = double(wall.nsecsElapsed()) / 1e6; },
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

// The main-parameter chain of a 17-word instrument: the version word, then three runner ticks
// for the block, the display lines and the setpoints.
double measureMainParameterChain(int baud)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    MainParamsSheet &sheet = *bench.settingsPage().MainParams;
    const double ms = msUntilAnswer(
        bench, RequestTag::Setpoints, [&] { sheet.BitBtnMainParam->click(); }, 10000);
    const int bytes = 4 * 8 + (5 + 2) + (5 + 34) + (5 + 12) + (5 + 12);
    return ms / (3 * 1000.0 + wireMs(bytes, baud));
}

// The seven-step write of scheme, method and ratios: seven exchanges and six 100 ms steps.
double measureSchemeWrite(int baud)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return -1;
    SchemeRatiosArea &area = *bench.settingsPage().GroupBoxNetSchKp;
    const double ms = msUntilAnswer(
        bench, RequestTag::SaveStore, [&] { area.BitBtnSaveSchKp->click(); }, 10000);
    const int bytes = 3 * (8 + 8) + 4 * (13 + 8);
    return ms / (6 * 100.0 + wireMs(bytes, baud));
}

// Starts the program itself and reads the time to its first shown window and its memory.
bool measureStart(double &startMs, double &rssMb)
{
    QTemporaryDir dir;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    QElapsedTimer wall;
    wall.start();
    program.start(QStringLiteral(TAVRO_PROGRAM_PATH), {QStringLiteral("--print-startup-ms")});
    while (!program.canReadLine())
        if (!program.waitForReadyRead(5000))
            return false;
    startMs = double(wall.nsecsElapsed()) / 1e6;
    runFor(300);
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    rssMb = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                rssMb = l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    program.kill();
    program.waitForFinished();
    return true;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                return l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The information channel streaming back to back at 9600 baud: good frames shown against the one
// per 426 bytes (three frames) that the page can show at most, and the memory it takes meanwhile.
struct ChannelResult {
    double shownRatio = 0;
    double rssGrowthMb = 0;
};

ChannelResult measureChannel(int seconds)
{
    BenchWindow bench;
    if (!bench.start({QStringLiteral("--channel-only"), QStringLiteral("--emulate-line")}))
        return {};
    bench.window->PageControl1->setCurrentWidget(&bench.pageOf<InfoChannelPage>());
    runFor(3000); // settle: the first windows, the page's first texts
    int shown = 0;
    QObject watch;
    QObject::connect(&bench.window->link(), &Link::channelFrame, &watch, [&shown](const std::uint8_t *frame) {
        if (frame)
            ++shown;
    });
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

// A 30-minute profile of a day and more, read at 9600 baud: the time from the first record's answer
// to the last against one exchange plus the 100 ms pause per record.
double measureProfilePace()
{
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString state = dir.filePath(QStringLiteral("sim.state"));
    QFile file(state);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(QStringLiteral("cleared %1\non %1 %2\n").arg(now - 49 * 1800).arg(now - 1).toLatin1());
    file.close();
    BenchWindow bench;
    if (!bench.start(lineAt(9600) + QStringList{QStringLiteral("--state"), state}))
        return -1;
    EnergyPage &page = bench.pageOf<EnergyPage>();
    bench.window->PageControl1->setTabVisible(bench.window->PageControl1->indexOf(&page), true);
    bench.window->PageControl1->setCurrentWidget(&page);
    page.sPageControlEn->setCurrentWidget(page.sTabSheet2);
    Link &link = bench.window->link();
    QElapsedTimer wall;
    wall.start();
    qint64 firstNs = -1, lastNs = -1;
    int records = 0;
    QObject watch;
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
    if (records < 2)
        return -1;
    const double perRecordMs = wireMs(11 + 25, 9600) + 100;
    return double(lastNs - firstNs) / 1e6 / ((records - 1) * perRecordMs);
}

// The metrology cycle polling once a second: processor time per poll, and how far the runner's
// sends drift from their 1000 ms ticks over the run.
struct MetrologyResult {
    double cpuMsPerPoll = -1;
    double driftPercent = -1;
};

MetrologyResult measureMetrologyCycle(int ticks)
{
    BenchWindow bench;
    if (!bench.start(lineAt(9600)))
        return {};
    MainWindow &w = *bench.window;
    SettingsPage &settings = bench.settingsPage();
    w.PageControl1->setCurrentIndex(1);
    settings.PageControlSetAllParam->setCurrentWidget(settings.TSSetMetrol);
    QElapsedTimer wall;
    QEventLoop loop;
    std::vector<qint64> answers;
    double cpu0 = 0;
    QObject watch;
    WatchAnswers(w.link(), RequestTag::CalibMeasure, &watch, nullptr, [&] {
        if (answers.empty())
            cpu0 = cpuSeconds();
        answers.push_back(wall.nsecsElapsed());
        if (int(answers.size()) > ticks)
            loop.quit();
    });
    QTimer::singleShot((ticks + 10) * 1000, &loop, &QEventLoop::quit);
    wall.start();
    settings.Metrology->BitBtnSetNet->click();
    loop.exec();
    MetrologyResult r;
    if (int(answers.size()) <= ticks)
        return r;
    r.cpuMsPerPoll = 1000.0 * (cpuSeconds() - cpu0) / ticks;
    const double spanMs = double(answers.back() - answers.front()) / 1e6;
    r.driftPercent = 100.0 * std::abs(spanMs - ticks * 1000.0) / (ticks * 1000.0);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("TAVRO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TAVRO_BENCH_SECONDS")
                            : 5;

    double startMs = 0, rssMb = 0;
    if (measureStart(startMs, rssMb)) {
        line("start to first shown window", startMs, "ms", "<=", 500);
        line("resident memory after start", rssMb, "MB", "<=", 80);
    } else {
        std::printf("the program did not start\n");
    }
    line("idle CPU on the first page", measureIdleCpuPercent(seconds), "%", "<=", 0.5);

    const PollResult slow = measurePolling(9600, seconds);
    const PollResult fast = measurePolling(38400, seconds);
    line("CPU per poll at 9600 baud", slow.cpuMsPerPoll, "ms", "<=", 1);
    line("CPU per poll at 38400 baud", fast.cpuMsPerPoll, "ms", "<=", 1);
    line("polls / wire limit at 9600 baud", slow.ratio, "", ">=", 0.95);
    line("polls / wire limit at 38400 baud", fast.ratio, "", ">=", 0.95);
    line("polls monitor open / closed 38400", measureMonitorCost(38400, seconds), "", ">=", 0.99);
    line("main-parameter chain / bound", measureMainParameterChain(9600), "", "<=", 1.05);
    line("seven-step write / bound", measureSchemeWrite(9600), "", "<=", 1.05);
    const int ticks =
        qEnvironmentVariableIntValue("TAVRO_BENCH_TICKS") > 0 ? qEnvironmentVariableIntValue("TAVRO_BENCH_TICKS") : 60;
    const MetrologyResult metrology = measureMetrologyCycle(ticks);
    line("CPU per metrology poll", metrology.cpuMsPerPoll, "ms", "<=", 1);
    line("runner drift over the ticks", metrology.driftPercent, "%", "<=", 5);
    const int channelSeconds = qEnvironmentVariableIntValue("TAVRO_BENCH_CHANNEL_SECONDS") > 0
                                   ? qEnvironmentVariableIntValue("TAVRO_BENCH_CHANNEL_SECONDS")
                                   : 60;
    const ChannelResult channel = measureChannel(channelSeconds);
    line("30-minute profile / its pace", measureProfilePace(), "", "<=", 1.05);
    line("channel frames shown / window", channel.shownRatio, "", ">=", 0.95);
    line("memory growth while streaming", channel.rssGrowthMb, "MB", "<", 1);
    std::printf("worse polling ratio %.3f\n", std::min(slow.ratio, fast.ratio));
    return 0;
}
