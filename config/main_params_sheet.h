#pragma once
// "Насторойка основных параметров": the instrument's identification, its logical number, the
// speeds of both RS-485 ports, the mode of the second port and the device number.
#include "services.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MainParamsSheet : public QWidget {
    Q_OBJECT
public:
    explicit MainParamsSheet(PageServices &services, QWidget *parent = nullptr);

    // Identification, read only.
    QPushButton *BitBtnMainParam;
    QLabel *StaticTextVersDev;
    QLabel *StaticTextVersPrg;
    QLabel *StaticTextNumMeasureParam;
    QLabel *StaticTextSchInp;

    // "Настройки каналов связи".
    QGroupBox *GroupBoxLinkChannels;
    QLineEdit *EditReadLog;
    QPushButton *BitBtnWriteLog;
    QComboBox *ComboBoxBaudComA;
    QPushButton *BitBtnWriteBaudComA;
    QComboBox *sComboBoxStatComB; // "Информ." (information channel) or "Modbus"
    QPushButton *sBitBtnWriteStatysComB;
    QComboBox *ComboBoxBaudComB;
    QPushButton *BitBtnWriteBaudComB;

    // "Номер прибора".
    QLineEdit *EditNumDev;
    QPushButton *BitBtnSaveNumDev;

    // Buttons.
    void BitBtnMainParamClick();
    void BitBtnWriteLogClick();
    void BitBtnWriteBaudComAClick();
    void sBitBtnWriteStatysComBClick();
    void BitBtnWriteBaudComBClick();
    void BitBtnSaveNumDevClick();

    // Guarded edits.
    void EditReadLogChange();
    void EditReadLogEnter();
    void EditReadLogExit();
    void EditNumDevChange();
    void EditNumDevEnter();
    void EditNumDevExit();

    // The main-parameter read, a cycle of this sheet: the version word (sent at once), the main
    // block of the size it tells, the display lines at 1024 and the setpoints at 2816, which the
    // display sheet shows. A failed first read or an exception ends it; a later step that goes
    // unanswered is asked again at the next tick.
    const tavro::Cycle &mainRead() const { return mainRead_; }

    // Answers of the main-parameter read.
    // The version word alone: chooses the size of the main block the read asks for next.
    void ChooseMainParamBlock(const tavro::Response &answer);
    // The main block: fills the sheet.
    void ShowMainParam(const tavro::Response &answer);
    // After "Информация записана " for a single-register write at reg.
    void WriteConfirmed(std::uint16_t reg);

    // The second port's mode and speed with their buttons; only newer instruments have them.
    void DisablePort2Controls();

    // What this sheet does on the display sheet and the connection controls, set by the window.
signals:
    void mainReadStarted();                  // the calibration controls wait for the chain's end
    void displaySettingsCleared();           // the display settings read next are unknown
    void brightnessRead(std::uint16_t word); // word 3 of the main block

public:
    // The list position of a port speed in bit/s, -1 for a speed the lists do not offer.
    static int SpeedPosition(std::uint16_t bitsPerSecond);

private:
    void enablePort2(bool modeControls, bool speedControls);
    std::optional<tavro::CycleStep> stepAfter(const tavro::TInquiry &done) const;
    void sendWord(std::uint16_t slave, std::uint16_t reg, std::uint16_t value);
    void writeListPosition(std::uint16_t slave, std::uint16_t reg, QComboBox *list);

    PageServices &services_;
    tavro::Cycle mainRead_;
    std::uint16_t mainReadSlave_ = 0; // the logical number the read began with, for all its steps
    int blockWords_ = 0;              // words asked for in the main-block read
};
