/*
 * Shows the link's traffic in a table. While listening, each Link::lineEvent is appended to the
 * model and the flush timer is started, so rows reach the view in batches. Flush keeps the view at
 * the bottom while it follows, and otherwise shifts the scroll position by the rows dropped from
 * the top. Listening depends on the program showing or hiding the window and on the pause button.
 * Copy and save write rows as tab-separated text.
 */
#include "line_monitor.h"

#include "guard.h"
#include "line_model.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace tavro;

namespace {

// The bytes of an answer run to hundreds of characters of which a few dozen are in sight: the cell
// gets only those (and a little more, so it still shows that it goes on). Laying out the whole text
// for every row painted would cost the polling its pace.
class BytesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The cell text is cut to as many characters as digit widths fit, plus two: a width of 360
    // with 8-pixel digits keeps 47.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int digit = option->fontMetrics.horizontalAdvance(QLatin1Char('0'));
        // A zero width or a zero digit width would break the division, so the text is left whole.
        if (option->rect.width() <= 0 || digit <= 0)
            return;
        const qsizetype fit = option->rect.width() / digit + 2;
        if (option->text.size() > fit)
            option->text.truncate(fit);
    }
};

} // namespace

// The model is a child of this widget, and the timer is created through the page's timer service
// with the kFlushMs interval.
LineMonitor::LineMonitor(const PageServices &services, QWidget *parent)
    : QWidget(parent), link_(services.link), messages_(services.messages), files_(services.files),
      flushTimer_(services.timers.create(this, QStringLiteral("TimerMonitorFlush"), kFlushMs)),
      model_(new LineModel(LineModel::kCapacity, this))
{
    setObjectName(QStringLiteral("LineMonitor"));

    TableLines = new QTableView;
    TableLines->setObjectName(QStringLiteral("TableLines"));
    TableLines->setModel(model_);
    TableLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableLines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TableLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableLines->setWordWrap(false);
    TableLines->setTextElideMode(Qt::ElideRight);
    // Per-item scrolling makes the scroll bar value count rows, which flush relies on when it
    // subtracts the rows removed.
    TableLines->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // One height for every row and fixed column widths: nothing is measured as rows come in.
    QHeaderView *rowsHeader = TableLines->verticalHeader();
    rowsHeader->hide();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed section size spares the view measuring each new row.
    rowsHeader->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *columns = TableLines->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    // Widths in digit widths: 13 for the 12 characters of "hh:mm:ss.zzz".
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    TableLines->setColumnWidth(LineModel::Time, 13 * digit);
    TableLines->setColumnWidth(LineModel::Gap, 12 * digit);
    TableLines->setColumnWidth(LineModel::Direction, 6 * digit);
    TableLines->setColumnWidth(LineModel::Bytes, 36 * digit);
    TableLines->setItemDelegateForColumn(LineModel::Bytes, new BytesDelegate(TableLines));

    ButtonPause = new QPushButton(QStringLiteral("Пауза"));
    ButtonPause->setObjectName(QStringLiteral("ButtonPause"));
    ButtonClear = new QPushButton(QStringLiteral("Очистить"));
    ButtonClear->setObjectName(QStringLiteral("ButtonClear"));
    ButtonCopy = new QPushButton(QStringLiteral("Копировать"));
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    // Enabled by the selection handler below, once rows are selected.
    ButtonCopy->setEnabled(false);
    ButtonSave = new QPushButton(QStringLiteral("Сохранить…"));
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    LabelRows = new QLabel;
    LabelRows->setObjectName(QStringLiteral("LabelRows"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonPause);
    buttons->addWidget(ButtonClear);
    buttons->addWidget(ButtonCopy);
    buttons->addWidget(ButtonSave);
    buttons->addStretch();
    buttons->addWidget(LabelRows);
    auto *column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(TableLines, 1);

    connect(ButtonPause, &QPushButton::clicked, this, Guarded(messages_, [this] { pauseClick(); }));
    connect(ButtonClear, &QPushButton::clicked, this, Guarded(messages_, [this] { clearClick(); }));
    connect(ButtonCopy, &QPushButton::clicked, this, Guarded(messages_, [this] { copyClick(); }));
    connect(ButtonSave, &QPushButton::clicked, this, Guarded(messages_, [this] { saveClick(); }));
    auto *copyKeys = new QShortcut(QKeySequence::Copy, TableLines);
    // Copy keys act only while the table has focus.
    copyKeys->setContext(Qt::WidgetShortcut);
    connect(copyKeys, &QShortcut::activated, this, Guarded(messages_, [this] { copyClick(); }));
    connect(TableLines->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ButtonCopy->setEnabled(TableLines->selectionModel()->hasSelection()); });
    // Only the user's scrolling decides whether to follow: flush sets flushing_ because its
    // insertions and removals move the bar too.
    connect(TableLines->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!flushing_)
            follow_ = value >= TableLines->verticalScrollBar()->maximum();
    });
    connect(flushTimer_, &Timer::timeout, this, [this] { flush(); });

    showRowCount();
    resize(980, 520);
}

// Only what the program does to the window counts: a minimised monitor goes on recording.
void LineMonitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the window does not lift a pause.
    if (!event->spontaneous() && !paused_)
        listen(true);
}

void LineMonitor::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        listen(false);
}

void LineMonitor::listen(bool on)
{
    // Repeated calls with the same state change nothing, so the event is never connected twice.
    if (on == listening_)
        return;
    listening_ = on;
    if (on) {
        // The first event after a time without listening has no known gap.
        model_->breakGap();
        // The connection is kept in tap_ so that listen(false) can disconnect just this handler.
        tap_ = connect(&link_, &Link::lineEvent, this, [this](const LineEvent &event) {
            model_->append(event);
            flushTimer_->start();
        });
    } else {
        disconnect(tap_);
        // Rows already taken are shown before listening stops.
        flush();
    }
}

void LineMonitor::flush()
{
    // Flush is also called directly, and stopping the timer keeps it from running a second time
    // with nothing new.
    flushTimer_->stop();
    if (!model_->hasPending())
        return;
    QScrollBar *bar = TableLines->verticalScrollBar();
    const int value = bar->value();
    flushing_ = true;
    const LineModel::Flushed done = model_->flush();
    // Without following, the scroll position goes back by the rows removed: a value of 500 with 20
    // removed becomes 480.
    if (follow_)
        TableLines->scrollToBottom();
    else
        bar->setValue(std::max(0, value - done.removed)); // the rows in sight stay in sight
    flushing_ = false;
    showRowCount();
}

void LineMonitor::showRowCount()
{
    LabelRows->setText(QStringLiteral("Строк: %1").arg(model_->rowCount()));
}

void LineMonitor::pauseClick()
{
    paused_ = !paused_;
    ButtonPause->setText(paused_ ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    // Listening resumes only while the window is visible.
    listen(!paused_ && isVisible());
}

void LineMonitor::clearClick()
{
    // model_->clear drops the pending rows too, so nothing is left for the timer to flush.
    flushTimer_->stop();
    model_->clear();
    ButtonCopy->setEnabled(false); // a reset drops the selection without telling
    // After clearing, the table follows new rows again.
    follow_ = true;
    showRowCount();
}

QString LineMonitor::textOf(const QList<int> &rows) const
{
    QString text;
    for (int r : rows)
        text += model_->rowText(r) + QLatin1Char('\n');
    return text;
}

void LineMonitor::copyClick()
{
    QList<int> rows;
    for (const QModelIndex &index : TableLines->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    // selectedRows gives rows in the order they were selected, and sorting puts them back in table
    // order.
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(textOf(rows));
}

void LineMonitor::saveClick()
{
    const QString path = files_.saveFileName(this, QStringLiteral("Сохранить обмен"), QStringLiteral("обмен.txt"),
                                             QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    // Pending rows are flushed first so the file holds everything received so far.
    flush();
    QList<int> rows(model_->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    const QByteArray text = (model_->headerText() + QLatin1Char('\n') + textOf(rows)).toUtf8();
    // QSaveFile writes the text aside and replaces the file only when commit succeeds.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        messages_.show(
            QStringLiteral("Обмен не сохранен в файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}
