/*
 * Runs the energy page: it reads the four energy counters and the date of the last clearing,
 * clears them after a confirmation, and reads the 3-minute and 30-minute power profiles into a
 * table and a plot each. Buttons send requests through the link, and the answers come back through
 * the handlers that answers() registers by tag. The profile handlers chain the next request by
 * storing it in profileRequest_ and starting TimerProfilePause; the timer's tick sends it once the
 * link awaits no answer. reading_ says which profile is being read, profile answers that do not
 * match it are dropped, and EndOfReading returns everything to idle. A 3-minute reading takes at
 * most two blocks; a 30-minute reading first reads the clearing date, then reads one record per
 * request until it stops.
 */
#include "energy_page.h"

#include "connection_strip.h"
#include "laid_out_size.h"
#include "numbers.h"
#include "profile_plot.h"
#include "profile_table.h"
#include "registers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tavro;

namespace {

// The instrument is given time between the requests of a profile reading.
constexpr int kBlockPauseMs = 500;  // before the second 3-minute block and the first 30-minute record
constexpr int kRecordPauseMs = 100; // before each further 30-minute record
// The first record of the second 3-minute request; the first request starts at record 0.
constexpr std::uint16_t kSecond3minBlock = 10;
// Four singles of two words each, since a single spans four bytes of address and a word two.
constexpr int kEnergyWords = 8;
// The clock's layout: seconds through year and one more word.
constexpr int kClearTimeWords = 7;

// Sets the object name from a Latin-1 string and returns the same pointer with its own type, so a
// widget is created, named and stored in one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QTabWidget *newPageControl(const char *name, QWidget *parent)
{
    auto *tabs = named(new QTabWidget(parent), name);
    KeepTabsSteady(tabs);
    return tabs;
}

// A value shown in a sunken box, centred.
QLabel *boxedLabel(const char *name, QWidget *parent)
{
    auto *label = named(new QLabel(parent), name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(21);
    return label;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    return named(new QPushButton(caption, parent), name);
}

} // namespace

// The widgets are built before the clicks are wired, because onClick needs the buttons that the
// build functions create. The pause timer starts with the block pause, and sendAfterPause sets the
// interval anew for each pause. question_ points at the page's own message-box question until
// setQuestion replaces it.
EnergyPage::EnergyPage(PageServices &services, QWidget *parent)
    : Page(services, caption(), parent),
      TimerProfilePause(services.timers.create(this, QStringLiteral("TimerProfilePause"), kBlockPauseMs)),
      ownQuestion_(std::make_unique<MessageBoxQuestion>(this)), question_(ownQuestion_.get())
{
    setObjectName(QStringLiteral("sTabSheet8"));

    GroupBoxLinkEnergy = new ConnectionStrip("GroupBoxLinkEnergy", this);
    ComboBoxPort5 = NewPortSelector("ComboBoxPort5", GroupBoxLinkEnergy);
    ComboBoxBaud4 = NewSpeedSelector("ComboBoxBaud4", GroupBoxLinkEnergy);
    // Parity is fixed text rather than a selector: the strip offers port, speed and logical number
    // only.
    StaticTextParityEnergy = NewFixedText(QStringLiteral("отключен"), "StaticTextParityEnergy", GroupBoxLinkEnergy);
    Edit12 = NewLogicalNumberEdit("Edit12", GroupBoxLinkEnergy);
    GroupBoxLinkEnergy->addField(QStringLiteral("Порт:"), ComboBoxPort5);
    GroupBoxLinkEnergy->addField(QStringLiteral("Скорость:"), ComboBoxBaud4);
    GroupBoxLinkEnergy->addField(QStringLiteral("Паритет:"), StaticTextParityEnergy);
    GroupBoxLinkEnergy->addField(QStringLiteral("Логический номер:"), Edit12);
    GroupBoxLinkEnergy->addStretch();

    EnergyColumn = new QWidget(this);
    EnergyColumn->setObjectName(QStringLiteral("EnergyColumn"));
    auto *column = new QVBoxLayout(EnergyColumn);
    column->setContentsMargins(0, 0, 0, 0);
    // The counters column keeps 250 pixels, and the profile tabs get all the width left over.
    EnergyColumn->setFixedWidth(250);
    column->addWidget(buildCounters());
    column->addWidget(buildProfileGroup());
    column->addWidget(buildClearGroups());
    column->addStretch();

    sPageControlEn = newPageControl("sPageControlEn", this);
    // The order matters to sBitBtnRead30minAllClick, which reads 3-minute blocks only when
    // sTabSheet1 is the current tab.
    sTabSheet1 = AddSheet(sPageControlEn, "sTabSheet1", QStringLiteral("3-х минутная мощность"));
    sTabSheet2 = AddSheet(sPageControlEn, "sTabSheet2", QStringLiteral("30-и минутная мощноть"));

    sPageControl2 = newPageControl("sPageControl2", sTabSheet1);
    sTabSheet3 = AddSheet(sPageControl2, "sTabSheet3", QStringLiteral("График"));
    sTabSheet5 = AddSheet(sPageControl2, "sTabSheet5", QStringLiteral("Таблица"));
    sTabSheet1->layout()->addWidget(sPageControl2);

    sPageControl3 = newPageControl("sPageControl3", sTabSheet2);
    sTabSheet6 = AddSheet(sPageControl3, "sTabSheet6", QStringLiteral("График"));
    sTabSheet7 = AddSheet(sPageControl3, "sTabSheet7", QStringLiteral("Таблица"));
    sTabSheet2->layout()->addWidget(sPageControl3);

    // Twenty 3-minute records cover an hour; 30-minute records go back days.
    Chart3min = new ProfilePlot("Chart3min", services.timers, QStringLiteral("TimerPlot3min"), QStringLiteral("hh:mm"),
                                sTabSheet3);
    StringGrid3min = new ProfileTable("StringGrid3min", 80, sTabSheet5);
    Chart2 = new ProfilePlot("Chart2", services.timers, QStringLiteral("TimerPlot30min"), QStringLiteral("dd.MM hh:mm"),
                             sTabSheet6);
    StringGrid30min = new ProfileTable("StringGrid30min", 90, sTabSheet7);
    sTabSheet3->layout()->addWidget(Chart3min);
    sTabSheet5->layout()->addWidget(StringGrid3min);
    sTabSheet6->layout()->addWidget(Chart2);
    sTabSheet7->layout()->addWidget(StringGrid30min);
    // The tables are shown first.
    sPageControl2->setCurrentWidget(sTabSheet5);
    sPageControl3->setCurrentWidget(sTabSheet7);

    auto *body = new QHBoxLayout;
    body->setSpacing(6);
    body->addWidget(EnergyColumn);
    body->addWidget(sPageControlEn, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(GroupBoxLinkEnergy);
    layout->addLayout(body, 1);

    onClick(sBitBtnReadEnergy, [this] { sBitBtnReadEnergyClick(); });
    onClick(sBitBtnReadClrEnergyTime, [this] { sBitBtnReadClrEnergyTimeClick(); });
    onClick(sBitBtnEnClear, [this] { sBitBtnEnClearClick(); });
    // sBitBtn4 starts a reading of whichever profile's tab is current.
    onClick(sBitBtn4, [this] { sBitBtnRead30minAllClick(); });
    onClick(sBitBtnStopReadEn, [this] { sBitBtnStopReadEnClick(); });
    // The tick runs guarded like a click, so an error raised while sending is shown through
    // services.messages.
    connect(TimerProfilePause, &Timer::timeout, this, Guarded(services.messages, [this] { TimerProfilePauseTimer(); }));

    // The clear button comes back when its exchange ends, however it ends. A failed check is no
    // end: the request stays outstanding until its time-out.
    connect(&services.link, &Link::exchangeEnded, this, [this](ExchangeOutcome outcome) {
        if (outcome != ExchangeOutcome::CrcError)
            sBitBtnEnClear->setEnabled(true);
    });
}

EnergyPage::~EnergyPage() = default;

// Lays out the counters in the order ShowEnergy fills them (A+, A-, R+, R-), with each caption in
// column 0 and its value in column 1, and the read button spanning both columns below.
QWidget *EnergyPage::buildCounters()
{
    GroupBoxEnergy = named(new QGroupBox(EnergyColumn), "GroupBoxEnergy");
    sLabelsEnergyAp = boxedLabel("sLabelsEnergyAp", GroupBoxEnergy);
    sLabelsEnergyAm = boxedLabel("sLabelsEnergyAm", GroupBoxEnergy);
    sLabelsEnergyRp = boxedLabel("sLabelsEnergyRp", GroupBoxEnergy);
    sLabelsEnergyRm = boxedLabel("sLabelsEnergyRm", GroupBoxEnergy);
    sBitBtnReadEnergy = button(QStringLiteral("Чтение"), "sBitBtnReadEnergy", GroupBoxEnergy);

    auto *grid = new QGridLayout(GroupBoxEnergy);
    const std::pair<QString, QLabel *> rows[] = {
        {QStringLiteral("А+, Bтч = "), sLabelsEnergyAp},
        {QStringLiteral("А-,  Bтч = "), sLabelsEnergyAm},
        {QStringLiteral("Р+, Bарч = "), sLabelsEnergyRp},
        {QStringLiteral("Р-, Bарч = "), sLabelsEnergyRm},
    };
    int row = 0;
    for (const auto &[text, value] : rows) {
        grid->addWidget(new QLabel(text, GroupBoxEnergy), row, 0);
        grid->addWidget(value, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->addWidget(sBitBtnReadEnergy, row, 0, 1, 2);
    return GroupBoxEnergy;
}

QWidget *EnergyPage::buildProfileGroup()
{
    GroupBoxProfileAll = named(new QGroupBox(QStringLiteral("Весь профиль"), EnergyColumn), "GroupBoxProfileAll");
    sLabelDataReadEn = boxedLabel("sLabelDataReadEn", GroupBoxProfileAll);
    sLabelTimeReadEn = boxedLabel("sLabelTimeReadEn", GroupBoxProfileAll);
    sBitBtn4 = button(QStringLiteral("Чтение"), "sBitBtn4", GroupBoxProfileAll);
    sBitBtnStopReadEn = named(new QPushButton(GroupBoxProfileAll), "sBitBtnStopReadEn");
    sBitBtnStopReadEn->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // Only a reading in progress enables the stop button, and EndOfReading disables it again.
    sBitBtnStopReadEn->setEnabled(false);

    auto *grid = new QGridLayout(GroupBoxProfileAll);
    grid->addWidget(new QLabel(QStringLiteral("Дата"), GroupBoxProfileAll), 0, 0);
    grid->addWidget(sLabelDataReadEn, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время"), GroupBoxProfileAll), 1, 0);
    grid->addWidget(sLabelTimeReadEn, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn4, 1);
    buttons->addWidget(sBitBtnStopReadEn);
    grid->addLayout(buttons, 2, 0, 1, 2);
    return GroupBoxProfileAll;
}

QWidget *EnergyPage::buildClearGroups()
{
    // Both groups share one plain widget, so the column receives them as a single item.
    auto *both = new QWidget(EnergyColumn);

    GroupBoxClrTime = named(new QGroupBox(QStringLiteral("Дата очистки информации"), both), "GroupBoxClrTime");
    sLabelClrEnergyTime = boxedLabel("sLabelClrEnergyTime", GroupBoxClrTime);
    sBitBtnReadClrEnergyTime = button(QStringLiteral("Чтение"), "sBitBtnReadClrEnergyTime", GroupBoxClrTime);
    auto *time = new QVBoxLayout(GroupBoxClrTime);
    time->addWidget(sLabelClrEnergyTime);
    time->addWidget(sBitBtnReadClrEnergyTime);

    GroupBoxClear = named(new QGroupBox(QStringLiteral("Очистка информации"), both), "GroupBoxClear");
    sBitBtnEnClear = button(QStringLiteral("   Ok"), "sBitBtnEnClear", GroupBoxClear);
    auto *clear = new QVBoxLayout(GroupBoxClear);
    clear->addWidget(sBitBtnEnClear);

    auto *column = new QVBoxLayout(both);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(GroupBoxClrTime);
    column->addWidget(GroupBoxClear);
    return both;
}

QVBoxLayout *EnergyPage::energyColumnLayout() const
{
    // The cast relies on the constructor having given EnergyColumn a QVBoxLayout, so this must
    // only run after construction.
    return static_cast<QVBoxLayout *>(EnergyColumn->layout());
}

Page::ConnectionFields EnergyPage::connectionFields() const
{
    return {.port = ComboBoxPort5,
            .speed = ComboBoxBaud4,
            .logicalNumber = Edit12,
            .onEntry = ConnectionFields::OnEntry::Nothing,
            .portFallsBackToFirst = true};
}

QList<Page::Answer> EnergyPage::answers()
{
    // An answer's handler runs guarded like a click: an error is shown and the link goes on to
    // end its exchange.
    auto guarded = [this](auto handler) {
        // Each returned lambda holds its own copy of handler, so it outlives answers(); r is
        // captured by reference only for the span of RunGuarded.
        return [this, handler](const Response &r) { RunGuarded(services_.messages, [&] { handler(r); }); };
    };
    return {
        {RequestTag::Energy, guarded([this](const Response &r) { ShowEnergy(r); })},
        {RequestTag::ClearTime, guarded([this](const Response &r) { ShowClearTime(r.data()); })},
        {RequestTag::ProfileLimit, guarded([this](const Response &r) { ClearTimeAnswered(r); })},
        {RequestTag::Profile3min, guarded([this](const Response &r) { Block3minAnswered(r); })},
        {RequestTag::Profile30min, guarded([this](const Response &r) { Record30minAnswered(r); })},
    };
}

void EnergyPage::writeConfirmed(RequestTag tag, std::uint16_t reg)
{
    (void)reg;
    // The register is not consulted, so any confirmed single-word write re-enables the clear
    // button, while other confirmed writes leave it as it is.
    if (tag == RequestTag::WordWrite)
        sBitBtnEnClear->setEnabled(true);
}

void EnergyPage::setQuestion(Question *question)
{
    // A null question restores the page's own message-box question, so question_ is never null.
    question_ = question ? question : ownQuestion_.get();
}

// ---- energy counters and clearing ---------------------------------------------------------------

void EnergyPage::sBitBtnReadEnergyClick()
{
    // Reads eight words from the counters' address; ShowEnergy reads them back as four singles.
    services_.link.send(ReadRequest(services_.logicalNumber(), reg::kEnergy, kEnergyWords, RequestTag::Energy));
}

void EnergyPage::ShowEnergy(const Response &answer)
{
    const RegisterData data = answer.data();
    QLabel *const labels[] = {sLabelsEnergyAp, sLabelsEnergyAm, sLabelsEnergyRp, sLabelsEnergyRm};
    // Counter i needs a data size of at least 4 × (i + 1): with a size of 12, the first three
    // counters show and R- is cleared.
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        // A counter the answer does not hold is not shown as a number.
        if (data.size() < 4 * (i + 1)) {
            labels[i]->clear();
            continue;
        }
        bool noData = false; // not consulted: all ones show 0.0000
        labels[i]->setText(FixedText(RegToFloat(data, i, noData), 4));
    }
}

void EnergyPage::sBitBtnReadClrEnergyTimeClick()
{
    // Under the ClearTime tag the answer only shows the date; the 30-minute reading asks for the
    // same words under ProfileLimit, so that its answer starts the records.
    services_.link.send(
        ReadRequest(services_.logicalNumber(), reg::kClearTime, kClearTimeWords, RequestTag::ClearTime));
}

// Shared by the clearing-date button and the 30-minute reading. On success it shows the date and
// returns its local seconds, which the reading compares each record with. On words that do not
// convert, it clears the label, shows the conversion message and returns nothing.
std::optional<qint64> EnergyPage::ShowClearTime(const RegisterData &data)
{
    const InstrumentDate date = ReadInstrumentDate(data);
    const QString text = InstrumentDateText(date);
    const std::optional<qint64> stamp = LocalSeconds(date);
    if (!stamp) {
        // Words that are no date must not pass for the clearing date, an earlier one neither.
        sLabelClrEnergyTime->clear();
        services_.messages.show(DateConversionText(text));
        return std::nullopt;
    }
    sLabelClrEnergyTime->setText(text);
    return stamp;
}

void EnergyPage::sBitBtnEnClearClick()
{
    const std::uint16_t slave = services_.settingsLogicalNumber();
    // Clearing cannot be undone.
    if (!question_->ask(clearQuestion()))
        return;
    services_.showStatus(QStringLiteral("  Ждите. Идет очистка информации..."));
    // The button stays disabled until the write is confirmed or its exchange ends, so a second
    // clear cannot start meanwhile; a refused send gives it back at once.
    sBitBtnEnClear->setEnabled(false);
    // Writes 0 to the clear register, with its own answer time-out of kClearAnswerTimeoutMs.
    const TInquiry clear = WithTimeout(WordWrite(slave, reg::kClear, 0, RequestTag::WordWrite), kClearAnswerTimeoutMs);
    if (!services_.link.send(clear))
        sBitBtnEnClear->setEnabled(true);
}

// ---- power profiles ---------------------------------------------------------------------------

void EnergyPage::Set3minInquiry(std::uint16_t first)
{
    // Asks the 3-minute file for recCount records from first. firstRecord_ keeps the start, so
    // Show3minRecords numbers its rows first, first + 1 and so on.
    profileRequest_ =
        FileRead(services_.logicalNumber(), kProfile3min.fileNum, first, kProfile3min.recCount, kProfile3min.tag);
    firstRecord_ = first;
}

void EnergyPage::Set30minInquiry()
{
    // The record number is RecStart + RecIndex narrowed to 16 bits; because Record30minAnswered
    // stops at 0xFFFF, the sum asked for never passes it. The request also carries both parts.
    profileRequest_ = FileRead(services_.logicalNumber(), kProfile30min.fileNum, std::uint16_t(RecStart + RecIndex),
                               kProfile30min.recCount, kProfile30min.tag);
    profileRequest_.RecStart = RecStart;
    profileRequest_.RecIndex = RecIndex;
}

// The pause runs on a timer, so the window goes on meanwhile: the stop button, the other buttons
// and the other pages are heard while the next request waits.
void EnergyPage::sendAfterPause(int pauseMs)
{
    TimerProfilePause->stop(); // so the pause counts from now
    // Each pause sets its own length: 500 ms before a block or the first record, and 100 ms
    // between records.
    TimerProfilePause->setInterval(pauseMs);
    TimerProfilePause->start();
}

void EnergyPage::TimerProfilePauseTimer()
{
    // A request sent during the pause (the counters, the clearing date) still awaits its answer:
    // the timer runs on and the reading's request leaves on a later tick, once the line is free.
    if (services_.link.WaitAnsw())
        return;
    // The timer is stopped before sending, so one request leaves per pause; the next pause is
    // started by that request's answer handler.
    TimerProfilePause->stop();
    services_.link.send(profileRequest_);
}

void EnergyPage::sBitBtnRead30minAllClick()
{
    const std::uint16_t slave = services_.logicalNumber();
    const bool threeMinute = sPageControlEn->currentWidget() == sTabSheet1;
    TimerProfilePause->stop(); // a reading paused before starts afresh
    if (threeMinute) {
        // The 3-minute reading sends its first block at once, with no pause.
        Blocks3min = 0;
        Set3minInquiry(0);
        StringGrid3min->startReading();
        Chart3min->clear();
        reading_ = Reading::ThreeMinute;
    } else {
        RecStart = 0;
        RecIndex = 0;
        StringGrid30min->startReading();
        Chart2->clear();
        // The 30-minute reading first asks for the clearing date under ProfileLimit, so that
        // ClearTimeAnswered sets ClearTimeStamp before any record is asked for.
        profileRequest_ = ReadRequest(slave, reg::kClearTime, kClearTimeWords, RequestTag::ProfileLimit);
        reading_ = Reading::ThirtyMinute;
    }
    // Reset only after the set-up, so a stop left over from an earlier reading does not end this
    // one.
    ProfileStop = false;
    sBitBtnStopReadEn->setEnabled(true);
    sLabelDataReadEn->clear();
    sLabelTimeReadEn->clear();
    // Refused (another answer is outstanding, or the port failed), the reading would wait for an
    // answer that never comes.
    if (!services_.link.send(profileRequest_))
        EndOfReading();
}

// The reading ends with the answer outstanding; during a pause no request is outstanding and the
// next one must not leave, so it ends at once.
void EnergyPage::sBitBtnStopReadEnClick()
{
    ProfileStop = true;
    if (TimerProfilePause->isActive())
        EndOfReading();
}

// A reading nobody watches is stopped as by its button: the other pages have the line to themselves.
void EnergyPage::left()
{
    if (reading_ != Reading::Idle)
        sBitBtnStopReadEnClick();
}

void EnergyPage::EndOfReading()
{
    // Stopping the timer first keeps a pending request from leaving after the end. Only the table
    // of the profile being read is told that its reading ended.
    TimerProfilePause->stop();
    if (reading_ == Reading::ThreeMinute)
        StringGrid3min->endReading();
    else if (reading_ == Reading::ThirtyMinute)
        StringGrid30min->endReading();
    reading_ = Reading::Idle;
    sBitBtnStopReadEn->setEnabled(false);
}

void EnergyPage::ClearTimeAnswered(const Response &answer)
{
    // A clearing date asked for by its button carries ClearTime, not ProfileLimit; this guard
    // drops a ProfileLimit answer that arrives once the reading has ended or switched to 3
    // minutes.
    if (reading_ != Reading::ThirtyMinute)
        return;
    const std::optional<qint64> stamp = ShowClearTime(answer.data());
    if (!stamp) {
        // Without the clearing time the reading would not know where to stop.
        EndOfReading();
        return;
    }
    // ClearTimeStamp is the value each record's stamp is checked against in Show30minRecord.
    ClearTimeStamp = *stamp;
    Set30minInquiry();
    sendAfterPause(kBlockPauseMs);
}

void EnergyPage::Block3minAnswered(const Response &answer)
{
    if (reading_ != Reading::ThreeMinute)
        return;
    Show3minRecords(answer);
    // A stop pressed while the first block was outstanding raises Blocks3min to 1, so that block
    // is shown and the reading ends. Without a stop: the first answer shows its records, sets
    // Blocks3min to 1 and asks for the block at record 10; then the second answer finds 1 ≥ 1 and
    // ends the reading.
    if (ProfileStop)
        ++Blocks3min;
    if (Blocks3min >= 1) {
        EndOfReading();
        return;
    }
    Blocks3min = 1;
    Set3minInquiry(kSecond3minBlock);
    sendAfterPause(kBlockPauseMs);
}

void EnergyPage::Record30minAnswered(const Response &answer)
{
    if (reading_ != Reading::ThirtyMinute)
        return;
    // With a stop pending, the answered record is not shown, because Show30minRecord is never
    // reached. Otherwise the reading ends on an empty answer, on a record that fails the clearing
    // check, or at record 65535. For example, after record 65534 the next one asked for is 65535,
    // and its answer ends the reading.
    if (ProfileStop || !Show30minRecord(answer) || RecStart + RecIndex >= 0xFFFF) {
        EndOfReading();
        return;
    }
    ++RecIndex;
    Set30minInquiry();
    sendAfterPause(kRecordPauseMs);
}

// Fills the row at the same index in the table and the plot, and shows the record's date and time
// as the reading's progress.
void EnergyPage::setRecordRow(ProfileTable *table, ProfilePlot *plot, int row, qint64 stamp,
                              const ProfileRecord &record, const QString &note)
{
    const StampTexts texts = LocalStampTexts(stamp);
    table->setRecordRow(row, texts, record, note);
    plot->setRecord(row, stamp, record);
    sLabelDataReadEn->setText(texts.date);
    sLabelTimeReadEn->setText(texts.time);
}

void EnergyPage::Show3minRecords(const Response &answer)
{
    const int first = firstRecord_;
    // As many records as the answer holds, whatever its count says.
    const int n = ReceivedRecords(answer, kProfile3min.recCount);
    // One wall-clock value serves the whole block, so each row's stamp comes from the same now,
    // the 3-minute interval and that row's record number.
    const qint64 nowMs = services_.clock.nowMs();
    for (int i = 0; i < n; ++i) {
        const ProfileRecord record = RecordAt(answer, i);
        setRecordRow(StringGrid3min, Chart3min, first + i, IntervalStamp(nowMs, kProfile3min.intervalSec, first + i),
                     record, StatusText3min(record.status));
    }
}

bool EnergyPage::Show30minRecord(const Response &answer)
{
    // An answer without its record shows nothing and ends the reading.
    if (ReceivedRecords(answer, kProfile30min.recCount) < 1)
        return false;
    // k is both the record number asked for and its row; its stamp comes from now, the 30-minute
    // interval and k.
    const int k = RecStart + RecIndex;
    const qint64 t = IntervalStamp(services_.clock.nowMs(), kProfile30min.intervalSec, k);
    const ProfileRecord record = RecordAt(answer, 0);
    setRecordRow(StringGrid30min, Chart2, k, t, record, StatusText30min(record.status));
    // The record is shown before the check, so the first record that fails RecordAfterClearing
    // still appears in the table and the plot, and then ends the reading.
    return RecordAfterClearing(t, ClearTimeStamp);
}
