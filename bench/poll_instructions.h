#pragma once
// The link's own cost per poll in instructions against libmodbus's for the same 62-register read:
// each polls under callgrind, which counts the instructions run between the first poll measured
// and the last alone, an instrument whose clock steps with its answers (stepped_instrument.h), so
// each run reads the same values. Unlike processor time, the count repeats from run to run.
#include <QString>

namespace bench {

class Report;

// Who polls in a counting run.
enum class Poller {
    Window,   // the program's window, hidden: the link and what the first page does with each answer
    BareLink, // the link alone, sending the next request as each answer ends its exchange
    Libmodbus
};

// The option, without its dashes, that starts the counting run for poller with the polls to count.
QString countingOption(Poller poller);
// The option that gives a counting run the device its instrument answers on.
QString countingLineOption();
// The counting run itself, started under callgrind by measurePollInstructions: polls the
// instrument on device polls times after a few to settle, with callgrind's instrumentation on
// around those polls only. 0 when all of them were answered.
int pollUnderCallgrind(Poller poller, int polls, const QString &device);

struct PollInstructions {
    bool taken = false;
    QString why; // why not, when not taken
    double windowPerPoll = 0;
    double bareLinkPerPoll = 0;
    double libmodbusPerPoll = 0; // 0 without libmodbus
    int polls = 0;
};
// Runs this program under callgrind once for each poller, each polling polls times.
PollInstructions measurePollInstructions(int polls);
// The window's instructions per poll against libmodbus's, the link alone's beside them.
void reportPollInstructions(Report &report, const PollInstructions &counted);

} // namespace bench
