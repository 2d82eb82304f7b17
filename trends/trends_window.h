#pragma once
// "Тренды": the measured values against time. Any of the 31 quantities can be plotted at once,
// each on the value axis of its unit, over the last minute up to the last day. Answers that come
// in only ask for a redraw; the redraw timer draws them together, a few times a second at most.
#include "trend_store.h"

#include <QMap>
#include <QWidget>

#include <array>

class MeasurePage;
class QChartView;
class QColor;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;
struct PageServices;

namespace tavro {
class Timer;
}

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawMs = 250;
    // Points drawn of one quantity at most, whatever the window's span.
    static constexpr std::size_t kDrawPoints = 1500;

    // Listens to the measured-values page from now on.
    TrendsWindow(PageServices &services, MeasurePage &measure, QWidget *parent = nullptr);
    static QString caption() { return QStringLiteral("Тренды"); }

    // The name of quantity k as its caption on the page gives it, without the " =": "Ua, B".
    static QString nameOf(int k);
    // The unit its caption shows ("B", "A", "Bт", "вар", "BА", "Гц"); empty for a power factor.
    static QString unitOf(int k);
    // The spans the window can show, in ms, and their texts in the list.
    static QList<qint64> spans();

    const TrendStore &store() const { return store_; }
    void setChosen(int k, bool on);
    bool isChosen(int k) const;
    void setSpan(qint64 ms); // one of spans()
    qint64 span() const;
    // "Пауза": the picture stands still while the values are still taken in; "Продолжить".
    void TogglePause();
    bool paused() const { return paused_; }
    // The whole span again after a zoom with the mouse.
    void ResetZoom();
    bool zoomed() const { return zoomed_; }
    // Draws what was taken in, at once.
    void redraw();

    // The lines of quantity k as drawn, one per unbroken run; none while it is not chosen.
    QList<QLineSeries *> lines(int k) const { return lines_[std::size_t(k)]; }
    // The value axis of a unit (empty text: the power factors); null while no chosen quantity has it.
    QValueAxis *valueAxis(const QString &unit) const { return axes_.value(unit); }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }

    QListWidget *CheckListTrends;
    QComboBox *ComboBoxTrendSpan;
    QPushButton *BitBtnTrendPause;
    QPushButton *BitBtnTrendZoom;
    QChartView *ChartTrends;
    tavro::Timer *TimerTrends;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed(); // something new to draw
    void choiceChanged(int k);
    QValueAxis *axisFor(const QString &unit);
    void dropAxisIfUnused(const QString &unit);
    QLineSeries *newLine(int k, bool named);
    void userZoomed();

    PageServices &services_;
    TrendStore store_;
    QDateTimeAxis *timeAxis_;
    std::array<QList<QLineSeries *>, TrendStore::kQuantityCount> lines_;
    std::array<int, TrendStore::kQuantityCount> colour_{}; // place in the palette, while chosen
    QMap<QString, QValueAxis *> axes_;
    bool dirty_ = false;
    bool paused_ = false;
    bool zoomed_ = false;
    qint64 zoomFrom_ = 0, zoomTo_ = 0;
    qint64 frozenEnd_ = 0; // the right end of the picture, still while paused
    bool drawing_ = false; // the axes' ranges are being set by redraw, not by the mouse
};
