// The floor for the program's start-up and memory: a bare Qt Widgets program that opens one empty
// window of the same size with the same look, and says when it is shown, as the program does.
// With --with-text the window shows one line of text: what loading the fonts adds, which no window
// with a caption in it can avoid.
#include "app_settings.h"
#include "skins.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ApplySkin(AppSettings::kDefaultSkin);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavro v2.38"));
    window.setFixedSize(846, 630);
    if (app.arguments().contains(QStringLiteral("--with-text")))
        (new QLabel(QStringLiteral("Измеряемая информация"), &window))->move(8, 8);
    window.show();
    if (app.arguments().contains(QStringLiteral("--print-startup-ms")))
        QTimer::singleShot(0, [&sinceStart] {
            std::printf("startup-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
        });
    return app.exec();
}
