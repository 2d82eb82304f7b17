#pragma once
// "Прочие настройки": the instrument's clock, read beside the PC's with the difference between the
// two and set from a calendar and three edits that may follow the PC clock, and the mode of the
// pulse output.
#include "services.h"

#include <QSpinBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QDateTime;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;

// The clock words as the instrument keeps them at its clock register: second, minute, hour, day,
// month, year. The seventh word of a read is not used.
struct ClockWords {
    std::uint16_t second = 0;
    std::uint16_t minute = 0;
    std::uint16_t hour = 0;
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
};

// The decimal text of v with a "0" in front when it has a single digit.
QString PadTwo(std::uint16_t v);

// The words as the sheet shows them: "dd.mm.yy[yy] hh:mm:ss", each part padded to two digits and
// the year as the instrument holds it.
QString ClockText(const ClockWords &words);

// The moment the words name, as milliseconds of a calendar that knows no time zones, so that two
// moments subtract as their dates and times do. None when a word names no date or time: a month
// outside 1..12, a day the month lacks, a year of 0 or above 9999, an hour above 23, a minute or
// second above 59. Years 1 to 99 are the two-digit years of 2000 to 2099.
std::optional<qint64> ClockMoment(const ClockWords &words);
// The same for a local date and time of the PC, milliseconds included.
qint64 ClockMoment(const QDateTime &local);

// "hh:mm:ss" of the difference between two moments: its magnitude, whole seconds, and only the
// part below one day.
QString ClockDifference(qint64 fromMs, qint64 toMs);

// An integer spin edit whose text a handler reads, with its editor open to the sheet's rules.
class ClockSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    ClockSpinEdit(int maximum, const char *objectName, QWidget *parent = nullptr);
    QLineEdit *editor() const { return lineEdit(); }
};

class ClockSheet : public QWidget {
    Q_OBJECT
public:
    // timerClock ticks every second while the program runs; the sheet follows the PC clock with it.
    ClockSheet(PageServices &services, tavro::Timer &timerClock, QWidget *parent = nullptr);

    // "Дата и время".
    QGroupBox *GroupBoxDateTime;
    QCalendarWidget *sMonthCalendar;
    ClockSpinEdit *sSpinEditHour;
    ClockSpinEdit *sSpinEditMin;
    ClockSpinEdit *sSpinEditSek;
    QCheckBox *sCheckSaveCurrTime; // "Текущее время"
    QPushButton *sBitBtnWriteTime;
    QPushButton *sBitBtnReadTime;
    QLabel *sLabelTimeRW;   // the instrument's date and time as read
    QLabel *sLabelCurrTime; // the PC's when the answer came
    QLabel *sLabelDifTime;  // the difference between the two

    // "Импульсный выход".
    QGroupBox *GroupBoxImpuls;
    RadioGroup *RGImpuls;
    QPushButton *sBitBtnSaveImpuls;
    QPushButton *sBitBtnReadImpuls;

    // Buttons.
    void sBitBtnReadTimeClick();
    void sBitBtnWriteTimeClick();
    void sBitBtnReadImpulsClick();
    void sBitBtnSaveImpulsClick();

    // Editor rules.
    void TimerClockTimer();
    void sMonthCalendarChange(); // a click into the calendar or an edit stops the following
    void SpinEditChange(ClockSpinEdit *edit);

    // Answers.
    void ShowClock(const tavro::Response &answer);
    void ShowPulseMode(const tavro::Response &answer);

private:
    void followPcClock();
    void clearPulseMode();
    QDateTime pcTime() const;

    PageServices &services_;
};
