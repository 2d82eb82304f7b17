/*
 * Adapts Qt to the program's platform interfaces. QtTimer keeps its own interval and active flag
 * over a QTimer, so a timer can be active with interval 0 and begins firing once it gets a
 * positive interval. MessageBoxSink queues texts and shows them as modal boxes one at a time from
 * the event loop, never inside the call that asked for them.
 */
#include "qt_platform.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>

namespace tavro {

QtTimer::QtTimer(QObject *parent) : Timer(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
}

void QtTimer::start()
{
    // Returns rather than restarting, so a repeated start keeps the current count.
    if (active_)
        return;
    active_ = true;
    if (interval_ > 0)
        timer_.start(interval_);
}

void QtTimer::stop()
{
    active_ = false;
    timer_.stop();
}

void QtTimer::setInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (!active_)
        return;
    // While active, a new interval restarts the count: going from 500 to 200 fires 200 ms after
    // the change.
    if (ms > 0)
        timer_.start(ms);
    else
        timer_.stop();
}

Timer *QtTimerFactory::create(QObject *parent, const QString &name, int intervalMs)
{
    auto *t = new QtTimer(parent);
    t->setObjectName(name);
    t->setInterval(intervalMs);
    return t;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void MessageBoxSink::show(const QString &text)
{
    queue(QMessageBox::NoIcon, text);
}

void MessageBoxSink::inform(const QString &text)
{
    queue(QMessageBox::Information, text);
}

void MessageBoxSink::queue(int icon, const QString &text)
{
    // The box on screen stays first in pending_ until it is closed, so the same text asked for
    // again meanwhile is dropped too.
    for (const Pending &p : std::as_const(pending_))
        if (p.icon == icon && p.text == text)
            return;
    pending_.append({icon, text});
    if (!showing_ && pending_.size() == 1)
        QMetaObject::invokeMethod(this, &MessageBoxSink::showNext, Qt::QueuedConnection);
}

void MessageBoxSink::showPending()
{
    while (!pending_.isEmpty() && !showing_)
        showNext();
}

void MessageBoxSink::showNext()
{
    if (showing_ || pending_.isEmpty())
        return;
    showing_ = true;
    // Copied, since exec() runs a nested event loop in which queue() may append to pending_.
    const Pending next = pending_.constFirst();
    QMessageBox box(QMessageBox::Icon(next.icon), QApplication::applicationDisplayName(), next.text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
    pending_.removeFirst();
    showing_ = false;
    if (!pending_.isEmpty())
        QMetaObject::invokeMethod(this, &MessageBoxSink::showNext, Qt::QueuedConnection);
}

QString DialogFileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                        const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

} // namespace tavro
