/*
 * Provides a table whose header and cells are both painted by hand. ProfileHeader draws each
 * section as a bevelled button and uses HeaderLines to choose between one centred line and two
 * stacked halves. ProfileCellDelegate lets the style paint the background and selection, then
 * draws the text itself, with the indent and alignment from TextRect and TextAlignment.
 * ProfileTable installs both, fixes the sizes of rows and columns, and refits the last column to
 * the leftover width on every resize. A reading calls startReading, then setRecordRow for each
 * record, then endReading, and an empty row follows the latest record until endReading removes it.
 */
#include "profile_table.h"

#include "numbers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kCellIndent = 10;
constexpr int kNoteMargin = 12;
constexpr int kMinNoteWidth = 20;

const QStringList kHeaderTexts{
    QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("А +"),        QStringLiteral("А -"),
    QStringLiteral("Р +"),  QStringLiteral("Р -"),   QStringLiteral("Примечание"),
};

} // namespace

// ---- header -----------------------------------------------------------------------------------

ProfileHeader::ProfileHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("ProfileHeader"));
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedHeight(ProfileTable::kHeaderHeight);
}

// Text that fits strictly within the cell stays on one line. Otherwise only the first two words
// are drawn, and words.value gives an empty string for a missing one, so a one-word title such as
// "Примечание" keeps an empty lower half.
ProfileHeader::Lines ProfileHeader::HeaderLines(const QString &text, int textWidth, int cellWidth)
{
    Lines lines;
    if (textWidth < cellWidth) {
        lines.upper = text;
        return lines;
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    lines.split = true;
    lines.upper = words.value(0);
    lines.lower = words.value(1);
    return lines;
}

// This reports the same fixed height that the constructor sets, so layouts and the widget agree.
QSize ProfileHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(ProfileTable::kHeaderHeight);
    return size;
}

void ProfileHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    const QPalette &colours = palette();
    painter->fillRect(rect, colours.button());
    // Light on the top and left edges and Dark on the bottom and right make the raised button
    // look.
    painter->setPen(colours.color(QPalette::Light)); // the button highlight
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(colours.color(QPalette::Dark)); // the button shadow
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());

    QFont bold = font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(colours.color(QPalette::ButtonText));
    // A header without a model paints an empty, framed section.
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // The width is measured in the bold font, because that is the font the text is drawn in.
    const Lines lines = HeaderLines(text, QFontMetrics(bold).horizontalAdvance(text), rect.width());
    if (!lines.split) {
        painter->drawText(rect, Qt::AlignCenter, lines.upper);
    } else {
        QRect upper = rect;
        // The upper half is rounded down and the lower half takes the rest; a 33-pixel section
        // splits into 16 and 17.
        upper.setHeight(rect.height() / 2);
        QRect lower = rect;
        lower.setTop(upper.bottom() + 1);
        painter->drawText(upper, Qt::AlignCenter, lines.upper);
        painter->drawText(lower, Qt::AlignCenter, lines.lower);
    }
    painter->restore();
}

// ---- cells ------------------------------------------------------------------------------------

QRect ProfileCellDelegate::TextRect(const QRect &cell, int column)
{
    // Only the date and time columns are indented from the left edge; the value columns use the
    // whole cell.
    return column < ProfileTable::kFixedColumns ? cell.adjusted(kCellIndent, 0, 0, 0) : cell;
}

Qt::Alignment ProfileCellDelegate::TextAlignment(int column)
{
    return column < ProfileTable::kFixedColumns ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
}

void ProfileCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Clearing the text lets the style draw only the background, selection and focus; the text is
    // drawn afterwards so its position can be chosen here.
    opt.text.clear();
    const bool fixed = index.column() < ProfileTable::kFixedColumns;
    // A selected fixed cell keeps the selection brush, so the selected row stays highlighted
    // across its full width.
    if (fixed && !(opt.state & QStyle::State_Selected))
        opt.backgroundBrush = opt.palette.button();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    painter->setFont(opt.font);
    const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                     : fixed                              ? QPalette::ButtonText
                                                                          : QPalette::Text;
    painter->setPen(opt.palette.color(role));
    const QRect place = TextRect(opt.rect, index.column());
    const QFontMetrics metrics(opt.font);
    if (metrics.horizontalAdvance(text) <= place.width()) {
        painter->drawText(place, int(TextAlignment(index.column())), text);
    } else {
        // Too wide to centre: its beginning (the mark of a note) must stay in sight.
        painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, place.width()));
    }
    painter->restore();
}

// ---- table ------------------------------------------------------------------------------------

ProfileTable::ProfileTable(const char *objectName, int defaultColumnWidth, QWidget *parent)
    : QTableWidget(1, kColumns, parent), defaultWidth_(defaultColumnWidth)
{
    setObjectName(QString::fromLatin1(objectName));
    setHorizontalHeader(new ProfileHeader(this));
    setHorizontalHeaderLabels(kHeaderTexts);
    setItemDelegate(new ProfileCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);

    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);

    QHeaderView *columns = horizontalHeader();
    columns->setMinimumSectionSize(1);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setDefaultSectionSize(defaultWidth_);
    setColumnWidth(0, kDateWidth);
    setColumnWidth(1, kTimeWidth);
    // The four value columns take the default width; the last column is sized by fitNoteColumn.
    for (int c = 2; c < kColumns - 1; ++c)
        setColumnWidth(c, defaultWidth_);
    fitNoteColumn();
}

int ProfileTable::noteWidthFor(int tableWidth) const
{
    // With a default width of 80 and a 600-pixel table, this gives 600-50-70-320-12 = 148. A
    // 400-pixel table gives a negative result, so the minimum of 20 is used.
    return std::max(kMinNoteWidth, tableWidth - kDateWidth - kTimeWidth - 4 * defaultWidth_ - kNoteMargin);
}

void ProfileTable::fitNoteColumn()
{
    setColumnWidth(kColumns - 1, noteWidthFor(width()));
}

void ProfileTable::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    // The note column follows every resize, so the columns together keep filling the table's
    // width.
    fitNoteColumn();
}

void ProfileTable::startReading()
{
    // Setting the count to zero first drops every item of the previous reading before the one
    // empty row is made.
    setRowCount(0);
    setRowCount(1);
}

void ProfileTable::setCell(int row, int column, const QString &text)
{
    // An existing item is reused. A new item is enabled and selectable but not editable.
    if (QTableWidgetItem *it = item(row, column)) {
        it->setText(text);
        return;
    }
    auto *it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, it);
}

void ProfileTable::setNoteCell(int row, const QString &text)
{
    setCell(row, kColumns - 1, text);
    // setCell has just made sure the item exists, so item() here is not null.
    item(row, kColumns - 1)->setToolTip(text); // the whole note, where the column is too narrow
}

void ProfileTable::setRecordRow(int row, const tavro::StampTexts &stamp, const tavro::ProfileRecord &record,
                                const QString &note)
{
    if (row < 0)
        return;
    // The first check makes sure the row exists. The second, after the cells are written, keeps
    // exactly one empty row after the highest row written so far: on a fresh one-row table,
    // writing row 0 brings the count to 2.
    if (rowCount() < row + 1)
        setRowCount(row + 1);
    setCell(row, 0, stamp.dayMonth);
    setCell(row, 1, stamp.time);
    for (int k = 0; k < 4; ++k)
        setCell(row, 2 + k, tavro::ValueToText(tavro::ValueStyle::ThreeDecimals, record.values[std::size_t(k)], false));
    setNoteCell(row, note);
    if (rowCount() < row + 2)
        setRowCount(row + 2);
}

void ProfileTable::endReading()
{
    // This drops the trailing empty row, so records 0..2 with four rows end with three. On an
    // empty table, max keeps the count at 0.
    setRowCount(std::max(0, rowCount() - 1));
}

QString ProfileTable::cell(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    // A cell with no item reads as an empty string.
    return it ? it->text() : QString();
}
