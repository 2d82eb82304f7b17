#pragma once
// The traffic monitor's rows: the last things that crossed the line, kept compactly in a ring
// (kind, tag, times and the bytes) and put into words only for the rows a view shows.
#include "line_decoder.h"
#include "link.h"

#include <QAbstractTableModel>
#include <QFont>

#include <array>
#include <vector>

class LineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Gap, Direction, Bytes, Text, ColumnCount };
    static constexpr int kCapacity = 100'000;
    // The bytes kept of one event: every frame of the line fits; a long window of the information
    // channel or a burst of noise keeps its start and its length.
    static constexpr int kKeptBytes = 512;

    explicit LineModel(int capacity = kCapacity, QObject *parent = nullptr);

    // Takes an event; views see it at the next flush().
    void append(const tavro::LineEvent &event);
    struct Flushed {
        int removed = 0; // the oldest rows dropped from the top
        int inserted = 0;
    };
    // Shows what came since the last flush at once: one insertion at the bottom and, once the
    // ring is full, one removal of as many rows at the top.
    Flushed flush();
    bool hasPending() const { return !pending_.empty(); }
    // Empties the table; the gap of the next row still counts from the last event.
    void clear();
    // What comes next follows a time nothing was recorded: its gap is not known.
    void breakGap() { haveLast_ = false; }

    // The shown cells of a row, tab-separated, and the column captions the same way.
    QString rowText(int row) const;
    QString headerText() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        qint64 wallMs = 0;
        qint64 gapMs = -1; // -1: the previous event was not recorded
        QByteArray bytes;  // at most kKeptBytes
        qint32 length = 0; // the bytes the event carried
        tavro::LineEvent::Kind kind = tavro::LineEvent::Kind::Sent;
        tavro::RequestTag tag = tavro::RequestTag::Measure;
        bool error = false;
    };
    // The texts of one row, decoded when a view first asks for them.
    struct Cells {
        qint64 serial = -1;
        std::array<QString, ColumnCount> text;
    };

    const Row &row(int r) const { return rows_[(head_ + std::size_t(r)) % std::size_t(capacity_)]; }
    const Cells &cells(int r) const;
    void store(Row &&row);

    int capacity_;
    std::vector<Row> rows_; // the ring; grows up to capacity_ and then wraps
    std::size_t head_ = 0;  // where row 0 lies
    int count_ = 0;
    qint64 firstSerial_ = 0; // a number no other row ever has, for row 0
    std::vector<Row> pending_;
    qint64 lastWallMs_ = 0;
    bool haveLast_ = false;
    QFont fixedFont_;
    mutable std::array<Cells, 256> cache_; // by serial number: the rows on screen never collide
};
