#include "status_lamp.h"

#include "value_field.h"

#include <QPainter>
#include <QRadialGradient>

StatusLamp::StatusLamp(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kDiameter, kDiameter);
    // Lit and out with every exchange: repainting the lamp alone is cheap, repainting the pages
    // and frames behind it is not.
    PaintOwnBackdrop(this);
}

void StatusLamp::setLit(bool lit)
{
    if (lit_ == lit)
        return;
    lit_ = lit;
    update();
}

void StatusLamp::setColor(const QColor &color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void StatusLamp::setInSight(bool inSight)
{
    if (inSight_ == inSight)
        return;
    inSight_ = inSight;
    update();
}

void StatusLamp::paintEvent(QPaintEvent *)
{
    if (!inSight_)
        return; // the backdrop alone, filled before this
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor body = lit_ ? color_ : QColor(0x80, 0x80, 0x80);
    // A highlight off the centre makes the lamp read as a bulb rather than a flat dot.
    QRadialGradient glow(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    glow.setColorAt(0, body.lighter(lit_ ? 170 : 140));
    glow.setColorAt(1, lit_ ? body : body.darker(150));
    p.setPen(QPen(body.darker(lit_ ? 160 : 200), 1));
    p.setBrush(glow);
    p.drawEllipse(r);
}
