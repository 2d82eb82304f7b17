/*
 * Reads process figures from Linux /proc and keeps the tallies the polling measures rely on.
 * cpuSeconds and residentMb read this or another process's run time and resident memory. A
 * PollCounter is started with begin, fed one answered call per decoded answer, and asked for
 * result at the end, which joins the answer rate with the CPU used since begin and the wire limit
 * from rig. An EventCensus counts paint, layout and update-request events for every widget of the
 * application from its construction until its destruction.
 */
#include "probes.h"

#include "rig.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bench {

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

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                return l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle pair: {3, 1, 2, 4} sorts to 1 2 3 4 and gives (2 + 3) / 2
    // = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PollCounter::begin()
{
    wall.start();
    cpu0 = cpuSeconds();
}

void PollCounter::answered()
{
    lastNs = wall.nsecsElapsed();
    if (firstNs < 0)
        firstNs = lastNs;
    ++answers;
}

double PollCounter::perSecond() const
{
    // Five answers at 0, 0.5, 1, 1.5 and 2 s are four polls over 2 s, so 2 polls per second.
    const int polls = answers - 1;
    const double elapsed = double(lastNs - firstNs) / 1e9;
    return polls > 0 && elapsed > 0 ? polls / elapsed : 0;
}

PollResult PollCounter::result(int baud) const
{
    const double cpu = cpuSeconds() - cpu0;
    PollResult r;
    r.perSecond = perSecond();
    r.ratio = r.perSecond / wireLimit(baud);
    // CPU is divided by answers, not by polls, and covers everything from begin to this call.
    r.cpuMsPerPoll = answers > 0 ? 1000.0 * cpu / answers : 0;
    r.answers = answers;
    return r;
}

EventCensus::EventCensus()
{
    qApp->installEventFilter(this);
}

EventCensus::~EventCensus()
{
    qApp->removeEventFilter(this);
}

void EventCensus::print(int polls) const
{
    std::vector<std::pair<int, QString>> rows;
    for (auto it = counts_.begin(); it != counts_.end(); ++it)
        rows.emplace_back(it.value(), it.key());
    // Sorting through reverse iterators puts the largest counts first, with equal counts ordered
    // by name, descending.
    std::sort(rows.rbegin(), rows.rend());
    std::printf("events per poll, by widget:\n");
    for (const auto &[count, name] : rows)
        if (count >= polls / 4)
            std::printf("  %8.2f  %s\n", double(count) / std::max(polls, 1), qPrintable(name));
}

bool EventCensus::eventFilter(QObject *watched, QEvent *event)
{
    const char *kind = event->type() == QEvent::Paint           ? "paint"
                       : event->type() == QEvent::LayoutRequest ? "layout"
                       : event->type() == QEvent::UpdateRequest ? "update request"
                                                                : nullptr;
    if (kind && watched->isWidgetType())
        ++counts_[QStringLiteral("%1 %2 %3")
                      .arg(QLatin1String(kind), QLatin1String(watched->metaObject()->className()),
                           watched->objectName())];
    // Returning false lets every event go on to its widget, so counting changes nothing.
    return false;
}

} // namespace bench
