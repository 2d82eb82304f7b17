#pragma once
// The table of a power profile: "Дата", "Время", the four values and "Примечание", newest record
// first, with a header drawn in bold in two lines where one does not fit.
#include "profiles.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

// The header row: filled, framed in 3-D, bold; a text too wide for its cell is split at its
// blanks, the first word in the upper half and the second in the lower one.
class ProfileHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ProfileHeader(QWidget *parent = nullptr);

    struct Lines {
        bool split = false; // two halves; otherwise upper is centred in the whole cell
        QString upper;
        QString lower;
    };
    static Lines HeaderLines(const QString &text, int textWidth, int cellWidth);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// The data cells: "Дата" and "Время" 10 pixels from the left edge, the other columns centred,
// all centred vertically; the two fixed columns on the button colour.
class ProfileCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect TextRect(const QRect &cell, int column);
    static Qt::Alignment TextAlignment(int column);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class ProfileTable : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    static constexpr int kFixedColumns = 2;
    static constexpr int kRowHeight = 20;
    static constexpr int kHeaderHeight = kRowHeight * 5 / 3;
    static constexpr int kDateWidth = 50;
    static constexpr int kTimeWidth = 70;

    ProfileTable(const char *objectName, int defaultColumnWidth, QWidget *parent = nullptr);

    int defaultColumnWidth() const { return defaultWidth_; }
    // The width "Примечание" takes: the rest of the table after the other columns, less 12.
    int noteWidthFor(int tableWidth) const;

    // A reading starts: one empty row below the header.
    void startReading();
    // The record's row; the table grows so that one empty row follows it.
    void setRecordRow(int row, const tavro::StampTexts &stamp, const tavro::ProfileRecord &record, const QString &note);
    // A reading ends: the empty row after the last record goes.
    void endReading();

    QString cell(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setCell(int row, int column, const QString &text);
    void setNoteCell(int row, const QString &text);
    void fitNoteColumn();

    int defaultWidth_;
};
