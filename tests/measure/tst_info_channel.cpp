// The information channel page in the real window on test doubles: listening while shown, the
// values of a good frame, the status line for a bad one, the watchdog, and streams of rubbish.
#include "channel_util.h"
#include "scoped_locale.h"
#include "window_rig.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <random>

using namespace tavro;
using namespace tavro::test;

namespace {

// Index of the information channel page in PageControl1; selecting it is what starts listening,
// and any other index stops it.
constexpr int kChannelPage = 3;

// The page reference is taken once, when the rig is built, so every test reads the same page
// object through the whole run.
struct ChannelRig : WindowRig {
    InfoChannelPage &page = *sTabSheet4();

    void open() { window->PageControl1->setCurrentIndex(kChannelPage); }
    // Frames back to back, as the instrument sends them; enough for one look of the page.
    void stream(const QByteArray &frame) { port.receive(frame + frame + frame); }
    // The checksum error of a bad frame shows here in the main window's status panel, not on the
    // page itself.
    QString status() const { return window->StatusPanel1->text(); }
};

// One fixed frame content for the good-frame tests: a few raw words carry float bits, index 9
// carries kChannelAboveRange, index 29 carries kChannelNoData, and the rest keep their defaults.
ChannelFrameContent someValues()
{
    ChannelFrameContent content;
    content.logicalNumber = 7;
    content.version = 238;
    content.raw[0] = singleBits(0.8f);
    content.raw[3] = singleBits(0.5f);
    content.raw[9] = kChannelAboveRange;
    content.raw[25] = singleBits(0.5f);
    content.raw[29] = kChannelNoData;
    return content;
}

} // namespace

class TestInfoChannel : public QObject {
    Q_OBJECT
private slots:
    // The port must be at 9600 and the TimerChanInfo watchdog running as soon as the page is
    // shown; going back to index 0 stops listening again.
    void listensOnlyWhileShown()
    {
        ChannelRig rig;
        QVERIFY(!rig.link().ChanListening());
        rig.open();
        QVERIFY(rig.link().ChanListening());
        QCOMPARE(rig.port.baudRate(), 9600);
        QVERIFY(rig.timer("TimerChanInfo")->isActive());
        rig.window->PageControl1->setCurrentIndex(0);
        QVERIFY(!rig.link().ChanListening());
        // Frames on the first page are bytes nobody asked for: nothing shows them.
        rig.stream(channelFrameOf(someValues()));
        QVERIFY(rig.page.EditChanUa->text().isEmpty());
    }

    // The English locale fixes the decimal point as '.', which every expected text below relies
    // on.
    void showsAGoodFrame()
    {
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        ChannelRig rig;
        rig.open();
        rig.stream(channelFrameOf(someValues()));
        InfoChannelPage &p = rig.page;
        QCOMPARE(p.EditChanUa->text(), QStringLiteral("100.000"));
        QCOMPARE(p.EditChanIa->text(), QStringLiteral("2.500"));
        QCOMPARE(p.EditChanPa->text(), QStringLiteral("845.000"));
        QCOMPARE(p.EditChanFrec->text(), QStringLiteral("50.000"));
        QCOMPARE(p.EditChanUo->text(), QStringLiteral(" ------------------------"));
        QCOMPARE(p.EditChanUb->text(), QStringLiteral("0.000"));
        QCOMPARE(p.sEditNetAddr->text(), QStringLiteral("7"));
        QCOMPARE(p.StaticTextVers->text(), QStringLiteral("238"));
        QCOMPARE(p.StaticTextDevSatus->text(), QStringLiteral("  норма"));
        QCOMPARE(p.StaticTextRelU->text(), QStringLiteral("100.00"));
        QCOMPARE(p.StaticTextRelI->text(), QStringLiteral("5.00"));
        QVERIFY(p.LabelChanInfoMess->text().isEmpty());
        QVERIFY(rig.port.input.isEmpty()); // the rest of the window is dropped
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The first frame fills the page, and the second differs in raw[0], so an unchanged "100.000"
    // proves the bad frame was not applied.
    void badFrameKeepsThePageAndSaysSo()
    {
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        ChannelRig rig;
        rig.open();
        rig.stream(channelFrameOf(someValues()));
        ChannelFrameContent other = someValues();
        other.raw[0] = singleBits(0.4f);
        QByteArray bad = channelFrameOf(other);
        // Flipping the low bit of byte 40 keeps the frame's length but breaks its checksum.
        bad[40] = char(bad[40] ^ 0x01);
        rig.stream(bad);
        QCOMPARE(rig.status(), QStringLiteral("  Ошибка контрольной суммы !"));
        QCOMPARE(rig.page.EditChanUa->text(), QStringLiteral("100.000"));
    }

    // A good frame holds the watchdog off; a second without one blanks the page.
    void watchdog()
    {
        ChannelRig rig;
        rig.open();
        FakeTimer *watchdog = rig.timer("TimerChanInfo");
        rig.stream(channelFrameOf(someValues()));
        QVERIFY(!rig.page.EditChanUa->text().isEmpty());
        // fire() reports true because the watchdog is still active; firing it with no newer frame
        // blanks every field and shows the red message.
        QVERIFY(watchdog->fire());
        InfoChannelPage &p = rig.page;
        QCOMPARE(p.LabelChanInfoMess->text(), QStringLiteral("информация отсутствует"));
        QCOMPARE(p.LabelChanInfoMess->palette().color(QPalette::WindowText), QColor(Qt::red));
        for (int k = 0; k < kChannelValueCount; ++k)
            QVERIFY2(p.field(k)->text().isEmpty(), qPrintable(QString::number(k)));
        for (QLineEdit *text :
             {p.StaticTextVers, p.sEditNetAddr, p.StaticTextRelU, p.StaticTextRelI, p.StaticTextDevSatus})
            QVERIFY(text->text().isEmpty());
        // The next good frame brings it all back.
        rig.stream(channelFrameOf(someValues()));
        QVERIFY(p.LabelChanInfoMess->text().isEmpty());
        QVERIFY(!p.EditChanUa->text().isEmpty());
    }

    // The rig never opens the page here, so the watchdog firing must not write the "no
    // information" message.
    void watchdogIsQuietOnOtherPages()
    {
        ChannelRig rig;
        QVERIFY(rig.timer("TimerChanInfo")->fire());
        QVERIFY(rig.page.LabelChanInfoMess->text().isEmpty());
    }

    // With failOpen set, the port refuses to open; the window goes back to index 0, stops
    // listening and shows a message about the port number.
    void portThatCannotBeOpenedLeavesThePage()
    {
        ChannelRig rig;
        rig.port.failOpen = true;
        rig.open();
        QCOMPARE(rig.window->PageControl1->currentIndex(), 0);
        QVERIFY(!rig.link().ChanListening());
        QVERIFY(!rig.messages.shown.isEmpty());
        QVERIFY(rig.messages.shown.first().startsWith(QStringLiteral("Ошибка при чтении номера порта: COM ")));
    }

    // Random bytes, bad CRCs, cut headers, values that are no numbers: the page shows the program's
    // texts or nothing, and goes on listening.
    void rubbishOnTheLine()
    {
        ChannelRig rig;
        rig.open();
        // A fixed seed makes a failing round repeat on every run.
        std::mt19937 rng(20261212u);
        // Returns a value from 0 to n-1; for example, below(4) == 0 picks one case in four.
        auto below = [&rng](int n) { return int(rng() % unsigned(n)); };
        // Accepts only an empty text, a number with an optional exponent, the 24-dash marker, or
        // the above/below range texts.
        const QRegularExpression shown(QStringLiteral("^(-?[0-9.,]+(E[+-][0-9]+)?| -{24}|[<>] предела)?$"));
        for (int round = 0; round < 300; ++round) {
            ChannelFrameContent content;
            // One round in five gives a NaN voltage limit or a zero current limit, so the page has
            // to cope with degenerate limits.
            content.uLimit = below(5) == 0 ? std::numeric_limits<float>::quiet_NaN() : float(below(500));
            content.iLimit = below(5) == 0 ? 0.0f : float(below(10));
            for (auto &r : content.raw)
                r = below(4) == 0 ? 0x7FC00000u + std::uint32_t(below(1000)) : std::uint32_t(rng());
            QByteArray frame = channelFrameOf(content);
            QByteArray piece;
            // Four cases follow: three whole frames; a frame with one byte replaced, sent three
            // times; a header cut to at most 5 bytes and followed by 430 equal bytes; or up to 899
            // random bytes.
            switch (below(4)) {
            case 0:
                piece = frame + frame + frame;
                break;
            case 1:
                frame[below(int(frame.size()))] = char(rng());
                piece = frame.repeated(3);
                break;
            case 2:
                piece = frame.left(below(6)) + QByteArray(430, char(rng()));
                break;
            default:
                piece.resize(below(900));
                for (char &c : piece)
                    c = char(rng());
            }
            rig.port.receive(piece);
            for (int k = 0; k < kChannelValueCount; ++k)
                QVERIFY2(shown.match(rig.page.field(k)->text()).hasMatch(),
                         qPrintable(QStringLiteral("%1: %2").arg(k).arg(rig.page.field(k)->text())));
            QVERIFY(rig.link().ChanListening());
            // The port's input must stay shorter than kChannelWindow after every round, so rubbish
            // is dropped rather than piled up.
            QVERIFY(rig.port.input.size() < kChannelWindow);
        }
        // Over all 300 rounds, no message box may appear.
        QVERIFY(rig.messages.shown.isEmpty());
    }
};

// Builds the application object and runs each private slot as a test.
QTEST_MAIN(TestInfoChannel)
#include "tst_info_channel.moc"
