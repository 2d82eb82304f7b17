/*
 * Starts the program and wires its parts together. The application object catches any
 * std::exception that escapes an event handler, shows it through the message sink and lets the
 * program go on. main reads the options, builds the settings, the port resolver with any
 * --port-map overrides, the serial port, timers, clock and file chooser, and hands them all to
 * MainWindow. It can also open a "Сервис" tool at start, print the startup time or close the
 * window after a delay. A bad port map ends the run with code 2 before any window appears, and a
 * failure while setting up ends it with code 1.
 */
#include "app_settings.h"
#include "guard.h"
#include "main_window.h"
#include "numbers.h"
#include "port_resolver.h"
#include "qt_platform.h"
#include "qt_serial_port.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// Errors that escape an event handler are shown and the program goes on.
class TavroApplication : public QApplication {
public:
    TavroApplication(int &argc, char **argv, tavro::MessageSink &messages)
        : QApplication(argc, argv), messages_(messages)
    {
    }
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            messages_.show(QString::fromUtf8(e.what()));
        }
        // Reached only after a caught exception, so that event counts as not handled.
        return false;
    }

private:
    tavro::MessageSink &messages_;
};

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application so that it outlives it, since notify keeps a reference to
    // it.
    tavro::MessageBoxSink messages;
    TavroApplication app(argc, argv, messages);
    // No display name: the window system would append it to the caption ("Tavro v2.38 — Tavro").
    // Message boxes take the application name for their title.
    QApplication::setApplicationName(QStringLiteral("Tavro"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavro service and monitoring program"));
    parser.addHelpOption();
    QCommandLineOption portMap(QStringLiteral("port-map"),
                               QStringLiteral("Use device PATH for port number N in this run (repeatable)."),
                               QStringLiteral("N=PATH"));
    QCommandLineOption startupTime(QStringLiteral("print-startup-ms"),
                                   QStringLiteral("Print the milliseconds from start to the shown window."));
    QCommandLineOption quitAfter(QStringLiteral("quit-after-ms"),
                                 QStringLiteral("Close the window after this many milliseconds."),
                                 QStringLiteral("MS"));
    QCommandLineOption openTool(QStringLiteral("open-tool"),
                                QStringLiteral("Open the tool of the \"Сервис\" menu with this caption at start."),
                                QStringLiteral("CAPTION"));
    parser.addOptions({portMap, startupTime, quitAfter, openTool});
    parser.process(app);

    // The count starts once the options are parsed, so the printed time covers building and
    // showing the window.
    QElapsedTimer sinceStart;
    sinceStart.start();
    try {
        AppSettings settings;
        PortResolver resolver(settings);
        QString error;
        const auto overrides = parsePortMapArgs(parser.values(portMap), &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        resolver.setOverrides(overrides);
        // The port, timers and clock are locals declared before the window that refers to them, so
        // the window is destroyed first.
        tavro::QtSerialPort port(resolver);
        tavro::QtTimerFactory timers;
        tavro::SystemClock clock;
        tavro::DialogFileChooser files;
        MainWindow window(Platform{port, timers, clock, messages, settings, &resolver, &files});
        window.show();
        if (parser.isSet(openTool)) {
            window.openTool(parser.value(openTool));
            // openTool does nothing for a caption it has no maker for, so the lookup here is what
            // reports a wrong caption.
            if (!window.tool(parser.value(openTool)))
                std::fprintf(stderr, "No tool \"%s\" in the menu \"Сервис\".\n", qPrintable(parser.value(openTool)));
        }
        if (parser.isSet(startupTime))
            QTimer::singleShot(0, [&sinceStart] {
                std::printf("startup-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
                std::fflush(stdout);
            });
        if (parser.isSet(quitAfter))
            QTimer::singleShot(tavro::StrToIntDef(parser.value(quitAfter), 0), &window, &QWidget::close);
        return app.exec();
    } catch (const std::exception &e) {
        messages.show(QString::fromUtf8(e.what()));
        messages.showPending();
        return 1;
    }
}
