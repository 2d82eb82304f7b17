#pragma once
// What the measures read: processor time, resident memory, polls counted between answers, and the
// paint and layout events each widget gets.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

namespace bench {

// The processor time of this process in seconds: the scheduler's exact run time of each of its
// threads, summed. getrusage is sampled at the scheduler tick and swings tenfold for a process
// that wakes briefly.
double cpuSeconds();
// The resident memory of process pid in MB, 0 when it cannot be read.
double residentMb(qint64 pid);
double median(std::vector<double> values);

struct PollResult {
    double perSecond = 0;    // polls (or updates) per second
    double ratio = 0;        // against the wire limit
    double cpuMsPerPoll = 0; // processor time per poll
    int answers = 0;
};

// Polls are counted from the first answer in the window to the last, so the edges of the window
// do not count as polls.
struct PollCounter {
    QElapsedTimer wall;
    qint64 firstNs = -1, lastNs = -1;
    int answers = 0;
    double cpu0 = 0;

    void begin();
    void answered();
    // Polls per second from the first answer to the last; 0 with fewer than two answers.
    double perSecond() const;
    PollResult result(int baud) const;
};

// Counts the paint and layout events each widget gets while it is installed, for a profiler run:
// what repaints per poll, and what lays itself out again.
class EventCensus : public QObject {
public:
    EventCensus();
    ~EventCensus() override;
    void print(int polls) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QString, int> counts_;
};

} // namespace bench
