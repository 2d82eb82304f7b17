/*
 * Runs the measurement page: a left column with link settings, polling and its statistics, and
 * recording to a CSV file, and the MeasuredValuesPanel on the right. BitBtnStartClick builds
 * pollRequest_ and sends it. A single read disables the button until the link reports the answer
 * complete; with auto polling, each inquirySent restarts TimerAuto with the typed period, and its
 * tick sends pollRequest_ again. The handler from answers() decodes a Measure reply into
 * answerToShow_, and exchangeEnded shows it, emits sampleRead and may poll at once, after which
 * recordSample writes the sample through ValueRecorder. AutoReading, restingForAnswer_ and
 * CheckBoxAuto's checked state together decide whether the timer runs, rests or stops.
 */
#include "measure_page.h"

#include "connection_strip.h"
#include "laid_out_size.h"
#include "link.h"
#include "measured_values_panel.h"
#include "numbers.h"
#include "registers.h"
#include "status_lamp.h"
#include "value_field.h"
#include "value_recorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

using namespace tavro;

namespace {

const QString kReadCaption = QStringLiteral("     Читать");
const QString kStopCaption = QStringLiteral("     Стoп"); // the o is Latin, as the instrument's users know it
// Upper bound for the typed poll period: AutoReadingStep clamps, for example, 61000 to 60000 and
// rewrites the field.
constexpr int kMaxPollPeriodMs = 60000;
const QString kRecordCaption = QStringLiteral("Записать…");
const QString kStopRecordCaption = QStringLiteral("Остановить");

// Sets the object name and returns the same widget, so one expression can make, name and store it.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A sunken, framed label at least 70 px wide that shows one statistic in the poll box.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *l = named(new QLabel(parent), name);
    l->setMinimumWidth(70);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    KeepLaidOutSize(l);
    PaintOwnBackdrop(l);
    return l;
}

// One column per quantity of the panel, in the panel's index order, each named from its caption.
QStringList recordColumns()
{
    QStringList names;
    for (int k = 0; k < MeasuredValuesPanel::kQuantityCount; ++k)
        names << ValueRecorder::columnName(MeasuredValuesPanel::captionOf(k));
    return names;
}

// Picks the unit by size: 1023 gives "1023 Б", 1536 gives 1.5 КБ and 1048576 gives 1.0 МБ, with
// one decimal and the decimal sign of the default locale.
QString sizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1024)
        return QStringLiteral("%1 Б").arg(bytes);
    if (bytes < 1024 * 1024)
        return locale.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" КБ");
    return locale.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" МБ");
}

} // namespace

// TimerAuto starts with a 100 ms interval, and timerAuto_ refers to the same timer;
// AutoReadingStep replaces the interval with the typed period on each send.
MeasurePage::MeasurePage(PageServices &services, QWidget *parent)
    : Page(services, caption(), parent), TimerAuto(services.timers.create(this, QStringLiteral("TimerAuto"), 100)),
      link_(services.link), timerAuto_(*TimerAuto)
{
    setObjectName(QStringLiteral("TS_Tavro"));

    // Each widget is made under the parent it stays with: under the skin's style sheet, moving a
    // made widget to another parent restyles it and everything in it.
    auto *columns = new QHBoxLayout(this);
    auto *leftHost = new QWidget(this);
    leftHost->setFixedWidth(250);
    auto *left = new QVBoxLayout(leftHost);
    columns->addWidget(leftHost);

    GroupBoxLink = named(new QGroupBox(QStringLiteral("Связь"), leftHost), "GroupBoxLink");
    auto *linkForm = new QFormLayout(GroupBoxLink);
    ComboBoxPort1 = NewPortSelector("ComboBoxPort1", GroupBoxLink);
    ComboBoxBaud1 = NewSpeedSelector("ComboBoxBaud1", GroupBoxLink);
    StaticTextParity1 = named(new QLabel(QStringLiteral("отключен"), GroupBoxLink), "StaticTextParity1");
    Edit1 = named(new QLineEdit(QStringLiteral("1"), GroupBoxLink), "Edit1");
    // Each caption is set as buddy of its field, so the form ties the label to the control it
    // names.
    const auto addLinkRow = [&](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, GroupBoxLink);
        label->setBuddy(field);
        linkForm->addRow(label, field);
    };
    addLinkRow(QStringLiteral("Порт:"), ComboBoxPort1);
    addLinkRow(QStringLiteral("Скорость:"), ComboBoxBaud1);
    addLinkRow(QStringLiteral("Паритет:"), StaticTextParity1);
    addLinkRow(QStringLiteral("Логический номер:"), Edit1);
    left->addWidget(GroupBoxLink);

    GroupBoxPoll = named(new QGroupBox(QStringLiteral("Опрос"), leftHost), "GroupBoxPoll");
    auto *poll = new QGridLayout(GroupBoxPoll);
    const auto label = [this](const QString &text) { return new QLabel(text, GroupBoxPoll); };
    EditAuto = named(new QLineEdit(QStringLiteral("100"), GroupBoxPoll), "EditAuto");
    CheckBoxAuto = named(new QCheckBox(QStringLiteral("Авто опрос"), GroupBoxPoll), "CheckBoxAuto");
    ApdStatusLight3 = named(new StatusLamp(GroupBoxPoll), "ApdStatusLight3");
    BitBtnStart = named(new QPushButton(kReadCaption, GroupBoxPoll), "BitBtnStart");
    BitBtnStart->setMinimumHeight(34);
    StaticTextTimeMeasure = valueLabel("StaticTextTimeMeasure", GroupBoxPoll);
    StaticTextMax = valueLabel("StaticTextMax", GroupBoxPoll);
    StaticTextNoAnsw = valueLabel("StaticTextNoAnsw", GroupBoxPoll);
    StaticTextErrCRC = valueLabel("StaticTextErrCRC", GroupBoxPoll);
    StaticTextAllEnquiry = valueLabel("StaticTextAllEnquiry", GroupBoxPoll);
    ButtonStatClear = named(new QPushButton(QStringLiteral("Сброс"), GroupBoxPoll), "ButtonStatClear");
    // row advances after the right-hand cell of a pair, so caption and value share a row, while
    // the button rows span both columns.
    int row = 0;
    poll->addWidget(label(QStringLiteral("Период, мс")), row, 0);
    poll->addWidget(EditAuto, row++, 1);
    poll->addWidget(CheckBoxAuto, row, 0);
    poll->addWidget(ApdStatusLight3, row++, 1, Qt::AlignRight);
    poll->addWidget(BitBtnStart, row++, 0, 1, 2);
    poll->addWidget(label(QStringLiteral("Время ответа:")), row, 0);
    poll->addWidget(StaticTextTimeMeasure, row++, 1);
    poll->addWidget(label(QStringLiteral("max =")), row, 0);
    poll->addWidget(StaticTextMax, row++, 1);
    poll->addWidget(label(QStringLiteral("Нет ответа")), row, 0);
    poll->addWidget(StaticTextNoAnsw, row++, 1);
    poll->addWidget(label(QStringLiteral("Ошибка CRC")), row, 0);
    poll->addWidget(StaticTextErrCRC, row++, 1);
    poll->addWidget(label(QStringLiteral("Всего запросов:")), row, 0);
    poll->addWidget(StaticTextAllEnquiry, row++, 1);
    poll->addWidget(ButtonStatClear, row++, 0, 1, 2);
    left->addWidget(GroupBoxPoll);

    GroupBoxRecord = named(new QGroupBox(QStringLiteral("Запись в файл"), leftHost), "GroupBoxRecord");
    auto *record = new QGridLayout(GroupBoxRecord);
    ButtonRecord = named(new QPushButton(kRecordCaption, GroupBoxRecord), "ButtonRecord");
    ComboBoxRecordFormat = named(new QComboBox(GroupBoxRecord), "ComboBoxRecordFormat");
    // Each entry stores its ValueRecorder::Format as int item data, which ButtonRecordClick casts
    // back.
    ComboBoxRecordFormat->addItem(QStringLiteral("по системе"), int(ValueRecorder::Format::System));
    ComboBoxRecordFormat->addItem(QStringLiteral("; и ,"), int(ValueRecorder::Format::SemicolonComma));
    ComboBoxRecordFormat->addItem(QStringLiteral(", и ."), int(ValueRecorder::Format::CommaPoint));
    ComboBoxRecordFormat->setToolTip(QStringLiteral("Разделитель полей и десятичный знак в файле"));
    StaticTextRecord = named(new QLabel(GroupBoxRecord), "StaticTextRecord");
    record->addWidget(ButtonRecord, 0, 0);
    record->addWidget(ComboBoxRecordFormat, 0, 1);
    record->addWidget(StaticTextRecord, 1, 0, 1, 2);
    // The recorder lives as long as the page and is reused for every file; its columns are fixed
    // here.
    recorder_ = std::make_unique<ValueRecorder>(recordColumns());
    left->addWidget(GroupBoxRecord);
    left->addStretch();

    Values = new MeasuredValuesPanel(this);
    columns->addWidget(Values, 1);

    connect(&timerAuto_, &Timer::timeout, this, &MeasurePage::TimerAutoTimer);
    onClick(BitBtnStart, [this] { BitBtnStartClick(); });
    onClick(ButtonStatClear, [this] { ButtonStatClearClick(); });
    onClick(ButtonRecord, [this] { ButtonRecordClick(); });
    // Every shown sample goes to recordSample, which writes it only while a file is being
    // recorded.
    connect(this, &MeasurePage::sampleRead, this, &MeasurePage::recordSample);

    // inquirySent arrives for every request the link sends, including other pages' requests;
    // AutoReadingStep filters them by tag.
    connect(&link_, &Link::inquirySent, this, &MeasurePage::AutoReadingStep);
    connect(&link_, &Link::statisticsChanged, this, &MeasurePage::ShowStatistics);
    connect(&link_, &Link::answerComplete, this, [this] { BitBtnStart->setEnabled(true); });
    // An accepted answer lights the lamp green and resumes a timer that rested while the exchange
    // ran.
    connect(&link_, &Link::answerAccepted, this, [this] {
        ApdStatusLight3->setColor(Qt::green);
        ApdStatusLight3->setLit(true);
        ExchangeEnded();
    });
    connect(&link_, &Link::exchangeEnded, this, &MeasurePage::exchangeEnded);
    ApdStatusLight3->setLit(false);
}

MeasurePage::~MeasurePage() = default;

// Takes only Measure-tagged answers. The bytes are copied and decoded with the wall-clock time,
// and the result waits in answerToShow_ until exchangeEnded calls showAnswer.
QList<Page::Answer> MeasurePage::answers()
{
    return {{RequestTag::Measure, [this](const Response &r) {
                 ArrivedValues answer;
                 const RegisterData data = r.data();
                 // A reply longer than answer.bytes is cut to the buffer's size; size records how
                 // many bytes are valid.
                 answer.size = std::min(data.size(), answer.bytes.size());
                 for (std::size_t i = 0; i < answer.size; ++i)
                     answer.bytes[i] = data.byte(i);
                 answer.sample = MeasuredSample::decode(data, services_.clock.nowMs());
                 answerToShow_ = answer;
             }}};
}

Page::ConnectionFields MeasurePage::connectionFields() const
{
    // The page chooses port, speed and logical number, and all three are loaded on entry.
    return {.port = ComboBoxPort1,
            .speed = ComboBoxBaud1,
            .logicalNumber = Edit1,
            .onEntry = ConnectionFields::OnEntry::LoadAll};
}

void MeasurePage::left()
{
    // Edit1 is disabled once auto polling has been set up, so leaving the page stops polling,
    // while a single read is left to finish.
    if (!Edit1->isEnabled())
        StopPolling();
}

void MeasurePage::exchangeEnded(ExchangeOutcome outcome)
{
    // A Measure exchange that timed out, failed with an exception or lost its port emits
    // sampleMissed with the current time; a CRC error does not.
    if (link_.SentTag() == RequestTag::Measure &&
        (outcome == ExchangeOutcome::TimedOut || outcome == ExchangeOutcome::Exception ||
         outcome == ExchangeOutcome::PortFailed))
        emit sampleMissed(services_.clock.nowMs());
    switch (outcome) {
    case ExchangeOutcome::Answered:
        // Turns off the lamp that answerAccepted lit green.
        ApdStatusLight3->setLit(false);
        break;
    case ExchangeOutcome::CrcError:
        // A bad checksum blanks the values, but polling goes on at its timer's next tick.
        Values->ClearMeasured();
        break;
    case ExchangeOutcome::TimedOut:
        // A timeout blanks the values, frees the button, leaves the lamp red and unlit, and wakes
        // a resting timer, as answerAccepted does for a good reply.
        Values->ClearMeasured();
        BitBtnStart->setEnabled(true);
        ApdStatusLight3->setColor(Qt::red);
        ApdStatusLight3->setLit(false);
        ExchangeEnded();
        break;
    case ExchangeOutcome::PortFailed:
        BitBtnStart->setEnabled(true);
        // A port that is gone fails every poll: stop, so its message comes once and "Стоп" and
        // "Выход" stay in reach.
        if (AutoReading)
            StopPolling();
        break;
    case ExchangeOutcome::Exception:
        break;
    }
    // After a CRC error the next poll waits for the timer tick; after a port failure, polling has
    // already stopped.
    if (outcome != ExchangeOutcome::CrcError && outcome != ExchangeOutcome::PortFailed)
        pollNowIfDue();
    // Any decoded answer reaches the panel only after the lamp and timer have been handled above.
    showAnswer();
}

void MeasurePage::showAnswer()
{
    if (!answerToShow_)
        return;
    // The answer is copied and reset before it is shown, so each answer is shown and recorded
    // once; the panel updates before sampleRead goes out.
    const ArrivedValues answer = *answerToShow_;
    answerToShow_.reset();
    Values->ShowMeasured(RegisterData(answer.bytes.data(), answer.size));
    emit sampleRead(answer.sample);
}

// A poll whose period has already passed when the exchange ends leaves at once rather than at the
// next tick of the period timer: at a short period the tick would add its own delay to every poll.
void MeasurePage::pollNowIfDue()
{
    // A period of 0 never fires, as its timer never does.
    if (!AutoReading || !CheckBoxAuto->isChecked() || link_.WaitAnsw() || !timerAuto_.isActive() ||
        timerAuto_.interval() <= 0)
        return;
    // Example: with a 100 ms period and a request sent at 1000, an exchange ending at 1130 gives
    // 130 ≥ 100, so the poll goes now; one ending at 1050 waits for the tick.
    if (services_.clock.elapsedMs() - link_.SentTime() < timerAuto_.interval())
        return;
    // The timer stays stopped until this poll's inquirySent reaches AutoReadingStep, which
    // restarts it, so the period counts from the new send.
    timerAuto_.stop();
    TimerAutoTimer();
}

void MeasurePage::BitBtnStartClick()
{
    if (AutoReading) {
        StopPolling();
        return;
    }
    // The logical number is read once per start; pollRequest_ keeps it for every later poll.
    const int logicalNumber = StrToInt(Edit1->text());
    ApdStatusLight3->setColor(Qt::green);
    ApdStatusLight3->setLit(true);
    if (CheckBoxAuto->isChecked()) {
        AutoReading = true;
        BitBtnStart->setText(kStopCaption);
        CheckBoxAuto->setEnabled(false);
        services_.shell.lockExit(this, true);
        ApdStatusLight3->setLit(false);
        Edit1->setEnabled(false);
    } else {
        // A single read disables the button until answerComplete, a timeout or a port failure
        // enables it again.
        BitBtnStart->setEnabled(false);
    }
    // Reads reg::kMeasuredWords words from reg::kMeasured; with auto polling this is also the
    // first poll, and its inquirySent starts the timer.
    pollRequest_ = ReadRequest(std::uint16_t(logicalNumber), reg::kMeasured, reg::kMeasuredWords, RequestTag::Measure);
    link_.send(pollRequest_);
}

void MeasurePage::StopPolling()
{
    // Unchecking the box first makes any later TimerAutoTimer or AutoReadingStep return at once,
    // and clearing restingForAnswer_ keeps ExchangeEnded from starting the timer again.
    CheckBoxAuto->setChecked(false);
    AutoReading = false;
    restingForAnswer_ = false;
    BitBtnStart->setText(kReadCaption);
    timerAuto_.stop();
    CheckBoxAuto->setEnabled(true);
    services_.shell.lockExit(this, false);
    ApdStatusLight3->setLit(false);
    Edit1->setEnabled(true);
}

void MeasurePage::TimerAutoTimer()
{
    // An unchecked box means polling has stopped, so the tick does nothing.
    if (!CheckBoxAuto->isChecked())
        return;
    Edit1->setEnabled(false);
    ApdStatusLight3->setLit(true);
    if (!link_.WaitAnsw()) { // never two requests on the line
        link_.send(pollRequest_);
        return;
    }
    // Ticks during an exchange would do nothing: rest until it ends (ExchangeEnded), which keeps a
    // short period from costing the processor a wake-up every millisecond.
    timerAuto_.stop();
    restingForAnswer_ = true;
}

void MeasurePage::ExchangeEnded()
{
    // Restarts only a timer that TimerAutoTimer put to rest, and only while the box is still
    // checked.
    if (!restingForAnswer_)
        return;
    restingForAnswer_ = false;
    if (CheckBoxAuto->isChecked())
        timerAuto_.start();
}

void MeasurePage::AutoReadingStep()
{
    // Only the page's own read polls: a read of another page never becomes the poll.
    if (!CheckBoxAuto->isChecked() || link_.SentTag() != RequestTag::Measure)
        return;
    Edit1->setEnabled(false);
    // Runs on each send. For example, "250" sets 250 ms and "61000" is clamped to 60000, while
    // "70000" or "abc" clears the field and keeps the current interval.
    const std::optional<qint64> typed = ParseInt64(EditAuto->text());
    int period = timerAuto_.interval(); // a period that is not a number keeps the one in use
    // A period the 16-bit field cannot hold would wrap to a short one and poll back to back.
    if (typed && *typed >= 0 && *typed <= std::numeric_limits<std::uint16_t>::max()) {
        period = int(*typed);
        if (period > kMaxPollPeriodMs) {
            period = kMaxPollPeriodMs;
            EditAuto->setText(QString::number(kMaxPollPeriodMs));
        }
    } else {
        EditAuto->clear();
    }
    // Restarting on each send makes the period count from the moment the request leaves.
    timerAuto_.setInterval(period);
    timerAuto_.start();
}

void MeasurePage::ButtonStatClearClick()
{
    // The link's counters and the cached values all go to 0, so the labels stay blank until a
    // counter changes from 0.
    link_.ButtonStatClear();
    shownAll_ = shownNoAnsw_ = shownErrCrc_ = 0;
    StaticTextNoAnsw->clear();
    StaticTextErrCRC->clear();
    StaticTextAllEnquiry->clear();
}

void MeasurePage::ShowStatistics()
{
    const LinkStatistics &stats = link_.statistics();
    // Writes a label only when its counter differs from the cached value, then stores the new
    // value through the reference.
    auto show = [](QLabel *label, std::uint32_t value, std::uint32_t &shown) {
        if (value != shown) {
            shown = value;
            label->setText(QString::number(value));
        }
    };
    show(StaticTextAllEnquiry, stats.CntAllEnquiry, shownAll_);
    show(StaticTextNoAnsw, stats.CntNoAnsw, shownNoAnsw_);
    show(StaticTextErrCRC, stats.CntErrCRC, shownErrCrc_);
    // A negative second count leaves the response-time label as it is; 1 s and 250 ms show as "1c
    // 250mc".
    if (stats.LastAnswSec >= 0)
        StaticTextTimeMeasure->setText(QStringLiteral("%1c %2mc").arg(stats.LastAnswSec).arg(stats.LastAnswMs));
    if (stats.MaxAnswMs > shownMax_) {
        shownMax_ = stats.MaxAnswMs;
        StaticTextMax->setText(QStringLiteral("%1mc").arg(stats.MaxAnswMs));
    } else if (stats.MaxAnswMs == 0) {
        shownMax_ = 0; // reset by "Сброс": the label keeps its text until a new maximum
    }
}

void MeasurePage::ButtonRecordClick()
{
    if (recorder_->isRecording()) {
        StopRecording();
        return;
    }
    // The suggested name carries the local time to the second and sits in the folder last used for
    // recording.
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(services_.clock.nowMs()).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suggested = QDir(recordFolder_).filePath(QStringLiteral("tavro_%1.csv").arg(stamp));
    // The chooser asks before it lets an existing file be chosen; its path is used as it is, so
    // the file written is the one the user agreed to replace.
    const QString path = services_.files.saveFileName(this, QStringLiteral("Запись в файл"), suggested,
                                                      QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    // An empty path means the chooser was cancelled, and nothing changes.
    if (path.isEmpty())
        return;
    recordFolder_ = QFileInfo(path).absolutePath();
    const auto format = ValueRecorder::Format(ComboBoxRecordFormat->currentData().toInt());
    // On failure, the message gives the path and the recorder's error, and the controls stay as
    // they were.
    if (!recorder_->start(path, format)) {
        services_.messages.show(QStringLiteral("Не удалось начать запись в файл «%1»: %2.")
                                    .arg(QDir::toNativeSeparators(path), recorder_->errorString()));
        return;
    }
    StaticTextRecord->setToolTip(QDir::toNativeSeparators(path));
    showRecordingControls(true);
    showRecorded();
}

void MeasurePage::StopRecording()
{
    recorder_->stop();
    showRecordingControls(false);
}

void MeasurePage::recordSample(const MeasuredSample &sample)
{
    if (!recorder_->isRecording())
        return;
    // On success, the row count and file size are shown again after each sample.
    if (recorder_->record(sample)) {
        showRecorded();
        return;
    }
    // The recorder has closed the file; the controls show that before the message waits for OK.
    showRecordingControls(false);
    services_.messages.show(QStringLiteral("Запись в файл «%1» остановлена: %2. Строки, записанные до этого (%3), "
                                           "остались в файле.")
                                .arg(QDir::toNativeSeparators(recorder_->path()), recorder_->errorString())
                                .arg(recorder_->rows()));
}

void MeasurePage::showRecorded()
{
    // For example, 12 rows in a 3000-byte file show as "Записано строк: 12 (2.9 КБ)".
    StaticTextRecord->setText(
        QStringLiteral("Записано строк: %1 (%2)").arg(recorder_->rows()).arg(sizeText(recorder_->size())));
}

void MeasurePage::showRecordingControls(bool recording)
{
    ButtonRecord->setText(recording ? kStopRecordCaption : kRecordCaption);
    ComboBoxRecordFormat->setEnabled(!recording); // one file, one format
}
