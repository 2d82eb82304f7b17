/*
 * Builds the information-channel page and keeps it in step with the link's channel frames. The
 * constructor lays out the connection strip, a strip of captioned device fields and a grid of 31
 * value fields, which buildValues places by kGroups. Each value field can be reached both through
 * its named member and through fields_ by value index. While the link listens, channelFrame
 * decodes each good frame, ShowChanInfo writes it, and the one-second TimerChanInfo is restarted;
 * if the timer fires while the link still listens, ChanInfoAbsent blanks every field. entered
 * turns listening on and left turns it off, and shown_ makes a failed port flush send the user to
 * the first page only while this page is on screen.
 */
#include "info_channel_page.h"

#include "connection_strip.h"
#include "measured_values_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using tavro::ChannelInfo;

namespace {

using Field = QLineEdit *InfoChannelPage::*;

// In the order of the frame's values; the captions are those of the measured-values page.
const std::array<std::pair<Field, const char *>, tavro::kChannelValueCount> kFields{{
    {&InfoChannelPage::EditChanUa, "EditChanUa"},       {&InfoChannelPage::EditChanUb, "EditChanUb"},
    {&InfoChannelPage::EditChanUc, "EditChanUc"},       {&InfoChannelPage::EditChanIa, "EditChanIa"},
    {&InfoChannelPage::EditChanIb, "EditChanIb"},       {&InfoChannelPage::EditChanIc, "EditChanIc"},
    {&InfoChannelPage::EditChanUab, "EditChanUab"},     {&InfoChannelPage::EditChanUbc, "EditChanUbc"},
    {&InfoChannelPage::EditChanUca, "EditChanUca"},     {&InfoChannelPage::EditChanPa, "EditChanPa"},
    {&InfoChannelPage::EditChanPb, "EditChanPb"},       {&InfoChannelPage::EditChanPc, "EditChanPc"},
    {&InfoChannelPage::EditChanQa, "EditChanQa"},       {&InfoChannelPage::EditChanQb, "EditChanQb"},
    {&InfoChannelPage::EditChanQc, "EditChanQc"},       {&InfoChannelPage::EditChanSa, "EditChanSa"},
    {&InfoChannelPage::EditChanSb, "EditChanSb"},       {&InfoChannelPage::EditChanSc, "EditChanSc"},
    {&InfoChannelPage::EditChanCosFa, "EditChanCosFa"}, {&InfoChannelPage::EditChanCosFb, "EditChanCosFb"},
    {&InfoChannelPage::EditChanCosFc, "EditChanCosFc"}, {&InfoChannelPage::EditChanP, "EditChanP"},
    {&InfoChannelPage::EditChanQ, "EditChanQ"},         {&InfoChannelPage::EditChanS, "EditChanS"},
    {&InfoChannelPage::EditChanCosF, "EditChanCosF"},   {&InfoChannelPage::EditChanFrec, "EditChanFrec"},
    {&InfoChannelPage::EditChanU, "EditChanU"},         {&InfoChannelPage::EditChanI, "EditChanI"},
    {&InfoChannelPage::EditChanUL, "EditChanUL"},       {&InfoChannelPage::EditChanUo, "EditChanUo"},
    {&InfoChannelPage::EditChanIo, "EditChanIo"},
}};

// Places one titled box in the page's grid: row and column are grid cells, and values holds up to
// four indices into kFields, listed top to bottom in the box.
struct Group {
    const char *title;
    int row, column;
    std::array<int, 4> values; // -1 past the last
};

// Two rows; the last column of the second holds the frequency above the zero-sequence values.
const Group kGroups[] = {
    {"Напряжение", 0, 0, {0, 1, 2, 26}},
    {"Напряжение линейное", 0, 1, {6, 7, 8, 28}},
    {"Ток", 0, 2, {3, 4, 5, 27}},
    {"Коэффициент мощности", 0, 3, {18, 19, 20, 24}},
    {"Мощность активная", 1, 0, {9, 10, 11, 21}},
    {"Мощность реактивная", 1, 1, {12, 13, 14, 22}},
    {"Мощность полная", 1, 2, {15, 16, 17, 23}},
    {"Частота", 1, 3, {25, -1, -1, -1}},
    {"Значения нулевой послед.", 2, 3, {29, 30, -1, -1}},
};

// Makes a fixed-width, read-only line edit with the given object name; the value fields pass 100
// px and the device strip passes 60 to 120.
QLineEdit *readOnlyField(const char *name, int width, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFixedWidth(width);
    return edit;
}

// A read-only field with a caption in two lines above it, the two in a box of their own under
// parent, added to strip.
QLineEdit *addCaptioned(QHBoxLayout *strip, QWidget *parent, const QString &first, const QString &second,
                        const char *name, int width, bool visible)
{
    // Caption and field share one box, so setVisible on the box hides the caption together with
    // the field; the two limit boxes and the status box start hidden this way.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The two caption parts are joined by a newline, so "Версия" and "программы:" sit on two lines
    // above the field.
    column->addWidget(new QLabel(first + QLatin1Char('\n') + second, box));
    QLineEdit *field = readOnlyField(name, width, box);
    column->addWidget(field);
    box->setVisible(visible);
    strip->addWidget(box);
    return field;
}

} // namespace

// TimerChanInfo gets a 1000 ms interval and is started here already; its ticks blank the page only
// while the link is listening, which only entered turns on.
InfoChannelPage::InfoChannelPage(PageServices &services, QWidget *parent)
    : Page(services, caption(), parent),
      TimerChanInfo(services.timers.create(this, QStringLiteral("TimerChanInfo"), 1000))
{
    setObjectName(QStringLiteral("sTabSheet4"));

    GroupBoxLinkChan = new ConnectionStrip("GroupBoxLinkChan", this);
    ComboBoxPort4 = NewPortSelector("ComboBoxPort4", GroupBoxLinkChan);
    // The channel always sends at 9600 baud; the field only says so.
    sEdit1 = new QLineEdit(QStringLiteral("       9600"), GroupBoxLinkChan);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setEnabled(false);
    sEdit1->setFixedWidth(80);
    // The logical number is not typed: ShowChanInfo fills this disabled field from each good
    // frame, and ChanInfoAbsent clears it.
    sEditNetAddr = new QLineEdit(GroupBoxLinkChan);
    sEditNetAddr->setObjectName(QStringLiteral("sEditNetAddr"));
    sEditNetAddr->setEnabled(false);
    sEditNetAddr->setFixedWidth(56);
    // Carries the red "информация отсутствует" notice from ChanInfoAbsent; ShowChanInfo clears it
    // on each good frame.
    LabelChanInfoMess = new QLabel(GroupBoxLinkChan);
    LabelChanInfoMess->setObjectName(QStringLiteral("LabelChanInfoMess"));
    LabelChanInfoMess->setMinimumWidth(180);

    GroupBoxLinkChan->addField(QStringLiteral("Порт:"), ComboBoxPort4);
    GroupBoxLinkChan->addField(QStringLiteral("Скорость:"), sEdit1);
    GroupBoxLinkChan->addField(QStringLiteral("Логический номер:"), sEditNetAddr);
    GroupBoxLinkChan->addSpacing(16);
    GroupBoxLinkChan->addWidget(LabelChanInfoMess);
    GroupBoxLinkChan->addStretch();

    auto *strip = new QHBoxLayout;
    // Only the version box starts visible; ShowChanInfo still fills the hidden limit and status
    // fields.
    StaticTextVers =
        addCaptioned(strip, this, QStringLiteral("Версия"), QStringLiteral("программы:"), "StaticTextVers", 60, true);
    StaticTextRelU = addCaptioned(strip, this, QStringLiteral("Предельное"), QStringLiteral("значение напряжения:"),
                                  "StaticTextRelU", 90, false);
    StaticTextRelI = addCaptioned(strip, this, QStringLiteral("Предельное"), QStringLiteral("значение тока:"),
                                  "StaticTextRelI", 90, false);
    StaticTextDevSatus = addCaptioned(strip, this, QStringLiteral("Состояние"), QStringLiteral("прибора:"),
                                      "StaticTextDevSatus", 120, false);
    strip->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(GroupBoxLinkChan);
    layout->addLayout(strip);
    // The value grid takes all spare height (stretch 1) below the connection and device strips.
    layout->addWidget(buildValues(), 1);

    tavro::Link &link = services.link;
    connect(&link, &tavro::Link::channelFrame, this, &InfoChannelPage::channelFrame);
    // A port that fails while the page listens leaves the page before its message is read.
    connect(&link, &tavro::Link::flushFailed, this, [this] {
        // shown_ keeps a flush failure that arrives while another page is on screen from switching
        // pages.
        if (shown_)
            services_.shell.showFirstPage();
    });
    connect(TimerChanInfo, &tavro::Timer::timeout, this, &InfoChannelPage::TimerChanInfoTimer);
    TimerChanInfo->start();
}

QWidget *InfoChannelPage::buildValues()
{
    auto *values = new QWidget(this);
    auto *grid = new QGridLayout(values);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Each group makes its fields, so they take the focus in the groups' order.
    for (const Group &g : kGroups) {
        auto *box = new QGroupBox(QString::fromUtf8(g.title), values);
        auto *rows = new QGridLayout(box);
        rows->setContentsMargins(6, 4, 6, 6);
        rows->setSpacing(3);
        int row = 0;
        for (int k : g.values) {
            // -1 pads a group shorter than four values; skipping it keeps the rows contiguous, so
            // "Частота" has a single row.
            if (k < 0)
                continue;
            const auto &[member, name] = kFields[std::size_t(k)];
            QLineEdit *edit = readOnlyField(name, 100, box);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The same edit goes into its named member through the pointer-to-member and into
            // fields_[k], so code may use either.
            this->*member = edit;
            // Across kGroups each index 0 to 30 appears exactly once, so after the loop every
            // fields_ entry is set; ShowChanInfo and ChanInfoAbsent write to all of them without a
            // null check.
            fields_[std::size_t(k)] = edit;
            // The caption comes from the measured-values panel by the same index k, so both pages
            // label a value alike.
            rows->addWidget(new QLabel(MeasuredValuesPanel::captionOf(k), box), row, 0);
            rows->addWidget(edit, row, 1);
            ++row;
        }
        // Groups in row 1, columns 0 to 2, span rows 1 and 2, so column 3 can stack frequency (row
        // 1) over the zero-sequence values (row 2) beside them. For example, "Мощность активная"
        // at (1,0) gets span 2 and "Частота" at (1,3) gets span 1.
        grid->addWidget(box, g.row, g.column, g.row == 1 && g.column < 3 ? 2 : 1, 1, Qt::AlignTop);
    }
    // Row 3 lies below every box, so its stretch takes the spare height and keeps the boxes packed
    // at the top.
    grid->setRowStretch(3, 1);
    return values;
}

QLineEdit *InfoChannelPage::field(int k) const
{
    // An index outside 0..30 gives nullptr instead of reading past fields_.
    return k >= 0 && k < tavro::kChannelValueCount ? fields_[std::size_t(k)] : nullptr;
}

Page::ConnectionFields InfoChannelPage::connectionFields() const
{
    ConnectionFields fields;
    fields.port = ComboBoxPort4;
    fields.reportedLogicalNumber = sEditNetAddr;
    fields.onEntry = ConnectionFields::OnEntry::LoadPortNumber;
    fields.leaveOnPortFailure = true;
    fields.portFallsBackToFirst = true;
    return fields;
}

void InfoChannelPage::entered(bool portReady)
{
    // shown_ is set even when the port is not ready, so a later flush failure still leaves the
    // page.
    shown_ = true;
    // Listening and the timer start only when the port is ready and its flush succeeds; otherwise
    // the link does not listen, and the timer's ticks do nothing.
    if (portReady && services_.link.FlushPort()) {
        services_.link.setChannelListening(true);
        TimerChanInfo->start();
    }
}

void InfoChannelPage::left()
{
    shown_ = false;
    // TimerChanInfo keeps running after this, but TimerChanInfoTimer ignores it once the link
    // stops listening, so the fields keep the last values shown.
    services_.link.setChannelListening(false);
}

void InfoChannelPage::channelFrame(const std::uint8_t *frame)
{
    // A null frame marks a checksum failure: only the status line reports it, and the fields keep
    // the previous frame's values.
    if (!frame) {
        services_.showStatus(QStringLiteral("  Ошибка контрольной суммы !"));
    } else {
        // Stopping here and starting again after the decode makes the one-second wait count from
        // this good frame.
        TimerChanInfo->stop();
        ShowChanInfo(tavro::DecodeChannelFrame(frame));
    }
    TimerChanInfo->start();
}

void InfoChannelPage::setStatusColour(QLineEdit *field, const QColor &colour)
{
    // Only the Text role of a palette copy changes, so the field's other colours stay as they
    // were.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
}

void InfoChannelPage::ShowChanInfo(const ChannelInfo &info)
{
    // ChanInfo keeps the whole decoded frame; ChanInfoAbsent never clears it, so it holds the last
    // good frame even while the page is blank.
    ChanInfo = info;
    LabelChanInfoMess->clear();
    StaticTextDevSatus->setText(tavro::ChanStatusText(info.status));
    // A status of 0 shows green; any other status shows red.
    setStatusColour(StaticTextDevSatus, info.status == 0 ? Qt::green : Qt::red);
    StaticTextRelU->setText(tavro::ChanLimitValueText(info.ULimit));
    StaticTextRelI->setText(tavro::ChanLimitValueText(info.ILimit));
    sEditNetAddr->setText(QString::number(info.logicalNumber));
    StaticTextVers->setText(QString::number(info.version));
    // Each of the 31 fields gets the text ChanValueToText makes for its index; for example, k = 25
    // fills EditChanFrec.
    for (int k = 0; k < tavro::kChannelValueCount; ++k)
        fields_[std::size_t(k)]->setText(tavro::ChanValueToText(info, k));
}

void InfoChannelPage::ChanInfoAbsent()
{
    setStatusColour(StaticTextDevSatus, Qt::red);
    StaticTextDevSatus->clear();
    for (QLineEdit *text : {StaticTextRelU, StaticTextRelI, StaticTextVers, sEditNetAddr})
        text->clear();
    // The notice is the only red text set here through WindowText, the role a label paints its
    // text with.
    QPalette palette = LabelChanInfoMess->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    LabelChanInfoMess->setPalette(palette);
    LabelChanInfoMess->setText(QStringLiteral("информация отсутствует"));
    for (QLineEdit *value : fields_)
        value->clear();
}

// Fires after a second without a good frame; while the link is not listening (the page was left or
// the port was not ready), the tick changes nothing.
void InfoChannelPage::TimerChanInfoTimer()
{
    if (services_.link.ChanListening())
        ChanInfoAbsent();
}
