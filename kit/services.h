#pragma once
// What every page is built with: the link, message boxes, clocks, timers, and the few things only
// the window around the pages can do. Also the small helpers the pages share.
#include "file_chooser.h"
#include "link.h"

#include <QObject>
#include <QString>

class QComboBox;
class QProgressBar;
class QWidget;
struct SetpointChannels;

// What only the window can do for a page.
class Shell {
public:
    virtual ~Shell() = default;
    // The logical numbers typed on the first page (Edit1) and on the settings page (Edit2);
    // tavro::ConversionError when the field is not a number.
    virtual std::uint16_t logicalNumber() = 0;
    virtual std::uint16_t settingsLogicalNumber() = 0;
    // The second panel of the status bar, cleared after a while.
    virtual void showStatus(const QString &text) = 0;
    // "Выход" stays disabled while any owner holds it.
    virtual void lockExit(const QObject *owner, bool on) = 0;
    // The pages other than the owner's are locked while a cycle of the owner runs.
    virtual void lockOtherPages(const QWidget *owner, bool on) = 0;
    // The value entry dialog of the calibration, wherever it is open.
    virtual void closeValueEntry() = 0;
    // The instrument now answers to this logical number, or talks at this speed (list position).
    virtual void followLogicalNumber(const QString &text) = 0;
    virtual void followPortSpeed(int position) = 0;
    virtual void showFirstPage() = 0;
};

struct PageServices {
    tavro::Link &link;
    tavro::MessageSink &messages;
    tavro::Clock &clock;
    tavro::TimerFactory &timers;
    Shell &shell;
    QProgressBar *progress;      // sProgressBarSchKp in the status bar
    QString *savedEditText;      // the text a guarded field had when it got the focus, shared by all
    SetpointChannels &setpoints; // the setpoint channels of the indicator and of the built-in display
    FileChooser &files;          // where the user wants a file written

    std::uint16_t logicalNumber() const { return shell.logicalNumber(); }
    std::uint16_t settingsLogicalNumber() const { return shell.settingsLogicalNumber(); }
    void showStatus(const QString &text) const { shell.showStatus(text); }
};

// A write button's check that its list has a selection; "Информация не корректна" otherwise.
bool ControlInfoCombo(QComboBox *list, tavro::MessageSink &messages);
