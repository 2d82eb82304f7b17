#include "laid_out_size.h"

#include <QEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace {

// Pins the widget when it is first painted. Only by then has every layout above it, the tab
// widget's own included, given it its final size: when it is first shown the window system may not
// have laid out the window yet.
class PinWhenPainted : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            widget->setFixedSize(widget->size());
            deleteLater();
        }
        return false;
    }
};

} // namespace

void KeepLaidOutSize(QWidget *widget)
{
    widget->installEventFilter(new PinWhenPainted(widget));
}

void KeepTabsSteady(QTabWidget *tabs)
{
    // The sheets sit in the tab widget's stack; a stack of fixed size passes nothing up.
    if (auto *stack = tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly))
        KeepLaidOutSize(stack);
}

void FitCaptions(QPushButton *button, std::initializer_list<QString> captions)
{
    const QString shown = button->text();
    int width = button->minimumWidth();
    for (const QString &caption : captions) {
        button->setText(caption);
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(width);
}
