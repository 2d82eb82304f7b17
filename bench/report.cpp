/*
 * Prints each figure as a fixed-width line with its bound; a Report also keeps the figure nearest
 * to breaking its bound and the number skipped, for worst to print last.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

namespace bench {

void line(const char *name, double value, const char *unit, const char *relation, double bound)
{
    std::printf("%-34s %10.3f %-6s (bound %s %g)\n", name, value, unit, relation, bound);
    // Flushing after each line shows it at once while the next measure runs.
    std::fflush(stdout);
}

void skipped(const char *name, const char *why)
{
    std::printf("%-34s %10s %-6s (%s)\n", name, "skipped", "", why);
    std::fflush(stdout);
}

void Report::figure(const char *name, double value, const char *unit, const char *relation, double bound)
{
    line(name, value, unit, relation, bound);
    // How far the figure uses up its bound: above 1 it is broken.
    const bool atMost = relation[0] == '<';
    // For "<=" 1.3 a value of 1.04 uses 0.8 of its bound; for ">=" 0.99 a value of 0.9 gives 1.1,
    // broken; a ">=" figure of 0 gives infinity.
    const double share = atMost ? value / bound : (value > 0 ? bound / value : INFINITY);
    // Only a strictly larger share replaces the worst, so ties keep the earlier figure and a NaN
    // share never wins.
    if (share > worstShare_) {
        worstShare_ = share;
        worst_ = QString::fromUtf8(name);
    }
}

void Report::skip(const char *name, const char *why)
{
    skipped(name, why);
    ++skipped_;
}

void Report::worst() const
{
    std::printf("worst figure: %s at %.3f of its bound (%s)\n", qPrintable(worst_), worstShare_,
                worstShare_ <= 1 ? "holds" : "broken");
    if (skipped_)
        std::printf("%d figure%s skipped, see above\n", skipped_, skipped_ == 1 ? "" : "s");
}

} // namespace bench
