#pragma once
// What the trends remember of the measured values: per quantity a line of (time, value) points
// with breaks in it, a day long, in bounded memory. The recent points stay as they came; older
// ones are folded into time buckets that keep each bucket's lowest and highest value (so a peak
// survives) and whether the line broke inside it. No widgets: the window draws what it asks for.
#include "measured_sample.h"

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

struct TrendPoint {
    qint64 ms = 0;   // wall time
    float value = 0; // NaN: the line breaks here and does not join the points either side
    bool isBreak() const { return std::isnan(value); }
    bool operator==(const TrendPoint &other) const
    {
        return ms == other.ms && (value == other.value || (isBreak() && other.isBreak()));
    }
};

class TrendStore {
public:
    static constexpr int kQuantityCount = MeasuredSample::kQuantityCount;
    static constexpr qint64 kKeptMs = 24LL * 3600 * 1000;
    // The newest points as they came: at most kRecentCount of them, none older than kRecentMs.
    static constexpr std::size_t kRecentCount = 4000;
    static constexpr qint64 kRecentMs = 10LL * 60 * 1000;
    // Then 5-second buckets up to three hours back, and minute buckets for the rest of the day.
    static constexpr qint64 kFineBucketMs = 5000;
    static constexpr qint64 kFineMs = 3LL * 3600 * 1000;
    static constexpr qint64 kCoarseBucketMs = 60 * 1000;
    // A bucket keeps three points at most: its lowest, its highest and its first break. A bucket
    // is one more than the span holds whole, and one more again for the one being filled.
    static constexpr std::size_t kMaxPoints =
        kRecentCount + 3 * std::size_t(kFineMs / kFineBucketMs + 2) + 3 * std::size_t(kKeptMs / kCoarseBucketMs + 2);

    // A good answer: each quantity's value, or a break where the instrument had no information.
    // A sample older than the newest one kept (the wall clock was set back) is not taken.
    void add(const MeasuredSample &sample);
    // A poll that brought no values: every line breaks.
    void addMiss(qint64 wallMs);

    // The points of quantity k from fromMs to toMs (both included), oldest first, at most
    // maxPoints of them (at least 3): when more lie there they are folded into buckets as wide
    // as needed, each giving its lowest, its highest and a break if the line broke inside it.
    // No break comes first or last, and no two breaks follow each other.
    std::vector<TrendPoint> points(int k, qint64 fromMs, qint64 toMs, std::size_t maxPoints) const;

    // Everything kept of quantity k (breaks counted).
    std::size_t size(int k) const;
    bool empty() const { return !started_; }
    // The time of the newest sample or miss taken; 0 while empty.
    qint64 newestMs() const { return newestMs_; }

private:
    struct Series {
        std::deque<TrendPoint> recent; // as they came
        std::deque<TrendPoint> fine;   // kFineBucketMs buckets
        std::deque<TrendPoint> coarse; // kCoarseBucketMs buckets
        bool broken = true;            // the last point kept is a break, or there is none yet
    };
    bool accept(qint64 wallMs);
    void append(Series &series, TrendPoint point);
    void settle(Series &series);

    std::array<Series, kQuantityCount> series_;
    qint64 newestMs_ = 0;
    bool started_ = false;
};

// The runs of a line between its breaks, each ready for a line series of its own (time in ms
// since the epoch on x).
QList<QList<QPointF>> SplitAtBreaks(const std::vector<TrendPoint> &points);
