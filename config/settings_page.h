#pragma once
#include "page.h"

class ClockSheet;
class ConnectionStrip;
class CurrentOutputsSheet;
class DisplaySheet;
class MainParamsSheet;
class MetrologyPanel;
class SchemeRatiosArea;
class StatusLamp;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// "Настройка": the "Связь" band, then the sheets of the instrument's settings, which the page
// builds and wires: main parameters, built-in display, scheme and calibration, current outputs,
// and the clock sheet (hidden).
class SettingsPage : public Page {
    Q_OBJECT
public:
    explicit SettingsPage(PageServices &services, QWidget *parent = nullptr);
    static QString caption() { return QStringLiteral("Настройка"); }

    QList<Answer> answers() override;
    ConnectionFields connectionFields() const override;
    void entered(bool portReady) override;
    void left() override;
    void writeConfirmed(tavro::RequestTag tag, std::uint16_t reg) override;
    // The clock sheet's tab, hidden at start, is offered.
    void revealHidden() override;
    void lockedBy(const QWidget *owner, bool on) override;

    // A change of sheet ends the cycles that run on the sheet left.
    void PageControlSetAllParamChange();
    void closeValueEntry();

    ConnectionStrip *GroupBoxLinkTuning;
    QComboBox *ComboBoxPort3;
    QComboBox *ComboBoxBaud2;
    QLabel *StaticTextParityTuning; // "отключен"
    QLineEdit *Edit2;

    QTabWidget *PageControlSetAllParam;
    QWidget *TSSetParam;
    QWidget *sTabSetInd;
    QWidget *TSSetMetrol;
    QWidget *TSSetCurrent;
    QWidget *TSSetTime;

    QTabWidget *PageControl2or3Elem; // inside TSSetMetrol
    QWidget *TabSheet4;
    QWidget *TabSheet3;

    MainParamsSheet *MainParams;        // on TSSetParam
    DisplaySheet *Display;              // on sTabSetInd
    SchemeRatiosArea *GroupBoxNetSchKp; // the upper area of TSSetMetrol
    MetrologyPanel *Metrology;          // the metrology cycle below it, with the value entry dialog
    CurrentOutputsSheet *CurrentOuts;   // on TSSetCurrent
    ClockSheet *TimeAndPulse;           // on TSSetTime
    StatusLamp *ApdStatusLight1;        // the runner's lamp on the metrology sheet
    StatusLamp *ApdStatusLight2;        // and on the current-output sheet

    tavro::Timer *TimerSaveMaxVal; // paces the scheme and ratio write
    tavro::Timer *TimerClock;      // the clock sheet follows the PC clock

private:
    void buildSheets();
};
