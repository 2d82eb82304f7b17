/*
 * Builds the sheet that reads and writes an instrument's clock and its pulse-output mode over the
 * shared link, and keeps the time editors in step with the PC clock. The read and write buttons
 * send register requests through services_.link. ShowClock and ShowPulseMode take the answers,
 * decode the words, and show them beside the PC time and the difference between the two. They
 * refuse words that name no date or no listed mode. A timer tick refreshes the calendar and the
 * three time edits while "Текущее время" is checked, and any press, key or wheel on those editors
 * clears the box. The write button stays disabled while a clock write is out.
 */
#include "clock_sheet.h"

#include "guard.h"
#include "numbers.h"
#include "radio_group.h"
#include "registers.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Milliseconds in one day: Moment places Julian day N at N × 86 400 000 ms.
constexpr qint64 kMsPerDay = 86'400'000;
// A clock read asks for seven words, but ShowClock decodes only the first six, second to year.
constexpr int kClockReadWords = 7;
// A clock write sends six words, and a read answer must carry at least this many for ShowClock to
// decode it.
constexpr int kClockWriteWords = 6;

// Words the answer really carries: the byte count, never more than the frame holds before its CRC.
int WordsIn(const tavro::Response &answer)
{
    // Each register word is two bytes, and an odd trailing byte is dropped: 13 data bytes count as
    // 6 words.
    return int(answer.data().size() / 2);
}

// Creates a button owned by parent; the object name is read as Latin-1, so it can be found by name
// later.
QPushButton *NewButton(const QString &caption, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

// Creates the sunken, centred panel used for the three time readings; the 150-pixel minimum keeps
// it wide while it is empty.
QLabel *NewTimeText(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(150);
    return label;
}

// Calls touched whenever the user presses a mouse button, a key or turns the wheel on the widget or
// on any part of it: what the user does there, the PC clock must not overwrite a second later.
class TouchWatch : public QObject {
public:
    TouchWatch(QObject *parent, std::function<void()> touched) : QObject(parent), touched_(std::move(touched)) {}

    // Installs the filter on the widget and on each child it has at this moment; children created
    // later are not watched.
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        for (QWidget *part : widget->findChildren<QWidget *>())
            part->installEventFilter(this);
    }

protected:
    // Returns false for every event, so the press or key still reaches its widget and the calendar
    // or edit works as usual after touched_ has run.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            touched_();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> touched_;
};

// The integer a time edit holds, or ConversionError naming the field: nothing is sent then.
int TimeField(const ClockSpinEdit *edit, const QString &what)
{
    // Checks the editor's text rather than value(), so what the user typed is what gets checked.
    // Text that ParseInt cannot read throws "не целое число", with what naming the field.
    const QString text = edit->text();
    const std::optional<int> value = tavro::ParseInt(text);
    if (!value)
        throw tavro::ConversionError(QStringLiteral("%1: '%2' — не целое число").arg(what, text));
    // The limits are the edit's own, set by ClockSpinEdit: 0..23 for hours and 0..59 for minutes
    // and seconds. A minute text of "75" throws "вне пределов от 0 до 59".
    if (*value < edit->minimum() || *value > edit->maximum())
        throw tavro::ConversionError(QStringLiteral("%1: %2 — вне пределов от %3 до %4")
                                         .arg(what)
                                         .arg(*value)
                                         .arg(edit->minimum())
                                         .arg(edit->maximum()));
    return *value;
}

} // namespace

// ---- clock words ------------------------------------------------------------------------------

QString PadTwo(std::uint16_t v)
{
    // Only one-digit text is padded: 7 gives "07", 12 stays "12", and a year of 2024 stays "2024".
    const QString text = QString::number(v);
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

QString ClockText(const ClockWords &w)
{
    // Day 5, month 3, year 24, hour 9, minute 4 and second 0 give "05.03.24 09:04:00".
    return PadTwo(w.day) + QLatin1Char('.') + PadTwo(w.month) + QLatin1Char('.') + PadTwo(w.year) + QLatin1Char(' ') +
           PadTwo(w.hour) + QLatin1Char(':') + PadTwo(w.minute) + QLatin1Char(':') + PadTwo(w.second);
}

namespace {

qint64 Moment(const QDate &date, const QTime &time)
{
    // For 02.01.2000 00:00:01, Julian day 2451546 gives 2451546 × 86 400 000 + 1000; no time zone
    // or daylight shift enters the sum.
    return date.toJulianDay() * kMsPerDay + time.msecsSinceStartOfDay();
}

} // namespace

std::optional<qint64> ClockMoment(const ClockWords &w)
{
    // Hour, minute and second are checked here, before a QTime is built from them. Month and day
    // are left to QDate's validity check below.
    if (w.year == 0 || w.year > 9999 || w.hour > 23 || w.minute > 59 || w.second > 59)
        return std::nullopt;
    // A year of 24 becomes 2024; 100 and above is taken as written, so 1999 stays 1999.
    const int year = w.year < 100 ? 2000 + w.year : w.year;
    const QDate date(year, w.month, w.day); // invalid for a month or day out of range
    if (!date.isValid())
        return std::nullopt;
    // The instrument words carry no milliseconds, so this moment always falls on a whole second.
    return Moment(date, QTime(w.hour, w.minute, w.second));
}

qint64 ClockMoment(const QDateTime &local)
{
    // This overload keeps the PC's milliseconds; ClockDifference truncates them away when it makes
    // whole seconds.
    return Moment(local.date(), local.time());
}

QString ClockDifference(qint64 fromMs, qint64 toMs)
{
    // The order of the arguments does not matter, since only the magnitude is shown: a clock 5 s
    // ahead and one 5 s behind both read "00:00:05".
    const qint64 magnitude = fromMs > toMs ? fromMs - toMs : toMs - fromMs;
    // Truncates to whole seconds and drops whole days: 90 061 500 ms is 90 061 s, less 86 400
    // leaves 3 661 s, shown as "01:01:01".
    const qint64 seconds = (magnitude / 1000) % 86'400;
    return PadTwo(std::uint16_t(seconds / 3600)) + QLatin1Char(':') + PadTwo(std::uint16_t(seconds / 60 % 60)) +
           QLatin1Char(':') + PadTwo(std::uint16_t(seconds % 60));
}

// ---- controls -----------------------------------------------------------------------------------

ClockSpinEdit::ClockSpinEdit(int maximum, const char *objectName, QWidget *parent) : QSpinBox(parent)
{
    setObjectName(QString::fromLatin1(objectName));
    // The range runs from 0 to maximum, the same limits TimeField checks typed text against.
    setRange(0, maximum);
    setValue(0);
    setMinimumWidth(56);
}

// Lays out the date-and-time group and the pulse-output group, then wires the buttons, the timer,
// the check box, the touch watch and the link. Every widget exists before any connect below refers
// to it.
ClockSheet::ClockSheet(PageServices &services, tavro::Timer &timerClock, QWidget *parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("ClockSheet"));

    auto *layout = new QVBoxLayout(this);

    GroupBoxDateTime = new QGroupBox(QStringLiteral("Дата и время"), this);
    GroupBoxDateTime->setObjectName(QStringLiteral("GroupBoxDateTime"));
    auto *dateTime = new QHBoxLayout(GroupBoxDateTime);
    sMonthCalendar = new QCalendarWidget(GroupBoxDateTime);
    sMonthCalendar->setObjectName(QStringLiteral("sMonthCalendar"));
    // Every year written has four digits.
    sMonthCalendar->setDateRange(QDate(1000, 1, 1), QDate(9999, 12, 31));
    // Starts on the PC's date, so a write made before any read or tick sends today's date.
    sMonthCalendar->setSelectedDate(pcTime().date());
    sMonthCalendar->setGridVisible(true);
    dateTime->addWidget(sMonthCalendar);
    dateTime->addSpacing(8);
    auto *right = new QVBoxLayout;
    dateTime->addLayout(right, 1);

    sSpinEditHour = new ClockSpinEdit(23, "sSpinEditHour", GroupBoxDateTime);
    sSpinEditMin = new ClockSpinEdit(59, "sSpinEditMin", GroupBoxDateTime);
    sSpinEditSek = new ClockSpinEdit(59, "sSpinEditSek", GroupBoxDateTime);
    auto *edits = new QHBoxLayout;
    right->addLayout(edits);
    const std::pair<ClockSpinEdit *, QString> fields[] = {{sSpinEditHour, QStringLiteral("часов")},
                                                          {sSpinEditMin, QStringLiteral("минут")},
                                                          {sSpinEditSek, QStringLiteral("секунд")}};
    for (const auto &[edit, caption] : fields) {
        edits->addWidget(edit);
        edits->addWidget(new QLabel(caption, GroupBoxDateTime));
        edits->addSpacing(6);
    }
    edits->addStretch(1);
    sCheckSaveCurrTime = new QCheckBox(QStringLiteral("Текущее время"), GroupBoxDateTime);
    sCheckSaveCurrTime->setObjectName(QStringLiteral("sCheckSaveCurrTime"));
    right->addWidget(sCheckSaveCurrTime);
    right->addSpacing(8);

    sBitBtnWriteTime = NewButton(QStringLiteral("Запись"), "sBitBtnWriteTime", GroupBoxDateTime);
    sBitBtnReadTime = NewButton(QStringLiteral("Чтение"), "sBitBtnReadTime", GroupBoxDateTime);
    sLabelTimeRW = NewTimeText("sLabelTimeRW", GroupBoxDateTime);
    sLabelCurrTime = NewTimeText("sLabelCurrTime", GroupBoxDateTime);
    sLabelDifTime = NewTimeText("sLabelDifTime", GroupBoxDateTime);
    auto *readings = new QGridLayout;
    right->addLayout(readings);
    readings->addWidget(sBitBtnWriteTime, 0, 0);
    readings->addWidget(sBitBtnReadTime, 1, 0);
    readings->addWidget(sLabelTimeRW, 1, 1);
    readings->addWidget(new QLabel(QStringLiteral("Текущее время:"), GroupBoxDateTime), 2, 0);
    readings->addWidget(sLabelCurrTime, 2, 1);
    readings->addWidget(new QLabel(QStringLiteral("Разница:"), GroupBoxDateTime), 3, 0);
    readings->addWidget(sLabelDifTime, 3, 1);
    readings->setColumnStretch(1, 1);
    right->addStretch(1);
    layout->addWidget(GroupBoxDateTime);

    GroupBoxImpuls = new QGroupBox(QStringLiteral("Импульсный выход"), this);
    GroupBoxImpuls->setObjectName(QStringLiteral("GroupBoxImpuls"));
    auto *pulse = new QHBoxLayout(GroupBoxImpuls);
    RGImpuls = new RadioGroup(QStringLiteral("Режимы"),
                              {QStringLiteral("Выключен"), QStringLiteral("Активная энергия +"),
                               QStringLiteral("Активная энергия -"), QStringLiteral("Реактивная энергия +"),
                               QStringLiteral("Реактивная энергия -")},
                              0, GroupBoxImpuls);
    RGImpuls->setObjectName(QStringLiteral("RGImpuls"));
    pulse->addWidget(RGImpuls);
    sBitBtnSaveImpuls = NewButton(QStringLiteral("Запись"), "sBitBtnSaveImpuls", GroupBoxImpuls);
    sBitBtnReadImpuls = NewButton(QStringLiteral("Чтение"), "sBitBtnReadImpuls", GroupBoxImpuls);
    auto *pulseButtons = new QVBoxLayout;
    pulse->addLayout(pulseButtons);
    pulseButtons->addWidget(sBitBtnSaveImpuls);
    pulseButtons->addWidget(sBitBtnReadImpuls);
    pulseButtons->addStretch(1);
    pulse->addStretch(1);
    layout->addWidget(GroupBoxImpuls);
    layout->addStretch(1);

    tavro::MessageSink &messages = services_.messages;
    auto onClick = [this, &messages](QPushButton *button, void (ClockSheet::*handler)()) {
        connect(button, &QPushButton::clicked, this, tavro::Guarded(messages, [this, handler] { (this->*handler)(); }));
    };
    onClick(sBitBtnReadTime, &ClockSheet::sBitBtnReadTimeClick);
    onClick(sBitBtnWriteTime, &ClockSheet::sBitBtnWriteTimeClick);
    onClick(sBitBtnReadImpuls, &ClockSheet::sBitBtnReadImpulsClick);
    onClick(sBitBtnSaveImpuls, &ClockSheet::sBitBtnSaveImpulsClick);

    // Every tick goes to TimerClockTimer, which acts only while the box is checked.
    connect(&timerClock, &tavro::Timer::timeout, this, tavro::Guarded(messages, [this] { TimerClockTimer(); }));
    // Checking the box takes the PC time at once: a write right after it must not send the old edits.
    connect(sCheckSaveCurrTime, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            followPcClock();
    });
    // A touch on the calendar or on any part of the three edits, their line edits included,
    // unchecks the box. The next tick then leaves the user's input alone.
    auto *touch = new TouchWatch(this, [this] { sMonthCalendarChange(); });
    touch->watch(sMonthCalendar);
    for (ClockSpinEdit *edit : {sSpinEditHour, sSpinEditMin, sSpinEditSek}) {
        touch->watch(edit);
        // Every text change goes to SpinEditChange, which puts "0" back into an emptied edit.
        connect(edit->editor(), &QLineEdit::textChanged, this, [this, edit] { SpinEditChange(edit); });
    }

    // The write button comes back when an exchange ends, whichever it was.
    tavro::Link &link = services_.link;
    connect(&link, &tavro::Link::answerComplete, this, [this] { sBitBtnWriteTime->setEnabled(true); });
    connect(&link, &tavro::Link::exchangeEnded, this, [this](tavro::ExchangeOutcome outcome) {
        // Only a time-out re-enables the button on this signal; other outcomes are left to
        // answerComplete above.
        if (outcome == tavro::ExchangeOutcome::TimedOut)
            sBitBtnWriteTime->setEnabled(true);
    });
}

QDateTime ClockSheet::pcTime() const
{
    // Now comes from services_.clock; QDateTime turns its milliseconds since the epoch into local
    // time.
    return QDateTime::fromMSecsSinceEpoch(services_.clock.nowMs()); // local time
}

// ---- the clock ----------------------------------------------------------------------------------

void ClockSheet::sBitBtnReadTimeClick()
{
    // Unchecks first, so the next tick does not overwrite the time edits that ShowClock fills from
    // the answer.
    sCheckSaveCurrTime->setChecked(false);
    // The read goes to services_.logicalNumber(), while the clock write goes to the settings
    // page's number.
    services_.link.send(
        tavro::ReadRequest(services_.logicalNumber(), tavro::reg::kClock, kClockReadWords, tavro::RequestTag::Clock));
}

void ClockSheet::ShowClock(const tavro::Response &answer)
{
    // The PC time is taken once, so the shown PC time and the difference refer to the same
    // instant.
    const QDateTime pc = pcTime();
    sLabelCurrTime->setText(pc.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));

    // With fewer than six words, both instrument readings are cleared rather than left showing an
    // earlier answer; the PC time above still updates.
    if (WordsIn(answer) < kClockWriteWords) {
        sLabelTimeRW->clear();
        sLabelDifTime->clear();
        services_.messages.show(QStringLiteral("В ответе прибора нет даты и времени"));
        return;
    }
    const tavro::RegisterData data = answer.data();
    const ClockWords w{.second = tavro::RegToWord(data, 0),
                       .minute = tavro::RegToWord(data, 1),
                       .hour = tavro::RegToWord(data, 2),
                       .day = tavro::RegToWord(data, 3),
                       .month = tavro::RegToWord(data, 4),
                       .year = tavro::RegToWord(data, 5)};
    // The text is built before validation, so the message can show the words as received, for
    // example "31.02.24 10:00:00".
    const QString text = ClockText(w);
    const std::optional<qint64> instrument = ClockMoment(w);
    if (!instrument) {
        // Nothing here may pass for the instrument's time, nor for its difference from the PC's.
        sLabelTimeRW->clear();
        sLabelDifTime->clear();
        services_.messages.show(QStringLiteral("'%1' — не дата и время").arg(text));
        return;
    }
    sLabelTimeRW->setText(text);
    // Only the time edits take the instrument's values; the calendar keeps its selected date.
    sSpinEditHour->setValue(w.hour);
    sSpinEditMin->setValue(w.minute);
    sSpinEditSek->setValue(w.second);
    // The PC moment comes first and the instrument's second, but the order does not affect the
    // result.
    sLabelDifTime->setText(ClockDifference(ClockMoment(pc), *instrument));
}

void ClockSheet::sBitBtnWriteTimeClick()
{
    if (sCheckSaveCurrTime->isChecked())
        followPcClock(); // the time of the click, not of the last tick
    // Seconds are checked first, so when several edits are bad, the message names the seconds.
    const int second = TimeField(sSpinEditSek, QStringLiteral("Секунды"));
    const int minute = TimeField(sSpinEditMin, QStringLiteral("Минуты"));
    const int hour = TimeField(sSpinEditHour, QStringLiteral("Часы"));
    const QDate date = sMonthCalendar->selectedDate();
    (void)services_.logicalNumber(); // a first-page number that is no number stops the write first
    // The list write goes to the settings page's number: a field without one must stop it before
    // the button is disabled, or nothing would give the button back.
    const std::uint16_t slave = services_.settingsLogicalNumber();
    // Six words, second to year, go to the clock register in one list write, in the same order a
    // read returns them.
    const tavro::TInquiry write =
        tavro::ListWrite(slave, tavro::reg::kClock,
                         {std::uint16_t(second), std::uint16_t(minute), std::uint16_t(hour), std::uint16_t(date.day()),
                          std::uint16_t(date.month()), std::uint16_t(date.year())},
                         tavro::RequestTag::ListWrite);
    // The button is disabled only after every field has been read, so a throwing field leaves it
    // as it was. answerComplete, a time-out or the failed send below enables it again.
    sBitBtnWriteTime->setEnabled(false);
    if (!services_.link.send(write))
        sBitBtnWriteTime->setEnabled(true); // nothing went out, so no answer will come
}

// ---- editor rules -------------------------------------------------------------------------------

void ClockSheet::followPcClock()
{
    // One PC reading sets all four editors, so date and time come from the same instant.
    const QDateTime now = pcTime();
    sMonthCalendar->setSelectedDate(now.date());
    sSpinEditHour->setValue(now.time().hour());
    sSpinEditMin->setValue(now.time().minute());
    sSpinEditSek->setValue(now.time().second());
}

void ClockSheet::TimerClockTimer()
{
    // While the box is unchecked a tick does nothing, so values the user typed survive.
    if (sCheckSaveCurrTime->isChecked())
        followPcClock();
}

void ClockSheet::sMonthCalendarChange()
{
    // The touch watch calls this for any press, key or wheel on the calendar or the time edits.
    sCheckSaveCurrTime->setChecked(false);
}

void ClockSheet::SpinEditChange(ClockSpinEdit *edit)
{
    // An emptied edit shows "0" at once, so TimeField later reads 0 rather than rejecting empty
    // text.
    if (edit->editor()->text().isEmpty())
        edit->editor()->setText(QStringLiteral("0"));
}

// ---- the pulse output ---------------------------------------------------------------------------

void ClockSheet::sBitBtnReadImpulsClick()
{
    // Reads one word at the pulse-mode register, addressed to the first page's number.
    services_.link.send(
        tavro::ReadRequest(services_.logicalNumber(), tavro::reg::kPulseMode, 1, tavro::RequestTag::PulseMode));
}

void ClockSheet::ShowPulseMode(const tavro::Response &answer)
{
    // An answer with no word clears the selection, so no earlier mode stays shown as if it had
    // been read.
    if (WordsIn(answer) < 1) {
        clearPulseMode();
        services_.messages.show(QStringLiteral("В ответе прибора нет режима импульсного выхода"));
        return;
    }
    const std::uint16_t mode = tavro::RegToWord(answer.data(), 0);
    // The mode word is the button index. With the five items built above, 0 is off, 1 to 4 are the
    // energy directions, and 5 or more has no button.
    if (mode >= RGImpuls->count()) {
        // No mode of the list may look as if the instrument had it.
        clearPulseMode();
        services_.messages.show(QStringLiteral("Неизвестный режим импульсного выхода: %1").arg(mode));
        return;
    }
    RGImpuls->setItemIndex(mode);
}

void ClockSheet::clearPulseMode()
{
    // An exclusive QButtonGroup won't let its checked button be unchecked directly, so exclusivity
    // is lifted around the uncheck. When no button is checked, button() gives none and nothing
    // changes.
    QRadioButton *checked = RGImpuls->button(RGImpuls->itemIndex());
    if (!checked)
        return;
    QButtonGroup *group = checked->group();
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
}

void ClockSheet::sBitBtnSaveImpulsClick()
{
    // The settings number is read before the mode check, so a bad number field stops the write
    // even when no mode is selected.
    const std::uint16_t slave = services_.settingsLogicalNumber();
    const int mode = RGImpuls->itemIndex();
    // A negative index means no mode is selected, as after clearPulseMode.
    if (mode < 0) {
        services_.messages.show(QStringLiteral("Информация не корректна"));
        return;
    }
    // The selected index goes out as the word, in the same numbering ShowPulseMode reads.
    services_.link.send(
        tavro::WordWrite(slave, tavro::reg::kPulseMode, std::uint16_t(mode), tavro::RequestTag::WordWrite));
}
