#pragma once
// Polling: the first page's "Авто опрос" at period 1 against the simulator, beside a libmodbus
// master reading the same registers and a bare Qt window repainting as many fields as often; the
// metrology cycle; processor use at rest.
#include "probes.h"

namespace bench {

class Report;

// "Авто опрос" at period 1 against the simulator at baud, the window shown and painting as for a
// user, or hidden for the link's own cost.
PollResult measurePolling(int baud, int seconds, bool shown);
// What Qt itself needs to repaint such a window: one of the same size and look holding 31
// read-only fields whose texts all change at the given rate.
PollResult measureBareWindow(double updatesPerSecond, int seconds);

// Program, libmodbus and the bare window, taken in turn several times; the medians.
struct PollComparison {
    PollResult program, programHidden, libmodbus, bare;
};
PollComparison comparePolling(int baud, int seconds, int rounds);
void printComparison(int baud, const PollComparison &c);
// The ratios of one comparison against their bounds.
void reportComparison(Report &report, int baud, const PollComparison &c);

// The window on its first page with nothing to poll: processor use in percent.
double measureIdleCpuPercent(int seconds);

// The metrology cycle polling once a second: processor time per poll, and how far the runner's
// sends drift from their 1000 ms ticks over the run.
struct MetrologyResult {
    double cpuMsPerPoll = -1;
    double driftPercent = -1;
};
MetrologyResult measureMetrologyCycle(int ticks);

} // namespace bench
