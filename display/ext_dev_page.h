#pragma once
#include "indicator_frames.h"
#include "page.h"
#include "setpoints.h"

#include <array>

class ConnectionStrip;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class RadioGroup;

// The 25 quantities of the current converter's lists, in their own order.
QStringList CurrentConverterQuantityTexts();

// "Внешние устройства": the "Связь" band with the port and the indicator's read and write
// buttons, then the sheets of the external indicator and the current converter. The two buttons
// write and read the indicator whichever sheet is shown.
class ExtDevPage : public Page {
    Q_OBJECT
public:
    explicit ExtDevPage(PageServices &services, QWidget *parent = nullptr);

    QList<Answer> answers() override;
    ConnectionFields connectionFields() const override;
    void entered(bool portReady) override;
    static QString caption() { return QStringLiteral("Внешние устройства"); }

    ConnectionStrip *GroupBox25;
    QGroupBox *GroupBoxPortSettings; // "Настройки порта"
    QComboBox *ComboBoxPort2;
    QLabel *StaticText9;  // "9600"
    QLabel *StaticText10; // "отключен"
    QPushButton *BitBtnSave;
    QPushButton *BitBtnRead;

    QTabWidget *PageControl3;
    QWidget *TSInd;
    QWidget *TSAmp;

    // ---- "Индикатор" ----------------------------------------------------------------------------

    // The quantity of channels 0, 1, 2 (top to bottom); pick-only.
    QComboBox *CBIndParamName00;
    QComboBox *CBIndParamName01;
    QComboBox *CBIndParamName02;
    // Upper ("превышения") and lower ("принижения") setpoints of channels 0, 1, 2, in percent.
    QLineEdit *TEUstMax00;
    QLineEdit *TEUstMax01;
    QLineEdit *TEUstMax02;
    QLineEdit *TEUstMin00;
    QLineEdit *TEUstMin01;
    QLineEdit *TEUstMin02;
    // "Схема подключения": "трехпроводная" (0), "четырехпроводная" (1).
    RadioGroup *RGSchema;

    // When set, a change of the scheme puts every channel's defaults in. Cleared only while a
    // configuration read from the indicator is being shown.
    bool SchemaClickArmed = false;

    // Channels 0, 1, 2 as the setpoint rules address them.
    std::array<UstChannel, kIndChannelCount> channels() const;

    void BitBtnSaveClick();
    void BitBtnReadClick();
    // The user picked a quantity: the channel's setpoints take its group's defaults.
    void CBIndParamName00Change();
    void CBIndParamName01Change();
    void CBIndParamName02Change();
    void RGSchemaClick();

    // The channel rule: enables the channel's fields, sets "Записать  " as the scheme check
    // allows, then, for a quantity the list shows, either puts the channel into the
    // no-information state (three-wire scheme, no-information quantity) or applies the limits of
    // its group (with reset: its defaults).
    void ControlTEUst(int channel, bool reset);
    // In the three-wire scheme: empties and disables the channel's fields and disables
    // "Записать  "; true. Otherwise false, and "Записать  " as the scheme check allows.
    bool xNoInfoInd(int channel);
    // False when the three-wire scheme is chosen and a channel shows a quantity the indicator does
    // not take with it.
    bool CheckIndSchema() const;

    // The answer to the read: shows the indicator's configuration. An answer that is not one (its
    // length, a scheme or setpoint that cannot be) is refused with a message and changes nothing.
    void ShowIndConfig(const tavro::Response &answer);
    // An exchange on the line ended: a complete answer came in (before its check) or none came
    // in time.
    void EndOfExchange();

    // ---- "Токовый преобразователь" --------------------------------------------------------------

    // "Задаваемые параметры": what a current converter is to be set to; pick-only, 25 items
    // each, a form only (nothing is sent from it).
    QComboBox *CBCurParamName00;
    QComboBox *CBCurParamName01;
    QComboBox *CBCurParamName02;
    QComboBox *CBCurParamName03;
    QComboBox *CBCurParamName04;
    QComboBox *CBCurParamName05;

private:
    void buildIndicatorSheet();
    void buildConverterSheet();
    void channelPickedByUser(int channel);
    void updateSaveButton();
    bool threeWire() const;
    bool inNoInfoState(int channel) const;
    IndConfig configFromScreen() const;
    void sendFrame(tavro::RequestTag tag, const std::uint8_t *frame, int length, std::uint16_t answerLength);

    QString ownSavedText_;         // used only when the window shares no saved text
    bool exchangePending_ = false; // a frame of this page is out and its exchange has not ended
};
