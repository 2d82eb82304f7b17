#pragma once
// What the sheets' cycles share: their start, and the rule after a failure for a cycle that has
// not begun until its first step is answered.
#include "link.h"

#include <optional>

// Runs cycle from first, sent at once. While an answer is awaited the start is refused as any send
// is, with the link's word for it in the status bar, and the cycle that runs goes on.
inline bool StartCycle(tavro::Link &link, const tavro::Cycle &cycle, const tavro::TInquiry &first)
{
    return link.runner().run(cycle, {first, 0});
}

// After a time-out: a failed first step (tagged first) ends the cycle, since nothing was under way
// before its answer; any later one goes again at the next tick as the runner holds it, which is the
// write asked for meanwhile when there is one.
inline tavro::Cycle::Choice EndIfFirstStepFails(tavro::Link &link, tavro::RequestTag first)
{
    return [&link, first](const tavro::TInquiry &done) -> std::optional<tavro::CycleStep> {
        const tavro::TInquiry *held = link.runner().StepInquiry();
        if (done.Tag == first || !held)
            return std::nullopt;
        return tavro::CycleStep{*held};
    };
}
