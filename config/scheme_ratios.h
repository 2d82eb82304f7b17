#pragma once
// The upper area of "Настройка метрологии": the connection scheme, the method of obtaining the
// phase-B current and the voltage and current transformer ratios, read as a chain of three
// requests and written as a sequence of seven with a progress bar.
#include "registers.h"
#include "services.h"

#include <QGroupBox>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

class SchemeRatiosArea : public QGroupBox {
    Q_OBJECT
public:
    // timerSaveMaxVal paces the write sequence (100 ms); the area connects it. The tab widget holds
    // the four-wire (tabSheet3) and three-wire (tabSheet4) panels whose tabs follow the scheme.
    SchemeRatiosArea(PageServices &services, tavro::Timer &timerSaveMaxVal, QTabWidget *pageControl2or3Elem,
                     QWidget *tabSheet3, QWidget *tabSheet4, QWidget *parent = nullptr);

    QGroupBox *GroupBoxNetSchKp;    // this area itself
    QComboBox *ComboBoxSetSch;      // "трехпроводная" (0), "четырехпроводная" (1)
    QComboBox *ComboBoxCurrMeasure; // "измерительный" (0), "рассчетный" (1)
    QComboBox *ComboBoxMaxValU;     // voltage transformer, primary side
    QComboBox *ComboBoxMaxValU_;    // voltage, secondary side
    QComboBox *ComboBoxMaxValI;     // current transformer, primary side
    QComboBox *ComboBoxMaxValI_;    // current, secondary side
    QPushButton *BitBtnReadSchKp;
    QPushButton *BitBtnSaveSchKp;

    // The transformer values as last read, and the power bases computed from them.
    float UMax = 0;
    float USec = 0;
    float IMax = 0;
    float ISec = 0;
    float UMaxLine = 0;
    bool ThreeWire = false; // the scheme word last read was not 0
    float PPhaseMax = 0;
    float PTotalMax = 0;

    // The write step the next tick of TimerSaveMaxVal performs, named by its request tag.
    std::optional<tavro::RequestTag> SaveStep; // the next step of the write sequence

    // Reading, a cycle of this area: the scheme (sent at once), the phase-B method, the transformer
    // values. A failed first read or an exception ends it; a later step that goes unanswered is
    // asked again at the next tick.
    const tavro::Cycle &schemeRead() const { return schemeRead_; }
    // The button, then the answers to SchemeRead, CurrMethod and RatioReread.
    void BitBtnReadSchKpClick();
    void ShowScheme(const tavro::Response &answer);     // SchemeRead
    void ShowCurrMethod(const tavro::Response &answer); // CurrMethod
    void ShowRatiosRead(const tavro::Response &answer); // RatioReread
    // The four transformer values of a read at 2048 (RatioRead and RatioReread).
    void ShowRatios(const tavro::Response &answer);
    void CalcNominalPower();

    // Writing: the button, the timer, the confirmations of the six steps, and the end at the
    // store command, shown a moment later (TimerSaveDone, once).
    void BitBtnSaveSchKpClick();
    void TimerSaveMaxValTimer();
    void SaveStepConfirmed(const tavro::Response &answer);
    void SaveFinished(const tavro::Response &answer);
    void TimerSaveDoneTimer();

    void EnableSchKp(bool enabled);
    // Both voltage texts as numbers first (tavro::ConversionError for one that holds none, before
    // anything changes; "NAN" and "INF" are numbers, a blank text holds nothing read yet), then the
    // scheme's panel tab, then the primary snapped to its rated value and the secondary snapped
    // beside it. A blank text shows "100".
    void ShowSchemePages();
    void FillRatedVoltages();

    // Edit rules. The primary fields' rules run when the user is done with the text: the field left
    // for another control, Enter, or an item picked from the list.
    void ComboBoxSetSchChange();
    void ComboBoxMaxValUChange();
    void ComboBoxMaxValIChange();
    // Four-wire: the phase-B current can only be measured.
    void ApplyCurrentMethodRule();

    static constexpr float kMaxPrimaryVoltage = 750000;
    static constexpr float kMaxPrimaryCurrent = 20000;

private:
    // What the write sequence sends, checked before its first step.
    struct SaveValues {
        std::uint16_t scheme = 0;
        std::uint16_t method = 0;
        float uPrimary = 0;
        float uSecondary = 0;
        float iPrimary = 0;
        float iSecondary = 0;
    };

    std::optional<tavro::CycleStep> readStepAfter(const tavro::TInquiry &done) const;
    bool fourWireShown() const;
    void limitRatioText(QComboBox *box, float limit);
    void showProgress(int value);
    void stopSaveSequence();
    void sendWrite06(std::uint16_t reg, std::uint16_t value, tavro::RequestTag tag);
    void sendRatio(std::uint16_t reg, tavro::RequestTag tag, float value, int progress, const QString &status);

    SaveValues saving_;

    PageServices &services_;
    tavro::Timer &timerSaveMaxVal_;
    tavro::Timer *timerSaveDone_;
    tavro::Cycle schemeRead_;
    std::uint16_t readSlave_ = 0; // the logical number the reading began with, for all its steps
    QTabWidget *pageControl2or3Elem_;
    QWidget *tabSheet3_;
    QWidget *tabSheet4_;
};
