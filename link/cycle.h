#pragma once
// A run of requests the link's runner sends one after another: the main-parameter chain, the
// scheme reading, the metrology and current-output cycles. The page that owns a cycle says what
// comes next from each answer; the runner sends each step once no answer is outstanding, counts
// the failures, keeps a write asked for meanwhile in its place, and tells how the cycle ended.
#include "inquiry.h"

#include <functional>
#include <optional>

namespace tavro {

constexpr int kRunnerTickMs = 1000;
constexpr int kRunnerFailureLimit = 10;

// A request of a cycle and when it goes out: at the runner's next tick, or after a pause counted
// from the moment the step is chosen (0: at once).
struct CycleStep {
    static constexpr int kAtNextTick = -1;
    TInquiry request;
    int pauseMs = kAtNextTick;
};

enum class CycleEnd {
    Finished, // the cycle had no next step
    Stopped,  // the runner was stopped, or another cycle started
    GaveUp,   // ten failures in a row
};

// What a cycle does after each of its steps. The answer's handler (by request tag) has run by the
// time next() is asked.
struct Cycle {
    using Choice = std::function<std::optional<CycleStep>(const TInquiry &done)>;
    // After a step was answered: the next step, none to end the cycle.
    Choice next;
    // After an exception answer to a step that was no queued write: none ends the cycle (the default).
    Choice afterException;
    // After a time-out or a spoilt answer: by default the same step again at the next tick; none
    // ends the cycle.
    Choice afterFailure;
    // Time-outs and spoilt answers count towards giving up (a reading chain only waits for its answer).
    bool countsFailures = false;
};

} // namespace tavro
