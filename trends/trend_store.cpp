#include "trend_store.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// One bucket being folded: its lowest and highest point and its first break.
struct Bucket {
    qint64 index = 0;
    std::optional<TrendPoint> low, high, gap;

    void take(const TrendPoint &p)
    {
        if (p.isBreak()) {
            if (!gap)
                gap = p;
            return;
        }
        if (!low || p.value < low->value)
            low = p;
        if (!high || p.value > high->value)
            high = p;
    }
    // The bucket's points in time order; the lowest and the highest once when they are one.
    template <class Out> void emitTo(Out &out) const
    {
        std::array<TrendPoint, 3> kept;
        std::size_t n = 0;
        if (low)
            kept[n++] = *low;
        if (high && !(low && high->ms == low->ms && high->value == low->value))
            kept[n++] = *high;
        if (gap)
            kept[n++] = *gap;
        std::stable_sort(kept.begin(), kept.begin() + std::ptrdiff_t(n),
                         [](const TrendPoint &a, const TrendPoint &b) { return a.ms < b.ms; });
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(kept[i]);
    }
};

// Folds points (oldest first, none older than what into holds) into buckets of width ms at the
// end of into. The bucket into ends with is opened again when the first point falls in it, so a
// bucket never holds more than its three points however its points arrive.
template <class Iter> void foldInto(std::deque<TrendPoint> &into, Iter first, Iter last, qint64 width)
{
    if (first == last)
        return;
    Bucket open;
    open.index = floorDiv(first->ms, width);
    std::vector<TrendPoint> reopened;
    while (!into.empty() && floorDiv(into.back().ms, width) == open.index) {
        reopened.push_back(into.back());
        into.pop_back();
    }
    for (auto it = reopened.rbegin(); it != reopened.rend(); ++it)
        open.take(*it);
    for (; first != last; ++first) {
        const qint64 index = floorDiv(first->ms, width);
        if (index != open.index) {
            open.emitTo(into);
            open = Bucket{index, {}, {}, {}};
        }
        open.take(*first);
    }
    open.emitTo(into);
}

template <class Points> auto firstAtOrAfter(Points &points, qint64 ms)
{
    return std::lower_bound(points.begin(), points.end(), ms, [](const TrendPoint &p, qint64 t) { return p.ms < t; });
}

// Drops breaks at either end and breaks that follow a break.
void tidyBreaks(std::vector<TrendPoint> &points)
{
    std::vector<TrendPoint> out;
    out.reserve(points.size());
    for (const TrendPoint &p : points) {
        if (p.isBreak() && (out.empty() || out.back().isBreak()))
            continue;
        out.push_back(p);
    }
    if (!out.empty() && out.back().isBreak())
        out.pop_back();
    points.swap(out);
}

} // namespace

bool TrendStore::accept(qint64 wallMs)
{
    if (started_ && wallMs < newestMs_)
        return false;
    started_ = true;
    newestMs_ = wallMs;
    return true;
}

void TrendStore::add(const MeasuredSample &sample)
{
    if (!accept(sample.wallMs))
        return;
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const float v = sample.values[k];
        append(series_[k], TrendPoint{sample.wallMs, std::isfinite(v) ? v : std::numeric_limits<float>::quiet_NaN()});
    }
}

void TrendStore::addMiss(qint64 wallMs)
{
    if (!accept(wallMs))
        return;
    for (Series &series : series_)
        append(series, TrendPoint{wallMs, std::numeric_limits<float>::quiet_NaN()});
}

void TrendStore::append(Series &series, TrendPoint point)
{
    if (point.isBreak()) {
        if (series.broken)
            return; // a line breaks once, and only after a point
        series.broken = true;
    } else {
        series.broken = false;
    }
    series.recent.push_back(point);
    settle(series);
}

void TrendStore::settle(Series &series)
{
    // Points go down a level in batches (a tenth of the recent points, or a little more time
    // than has run out), so most samples only append.
    auto &recent = series.recent;
    if (recent.size() > kRecentCount || recent.front().ms < newestMs_ - kRecentMs) {
        const auto aged = std::size_t(firstAtOrAfter(recent, newestMs_ - kRecentMs + kFineBucketMs) - recent.begin());
        const std::size_t surplus = recent.size() > kRecentCount * 9 / 10 ? recent.size() - kRecentCount * 9 / 10 : 0;
        const auto n = std::ptrdiff_t(std::max(aged, surplus));
        foldInto(series.fine, recent.begin(), recent.begin() + n, kFineBucketMs);
        recent.erase(recent.begin(), recent.begin() + n);
    }
    auto &fine = series.fine;
    if (!fine.empty() && fine.front().ms < newestMs_ - kFineMs) {
        const auto end = firstAtOrAfter(fine, newestMs_ - kFineMs + kCoarseBucketMs);
        foldInto(series.coarse, fine.begin(), end, kCoarseBucketMs);
        fine.erase(fine.begin(), end);
    }
    auto &coarse = series.coarse;
    if (!coarse.empty() && coarse.front().ms < newestMs_ - kKeptMs)
        coarse.erase(coarse.begin(), firstAtOrAfter(coarse, newestMs_ - kKeptMs));
}

std::size_t TrendStore::size(int k) const
{
    if (k < 0 || k >= kQuantityCount)
        return 0;
    const Series &s = series_[std::size_t(k)];
    return s.recent.size() + s.fine.size() + s.coarse.size();
}

std::vector<TrendPoint> TrendStore::points(int k, qint64 fromMs, qint64 toMs, std::size_t maxPoints) const
{
    std::vector<TrendPoint> out;
    if (k < 0 || k >= kQuantityCount || toMs < fromMs)
        return out;
    const Series &s = series_[std::size_t(k)];
    for (const auto *level : {&s.coarse, &s.fine, &s.recent})
        for (auto it = firstAtOrAfter(*level, fromMs); it != level->end() && it->ms <= toMs; ++it)
            out.push_back(*it);
    tidyBreaks(out);
    maxPoints = std::max<std::size_t>(maxPoints, 3);
    if (out.size() <= maxPoints)
        return out;

    // Buckets as wide as it takes for three points each to stay within maxPoints.
    const qint64 buckets = qint64(maxPoints / 3);
    const qint64 width = std::max<qint64>(1, (toMs - fromMs) / buckets + 1);
    std::vector<TrendPoint> folded;
    folded.reserve(maxPoints);
    Bucket open;
    bool opened = false;
    for (const TrendPoint &p : out) {
        const qint64 index = floorDiv(p.ms - fromMs, width);
        if (!opened || index != open.index) {
            if (opened)
                open.emitTo(folded);
            open = Bucket{index, {}, {}, {}};
            opened = true;
        }
        open.take(p);
    }
    if (opened)
        open.emitTo(folded);
    tidyBreaks(folded);
    return folded;
}

QList<QList<QPointF>> SplitAtBreaks(const std::vector<TrendPoint> &points)
{
    QList<QList<QPointF>> runs;
    bool open = false;
    for (const TrendPoint &p : points) {
        if (p.isBreak()) {
            open = false;
            continue;
        }
        if (!open) {
            runs.append(QList<QPointF>());
            open = true;
        }
        runs.last().append(QPointF(double(p.ms), double(p.value)));
    }
    return runs;
}
