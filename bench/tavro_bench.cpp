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
#include "registers.h"
#include "scheme_ratios.h"
#include "settings_page.h"
#include "sim_process.h"
#include "skins.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <modbus.h>

#include <cerrno>

#include <algorithm>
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

// The processor time of this process: the scheduler's exact run time of each of its threads, summed.
// getrusage is sampled at the scheduler tick and swings tenfold for a process that wakes briefly.
double cpuSeconds()
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e9;
}

// Shows a window and waits until the platform has exposed it, so it paints as it does for a user.
void showExposed(QWidget &window)
{
    window.show();
    const QDeadlineTimer deadline(3000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
        if (P *page = window->page<P>())
            return *page;
        std::fprintf(stderr, "the window has no page %s\n", P::staticMetaObject.className());
        std::abort();
    }
    SettingsPage &settingsPage() const { return pageOf<SettingsPage>(); }
};

// "Авто опрос" at period 1 on the first page, started as a user starts it.
MeasurePage &startPollingAtPeriod1(BenchWindow &bench)
{
    MeasurePage &page = bench.pageOf<MeasurePage>();
    page.EditAuto->setText(QStringLiteral("1"));
    page.CheckBoxAuto->setChecked(true);
    page.BitBtnStart->click();
    return page;
}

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
    double perSecond = 0;    // polls (or updates) per second
    double ratio = 0;        // against the wire limit
    double cpuMsPerPoll = 0; // processor time per poll
    int answers = 0;
};

double wireLimit(int baud)
{
    return baud / (kBitsPerByte * (kRequestBytes + kAnswerBytes));
}

// Polls are counted from the first answer in the window to the last, so the edges of the window
// do not count as polls.
struct PollCounter {
    QElapsedTimer wall;
    qint64 firstNs = -1, lastNs = -1;
    int answers = 0;
    double cpu0 = 0;

    void begin()
    {
        wall.start();
        cpu0 = cpuSeconds();
    }
    void answered()
    {
        lastNs = wall.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
        ++answers;
    }
    PollResult result(int baud) const
    {
        const double cpu = cpuSeconds() - cpu0;
        const int polls = answers - 1;
        const double elapsed = double(lastNs - firstNs) / 1e9;
        PollResult r;
        r.perSecond = polls > 0 && elapsed > 0 ? polls / elapsed : 0;
        r.ratio = r.perSecond / wireLimit(baud);
        r.cpuMsPerPoll = answers > 0 ? 1000.0 * cpu / answers : 0;
        r.answers = answers;
        return r;
    }
};

// "Авто опрос" at period 1 against the simulator, the window shown and painting as for a user, or
// hidden for the link's own cost.
PollResult measurePolling(int baud, int seconds, bool shown)
{
    BenchWindow bench;
    if (!bench.start(lineAt(baud)))
        return {};
    if (shown)
        showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);
    runFor(500); // settle

    Link &link = bench.window->link();
    PollCounter counter;
    QObject watch;
    WatchAnswers(link, RequestTag::Measure, &watch, nullptr, [&] { counter.answered(); });
    counter.begin();
    runFor(seconds * 1000);
    const PollResult r = counter.result(baud);
    page.BitBtnStart->click();
    const LinkStatistics &stats = link.statistics();
    if (stats.CntNoAnsw || stats.CntErrCRC || stats.CntStray)
        std::fprintf(stderr, "at %d baud: %u missing answers, %u CRC errors, %u stray answers\n", baud, stats.CntNoAnsw,
                     stats.CntErrCRC, stats.CntStray);
    return r;
}

// A plain libmodbus master reading the same 62 registers from the same simulator, back to back.
PollResult measureLibmodbus(int baud, int seconds)
{
    test::SimProcess sim(lineAt(baud));
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
        return {};
    }
    const QByteArray device = sim.devicePath().toLocal8Bit();
    modbus_t *ctx = modbus_new_rtu(device.constData(), baud, 'N', 8, 1);
    if (!ctx)
        return {};
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        modbus_free(ctx);
        return {};
    }
    std::uint16_t registers[62];
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        modbus_read_registers(ctx, reg::kMeasured, 62, registers);
    PollCounter counter;
    counter.begin();
    while (counter.wall.elapsed() < seconds * 1000)
        if (modbus_read_registers(ctx, reg::kMeasured, 62, registers) == 62)
            counter.answered();
    const PollResult r = counter.result(baud);
    modbus_close(ctx);
    modbus_free(ctx);
    return r;
}

// What Qt itself needs to repaint such a window: one of the same size and look holding 31
// read-only fields whose texts all change at the given rate.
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
    r.ratio = 0;
    return r;
}

// Counts the paint and layout events each widget gets while it is installed, for a profiler run:
// what repaints per poll, and what lays itself out again.
class EventCensus : public QObject {
public:
    EventCensus() { qApp->installEventFilter(this); }
    ~EventCensus() override { qApp->removeEventFilter(this); }

    void print(int polls) const
    {
        std::vector<std::pair<int, QString>> rows;
        for (auto it = counts_.begin(); it != counts_.end(); ++it)
            rows.emplace_back(it.value(), it.key());
        std::sort(rows.rbegin(), rows.rend());
        std::printf("events per poll, by widget:\n");
        for (const auto &[count, name] : rows)
            if (count >= polls / 4)
                std::printf("  %8.2f  %s\n", double(count) / std::max(polls, 1), qPrintable(name));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *kind = event->type() == QEvent::Paint           ? "paint"
                           : event->type() == QEvent::LayoutRequest ? "layout"
                           : event->type() == QEvent::UpdateRequest ? "update request"
                                                                    : nullptr;
        if (kind && watched->isWidgetType())
            ++counts_[QStringLiteral("%1 %2 %3")
                          .arg(QLatin1String(kind), QLatin1String(watched->metaObject()->className()),
                               watched->objectName())];
        return false;
    }

private:
    QHash<QString, int> counts_;
};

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
    showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);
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

// Starts a program and reads the time to its first shown window and its memory.
bool measureStart(const QString &path, double &startMs, double &rssMb, const QStringList &extraArgs = {})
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
    program.start(path, QStringList{QStringLiteral("--print-startup-ms")} + extraArgs);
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
    showExposed(w);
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

// Polls at period 1 with the window shown against a simulator that drops an answer, spoils a CRC
// and splits an answer every few hundred polls; prints the memory growth from the first minute to
// the last, the counters against the faults injected, and how promptly the window answered.
int soak(int seconds)
{
    BenchWindow bench;
    const QStringList faults{QStringLiteral("--verbose"), QStringLiteral("--drop-every"),
                             QStringLiteral("397"),       QStringLiteral("--corrupt-crc-every"),
                             QStringLiteral("311"),       QStringLiteral("--split-every"),
                             QStringLiteral("283"),       QStringLiteral("--split-gap-ms"),
                             QStringLiteral("4")};
    if (!bench.start(lineAt(38400) + faults))
        return 1;
    showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);

    int drops = 0, corrupts = 0, splits = 0, requests = 0;
    auto collect = [&] {
        for (const QString &l : bench.sim->takeLines()) {
            if (l.startsWith(QLatin1String("rx ")))
                ++requests;
            else if (l.startsWith(QLatin1String("drop")))
                ++drops;
            else if (l.startsWith(QLatin1String("corrupt")))
                ++corrupts;
            else if (l.startsWith(QLatin1String("split")))
                ++splits;
        }
    };
    // A heartbeat every 100 ms: how late it comes tells whether the window kept answering.
    QElapsedTimer beat;
    beat.start();
    qint64 worstLateMs = 0;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, beat.elapsed() - 100);
        beat.restart();
    });
    heart.start(100);

    const qint64 pid = QCoreApplication::applicationPid();
    const int firstMinute = std::clamp(seconds / 2, 1, 60);
    double firstMb = 0;
    for (int s = 1; s <= seconds; ++s) {
        runFor(1000);
        collect();
        if (s == firstMinute)
            firstMb = residentMb(pid);
        if (s % 60 == 0) {
            std::printf("%4d s: %d requests, resident %.1f MB\n", s, requests, residentMb(pid));
            std::fflush(stdout);
        }
    }
    const double lastMb = residentMb(pid);
    heart.stop();
    page.BitBtnStart->click();
    runFor(kAnswerTimeoutMs + 500); // the last exchange ends
    collect();

    const LinkStatistics &stats = bench.window->link().statistics();
    // A spoilt answer leaves the request outstanding, so its time-out counts it as unanswered too;
    // an answer in pieces is one answer, and a spoilt one counts one CRC error however it came.
    // Every answer belongs to its request: none is stray.
    const auto count = [](int n) { return std::uint32_t(std::max(n, 0)); };
    const bool agree = stats.CntNoAnsw == count(drops + corrupts) && stats.CntErrCRC == count(corrupts) &&
                       stats.CntAllEnquiry == count(requests) && stats.CntStray == 0;
    std::printf("requests sent %u (simulator saw %d)\n", stats.CntAllEnquiry, requests);
    std::printf("faults injected: %d dropped, %d bad CRC, %d split answers\n", drops, corrupts, splits);
    std::printf("counters: %u without answer, %u CRC errors, %u stray answers: %s\n", stats.CntNoAnsw, stats.CntErrCRC,
                stats.CntStray, agree ? "they agree" : "THEY DISAGREE");
    line("memory growth, first to last minute", lastMb - firstMb, "MB", "<=", 1);
    line("worst delay of the window's events", double(worstLateMs), "ms", "<=", 250);
    const bool ok = agree && lastMb - firstMb <= 1 && worstLateMs <= 250;
    std::printf("soak %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

// Each figure against its bound; the worst of them, as a share of its bound, ends the report.
class Report {
public:
    void figure(const char *name, double value, const char *unit, const char *relation, double bound)
    {
        line(name, value, unit, relation, bound);
        // How far the figure uses up its bound: above 1 it is broken.
        const bool atMost = relation[0] == '<';
        const double share = atMost ? value / bound : (value > 0 ? bound / value : INFINITY);
        if (share > worstShare_) {
            worstShare_ = share;
            worst_ = name;
        }
    }
    void worst() const
    {
        std::printf("worst figure: %s at %.3f of its bound (%s)\n", qPrintable(worst_), worstShare_,
                    worstShare_ <= 1 ? "holds" : "broken");
    }

private:
    double worstShare_ = 0;
    QString worst_;
};

int secondsFromEnv(const char *name, int fallback)
{
    return qEnvironmentVariableIntValue(name) > 0 ? qEnvironmentVariableIntValue(name) : fallback;
}

// Program, libmodbus and the bare window, taken in turn several times; the medians.
struct PollComparison {
    PollResult program, programHidden, libmodbus, bare;
};

PollComparison comparePolling(int baud, int seconds, int rounds)
{
    std::vector<double> shownRate, shownCpu, hiddenCpu, refRate, refCpu, bareCpu;
    for (int i = 0; i < rounds; ++i) {
        const PollResult shown = measurePolling(baud, seconds, true);
        const PollResult reference = measureLibmodbus(baud, seconds);
        const PollResult hidden = measurePolling(baud, seconds, false);
        const PollResult bare = measureBareWindow(shown.perSecond, seconds);
        shownRate.push_back(shown.perSecond);
        shownCpu.push_back(shown.cpuMsPerPoll);
        hiddenCpu.push_back(hidden.cpuMsPerPoll);
        refRate.push_back(reference.perSecond);
        refCpu.push_back(reference.cpuMsPerPoll);
        bareCpu.push_back(bare.cpuMsPerPoll);
    }
    PollComparison c;
    c.program.perSecond = median(shownRate);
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
    std::printf("  polls per second     %8.2f  %9.2f\n", c.program.perSecond, c.libmodbus.perSecond);
    std::printf("  polls / wire limit   %8.3f  %9.3f\n", c.program.ratio, c.libmodbus.ratio);
    std::printf("  CPU ms per poll      %8.3f  %9.3f  %11.3f   (hidden window: %.3f)\n", c.program.cpuMsPerPoll,
                c.libmodbus.cpuMsPerPoll, c.bare.cpuMsPerPoll, c.programHidden.cpuMsPerPoll);
    std::fflush(stdout);
}

// The program and the bare Qt program started in turn several times; the medians.
struct StartComparison {
    bool started = false;
    double programMs = 0, programMb = 0, bareMs = 0, bareMb = 0;
    double textMs = 0, textMb = 0; // the bare window showing one line of text
};

StartComparison compareStart(int rounds)
{
    std::vector<double> startMs, rssMb, bareStartMs, bareRssMb, textStartMs, textRssMb;
    const auto take = [](const char *path, const QStringList &args, std::vector<double> &ms, std::vector<double> &mb) {
        double startedMs = 0, residentMb = 0;
        if (measureStart(QString::fromUtf8(path), startedMs, residentMb, args)) {
            ms.push_back(startedMs);
            mb.push_back(residentMb);
        }
    };
    for (int i = 0; i < rounds; ++i) {
        take(TAVRO_BARE_PROGRAM_PATH, {QStringLiteral("--with-text")}, textStartMs, textRssMb);
        take(TAVRO_PROGRAM_PATH, {}, startMs, rssMb);
        take(TAVRO_BARE_PROGRAM_PATH, {}, bareStartMs, bareRssMb);
    }
    StartComparison c;
    c.started = !startMs.empty() && !bareStartMs.empty() && !textStartMs.empty();
    if (c.started) {
        c.textMs = median(textStartMs);
        c.textMb = median(textRssMb);
        c.programMs = median(startMs);
        c.programMb = median(rssMb);
        c.bareMs = median(bareStartMs);
        c.bareMb = median(bareRssMb);
    }
    return c;
}

void printStart(const StartComparison &c)
{
    std::printf("start to first shown window: program %.1f ms, bare Qt program %.1f ms (%.1f ms with a line of text)\n",
                c.programMs, c.bareMs, c.textMs);
    std::printf("resident memory after start: program %.1f MB, bare Qt program %.1f MB (%.1f MB with a line of text)\n",
                c.programMb, c.bareMb, c.textMb);
    std::printf("a line of text alone takes the bare program to %.2f of its start and %.1f MB above its memory\n",
                c.textMs / c.bareMs, c.textMb - c.bareMb);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--soak")); at >= 0)
        return soak(args.value(at + 1).toInt() > 0 ? args.value(at + 1).toInt() : 600);
    // One polling run alone, for a profiler: --poll BAUD SECONDS.
    if (const qsizetype at = args.indexOf(QStringLiteral("--poll")); at >= 0) {
        // With --events, the paint and layout events per poll as well (they cost time of their own).
        std::unique_ptr<EventCensus> census;
        if (args.contains(QStringLiteral("--events")))
            census = std::make_unique<EventCensus>();
        const int seconds = args.value(at + 2).toInt();
        const PollResult r = measurePolling(args.value(at + 1).toInt(), seconds, true);
        std::printf("%d answers, %.2f polls/s, %.3f ms CPU per poll\n", r.answers, r.perSecond, r.cpuMsPerPoll);
        if (census)
            census->print(int(r.perSecond * (seconds + 0.5)));
        return 0;
    }

    // The metrology cycle alone, for a profiler: --metrology TICKS [--events].
    if (const qsizetype at = args.indexOf(QStringLiteral("--metrology")); at >= 0) {
        std::unique_ptr<EventCensus> census;
        if (args.contains(QStringLiteral("--events")))
            census = std::make_unique<EventCensus>();
        const int ticks = args.value(at + 1).toInt();
        const MetrologyResult r = measureMetrologyCycle(ticks);
        std::printf("%.3f ms CPU per metrology poll\n", r.cpuMsPerPoll);
        if (census)
            census->print(ticks);
        return 0;
    }
    // The bare window alone, for a profiler: --bare UPDATES_PER_SECOND SECONDS.
    if (const qsizetype at = args.indexOf(QStringLiteral("--bare")); at >= 0) {
        const PollResult r = measureBareWindow(args.value(at + 1).toDouble(), args.value(at + 2).toInt());
        std::printf("%d answers, %.2f updates/s, %.3f ms CPU per update\n", r.answers, r.perSecond, r.cpuMsPerPoll);
        return 0;
    }

    const int seconds = secondsFromEnv("TAVRO_BENCH_SECONDS", 5);
    const int rounds = secondsFromEnv("TAVRO_BENCH_ROUNDS", 3);
    // The start-up comparison alone: --start.
    if (args.contains(QStringLiteral("--start"))) {
        const StartComparison c = compareStart(rounds);
        if (!c.started)
            return 1;
        printStart(c);
        std::printf("start / bare Qt program %.3f, memory above it %.1f MB\n", c.programMs / c.bareMs,
                    c.programMb - c.bareMb);
        return 0;
    }
    // The polling comparison alone at one speed: --compare BAUD.
    if (const qsizetype at = args.indexOf(QStringLiteral("--compare")); at >= 0) {
        const int baud = args.value(at + 1).toInt();
        const PollComparison c = comparePolling(baud, seconds, rounds);
        printComparison(baud, c);
        std::printf("CPU per poll / bare window %.3f, link CPU / libmodbus's %.3f\n",
                    c.program.cpuMsPerPoll / c.bare.cpuMsPerPoll,
                    c.programHidden.cpuMsPerPoll / c.libmodbus.cpuMsPerPoll);
        return 0;
    }
    std::printf("Polling figures are taken with the main window shown and exposed, painting as it does for "
                "a user;\nthe link's own cost with it hidden. Each is the median of %d rounds taken in turn with "
                "libmodbus\nand a bare Qt window of the same size and look (31 fields changing at the same "
                "rate).\n\n",
                rounds);
    Report report;

    const StartComparison start = compareStart(rounds);
    if (!start.started) {
        std::printf("the program did not start\n");
        return 1;
    }
    printStart(start);
    report.figure("start / bare Qt program", start.programMs / start.bareMs, "", "<=", 1.3);
    report.figure("memory above bare Qt program", start.programMb - start.bareMb, "MB", "<=", 8);
    report.figure("idle CPU on the first page", measureIdleCpuPercent(seconds), "%", "<=", 0.5);

    double bareCpuMs = 0;
    for (const int baud : {9600, 38400}) {
        const PollComparison c = comparePolling(baud, seconds, rounds);
        printComparison(baud, c);
        const QByteArray at = QByteArray(" at ") + QByteArray::number(baud);
        report.figure(("polls / libmodbus's" + at).constData(), c.program.perSecond / c.libmodbus.perSecond, "",
                      ">=", 0.99);
        report.figure(("CPU per poll / bare window" + at).constData(), c.program.cpuMsPerPoll / c.bare.cpuMsPerPoll, "",
                      "<=", 1.5);
        report.figure(("link CPU / libmodbus's" + at).constData(),
                      c.programHidden.cpuMsPerPoll / c.libmodbus.cpuMsPerPoll, "", "<=", 2);
        if (baud == 9600)
            bareCpuMs = c.bare.cpuMsPerPoll;
    }
    report.figure("polls monitor open / closed 38400", measureMonitorCost(38400, seconds), "", ">=", 0.99);
    report.figure("main-parameter chain / bound", measureMainParameterChain(9600), "", "<=", 1.05);
    report.figure("seven-step write / bound", measureSchemeWrite(9600), "", "<=", 1.05);
    const MetrologyResult metrology = measureMetrologyCycle(secondsFromEnv("TAVRO_BENCH_TICKS", 60));
    std::printf("CPU per metrology poll: %.3f ms (bare window update %.3f ms)\n", metrology.cpuMsPerPoll, bareCpuMs);
    report.figure("metrology poll / bare window", metrology.cpuMsPerPoll / bareCpuMs, "", "<=", 1.5);
    report.figure("runner drift over the ticks", metrology.driftPercent, "%", "<=", 5);
    const ChannelResult channel = measureChannel(secondsFromEnv("TAVRO_BENCH_CHANNEL_SECONDS", 60));
    report.figure("30-minute profile / its pace", measureProfilePace(), "", "<=", 1.05);
    report.figure("channel frames shown / window", channel.shownRatio, "", ">=", 0.95);
    report.figure("memory growth while streaming", channel.rssGrowthMb, "MB", "<", 1);
    report.worst();
    return 0;
}
