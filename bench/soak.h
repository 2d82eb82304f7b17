#pragma once
// The soak: long polling against a simulator that injects faults.
namespace bench {

// Polls at period 1 and 38400 baud with the window shown for seconds against a simulator that drops
// an answer, spoils a CRC and splits an answer every few hundred polls; prints the memory growth
// from the first minute to the last, the counters against the faults injected, and how promptly the
// window answered. 0 when all hold.
int soak(int seconds);

} // namespace bench
