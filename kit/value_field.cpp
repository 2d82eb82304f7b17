#include "value_field.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

ValueField::ValueField(QWidget *parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ValueField::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    // The style sheet's rounded frame makes the style clear the attribute at every polish.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

void ValueField::paintEvent(QPaintEvent *event)
{
    // What lies behind a field is the window's colour: group boxes and pages draw no background.
    if (const QWidget *behind = parentWidget()) {
        QPainter backdrop(this);
        backdrop.fillRect(event->rect(), behind->palette().color(QPalette::Window));
    }
    QLineEdit::paintEvent(event);
}

void PaintOwnBackdrop(QWidget *widget)
{
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}
