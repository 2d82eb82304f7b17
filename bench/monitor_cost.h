#pragma once
// What the traffic monitor costs the polling while it is open.
namespace bench {

// Polls per second at period 1 and baud with the traffic monitor open against the same polling
// with it closed, in one run.
double measureMonitorCost(int baud, int seconds);

} // namespace bench
