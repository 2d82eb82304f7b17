#include "main_window.h"

#include "app_settings.h"
#include "connection_controls.h"
#include "energy_page.h"
#include "ext_dev_page.h"
#include "guard.h"
#include "info_channel_page.h"
#include "laid_out_size.h"
#include "line_monitor.h"
#include "measure_page.h"
#include "numbers.h"
#include "settings_page.h"
#include "skin_chooser.h"
#include "skins.h"
#include "trends_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavro;

namespace {
constexpr int kStatusMessageMs = 3000;

class NoFileChooser : public FileChooser {
public:
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};
} // namespace

MainWindow::MainWindow(const Platform &platform, QWidget *parent)
    : QMainWindow(parent), platform_(platform), noFiles_(platform.files ? nullptr : std::make_unique<NoFileChooser>()),
      link_(platform.port, platform.timers, platform.clock, platform.messages, this), services_{link_,
                                                                                                platform.messages,
                                                                                                platform.clock,
                                                                                                platform.timers,
                                                                                                *this,
                                                                                                nullptr,
                                                                                                &SavedEditText,
                                                                                                Setpoints,
                                                                                                platform.files
                                                                                                    ? *platform.files
                                                                                                    : *noFiles_}
{
    setObjectName(QStringLiteral("Form1"));
    platform.settings.setWriteFailed([&messages = platform.messages](const QString &why) {
        messages.show(QStringLiteral("Настройки программы не сохраняются (%1). Проверьте права на файл "
                                     "и каталог; до тех пор изменения действуют только до выхода из программы.")
                          .arg(why));
    });
    TimerMess = platform.timers.create(this, QStringLiteral("TimerMess"), kStatusMessageMs);
    // The look comes before the first widget: a widget sizes some of its frames (a group box's
    // caption band, for one) when it is built, and must do so under the style it is shown with,
    // or a later change of skin would lay it out differently from a fresh start.
    LoadSkin();
    buildShell();
    services_.progress = sProgressBarSchKp;
    buildPages();
    buildTools();
    registerAnswers();
    connect(&link_, &Link::status, this, &MainWindow::ShowStatus);
    link_.setAnswerTimeFloor(platform_.settings.answerTimeMs());
    FormCreate();
}

MainWindow::~MainWindow()
{
    // The pages react to the link; none of them may hear it once they are being taken down.
    disconnect(&link_, nullptr, nullptr, nullptr);
}

void MainWindow::buildShell()
{
    setWindowTitle(caption());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Each widget is made under the parent it stays with: under the skin's style sheet, moving a made
    // widget to another parent restyles it and everything in it.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);

    auto *topBar = new QWidget(central);
    topBar->setObjectName(QStringLiteral("TopBar"));
    topBar->setFixedHeight(28);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 2, 0, 2);
    top->addStretch();
    sComboBoxSkin = new SkinChooser(topBar);
    ServiceButton = new QToolButton(topBar);
    ServiceButton->setObjectName(QStringLiteral("ServiceButton"));
    ServiceButton->setText(QStringLiteral("Сервис"));
    ServiceButton->setPopupMode(QToolButton::InstantPopup);
    ServiceMenu = new QMenu(ServiceButton);
    ServiceMenu->setObjectName(QStringLiteral("ServiceMenu"));
    ServiceButton->setMenu(ServiceMenu);
    sBitBtn1 = new QPushButton(QStringLiteral("Скины"), topBar);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    top->addWidget(sComboBoxSkin);
    top->addWidget(ServiceButton);
    top->addWidget(sBitBtn1);
    column->addWidget(topBar);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    KeepTabsSteady(PageControl1);
    auto *exitCorner = new QWidget(PageControl1);
    BitBtnExit = new QPushButton(QStringLiteral("Выход"), exitCorner);
    BitBtnExit->setObjectName(QStringLiteral("BitBtnExit"));
    BitBtnExit->setFixedSize(96, 32);
    auto *exitLayout = new QHBoxLayout(exitCorner);
    exitLayout->setContentsMargins(0, 0, 8, 4);
    exitLayout->addWidget(BitBtnExit);
    PageControl1->setCornerWidget(exitCorner, Qt::TopRightCorner);
    column->addWidget(PageControl1, 1);
    setCentralWidget(central);

    auto *bar = new QStatusBar(this);
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setMinimumWidth(120);
    StatusPanel1 = new QLabel(bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    sProgressBarSchKp = new QProgressBar(bar);
    sProgressBarSchKp->setObjectName(QStringLiteral("sProgressBarSchKp"));
    sProgressBarSchKp->setRange(0, 100);
    sProgressBarSchKp->setMaximumWidth(200);
    sProgressBarSchKp->hide();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1, 1);
    bar->addPermanentWidget(sProgressBarSchKp);
    setStatusBar(bar);

    MessageSink &messages = platform_.messages;
    connect(BitBtnExit, &QPushButton::clicked, this, Guarded(messages, [this] { close(); }));
    connect(sBitBtn1, &QPushButton::clicked, this, Guarded(messages, [this] { sBitBtn1Click(); }));
    connect(sComboBoxSkin, &SkinChooser::skinPicked, this,
            Guarded(messages, [this] { SetSkin(sComboBoxSkin->currentText()); }));
    connect(TimerMess, &Timer::timeout, this, [this] {
        TimerMess->stop();
        StatusPanel1->clear();
    });

    setFixedSize(846, 630);
}

// The pages in tab order. A new page is one line here and a folder of its own.
void MainWindow::buildPages()
{
    connection_ =
        new ConnectionControls(platform_.settings, platform_.port, platform_.messages, platform_.resolver, this);
    connection_->setLeaveChannelPage([this] { showFirstPage(); });
    revealHidden_ = platform_.settings.showHidden(); // as the file said at start, for every page
    addPage<MeasurePage>();
    addPage<SettingsPage>();
    addPage<ExtDevPage>();
    addPage<InfoChannelPage>();
    addPage<EnergyPage>();
    measure_ = page<MeasurePage>();
    connect(PageControl1, &QTabWidget::currentChanged, this,
            Guarded(platform_.messages, [this] { PageControl1Change(); }));
}

template <class P> void MainWindow::addPage()
{
    tabs_.append(
        {&P::staticMetaObject, P::kHiddenByDefault, [this](QWidget *parent) { return new P(services_, parent); }});
    PageControl1->addTab(new QWidget, P::caption());
}

// A page is built in its place in the tab row and joins everything it would have joined at start:
// the answers, the "Связь" fields, the locks held now and the parts shown on request.
Page *MainWindow::pageAt(int index)
{
    if (index < 0 || index >= tabs_.size())
        return nullptr;
    Tab &tab = tabs_[index];
    if (tab.page)
        return tab.page;
    // Built where it will stay: under a style sheet, moving a built widget to another parent restyles
    // every widget in it.
    Page *page = tab.make(PageControl1->widget(index)->parentWidget());
    Q_ASSERT(page->hiddenByDefault() == tab.hiddenByDefault);
    tab.page = page;
    if (auto *settings = qobject_cast<SettingsPage *>(page))
        settings_ = settings;
    for (const Page::Answer &answer : page->answers())
        if (!link_.setHandler(answer.tag, answer.handler))
            qFatal("Two pages answer request tag %d", int(TagIndex(answer.tag)));
    connection_->addPage(page->connectionFields());
    if (revealHidden_)
        page->revealHidden();
    for (const QWidget *owner : std::as_const(pageLocks_))
        page->lockedBy(owner, true);
    {
        // The stand-in leaves and the page takes its place; the row keeps its choice and the tab
        // its visibility, and nobody is told of the passing change.
        const QSignalBlocker quiet(PageControl1);
        const int current = PageControl1->currentIndex();
        const bool visible = PageControl1->isTabVisible(index);
        QWidget *standIn = PageControl1->widget(index);
        PageControl1->removeTab(index);
        PageControl1->insertTab(index, page, page->tabCaption());
        PageControl1->setTabVisible(index, visible);
        PageControl1->setCurrentIndex(current);
        delete standIn;
    }
    return page;
}

Page *MainWindow::pageOfKind(const QMetaObject &kind)
{
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].kind == &kind)
            return pageAt(i);
    return nullptr;
}

QList<Page *> MainWindow::pages()
{
    QList<Page *> all;
    for (int i = 0; i < tabs_.size(); ++i)
        all << pageAt(i);
    return all;
}

QList<Page *> MainWindow::builtPages() const
{
    QList<Page *> built;
    for (const Tab &tab : tabs_)
        if (tab.page)
            built << tab.page;
    return built;
}

// The tools of "Сервис", in menu order. A new tool is one line here and a folder of its own.
void MainWindow::buildTools()
{
    addTool(QStringLiteral("Монитор обмена"), [this] { return new LineMonitor(services_); });
    addTool(QStringLiteral("Тренды"), [this] { return new TrendsWindow(services_, *measure_); });
    ServiceButton->setVisible(!toolMakers_.isEmpty());
}

void MainWindow::addTool(const QString &caption, std::function<QWidget *()> make)
{
    toolMakers_.insert(caption, std::move(make));
    QAction *action = ServiceMenu->addAction(caption);
    connect(action, &QAction::triggered, this, Guarded(platform_.messages, [this, caption] { openTool(caption); }));
}

void MainWindow::openTool(const QString &caption)
{
    QWidget *window = tools_.value(caption);
    if (!window) {
        const auto make = toolMakers_.value(caption);
        if (!make)
            return;
        window = make();
        // A window of its own beside the main one, never in front of it for good and never modal.
        window->setParent(this, Qt::Window);
        window->setWindowTitle(caption);
        tools_.insert(caption, window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The window's part of the table from request tag to handler (each page adds its own rows when it
// is built). Tags without a row take only the common success path; the list and word writes share
// the window's confirmation.
void MainWindow::registerAnswers()
{
    link_.setHandler(RequestTag::ListWrite, [this](const Response &r) { writeConfirmed(RequestTag::ListWrite, r); });
    link_.setHandler(RequestTag::WordWrite, [this](const Response &r) {
        sProgressBarSchKp->hide();
        writeConfirmed(RequestTag::WordWrite, r);
    });
}

void MainWindow::writeConfirmed(RequestTag tag, const Response &answer)
{
    platform_.messages.inform(QStringLiteral("Информация записана "));
    // The register the instrument says it wrote: its answer echoes it.
    const auto reg = std::uint16_t(answer.byte(2) << 8 | answer.byte(3));
    for (Page *page : builtPages())
        page->writeConfirmed(tag, reg);
}

void MainWindow::FormCreate()
{
    move(100, 50);
    setWindowTitle(caption());
    // The hidden parts of each page show as it is built; a tab hidden by default waits for the file.
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].hiddenByDefault && !revealHidden_)
            PageControl1->setTabVisible(i, false);
    {
        const QSignalBlocker quiet(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    PageControl1Change();
}

void MainWindow::PageControl1Change()
{
    Page *page = pageAt(PageControl1->currentIndex());
    if (shownPage_ && shownPage_ != page)
        shownPage_->left();
    shownPage_ = page;
    if (!page)
        return;
    const bool portReady = connection_->pageEntered(page->connectionFields());
    page->entered(portReady);
}

void MainWindow::ShowStatus(const QString &text)
{
    StatusPanel1->setText(text);
    TimerMess->start();
}

void MainWindow::LoadSkin()
{
    const QString name = platform_.settings.skinName();
    if (!ApplySkin(name))
        ApplySkin(QStringLiteral("Neutral (internal)"));
}

void MainWindow::SetSkin(const QString &name)
{
    if (name.isEmpty()) {
        platform_.messages.show(QStringLiteral("Ошибка при изменении внешнего вида"));
        return;
    }
    ApplySkin(name);
    platform_.settings.setSkinName(name);
}

void MainWindow::sBitBtn1Click()
{
    sComboBoxSkin->toggle();
}

// ---- what the pages ask of the window -----------------------------------------------------

std::uint16_t MainWindow::logicalNumber()
{
    return std::uint16_t(StrToInt(measure_->Edit1->text()));
}

std::uint16_t MainWindow::settingsLogicalNumber()
{
    // Until the settings page is built its field would show the first page's number it copies.
    return settings_ ? std::uint16_t(StrToInt(settings_->Edit2->text())) : logicalNumber();
}

void MainWindow::lockExit(const QObject *owner, bool on)
{
    if (on)
        exitLocks_.insert(owner);
    else
        exitLocks_.remove(owner);
    BitBtnExit->setEnabled(exitLocks_.isEmpty());
}

void MainWindow::lockOtherPages(const QWidget *owner, bool on)
{
    if (on)
        pageLocks_.append(owner);
    else
        pageLocks_.removeAll(owner);
    for (Page *page : builtPages())
        page->lockedBy(owner, on);
}

void MainWindow::closeValueEntry()
{
    if (settings_)
        settings_->closeValueEntry();
}

void MainWindow::followLogicalNumber(const QString &text)
{
    connection_->followLogicalNumber(text);
}

void MainWindow::followPortSpeed(int position)
{
    connection_->followPortSpeed(position);
}

// The program's own way back after a failure: the pages are told, but the port is left as the
// failed page set it up, and the settings file is not read again.
void MainWindow::showFirstPage()
{
    Page *first = measure_;
    {
        const QSignalBlocker quiet(PageControl1);
        PageControl1->setCurrentWidget(first);
    }
    if (shownPage_ && shownPage_ != first)
        shownPage_->left();
    shownPage_ = first;
    connection_->channelPageActive = false;
}
