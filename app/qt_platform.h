#pragma once
// The program's platform: real timers, the wall clock and message boxes.
#include "file_chooser.h"
#include "timer.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

namespace tavro {

class QtTimer : public Timer {
    Q_OBJECT
public:
    explicit QtTimer(QObject *parent = nullptr);
    void start() override;
    void stop() override;
    void setInterval(int ms) override;
    int interval() const override { return interval_; }
    bool isActive() const override { return active_; }

private:
    QTimer timer_;
    int interval_ = 0;
    bool active_ = false; // a running timer with interval 0 is active but never fires
};

class QtTimerFactory : public TimerFactory {
public:
    Timer *create(QObject *parent, const QString &name, int intervalMs) override;
};

class SystemClock : public Clock {
public:
    SystemClock() { elapsed_.start(); }
    qint64 elapsedMs() const override { return elapsed_.elapsed(); }
    qint64 nowMs() const override;

private:
    QElapsedTimer elapsed_;
};

// Message boxes shown after the handler that asked for them has returned, one at a time: a box
// opened inside the port's receive handling would hold it while the answers meanwhile pile up
// unread. The same message asked for again while it waits is shown once.
class MessageBoxSink : public QObject, public MessageSink {
    Q_OBJECT
public:
    void show(const QString &text) override;
    void inform(const QString &text) override;
    // Shows what waits now, for a program about to end.
    void showPending();

private:
    struct Pending {
        int icon;
        QString text;
    };
    void queue(int icon, const QString &text);
    void showNext();

    QList<Pending> pending_;
    bool showing_ = false;
};

class DialogFileChooser : public FileChooser {
public:
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                         const QString &filter) override;
};

} // namespace tavro
