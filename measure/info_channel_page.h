#pragma once
#include "channel_frame.h"
#include "page.h"

#include <array>

class ConnectionStrip;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// "Информационный канал": listens, while it is shown, to the frames the instrument sends unasked
// on its second port, and shows their status, limits, numbers and 31 values. A second without a
// good frame blanks the page and says so.
class InfoChannelPage : public Page {
    Q_OBJECT
public:
    explicit InfoChannelPage(PageServices &services, QWidget *parent = nullptr);
    static QString caption() { return QStringLiteral("Информационный канал"); }

    ConnectionFields connectionFields() const override;
    void entered(bool portReady) override;
    void left() override;

    void ShowChanInfo(const tavro::ChannelInfo &info);
    void ChanInfoAbsent();
    void TimerChanInfoTimer();
    QLineEdit *field(int k) const; // nullptr outside 0..30

    ConnectionStrip *GroupBoxLinkChan;
    QComboBox *ComboBoxPort4;
    QLineEdit *sEdit1;       // speed, "       9600", disabled
    QLineEdit *sEditNetAddr; // logical number from the channel's frames, disabled
    QLabel *LabelChanInfoMess;

    QLineEdit *StaticTextVers;
    QLineEdit *StaticTextRelU;     // hidden, as its caption
    QLineEdit *StaticTextRelI;     // hidden
    QLineEdit *StaticTextDevSatus; // hidden

    QLineEdit *EditChanUa, *EditChanUb, *EditChanUc, *EditChanIa, *EditChanIb, *EditChanIc;
    QLineEdit *EditChanUab, *EditChanUbc, *EditChanUca, *EditChanPa, *EditChanPb, *EditChanPc;
    QLineEdit *EditChanQa, *EditChanQb, *EditChanQc, *EditChanSa, *EditChanSb, *EditChanSc;
    QLineEdit *EditChanCosFa, *EditChanCosFb, *EditChanCosFc, *EditChanP, *EditChanQ, *EditChanS;
    QLineEdit *EditChanCosF, *EditChanFrec, *EditChanU, *EditChanI, *EditChanUL, *EditChanUo, *EditChanIo;

    tavro::Timer *TimerChanInfo; // no good frame for a second
    tavro::ChannelInfo ChanInfo; // the last good frame and the limits derived from it

private:
    QWidget *buildValues();
    void channelFrame(const std::uint8_t *frame);
    void setStatusColour(QLineEdit *field, const QColor &colour);

    bool shown_ = false;
    std::array<QLineEdit *, tavro::kChannelValueCount> fields_{};
};
