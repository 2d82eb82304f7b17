#include "focus_guard.h"

#include "guard.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

bool IsMoveBetweenControls(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::ActiveWindowFocusReason: // a message box or another window came up, or went
    case Qt::PopupFocusReason:        // a drop-down or a context menu opened or closed
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

namespace {

class FocusWatch : public QObject {
public:
    FocusWatch(QWidget *widget, tavro::MessageSink &messages, std::function<void()> enter, std::function<void()> leave)
        : QObject(widget), messages_(messages), enter_(std::move(enter)), leave_(std::move(leave))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const bool move = IsMoveBetweenControls(static_cast<QFocusEvent *>(event)->reason());
            // Back from a message box or a popup: the user never left.
            if (!move && entered_)
                break;
            entered_ = true;
            if (enter_)
                tavro::RunGuarded(messages_, enter_);
            break;
        }
        case QEvent::FocusOut:
            if (!IsMoveBetweenControls(static_cast<QFocusEvent *>(event)->reason()))
                break;
            entered_ = false;
            if (leave_)
                tavro::RunGuarded(messages_, leave_);
            break;
        case QEvent::Hide:
            // Hidden by the program (a closed dialog, another page): shown again, the user starts
            // afresh. A window minimised and restored hides spontaneously and keeps its field.
            if (!event->spontaneous())
                entered_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    tavro::MessageSink &messages_;
    std::function<void()> enter_;
    std::function<void()> leave_;
    bool entered_ = false; // the user is in the widget, whatever window is active
};

} // namespace

void OnFocusChange(QWidget *widget, tavro::MessageSink &messages, std::function<void()> enter,
                   std::function<void()> leave)
{
    new FocusWatch(widget, messages, std::move(enter), std::move(leave));
}
