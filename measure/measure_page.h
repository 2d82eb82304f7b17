#pragma once
#include "measured_sample.h"
#include "page.h"
#include "registers.h"

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MeasuredValuesPanel;
class StatusLamp;
class ValueRecorder;

// "Измеряемая информация": the connection and polling column on the left, the 31 measured
// values on the right. Reads once or polls automatically, and shows the exchange statistics.
class MeasurePage : public Page {
    Q_OBJECT
public:
    explicit MeasurePage(PageServices &services, QWidget *parent = nullptr);
    ~MeasurePage() override;
    static QString caption() { return QStringLiteral("Измеряемая информация"); }

    QList<Answer> answers() override;
    ConnectionFields connectionFields() const override;
    void left() override;

    void BitBtnStartClick();
    void StopPolling(); // the stop role of BitBtnStart, also run when the page is left
    void TimerAutoTimer();
    void ExchangeEnded(); // an answer came or the time-out ended the exchange
    void ButtonStatClearClick();
    // After each measured-values request has gone out: starts or retunes automatic polling.
    void AutoReadingStep();
    void ShowStatistics();

    // "Записать…" asks where and starts writing each good answer to a CSV file; "Остановить" ends it.
    void ButtonRecordClick();
    void StopRecording();
    ValueRecorder &recorder() { return *recorder_; }

    QGroupBox *GroupBoxLink;
    QComboBox *ComboBoxPort1;
    QComboBox *ComboBoxBaud1;
    QLabel *StaticTextParity1;
    QLineEdit *Edit1;

    QGroupBox *GroupBoxPoll;
    QLineEdit *EditAuto;
    QCheckBox *CheckBoxAuto;
    QPushButton *BitBtnStart;
    QPushButton *ButtonStatClear;
    QLabel *StaticTextTimeMeasure;
    QLabel *StaticTextMax;
    QLabel *StaticTextNoAnsw;
    QLabel *StaticTextErrCRC;
    QLabel *StaticTextAllEnquiry;
    StatusLamp *ApdStatusLight3;

    QGroupBox *GroupBoxRecord;
    QComboBox *ComboBoxRecordFormat; // field separator and decimal mark of the file
    QPushButton *ButtonRecord;
    QLabel *StaticTextRecord; // rows written and the file's size

    MeasuredValuesPanel *Values;
    tavro::Timer *TimerAuto; // the polling period

    bool AutoReading = false; // automatic polling runs

signals:
    // Each good answer of the measured-values request, as numbers.
    void sampleRead(const MeasuredSample &sample);
    // A measured-values request that ended without values: no answer, an exception, or no port.
    // (A bad CRC leaves the request outstanding; its time-out or a good repeat ends it.)
    void sampleMissed(qint64 wallMs);

private:
    void exchangeEnded(tavro::ExchangeOutcome outcome);
    void pollNowIfDue();
    void showAnswer();
    void recordSample(const MeasuredSample &sample);
    void showRecorded();
    void showRecordingControls(bool recording);

    tavro::Link &link_;
    tavro::Timer &timerAuto_;
    bool restingForAnswer_ = false;
    // The measured-values read, addressed to the logical number "Читать" found; the poll repeats it.
    tavro::TInquiry pollRequest_;
    // The last answer's values, kept from its arrival until they are shown when the exchange ends.
    // Filling the 31 fields takes longer than the rest of the exchange together, so the next poll
    // leaves first and the line does not wait for them.
    struct ArrivedValues {
        std::array<std::uint8_t, 2 * tavro::reg::kMeasuredWords> bytes{};
        std::size_t size = 0;
        MeasuredSample sample;
    };
    std::optional<ArrivedValues> answerToShow_;
    // Counter values on screen; a counter's label is rewritten only when its value changes,
    // so "Сброс" can leave the labels empty until the next event.
    std::uint32_t shownAll_ = 0, shownNoAnsw_ = 0, shownErrCrc_ = 0, shownMax_ = 0;
    std::unique_ptr<ValueRecorder> recorder_;
    QString recordFolder_; // where the last recording went, offered for the next one
};
