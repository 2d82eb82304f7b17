#include "laid_out_size.h"

#include <QEvent>
#include <QWidget>

namespace {

// Pins the widget when it is first shown: by then its layout has given it its size.
class PinWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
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
    widget->installEventFilter(new PinWhenShown(widget));
}
