#pragma once
#include <QLineEdit>

// A field showing a value that changes on every exchange. It looks exactly like a QLineEdit, but
// paints the window's colour under its rounded frame itself, so Qt treats it as opaque: a new
// value repaints the field alone, not the frames and pages behind it as well.
class ValueField : public QLineEdit {
    Q_OBJECT
public:
    explicit ValueField(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The same for a label showing such a value in a sunken box, or a lamp: it fills its rectangle with
// the window's colour, which is what lies behind it, so Qt no longer repaints the frames behind it.
void PaintOwnBackdrop(QWidget *widget);
