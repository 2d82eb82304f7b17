/*
 * Draws a power profile chart that holds one optional sample per table row, indexed by row.
 * setRecord and clear only change those samples and start the redraw timer. When the timer fires,
 * it stops itself and calls redraw, so a burst of rows leads to one redraw. redraw sorts the kept
 * samples by time, rebuilds the four line series and sets both axis ranges from the points that
 * have data.
 */
#include "profile_plot.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const std::array<QString, 4> kSeriesNames{QStringLiteral("А +"), QStringLiteral("А -"), QStringLiteral("Р +"),
                                          QStringLiteral("Р -")};
constexpr qint64 kLonePointSpanMs = 60 * 1000; // the time axis around a single point

} // namespace

ProfilePlot::ProfilePlot(const char *objectName, tavro::TimerFactory &timers, const QString &timerName,
                         const QString &timeFormat, QWidget *parent)
    : QChartView(parent)
{
    setObjectName(QString::fromLatin1(objectName));
    timer_ = timers.create(this, timerName, kRedrawMs);
    // The timer is stopped before drawing, so it acts as a one-shot; the next setRecord or clear
    // starts it again.
    connect(timer_, &tavro::Timer::timeout, this, [this] {
        timer_->stop();
        redraw();
    });

    auto *plot = new QChart;
    plot->setAnimationOptions(QChart::NoAnimation);
    plot->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(timeFormat);
    timeAxis_->setTickCount(5);
    valueAxis_ = new QValueAxis;
    valueAxis_->setLabelFormat(QStringLiteral("%g"));
    plot->addAxis(timeAxis_, Qt::AlignBottom);
    plot->addAxis(valueAxis_, Qt::AlignLeft);
    for (std::size_t k = 0; k < series_.size(); ++k) {
        auto *line = new QLineSeries;
        line->setName(kSeriesNames[k]);
        plot->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxis_);
        series_[k] = line;
    }
    setChart(plot);
    setRenderHint(QPainter::Antialiasing, false);
    // The first redraw has no rows, so the value axis starts at 0..1.
    redraw();
}

void ProfilePlot::scheduleRedraw()
{
    timer_->start(); // a running timer keeps its course: one redraw for many rows
}

void ProfilePlot::clear()
{
    rows_.clear();
    scheduleRedraw();
}

void ProfilePlot::setRecord(int row, qint64 stampSec, const tavro::ProfileRecord &record)
{
    if (row < 0)
        return;
    // The sample list grows to reach the row, and rows in between stay empty and are not drawn.
    // Writing the same row again replaces its sample.
    if (rows_.size() <= std::size_t(row))
        rows_.resize(std::size_t(row) + 1);
    if (tavro::IsSwitchedOff(record.status)) {
        // A switched-off record clears any sample already held for that row, so the row drops out
        // of the chart.
        rows_[std::size_t(row)].reset();
    } else {
        Sample s;
        s.ms = stampSec * 1000;
        for (std::size_t k = 0; k < s.values.size(); ++k) {
            s.values[k] = record.values[k];
            s.has[k] = !record.noData[k] && std::isfinite(record.values[k]);
        }
        rows_[std::size_t(row)] = s;
    }
    scheduleRedraw();
}

void ProfilePlot::redraw()
{
    std::vector<const Sample *> samples;
    samples.reserve(rows_.size());
    for (const std::optional<Sample> &row : rows_)
        if (row)
            samples.push_back(&*row);
    // The rows may come in any time order. Sorting by time puts the points of each line left to
    // right, and the stable sort keeps table order for equal stamps.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample *a, const Sample *b) { return a->ms < b->ms; });

    std::array<QList<QPointF>, 4> points;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    qint64 first = 0, last = 0;
    bool any = false;
    for (const Sample *s : samples) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (!s->has[k])
                continue;
            const double v = s->values[k];
            points[k].append(QPointF(double(s->ms), v));
            low = std::min(low, v);
            high = std::max(high, v);
            // Because the samples are sorted, first is the earliest stamp that has any value and
            // last is the latest one.
            if (!any)
                first = s->ms;
            last = s->ms;
            any = true;
        }
    }
    for (std::size_t k = 0; k < points.size(); ++k)
        series_[k]->replace(points[k]);

    // With no points, the time axis keeps its last range.
    if (!any) {
        valueAxis_->setRange(0, 1);
        return;
    }
    // A single moment widens to one minute on each side; a lone point at 10:00 gives 9:59 to
    // 10:01.
    if (first == last) {
        first -= kLonePointSpanMs;
        last += kLonePointSpanMs;
    }
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // The margin is 5% of the spread, so 10..30 becomes 9..31. A flat line uses at least 1, so 200
    // becomes 190..210.
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(high) * 0.05);
    valueAxis_->setRange(low - margin, high + margin);
    valueAxis_->applyNiceNumbers();
}
