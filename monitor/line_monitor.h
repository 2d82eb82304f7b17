#pragma once
// "Монитор обмена": a window beside the main one listing every frame that crosses the line, as it
// happens. It listens to the link only while it is shown and recording, so a closed monitor costs
// the polling nothing.
#include "services.h"

#include <QWidget>

class LineModel;
class QLabel;
class QPushButton;
class QTableView;

class LineMonitor : public QWidget {
    Q_OBJECT
public:
    explicit LineMonitor(const PageServices &services, QWidget *parent = nullptr);

    // Rows reach the table at most this often, in one insertion each time.
    static constexpr int kFlushMs = 200;

    LineModel *model() const { return model_; }
    bool recording() const { return listening_; }
    bool paused() const { return paused_; }

    void pauseClick();
    void clearClick();
    void copyClick();
    void saveClick();

    QTableView *TableLines;
    QPushButton *ButtonPause;
    QPushButton *ButtonClear;
    QPushButton *ButtonCopy;
    QPushButton *ButtonSave;
    QLabel *LabelRows;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void listen(bool on);
    void flush();
    void showRowCount();
    // The rows as text, tab-separated, one a line.
    QString textOf(const QList<int> &rows) const;

    tavro::Link &link_;
    tavro::MessageSink &messages_;
    FileChooser &files_;
    tavro::Timer *flushTimer_;
    LineModel *model_;
    QMetaObject::Connection tap_;
    bool listening_ = false;
    bool paused_ = false;
    bool follow_ = true;    // the view keeps the newest row in sight
    bool flushing_ = false; // the view's scroll moves of a flush are not the user's
};
