#include "info_channel_page.h"

#include "connection_strip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

InfoChannelPage::InfoChannelPage(PageServices &services, QWidget *parent)
    : Page(services, caption(), parent),
      TimerChanInfo(services.timers.create(this, QStringLiteral("TimerChanInfo"), 1000))
{
    setObjectName(QStringLiteral("sTabSheet4"));

    GroupBoxLinkChan = new ConnectionStrip("GroupBoxLinkChan");
    ComboBoxPort4 = NewPortSelector("ComboBoxPort4");
    // The channel always sends at 9600 baud; the field only says so.
    sEdit1 = new QLineEdit(QStringLiteral("       9600"));
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setEnabled(false);
    sEdit1->setFixedWidth(80);
    sEditNetAddr = new QLineEdit;
    sEditNetAddr->setObjectName(QStringLiteral("sEditNetAddr"));
    sEditNetAddr->setEnabled(false);
    sEditNetAddr->setFixedWidth(56);
    LabelChanInfoMess = new QLabel;
    LabelChanInfoMess->setObjectName(QStringLiteral("LabelChanInfoMess"));
    LabelChanInfoMess->setMinimumWidth(180);

    GroupBoxLinkChan->addField(QStringLiteral("Порт:"), ComboBoxPort4);
    GroupBoxLinkChan->addField(QStringLiteral("Скорость:"), sEdit1);
    GroupBoxLinkChan->addField(QStringLiteral("Логический номер:"), sEditNetAddr);
    GroupBoxLinkChan->addSpacing(16);
    GroupBoxLinkChan->addWidget(LabelChanInfoMess);
    GroupBoxLinkChan->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(GroupBoxLinkChan);
    layout->addStretch();

    tavro::Link &link = services.link;
    connect(&link, &tavro::Link::channelFrame, this, &InfoChannelPage::channelFrame);
    // A port that fails while the page listens leaves the page before its message is read.
    connect(&link, &tavro::Link::flushFailed, this, [this] {
        if (shown_)
            services_.shell.showFirstPage();
    });
    TimerChanInfo->start();
}

Page::ConnectionFields InfoChannelPage::connectionFields() const
{
    ConnectionFields fields;
    fields.port = ComboBoxPort4;
    fields.reportedLogicalNumber = sEditNetAddr;
    fields.onEntry = ConnectionFields::OnEntry::LoadPortNumber;
    fields.leaveOnPortFailure = true;
    return fields;
}

void InfoChannelPage::entered(bool portReady)
{
    shown_ = true;
    if (portReady && services_.link.FlushPort()) {
        services_.link.setChannelListening(true);
        TimerChanInfo->start();
    }
}

void InfoChannelPage::left()
{
    shown_ = false;
    services_.link.setChannelListening(false);
}

void InfoChannelPage::channelFrame(const std::uint8_t *frame)
{
    if (!frame)
        services_.showStatus(QStringLiteral("  Ошибка контрольной суммы !"));
    else
        TimerChanInfo->stop();
    TimerChanInfo->start();
}
