#pragma once
#include "page.h"

#include <QList>
#include <QObject>

#include <functional>

class QComboBox;
class QLineEdit;
class AppSettings;
class PortResolver;

namespace tavro {
class PortError;
class SerialPort;
class MessageSink;
} // namespace tavro

// The "Связь" groups of all pages: the five port selectors and three speed selectors that always
// agree, the logical-number fields kept equal and checked, and the port set-up from Tavro.ini.
class ConnectionControls : public QObject {
    Q_OBJECT
public:
    ConnectionControls(AppSettings &settings, tavro::SerialPort &port, tavro::MessageSink &messages,
                       const PortResolver *resolver, QObject *parent = nullptr);

    // A page's fields join when the page is built, showing what the fields already there show; the
    // first page's logical number and speed lead the others.
    void addPage(const Page::ConnectionFields &page);

    static const QList<int> &SpeedTable();
    static int BaudIndex(int speed); // index in the speed table, 3 ("9600") when not there

    // Called when leaving the information channel page must happen before a port message.
    void setLeaveChannelPage(std::function<void()> leave) { leaveChannelPage_ = std::move(leave); }
    bool channelPageActive = false;

    // Sets the port up as an entered page asks; false when the port could not be chosen.
    bool pageEntered(const Page::ConnectionFields &page);
    // The instrument now answers to this logical number, or talks at this speed (list position).
    void followLogicalNumber(const QString &text);
    void followPortSpeed(int position);

    bool LoadPortSettings();
    bool LoadPortNumber();
    // fallsBackToFirst: a port that fails is not left in use, Comm1 is taken instead.
    void ComboBoxPortChange(QComboBox *box, bool fallsBackToFirst);
    void ComboBoxBaudChange(QComboBox *box);
    void ControlInfoEdit(QLineEdit *edit);
    void LogicalNumberChange(QLineEdit *changed);

private:
    bool readPortNumber();
    // The program's first line with the port number in use, and the cause under it.
    void showPortFailure(const QString &firstLine, const tavro::PortError &error);
    // One step of setting the port up for a page; a failure is shown and the next step runs.
    bool setUpPort(const QString &failureText, const std::function<void()> &step);
    void setCharacterFormat(); // 8 data bits, 1 stop bit
    void selectPortEverywhere(int index);
    void selectSpeedEverywhere(int index);

    struct Widgets {
        QList<QComboBox *> ports;
        QList<QComboBox *> speeds;
        QList<QLineEdit *> logicalNumbers;
        QList<QComboBox *> fixedSpeedPorts; // the pages that talk at 9600 baud whatever the file says
    };
    void showPortDevices(QComboBox *box);

    Widgets w_;
    AppSettings &settings_;
    tavro::SerialPort &port_;
    tavro::MessageSink &messages_;
    const PortResolver *resolver_;
    std::function<void()> leaveChannelPage_;
};
