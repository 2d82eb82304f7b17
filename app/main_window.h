#pragma once
#include "link.h"
#include "services.h"
#include "setpoints.h"
#include "skin_chooser.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QProgressBar;
class QPushButton;
class QTabWidget;
class AppSettings;
class PortResolver;
class ConnectionControls;
class MeasurePage;
class Page;
class SettingsPage;

// What the window runs on: the serial line, timers, clocks, message boxes and the settings file.
// The program hands in the real ones, tests hand in doubles.
struct Platform {
    tavro::SerialPort &port;
    tavro::TimerFactory &timers;
    tavro::Clock &clock;
    tavro::MessageSink &messages;
    AppSettings &settings;
    const PortResolver *resolver = nullptr;
    FileChooser *files = nullptr; // none: no file can be chosen
};

// The main window: the tab row of the pages, the skins, the status bar and "Выход". It owns the
// link, lists the pages, builds each when it is first entered (the window opens with the first page
// alone), registers their answers and tells them when they are entered and left.
class MainWindow : public QMainWindow, private Shell {
    Q_OBJECT
public:
    explicit MainWindow(const Platform &platform, QWidget *parent = nullptr);
    ~MainWindow() override;

    static QString caption() { return QStringLiteral("Tavro v" TAVRO_VERSION); }

    void PageControl1Change();
    void ShowStatus(const QString &text);
    void LoadSkin();
    void SetSkin(const QString &name);
    void sBitBtn1Click();

    tavro::Link &link() { return link_; }
    ConnectionControls *connection() { return connection_; }
    // Every page of the tab row, each built now if it was not yet.
    QList<Page *> pages();
    // The page of this class, built now if it was not yet; null when the row has none.
    template <class P> P *page() { return static_cast<P *>(pageOfKind(P::staticMetaObject)); }
    // The pages built so far, in tab order.
    QList<Page *> builtPages() const;
    // A tool's window, opened from "Сервис"; null before it was first opened.
    QWidget *tool(const QString &caption) const { return tools_.value(caption); }
    void openTool(const QString &caption);

    QTabWidget *PageControl1;
    QPushButton *BitBtnExit;
    QPushButton *sBitBtn1;
    SkinChooser *sComboBoxSkin;
    QToolButton *ServiceButton; // "Сервис": the tools beside the pages
    QMenu *ServiceMenu;
    QLabel *StatusPanel0;
    QLabel *StatusPanel1;
    QProgressBar *sProgressBarSchKp;
    tavro::Timer *TimerMess;

    // The one text all guarded edits share: the text a field had when it got the focus.
    QString SavedEditText;
    SetpointChannels Setpoints;

private:
    void buildShell();
    void buildPages();
    template <class P> void addPage();
    Page *pageAt(int index); // builds it when it is not built yet
    Page *pageOfKind(const QMetaObject &kind);
    void buildTools();
    // A tool's window is built when it is first opened and kept (hidden) when closed.
    void addTool(const QString &caption, std::function<QWidget *()> make);
    void registerAnswers();
    void writeConfirmed(tavro::RequestTag tag, const tavro::Response &answer);
    void FormCreate();

    // Shell
    std::uint16_t logicalNumber() override;
    std::uint16_t settingsLogicalNumber() override;
    void showStatus(const QString &text) override { ShowStatus(text); }
    void lockExit(const QObject *owner, bool on) override;
    void lockOtherPages(const QWidget *owner, bool on) override;
    void closeValueEntry() override;
    void followLogicalNumber(const QString &text) override;
    void followPortSpeed(int position) override;
    void showFirstPage() override;

    Platform platform_;
    std::unique_ptr<FileChooser> noFiles_; // stands in when the platform has no file chooser
    tavro::Link link_;
    PageServices services_;
    struct Tab {
        const QMetaObject *kind;
        bool hiddenByDefault; // the page class's own word, known before the page is built
        std::function<Page *(QWidget *parent)> make;
        Page *page = nullptr; // until then the tab holds an empty stand-in
    };
    QList<Tab> tabs_;
    bool revealHidden_ = false;
    QList<const QWidget *> pageLocks_; // the owners of the cycles that lock the other pages now
    MeasurePage *measure_ = nullptr;
    SettingsPage *settings_ = nullptr;
    Page *shownPage_ = nullptr;
    QSet<const QObject *> exitLocks_;
    QMap<QString, std::function<QWidget *()>> toolMakers_;
    QMap<QString, QWidget *> tools_;
    ConnectionControls *connection_ = nullptr;
};
