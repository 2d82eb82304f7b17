/*
 * Events go into pending_ through append and reach views only at flush. Flush drops the oldest
 * rows of a ring of capacity_ rows from the top in one removal and adds the new ones at the bottom
 * in one insertion. Rows keep raw bytes, and cells decodes them through DecodeLineEvent on demand.
 * The texts are cached by serial number, and firstSerial_ moves on as rows leave or are cleared,
 * so a cached entry never matches a different row.
 */
#include "line_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFontDatabase>

#include <algorithm>

using namespace tavro;

namespace {
// Fixed colours rather than the skin's: a light red with dark text reads on every skin.
const QColor kErrorBackground(0xFF, 0xD6, 0xD6);
const QColor kErrorText(0x8B, 0x00, 0x00);
} // namespace

// A capacity of at least 1 keeps the modulo in store and row from dividing by zero.
LineModel::LineModel(int capacity, QObject *parent)
    : QAbstractTableModel(parent), capacity_(std::max(capacity, 1)),
      fixedFont_(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
}

void LineModel::append(const LineEvent &event)
{
    Row r;
    r.wallMs = event.wallMs;
    // -1 for the first event and after breakGap, shown as an empty cell.
    r.gapMs = haveLast_ ? event.wallMs - lastWallMs_ : -1;
    lastWallMs_ = event.wallMs;
    haveLast_ = true;
    // The full length, kept even when bytes holds only its first kKeptBytes, so the decoder can
    // tell how much was cut off.
    r.length = qint32(event.bytes.size());
    // Shared with the event when it is short enough, as nearly every frame is.
    r.bytes = event.bytes.size() > kKeptBytes ? event.bytes.first(kKeptBytes) : event.bytes;
    r.kind = event.kind;
    r.tag = event.tag;
    r.error = LineEventIsError(event);
    // With a capacity of 100, the 201st pending row trims the list to its newest 100, and flush
    // takes no more than capacity_ of them anyway.
    pending_.push_back(std::move(r));
    // More than a full table between two flushes: only the newest can ever be shown.
    if (pending_.size() > std::size_t(2 * capacity_))
        pending_.erase(pending_.begin(), pending_.end() - capacity_);
}

void LineModel::store(Row &&r)
{
    // The slot after the last row. Before the first wrap head_ is 0 and the slot equals
    // rows_.size(), so the vector grows. With capacity 3, head 1 and count 2, the slot is 0 and an
    // old row is overwritten.
    const std::size_t slot = (head_ + std::size_t(count_)) % std::size_t(capacity_);
    if (slot == rows_.size())
        rows_.push_back(std::move(r));
    else
        rows_[slot] = std::move(r);
}

LineModel::Flushed LineModel::flush()
{
    Flushed done;
    if (pending_.empty())
        return done;
    // At most capacity_ rows, the newest ones, are shown out of a larger pending list.
    const int fresh = int(std::min<std::size_t>(pending_.size(), std::size_t(capacity_)));
    const auto from = pending_.end() - fresh;
    // Room is made first, so the insertion below counts from the shrunk table: count 99, capacity
    // 100 and 5 fresh rows remove 4.
    done.removed = std::max(0, count_ + fresh - capacity_);
    if (done.removed > 0) {
        beginRemoveRows(QModelIndex(), 0, done.removed - 1);
        head_ = (head_ + std::size_t(done.removed)) % std::size_t(capacity_);
        count_ -= done.removed;
        // Row r has serial firstSerial_ + r, so the rows that stay keep their serials and their
        // cached cells.
        firstSerial_ += done.removed;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), count_, count_ + fresh - 1);
    for (auto it = from; it != pending_.end(); ++it) {
        // Store before counting, as the slot is computed from count_.
        store(std::move(*it));
        ++count_;
    }
    endInsertRows();
    pending_.clear();
    done.inserted = fresh;
    return done;
}

void LineModel::clear()
{
    beginResetModel();
    // The cleared rows' serials are never reused, so cache_ entries from before the reset cannot
    // match new rows.
    firstSerial_ += count_;
    rows_.clear();
    rows_.shrink_to_fit();
    head_ = 0;
    count_ = 0;
    pending_.clear();
    endResetModel();
}

const LineModel::Cells &LineModel::cells(int r) const
{
    const qint64 serial = firstSerial_ + r;
    // Slot by serial modulo 256: up to 256 consecutive rows on screen each have their own slot.
    Cells &c = cache_[std::size_t(serial) % cache_.size()];
    if (c.serial == serial)
        return c;
    const Row &stored = row(r);
    LineEvent event;
    event.kind = stored.kind;
    event.tag = stored.tag;
    event.wallMs = stored.wallMs;
    event.bytes = stored.bytes;
    // The decoder gets the event's full length, not just the bytes that were kept.
    LineRow decoded = DecodeLineEvent(event, stored.length);
    c.serial = serial;
    c.text[Time] = QDateTime::fromMSecsSinceEpoch(stored.wallMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    c.text[Gap] = stored.gapMs < 0 ? QString() : QString::number(stored.gapMs);
    c.text[Direction] = std::move(decoded.direction);
    c.text[Bytes] = std::move(decoded.bytes);
    c.text[Text] = std::move(decoded.text);
    return c;
}

int LineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count_;
}

int LineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count_ || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cells(index.row()).text[std::size_t(index.column())];
    case Qt::BackgroundRole:
        // Rows whose event LineEventIsError marked get the fixed red colours in every column.
        return row(index.row()).error ? QVariant(QBrush(kErrorBackground)) : QVariant();
    case Qt::ForegroundRole:
        return row(index.row()).error ? QVariant(QBrush(kErrorText)) : QVariant();
    case Qt::FontRole:
        return index.column() == Bytes ? QVariant(fixedFont_) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Gap)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == Direction)
            return QVariant(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant LineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return QStringLiteral("Время");
    case Gap:
        return QStringLiteral("Интервал, мс");
    case Direction:
        return QStringLiteral("Напр.");
    case Bytes:
        return QStringLiteral("Байты");
    case Text:
        return QStringLiteral("Расшифровка");
    default:
        return {};
    }
}

// One line for copying and saving, built from the same cached texts the view shows.
QString LineModel::rowText(int r) const
{
    const Cells &c = cells(r);
    QStringList parts;
    for (const QString &text : c.text)
        parts << text;
    return parts.join(QLatin1Char('\t'));
}

QString LineModel::headerText() const
{
    QStringList parts;
    // Captions come from headerData, so the saved header matches the table's.
    for (int column = 0; column < ColumnCount; ++column)
        parts << headerData(column, Qt::Horizontal).toString();
    return parts.join(QLatin1Char('\t'));
}
