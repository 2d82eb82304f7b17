#pragma once
// The chart of a power profile: A+, A-, R+ and R- of the records read into its table against
// their time stamps, the newest on the right. Rows arriving one by one only ask for a redraw;
// the redraw timer draws them together.
#include "profiles.h"
#include "timer.h"

#include <QChartView>

#include <array>
#include <optional>
#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class ProfilePlot : public QChartView {
    Q_OBJECT
public:
    static constexpr int kRedrawMs = 250;

    // The redraw timer comes from timers and carries timerName; timeFormat labels the time axis.
    ProfilePlot(const char *objectName, tavro::TimerFactory &timers, const QString &timerName,
                const QString &timeFormat, QWidget *parent = nullptr);

    // A new reading: no points.
    void clear();
    // The record shown in row `row` of the table, stamped stampSec. A record the instrument marks
    // "отключен" and values without data (all ones, not finite) are not plotted.
    void setRecord(int row, qint64 stampSec, const tavro::ProfileRecord &record);
    // Draws what was set so far, at once.
    void redraw();

    QLineSeries *series(int k) const { return series_[std::size_t(k)]; }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }
    QValueAxis *valueAxis() const { return valueAxis_; }
    tavro::Timer *redrawTimer() const { return timer_; }

private:
    struct Sample {
        qint64 ms = 0;
        std::array<float, 4> values{};
        std::array<bool, 4> has{};
    };
    void scheduleRedraw();

    tavro::Timer *timer_;
    std::array<QLineSeries *, 4> series_{};
    QDateTimeAxis *timeAxis_;
    QValueAxis *valueAxis_;
    std::vector<std::optional<Sample>> rows_;
};
