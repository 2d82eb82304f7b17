#pragma once
#include "page.h"
#include "profiles.h"
#include "question.h"

#include <memory>

class ConnectionStrip;
class ProfilePlot;
class ProfileTable;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// "   Энергия   ": the "Связь" band, then on the left (EnergyColumn) the energy counters, the
// reading of a whole power profile, the clearing date and the clear command, and on the right
// the two power profiles, each as a table and a chart.
class EnergyPage : public Page {
    Q_OBJECT
public:
    explicit EnergyPage(PageServices &services, QWidget *parent = nullptr);
    ~EnergyPage() override;

    QList<Answer> answers() override;
    ConnectionFields connectionFields() const override;
    void left() override;
    void writeConfirmed(tavro::RequestTag tag, std::uint16_t reg) override;
    // Shown only when the settings file asks for the hidden parts.
    static constexpr bool kHiddenByDefault = true;
    bool hiddenByDefault() const override { return kHiddenByDefault; }
    static QString caption() { return QStringLiteral("   Энергия   "); }
    static QString clearQuestion() { return QStringLiteral("Очистить накопленную информацию прибора?"); }

    // Who answers the question before the clear command; the page's own message box by default.
    void setQuestion(tavro::Question *question);

    // Energy counters and clearing.
    void sBitBtnReadEnergyClick();
    void ShowEnergy(const tavro::Response &answer);
    void sBitBtnReadClrEnergyTimeClick();
    // The clearing date into sLabelClrEnergyTime; its local time in seconds, or none (and the
    // conversion error shown) when the instrument's words are no date.
    std::optional<qint64> ShowClearTime(const tavro::RegisterData &data);
    void sBitBtnEnClearClick();

    // Power profiles.
    void sBitBtnRead30minAllClick();
    void sBitBtnStopReadEnClick();
    void TimerProfilePauseTimer();
    void Set3minInquiry(std::uint16_t first);
    void Set30minInquiry();
    void ClearTimeAnswered(const tavro::Response &answer);   // request tag 9
    void Block3minAnswered(const tavro::Response &answer);   // request tag 38
    void Record30minAnswered(const tavro::Response &answer); // request tag 39
    void Show3minRecords(const tavro::Response &answer);
    // True when the record lies after the clearing, so the reading goes on.
    bool Show30minRecord(const tavro::Response &answer);

    ConnectionStrip *GroupBoxLinkEnergy;
    QComboBox *ComboBoxPort5;
    QComboBox *ComboBoxBaud4;
    QLabel *StaticTextParityEnergy; // "отключен"
    QLineEdit *Edit12;

    QWidget *EnergyColumn; // the left column, with a QVBoxLayout
    QVBoxLayout *energyColumnLayout() const;

    QGroupBox *GroupBoxEnergy;
    QLabel *sLabelsEnergyAp;
    QLabel *sLabelsEnergyAm;
    QLabel *sLabelsEnergyRp;
    QLabel *sLabelsEnergyRm;
    QPushButton *sBitBtnReadEnergy;

    QGroupBox *GroupBoxProfileAll; // "Весь профиль"
    QLabel *sLabelDataReadEn;
    QLabel *sLabelTimeReadEn;
    QPushButton *sBitBtn4; // "Чтение"
    QPushButton *sBitBtnStopReadEn;

    QGroupBox *GroupBoxClrTime; // "Дата очистки информации"
    QLabel *sLabelClrEnergyTime;
    QPushButton *sBitBtnReadClrEnergyTime;

    QGroupBox *GroupBoxClear; // "Очистка информации"
    QPushButton *sBitBtnEnClear;

    QTabWidget *sPageControlEn;
    QWidget *sTabSheet1; // 3-minute power
    QTabWidget *sPageControl2;
    QWidget *sTabSheet3; // "График"
    QWidget *sTabSheet5; // "Таблица"
    QWidget *sTabSheet2; // 30-minute power
    QTabWidget *sPageControl3;
    QWidget *sTabSheet6; // "График"
    QWidget *sTabSheet7; // "Таблица"

    ProfileTable *StringGrid3min;
    ProfileTable *StringGrid30min;
    ProfilePlot *Chart3min;
    ProfilePlot *Chart2;

    tavro::Timer *TimerProfilePause; // the pause before the profile reading's next request

    // The state of a profile reading.
    bool ProfileStop = false;
    int Blocks3min = 0;
    std::uint16_t RecStart = 0;
    std::uint16_t RecIndex = 0;
    qint64 ClearTimeStamp = 0;

    enum class Reading { Idle, ThreeMinute, ThirtyMinute };
    Reading reading() const { return reading_; }

private:
    QWidget *buildCounters();
    QWidget *buildProfileGroup();
    QWidget *buildClearGroups();
    // profileRequest_ leaves pauseMs from now.
    void sendAfterPause(int pauseMs);
    void EndOfReading();
    void setRecordRow(ProfileTable *table, ProfilePlot *plot, int row, qint64 stamp, const tavro::ProfileRecord &record,
                      const QString &note);

    std::unique_ptr<tavro::Question> ownQuestion_;
    tavro::Question *question_;
    Reading reading_ = Reading::Idle;
    std::uint16_t firstRecord_ = 0;  // the first record of the outstanding 3-minute request
    tavro::TInquiry profileRequest_; // the profile reading's next request
};
