/*
 * Plots the chosen quantities against time, reading everything from the TrendStore it fills.
 * Samples and misses from the measure page go into the store and only mark the picture dirty; the
 * redraw timer, or showing the window again, then calls redraw. Redraw asks the store for each
 * chosen quantity's points between two ends, splits them at breaks and gives each run a line
 * series of its own, on the shared time axis and the value axis of its unit. Checking a quantity
 * creates its first line and its axis, and unchecking removes them. The drawing_ flag tells the
 * axis changes made by redraw apart from a rubber-band zoom with the mouse.
 */
#include "trends_window.h"

#include "guard.h"
#include "measure_page.h"
#include "measured_values_panel.h"
#include "services.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavro;

namespace {

// TogglePause swaps the button between these two texts; the pause text is also its starting
// caption.
const QString kPauseCaption = QStringLiteral("Пауза");
const QString kResumeCaption = QStringLiteral("Продолжить");

// Colours that stay apart on a white chart; each chosen quantity takes the first one free.
const std::array<QColor, 10> kPalette{QColor(0x1f, 0x5f, 0xbf), QColor(0xd0, 0x30, 0x20), QColor(0x20, 0x90, 0x30),
                                      QColor(0xe0, 0x80, 0x00), QColor(0x80, 0x30, 0xa0), QColor(0x00, 0x90, 0x90),
                                      QColor(0x90, 0x60, 0x30), QColor(0xc0, 0x30, 0x90), QColor(0x60, 0x60, 0x60),
                                      QColor(0x70, 0x90, 0x00)};

// The span's length is stored as the combo item's data, so findData and currentData map a length
// to its row and back.
struct SpanChoice {
    qint64 ms;
    const char *text;
};
const std::array<SpanChoice, 6> kSpans{{{60'000, "1 мин"},
                                        {5 * 60'000, "5 мин"},
                                        {15 * 60'000, "15 мин"},
                                        {3'600'000, "1 ч"},
                                        {4 * 3'600'000, "4 ч"},
                                        {24 * 3'600'000LL, "24 ч"}}};
// Index into kSpans, which gives 5 * 60'000 ms.
constexpr int kDefaultSpan = 1; // five minutes

// The time labels a span needs.
QString timeFormat(qint64 spanMs)
{
    // The width shown decides the labels, so a zoom gets finer ones: 15 minutes or less shows
    // seconds, up to 4 hours shows minutes, and anything longer adds the day.
    if (spanMs <= 15 * 60'000)
        return QStringLiteral("hh:mm:ss");
    if (spanMs <= 4 * 3'600'000)
        return QStringLiteral("hh:mm");
    return QStringLiteral("dd.MM hh:mm");
}

} // namespace

// Keeps the caption up to its '='. With no '=', indexOf gives -1 and left(-1) keeps the whole
// caption.
QString TrendsWindow::nameOf(int k)
{
    const QString caption = MeasuredValuesPanel::captionOf(k);
    return caption.left(caption.indexOf(QLatin1Char('='))).trimmed();
}

// "Ua, B" gives "B". A name with no comma gives the empty text, so every such quantity shares one
// axis.
QString TrendsWindow::unitOf(int k)
{
    const QString name = nameOf(k);
    const auto comma = name.indexOf(QLatin1Char(','));
    return comma < 0 ? QString() : name.mid(comma + 1).trimmed();
}

QList<qint64> TrendsWindow::spans()
{
    QList<qint64> out;
    for (const SpanChoice &s : kSpans)
        out << s.ms;
    return out;
}

TrendsWindow::TrendsWindow(PageServices &services, MeasurePage &measure, QWidget *parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("TrendsWindow"));
    resize(960, 560);

    // Row k is quantity k, and choiceChanged maps an item back through row().
    CheckListTrends = new QListWidget;
    CheckListTrends->setObjectName(QStringLiteral("CheckListTrends"));
    CheckListTrends->setFixedWidth(130);
    // The items are made before itemChanged is connected, so filling the list calls no
    // choiceChanged.
    for (int k = 0; k < TrendStore::kQuantityCount; ++k) {
        auto *item = new QListWidgetItem(nameOf(k), CheckListTrends);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    ComboBoxTrendSpan = new QComboBox;
    ComboBoxTrendSpan->setObjectName(QStringLiteral("ComboBoxTrendSpan"));
    for (const SpanChoice &s : kSpans)
        ComboBoxTrendSpan->addItem(QString::fromUtf8(s.text), s.ms);
    // This is set before currentIndexChanged is connected, so no redraw runs yet.
    ComboBoxTrendSpan->setCurrentIndex(kDefaultSpan);
    BitBtnTrendPause = new QPushButton(kPauseCaption);
    BitBtnTrendPause->setObjectName(QStringLiteral("BitBtnTrendPause"));
    BitBtnTrendZoom = new QPushButton(QStringLiteral("Сбросить масштаб"));
    BitBtnTrendZoom->setObjectName(QStringLiteral("BitBtnTrendZoom"));
    BitBtnTrendZoom->setEnabled(false);

    auto *plot = new QChart;
    plot->setAnimationOptions(QChart::NoAnimation);
    plot->legend()->setAlignment(Qt::AlignBottom);
    plot->setMargins(QMargins(4, 4, 4, 4));
    // This one time axis serves every line; axisFor adds the value axes per unit.
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTickCount(6);
    plot->addAxis(timeAxis_, Qt::AlignBottom);
    ChartTrends = new QChartView(plot);
    ChartTrends->setObjectName(QStringLiteral("ChartTrends"));
    ChartTrends->setRenderHint(QPainter::Antialiasing, true);
    // The rubber band zooms by changing the axes' ranges, which emits rangeChanged and so reaches
    // userZoomed.
    ChartTrends->setRubberBand(QChartView::RectangleRubberBand);
    ChartTrends->setToolTip(QStringLiteral("Выделите участок мышью, чтобы увеличить его"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Интервал:")));
    bar->addWidget(ComboBoxTrendSpan);
    bar->addSpacing(12);
    bar->addWidget(BitBtnTrendPause);
    bar->addWidget(BitBtnTrendZoom);
    bar->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(bar);
    right->addWidget(ChartTrends, 1);
    auto *columns = new QHBoxLayout(this);
    columns->addWidget(CheckListTrends);
    columns->addLayout(right, 1);

    TimerTrends = services_.timers.create(this, QStringLiteral("TimerTrends"), kRedrawMs);
    // Stopping on each tick makes the timer fire once per start; changed() and userZoomed start it
    // again.
    connect(TimerTrends, &Timer::timeout, this, [this] {
        TimerTrends->stop();
        // A hidden window draws when it is shown again.
        if (dirty_ && isVisible())
            redraw();
    });
    // Redraw and choiceChanged set drawing_ around their own axis changes, so only a range the
    // mouse changed counts as a zoom.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!drawing_)
            userZoomed();
    });
    connect(CheckListTrends, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        RunGuarded(services_.messages, [&] { choiceChanged(CheckListTrends->row(item)); });
    });
    // A new span leaves any zoom and shows the whole span ending at the newest value.
    connect(ComboBoxTrendSpan, &QComboBox::currentIndexChanged, this, Guarded(services_.messages, [this] {
                zoomed_ = false;
                BitBtnTrendZoom->setEnabled(false);
                redraw();
            }));
    connect(BitBtnTrendPause, &QPushButton::clicked, this, Guarded(services_.messages, [this] { TogglePause(); }));
    connect(BitBtnTrendZoom, &QPushButton::clicked, this, Guarded(services_.messages, [this] { ResetZoom(); }));

    // The store takes every answer, even while paused or hidden; only the drawing waits.
    connect(&measure, &MeasurePage::sampleRead, this, [this](const MeasuredSample &sample) {
        store_.add(sample);
        changed();
    });
    connect(&measure, &MeasurePage::sampleMissed, this, [this](qint64 wallMs) {
        store_.addMiss(wallMs);
        changed();
    });

    // A voltage and a current to begin with.
    setChosen(0, true);
    setChosen(3, true);
    redraw();
}

void TrendsWindow::setChosen(int k, bool on)
{
    // A k with no row gives a null item, and nothing changes.
    if (QListWidgetItem *item = CheckListTrends->item(k))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool TrendsWindow::isChosen(int k) const
{
    const QListWidgetItem *item = CheckListTrends->item(k);
    return item && item->checkState() == Qt::Checked;
}

void TrendsWindow::setSpan(qint64 ms)
{
    // A length that is not in spans() leaves the span as it is.
    const int index = ComboBoxTrendSpan->findData(ms);
    if (index >= 0)
        ComboBoxTrendSpan->setCurrentIndex(index);
}

qint64 TrendsWindow::span() const
{
    return ComboBoxTrendSpan->currentData().toLongLong();
}

void TrendsWindow::changed()
{
    // dirty_ is kept while paused, so showEvent or the redraw on resume still picks up what came
    // in.
    dirty_ = true;
    // A running timer keeps its course: one redraw for all that comes before its tick. A paused
    // picture has nothing new to show.
    if (!paused_)
        TimerTrends->start();
}

void TrendsWindow::TogglePause()
{
    // Resuming redraws at once, which moves frozenEnd_ up to the newest value.
    paused_ = !paused_;
    BitBtnTrendPause->setText(paused_ ? kResumeCaption : kPauseCaption);
    if (!paused_)
        redraw();
}

void TrendsWindow::ResetZoom()
{
    zoomed_ = false;
    BitBtnTrendZoom->setEnabled(false);
    redraw();
}

void TrendsWindow::userZoomed()
{
    zoomed_ = true;
    zoomFrom_ = timeAxis_->min().toMSecsSinceEpoch();
    zoomTo_ = timeAxis_->max().toMSecsSinceEpoch();
    BitBtnTrendZoom->setEnabled(true);
    // The zoomed stretch is read again at its own resolution, once the chart has done zooming.
    dirty_ = true;
    TimerTrends->start();
}

void TrendsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This catches up on the ticks the timer skipped while the window was hidden.
    if (dirty_)
        redraw();
}

// One axis per unit, found in axes_ and made on first use. The empty unit of the power factors is
// titled "Kp".
QValueAxis *TrendsWindow::axisFor(const QString &unit)
{
    if (QValueAxis *axis = axes_.value(unit))
        return axis;
    auto *axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTitleText(unit.isEmpty() ? QStringLiteral("Kp") : unit);
    // Axes take turns on the left and on the right.
    int left = 0;
    for (const QValueAxis *other : std::as_const(axes_))
        left += other->alignment() == Qt::AlignLeft ? 1 : -1;
    ChartTrends->chart()->addAxis(axis, left > 0 ? Qt::AlignRight : Qt::AlignLeft);
    axes_.insert(unit, axis);
    return axis;
}

void TrendsWindow::dropAxisIfUnused(const QString &unit)
{
    // The axis stays while any chosen quantity still has this unit. choiceChanged calls this after
    // k was unchecked, so k itself is not counted.
    for (int k = 0; k < TrendStore::kQuantityCount; ++k)
        if (isChosen(k) && unitOf(k) == unit)
            return;
    // take removes the axis from the map; the chart lets it go before it is deleted.
    if (QValueAxis *axis = axes_.take(unit)) {
        ChartTrends->chart()->removeAxis(axis);
        delete axis;
    }
}

QLineSeries *TrendsWindow::newLine(int k, bool named)
{
    auto *line = new QLineSeries;
    line->setName(nameOf(k));
    // colour_[k] must already be set, which choiceChanged does before the first line.
    QPen pen(kPalette[std::size_t(colour_[std::size_t(k)])]);
    pen.setWidthF(1.5);
    line->setPen(pen);
    line->setMarkerSize(5);
    QChart *plot = ChartTrends->chart();
    plot->addSeries(line);
    line->attachAxis(timeAxis_);
    line->attachAxis(axisFor(unitOf(k)));
    // The legend names a quantity once, however often its line breaks.
    if (!named)
        for (QLegendMarker *marker : plot->legend()->markers(line))
            marker->setVisible(false);
    return line;
}

void TrendsWindow::choiceChanged(int k)
{
    if (k < 0 || k >= TrendStore::kQuantityCount)
        return;
    drawing_ = true;
    // All of k's lines go, checked or not, so checking it again starts from one fresh named line.
    auto &lines = lines_[std::size_t(k)];
    for (QLineSeries *line : std::as_const(lines)) {
        ChartTrends->chart()->removeSeries(line);
        delete line;
    }
    lines.clear();
    if (isChosen(k)) {
        // Only quantities that have lines, which are the chosen ones, hold a colour. k's own lines
        // were just cleared.
        std::array<bool, kPalette.size()> taken{};
        for (int other = 0; other < TrendStore::kQuantityCount; ++other)
            if (other != k && !lines_[std::size_t(other)].isEmpty())
                taken[std::size_t(colour_[std::size_t(other)])] = true;
        const auto free = std::find(taken.begin(), taken.end(), false);
        // If two others hold colours 0 and 1, k gets 2. If all ten are held, k = 13 falls back to
        // 13 % 10 = 3 and shares that colour.
        colour_[std::size_t(k)] = free == taken.end() ? k % int(kPalette.size()) : int(free - taken.begin());
        lines.append(newLine(k, true));
    } else {
        dropAxisIfUnused(unitOf(k));
    }
    drawing_ = false;
    redraw();
}

void TrendsWindow::redraw()
{
    dirty_ = false;
    drawing_ = true;
    QChart *plot = ChartTrends->chart();
    // While paused, frozenEnd_ keeps its value so the picture stands still. An empty store ends
    // the picture at the clock's now.
    if (!paused_)
        frozenEnd_ = store_.empty() ? services_.clock.nowMs() : store_.newestMs();
    // A 5-minute span with the newest value at T draws from T − 300000 to T.
    const qint64 from = zoomed_ ? zoomFrom_ : frozenEnd_ - span();
    const qint64 to = zoomed_ ? zoomTo_ : frozenEnd_;

    // The zoom stays as the mouse left it whatever the new points.
    QMap<QString, std::pair<double, double>> zoomedRanges;
    if (zoomed_)
        for (auto it = axes_.cbegin(); it != axes_.cend(); ++it)
            zoomedRanges.insert(it.key(), {it.value()->min(), it.value()->max()});

    constexpr double inf = std::numeric_limits<double>::infinity();
    QMap<QString, std::pair<double, double>> ranges; // lowest and highest value drawn, by unit
    for (int k = 0; k < TrendStore::kQuantityCount; ++k) {
        auto &lines = lines_[std::size_t(k)];
        if (lines.isEmpty())
            continue;
        // The store hands back at most kDrawPoints points, and SplitAtBreaks turns them into runs
        // between the breaks.
        const QList<QList<QPointF>> runs = SplitAtBreaks(store_.points(k, from, to, kDrawPoints));
        // At least one line stays even with no points, so the quantity keeps its one named legend
        // entry. Extra lines are added unnamed and removed from the end, so the first, named line
        // is always kept.
        const qsizetype wanted = std::max<qsizetype>(1, runs.size());
        while (lines.size() < wanted)
            lines.append(newLine(k, false));
        while (lines.size() > wanted) {
            plot->removeSeries(lines.last());
            delete lines.takeLast();
        }
        // Starting at inf and −inf lets the first point drawn set both ends.
        if (!ranges.contains(unitOf(k)))
            ranges.insert(unitOf(k), {inf, -inf});
        auto &range = ranges[unitOf(k)];
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A line beyond the runs, which happens only when there are none, is emptied.
            const QList<QPointF> run = i < runs.size() ? runs[i] : QList<QPointF>();
            lines[i]->replace(run);
            lines[i]->setPointsVisible(run.size() == 1); // a lone point has no line to show it
            for (const QPointF &p : run) {
                range.first = std::min(range.first, p.y());
                range.second = std::max(range.second, p.y());
            }
        }
    }

    timeAxis_->setFormat(timeFormat(to - from));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    for (auto it = axes_.cbegin(); it != axes_.cend(); ++it) {
        QValueAxis *axis = it.value();
        // An axis that appeared after the zoom has no saved range, so it is scaled to its points
        // below.
        if (zoomed_ && zoomedRanges.contains(it.key())) {
            const auto [low, high] = zoomedRanges.value(it.key());
            axis->setRange(low, high);
            continue;
        }
        const auto [low, high] = ranges.value(it.key(), {inf, -inf});
        // A unit with no points still has inf and −inf, which fails low <= high, so its axis gets
        // 0..1.
        if (!(low <= high)) {
            axis->setRange(0, 1);
            continue;
        }
        // 220..230 gives a 0.5 margin, so the range is 219.5..230.5 before nice numbers. A flat
        // 230 gets 2.3 either side, and a flat 0 gets 1e-3.
        const double margin = high > low ? (high - low) * 0.05 : std::max(std::fabs(high) * 0.01, 1e-3);
        axis->setRange(low - margin, high + margin);
        axis->applyNiceNumbers();
    }
    drawing_ = false;
}
