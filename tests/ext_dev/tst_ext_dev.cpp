// The external devices page in the real window on the link's test doubles: the indicator's
// channel lists, setpoint fields and scheme with their rules, the write and read frames byte for
// byte, the read answer shown (and refused when it cannot be the indicator's), the end of each
// exchange, and the current converter's lists.
#include "ext_dev_page.h"
#include "frame_util.h"
#include "indicator_frames.h"
#include "measure_page.h"
#include "radio_group.h"
#include "setpoints.h"
#include "window_rig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <bit>
#include <limits>

using namespace tavro;
using namespace tavro::test;

namespace {

// The index a QComboBox reports when nothing is selected. The read rows expect it for a channel
// whose code byte falls outside the quantity list.
constexpr int kNone = -1;
// These are RGSchema's button indexes, and also the scheme byte in the block. writeFrame's
// three-wire row expects the byte equal to the index chosen.
constexpr int kThreeWire = 0;
constexpr int kFourWire = 1;

// The status panel shows one of three texts. kNoAnswer follows a time-out, kBadCrc follows a
// complete answer that fails its check, and kDone follows an accepted answer. The two leading
// blanks are part of the compared text.
const QString kNoAnswer = QStringLiteral("  Нет ответа от устройства !");
const QString kBadCrc = QStringLiteral("  Ошибка контрольной суммы !");
const QString kDone = QStringLiteral("  Операция завершена успешно");

// Codes of the quantity list.
enum Code {
    // Each value is an item's index in the indicator's quantity list. It is used both as the index
    // pick selects and as the code byte a channel record carries.
    Ua = 0,
    Ia = 3,
    Uab = 6,
    Ubc = 7,
    Uca = 8,
    Pa = 9,
    Pb = 10,
    Qc = 14,
    Sa = 15,
    Kpa = 18,
    P = 21,
    Q = 22,
    Kp = 24,
    F = 25,
    UMean = 26,
    IMean = 27,
    Uo = 29,
    Io = 30,
};

// The 65 bytes of the write with the start selections, the defaults of page entry and the
// four-wire scheme.
const QByteArray kExampleWrite =
    bytes({0x03, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x66, 0x66, 0xA6, 0x3F, 0x00,
           0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x9A, 0x99, 0x99, 0x3F, 0x00,
           0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x9A, 0x99, 0x99, 0x3F, 0x9A,
           0x99, 0x99, 0xBF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x33, 0x18});

// Gives the float's bit pattern as four bytes, least significant first. For example, 1.0f has bits
// 0x3F800000 and becomes 00 00 80 3F; -1.0f becomes 00 00 80 BF.
QByteArray single(float v)
{
    // bit_cast reinterprets the float's bits without any numeric conversion, so the bytes are the
    // IEEE single exactly.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return bytes({int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF), int(bits >> 24)});
}

// Builds a setpoint from a given bit pattern rather than a float literal. The read rows use it to
// plant negative infinity and NaN into a block.
QByteArray rawSingle(std::uint32_t bits)
{
    return single(std::bit_cast<float>(bits));
}

// One channel record as the tests build it: the code byte and the two setpoints.
struct Channel {
    int code;
    // A field showing "120" corresponds to 1.2f here, and "-5" to -0.05f.
    float upper; // fractions, as the block holds them
    float lower;
};

// The configuration block: three channel records, the two numbers 1.0 and the scheme byte.
QByteArray block(const QList<Channel> &channels, int scheme)
{
    // Each record is 17 bytes: the code, 1.0, -1.0, then upper and lower. So channel i starts at
    // 17*i, its upper at +9 and its lower at +13. Three records plus the two trailing floats and
    // the scheme byte give 60 bytes.
    QByteArray out;
    for (const Channel &c : channels)
        out += bytes({c.code}) + single(1.0f) + single(-1.0f) + single(c.upper) + single(c.lower);
    // The scheme is taken as an int, so rows can also write bytes the radio group has no button
    // for, such as 2.
    return out + single(1.0f) + single(1.0f) + bytes({scheme});
}

QByteArray writeRequest(const QList<Channel> &channels, int scheme)
{
    // Three header bytes, the 60-byte block and the two CRC bytes make the 65-byte write that
    // writeOfTheStartSelections counts.
    return withCrc(bytes({0x03, 0x00, 0xE0}) + block(channels, scheme));
}

// The indicator's answers: to the read its three bytes, the block and the CRC; to the write six bytes.
QByteArray readAnswerOf(const QByteArray &configBlock)
{
    // The read answer has the same 65-byte length as the write. That is the length the link waits
    // for after a read request.
    return withCrc(bytes({0x03, 0x00, 0xF0}) + configBlock);
}
// Four bytes plus the CRC make six, the WaitLen the link sets after a write.
const QByteArray kWriteAnswer = withCrc(bytes({0x03, 0x00, 0xE0, 0x00}));

QStringList itemsOf(const QComboBox *list)
{
    // Collects every item text in list order, so a comparison also checks the item count and the
    // order.
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The real window on its doubles, showing the external devices page.
struct Bench {
    WindowRig rig;
    // Takes the page from the rig's window, so every widget below is the real window's, not a
    // copy.
    ExtDevPage &page = *rig.TS_ExtDev();
    FakeSerialPort &port = rig.port;
    RecordingMessages &messages = rig.messages;
    Link &link = rig.link();

    // With enter false, the window stays on its first page. The page-entry defaults have not run,
    // so the setpoint fields are still empty, as indicatorSheet expects.
    explicit Bench(bool enter = true)
    {
        if (enter)
            show();
    }
    // Making the page current in PageControl1 is what puts the defaults in.
    // enteringThePagePutsInTheDefaults leaves and re-enters this way to see it happen each time.
    void show() { rig.window->PageControl1->setCurrentWidget(&page); }

    // Returns a copy of the page's channel triple of pointers; i must be 0..2.
    UstChannel channel(int i) const { return page.channels()[std::size_t(i)]; }

    // The user picks code in channel i's list.
    void pick(int i, int code)
    {
        // QComboBox emits activated only for user interaction, not for setCurrentIndex. The signal
        // is emitted by hand so the page's reaction to a user pick runs.
        QComboBox *list = channel(i).param;
        list->setCurrentIndex(code);
        emit list->activated(code);
    }
    // Only the first three codes are used; the list must hold at least three.
    void pickAll(const QList<int> &codes)
    {
        for (int i = 0; i < 3; ++i)
            pick(i, codes[i]);
    }
    // The user clicks a scheme.
    void chooseScheme(int item) { page.RGSchema->button(item)->click(); }

    // setText runs no guard. leavingAFieldChecksEveryChannel relies on this to plant out-of-range
    // values that only a later leave corrects.
    void setFields(const QStringList &six) // upper 0, lower 0, upper 1, ...
    {
        // Index i maps to channel i/2, upper when even and lower when odd. For example, i = 3 is
        // channel 1's lower field.
        for (int i = 0; i < 6; ++i)
            (i % 2 == 0 ? channel(i / 2).upper : channel(i / 2).lower)->setText(six[i]);
    }
    QStringList fields() const
    {
        QStringList six;
        for (int i = 0; i < 3; ++i)
            six << channel(i).upper->text() << channel(i).lower->text();
        return six;
    }
    // An entry is -1 (kNone) when a read answer left the channel with no selection.
    QList<int> selections() const
    {
        return {channel(0).param->currentIndex(), channel(1).param->currentIndex(), channel(2).param->currentIndex()};
    }
    // What the page shows, to see that a refused answer changed nothing.
    QString snapshot() const
    {
        // The order is the six fields, the three selection indexes, then the scheme index, joined
        // by '|'. Any change on the page therefore changes the string.
        QStringList parts = fields();
        for (int s : selections())
            parts << QString::number(s);
        parts << QString::number(page.RGSchema->itemIndex());
        return parts.join(QLatin1Char('|'));
    }
    QString status() const { return rig.window->StatusPanel1->text(); }

    // A synthetic focus event reaches the widget's handlers without a shown window or real
    // keyboard focus. The tests rely on this to run the enter and leave logic headless.
    static void focus(QWidget *w, QEvent::Type type)
    {
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &event);
    }
    // The user enters the field, replaces its text by typing and leaves it. A lone minus does not
    // stand, so a negative value gets its sign in front of the digits.
    static void typeInto(QLineEdit *f, const QString &typed)
    {
        // Focus in comes first so the window records the text on entry (SavedEditText). The
        // setpointGuards "x" row compares that record after a bad key.
        focus(f, QEvent::FocusIn);
        f->clear();
        const bool negative = typed.startsWith(QLatin1Char('-'));
        // For "-200", the digits "200" are typed first. Then Home moves to the front and '-' is
        // inserted there.
        QTest::keyClicks(f, negative ? typed.mid(1) : typed);
        if (negative) {
            QTest::keyClick(f, Qt::Key_Home);
            QTest::keyClick(f, '-');
        }
        // Leaving the field is what runs the limit checks; the typed text alone is not corrected.
        focus(f, QEvent::FocusOut);
    }
};

// Both fields of each channel: enabled or not, as one.
QList<bool> channelFieldsEnabled(const Bench &b)
{
    // A channel counts as enabled only when both fields are. A mismatch is logged with qWarning
    // rather than failing, so the caller's comparison still shows the combined state.
    QList<bool> on;
    for (int i = 0; i < 3; ++i) {
        const bool upper = b.channel(i).upper->isEnabled();
        const bool lower = b.channel(i).lower->isEnabled();
        if (upper != lower)
            qWarning("channel %d: upper and lower fields differ", i);
        on << (upper && lower);
    }
    return on;
}

} // namespace

class TestExtDev : public QObject {
    Q_OBJECT

private slots:
    // writeFrame sets the default locale per row. Resetting it to C before and after every test
    // keeps a ru_RU decimal comma from reaching the parsing in later tests.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // ---- the indicator's sheet ----------------------------------------------------------------

    void indicatorQuantityTexts()
    {
        // Both lists are indexed by code, so equal entries mean the same quantity at the same
        // code.
        const QStringList display = DisplayQuantityTexts();
        const QStringList texts = IndicatorQuantityTexts();
        // Codes 0..30, so the first code outside the list is 31, which the "codes 31 and 255" read
        // row uses.
        QCOMPARE(texts.size(), 31);
        // Only the power factors differ from the built-in display's list.
        for (int code = 0; code < 31; ++code)
            if (code != 18 && code != 19 && code != 20 && code != 24)
                QCOMPARE(texts[code], display[code]);
        // "К", "р" and the "а" of Kpa Cyrillic, "b" and "c" Latin, one blank before the total's "Кр".
        QCOMPARE(texts[18], QStringLiteral("Коэффициент мощности  ") + QChar(0x041A) + QChar(0x0440) + QChar(0x0430));
        QCOMPARE(texts[19], QStringLiteral("Коэффициент мощности  ") + QChar(0x041A) + QChar(0x0440) + QChar(u'b'));
        QCOMPARE(texts[20], QStringLiteral("Коэффициент мощности  ") + QChar(0x041A) + QChar(0x0440) + QChar(u'c'));
        QCOMPARE(texts[24], QStringLiteral("Коэффициент мощности сумм. ") + QChar(0x041A) + QChar(0x0440));
    }

    void indicatorSheet()
    {
        // Nothing has been picked or typed, so the lists show the start selections and the fields
        // are still empty.
        Bench b(false); // the window as it starts, the first page shown
        ExtDevPage &p = b.page;
        // The scheme group must sit inside the indicator's sheet, TSInd, as must every channel
        // widget checked below.
        QVERIFY(p.TSInd->isAncestorOf(p.RGSchema));
        const std::array<const char *, 3> lists = {"CBIndParamName00", "CBIndParamName01", "CBIndParamName02"};
        const std::array<const char *, 3> uppers = {"TEUstMax00", "TEUstMax01", "TEUstMax02"};
        const std::array<const char *, 3> lowers = {"TEUstMin00", "TEUstMin01", "TEUstMin02"};
        const QList<int> start = {Ua, Ia, Pa};
        for (int i = 0; i < 3; ++i) {
            const UstChannel c = b.channel(i);
            QCOMPARE(c.param->objectName(), QString::fromLatin1(lists[std::size_t(i)]));
            QCOMPARE(c.upper->objectName(), QString::fromLatin1(uppers[std::size_t(i)]));
            QCOMPARE(c.lower->objectName(), QString::fromLatin1(lowers[std::size_t(i)]));
            for (QWidget *w : std::initializer_list<QWidget *>{c.param, c.upper, c.lower})
                QVERIFY(p.TSInd->isAncestorOf(w));
            // Each of the three lists carries the full 31-item indicator list.
            QCOMPARE(itemsOf(c.param), IndicatorQuantityTexts());
            QVERIFY(!c.param->isEditable()); // nothing can be typed into the list
            QCOMPARE(c.param->currentIndex(), start[i]);
            // Empty until the page is entered.
            QCOMPARE(c.upper->text(), QString());
            QCOMPARE(c.lower->text(), QString());
            // Shared with the built-in display's lines as setpoint channels 0..2.
            const UstChannel &shared = b.rig.window->Setpoints.UstChannels[std::size_t(i)];
            QCOMPARE(shared.param, c.param);
            QCOMPARE(shared.upper, c.upper);
            QCOMPARE(shared.lower, c.lower);
        }
        QCOMPARE(p.RGSchema->title(), QStringLiteral("Схема подключения"));
        QCOMPARE(p.RGSchema->count(), 2);
        QCOMPARE(p.RGSchema->button(kThreeWire)->text(), QStringLiteral("трехпроводная"));
        QCOMPARE(p.RGSchema->button(kFourWire)->text(), QStringLiteral("четырехпроводная"));
        // The scheme starts as four-wire, the scheme kExampleWrite carries.
        QCOMPARE(p.RGSchema->itemIndex(), kFourWire);
        // SchemaClickArmed being set means a scheme click will put in the defaults. showIndConfig
        // checks that it is set again after a read.
        QVERIFY(p.SchemaClickArmed);
        QVERIFY(p.BitBtnSave->isEnabled());
        QVERIFY(p.BitBtnRead->isEnabled());

        QStringList groups;
        for (QGroupBox *g : p.TSInd->findChildren<QGroupBox *>())
            groups << g->title();
        for (const char *title : {"Отображаемые параметры", "Наименование", "Уставки", "превышения", "принижения"})
            QVERIFY2(groups.contains(QString::fromUtf8(title)), title);
        QStringList labels;
        for (QLabel *l : p.TSInd->findChildren<QLabel *>())
            labels << l->text();
        // Six "%" labels, one beside each setpoint field, since the fields show percent.
        QCOMPARE(labels.count(QStringLiteral("%")), 6);

        // The page's minimum size hint must fit within 840 by 520.
        const QSize need = p.minimumSizeHint();
        QVERIFY2(need.width() <= 840 && need.height() <= 520,
                 qPrintable(QStringLiteral("%1 x %2").arg(need.width()).arg(need.height())));
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(b.messages.shown.isEmpty());
    }

    void enteringThePagePutsInTheDefaults()
    {
        Bench b(false);
        // These values are set before entry; entering must overwrite all six.
        b.setFields({"1", "2", "3", "4", "5", "6"});
        DisplaySheet &display = *b.rig.Display();
        display.ComboBoxIndParam1->setCurrentIndex(F);
        b.show();
        // These are the defaults for the start selections Ua, Ia and Pa: voltage 130/0, current
        // 120/0, active power 120/-120.
        QCOMPARE(b.fields(), (QStringList{"130", "0", "120", "0", "120", "-120"}));
        // The built-in display's lines are reset with them.
        QCOMPARE(display.ITEUstMax00->text(), QStringLiteral("130"));
        QCOMPARE(display.ITEUstMin00->text(), QStringLiteral("0"));
        QCOMPARE(display.ITEUstMax01->text(), QStringLiteral("100"));
        QCOMPARE(display.ITEUstMax02->text(), QStringLiteral("130"));

        // Every time the page is entered.
        b.setFields({"1", "2", "3", "4", "5", "6"});
        // Switching to page 0 and back counts as a fresh entry.
        b.rig.window->PageControl1->setCurrentIndex(0);
        b.show();
        QCOMPARE(b.fields(), (QStringList{"130", "0", "120", "0", "120", "-120"}));
        QVERIFY(b.messages.shown.isEmpty());
    }

    void pickingAQuantityPutsInItsDefaults_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        // Each row names the channel, the picked code and that code's default upper and lower
        // texts.
        QTest::newRow("channel 0 Ток Ia") << 0 << int(Ia) << "120"
                                          << "0";
        QTest::newRow("channel 1 Мощность активная Pa") << 1 << int(Pa) << "120"
                                                        << "-120";
        QTest::newRow("channel 2 Коэффициент мощности Кра") << 2 << int(Kpa) << "100"
                                                            << "-100";
        QTest::newRow("channel 2 Частота F") << 2 << int(F) << "100"
                                             << "0";
        QTest::newRow("channel 1 Напряжение среднее") << 1 << int(UMean) << "130"
                                                      << "0";
    }
    void pickingAQuantityPutsInItsDefaults()
    {
        QFETCH(int, channel);
        QFETCH(int, code);
        Bench b;
        // The distinct values 11, 22 and 33 make the check below show that picking in one channel
        // leaves the others' fields alone.
        b.setFields({"11", "-11", "22", "-22", "33", "-33"});
        b.pick(channel, code);
        QTEST(b.channel(channel).upper->text(), "upper");
        QTEST(b.channel(channel).lower->text(), "lower");
        for (int other = 0; other < 3; ++other)
            if (other != channel)
                QCOMPARE(b.channel(other).upper->text(), QString::number(11 * (other + 1)));
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.port.written.isEmpty());
    }

    void setpointGuards_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Each row gives the picked quantity, which field, what is typed, and the text after
        // leaving the field.
        QTest::newRow("200 over a line voltage") << 0 << int(Uab) << true << "200"
                                                 << "150";
        // The row names say a current's upper is first held to 150 and then to its group's 130.
        // Only the final 130 is observed here.
        QTest::newRow("200 over a current: 150, then the group's 130") << 1 << int(Ia) << true << "200"
                                                                       << "130";
        QTest::newRow("-200 under a current: -150, then 0") << 1 << int(Ia) << false << "-200"
                                                            << "0";
        QTest::newRow("-200 under a total power") << 2 << int(P) << false << "-200"
                                                  << "-130";
        // An emptied field becomes "0" on leaving.
        QTest::newRow("empty") << 2 << int(F) << true << ""
                               << "0";
        QTest::newRow("inside the limits, as typed") << 0 << int(Uab) << true << "99.5"
                                                     << "99.5";
        // In the "x" row, the letter is appended after the default's digits, and the text reverts
        // at once to what was saved on entry.
        QTest::newRow("a letter puts back the text on entry") << 0 << int(Uab) << true << "x"
                                                              << "130";
    }
    void setpointGuards()
    {
        QFETCH(int, channel);
        QFETCH(int, code);
        QFETCH(bool, upper);
        QFETCH(QString, typed);
        Bench b;
        b.pick(channel, code);
        QLineEdit *f = upper ? b.channel(channel).upper : b.channel(channel).lower;
        if (typed == QLatin1String("x")) {
            Bench::focus(f, QEvent::FocusIn);
            QCOMPARE(b.rig.window->SavedEditText, f->text());
            // The letter follows the digits already there, so the text is not a number and reverts
            // on that keystroke, before focus leaves.
            QTest::keyClicks(f, typed); // after the default's digits: not a number, so it reverts at once
            QCOMPARE(f->text(), b.rig.window->SavedEditText);
            Bench::focus(f, QEvent::FocusOut);
        } else {
            Bench::typeInto(f, typed);
        }
        QTEST(f->text(), "result");
        // Corrections happen silently; no row shows a message.
        QVERIFY(b.messages.shown.isEmpty());
    }

    void leavingAFieldChecksEveryChannel()
    {
        Bench b;
        // 500 and -500 in channel 0 (Ua) run no guard because they come from setText. Leaving
        // channel 1's field then pulls them to 150 and 0.
        b.setFields({"500", "-500", "120", "0", "120", "-120"}); // set by the program: no guard ran
        b.typeInto(b.channel(1).upper, "100");
        QCOMPARE(b.fields(), (QStringList{"150", "0", "100", "0", "120", "-120"}));
    }

    // ---- three-wire scheme --------------------------------------------------------------------

    void threeWireScheme_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<bool>("save");
        // Each row gives the three picked codes, the fields after switching to three-wire, which
        // channels stay enabled, and whether Save stays enabled.
        QTest::newRow("start selections Ua, Ia, Pa")
            << QList<int>{Ua, Ia, Pa} << QStringList{"", "", "120", "0", "", ""} << QList<bool>{false, true, false}
            << false;
        QTest::newRow("line voltages") << QList<int>{Uab, Ubc, Uca} << QStringList{"130", "0", "130", "0", "130", "0"}
                                       << QList<bool>{true, true, true} << true;
        // Sa keeps its setpoints and stays enabled, but Save still goes off. Having values is not
        // the same as being allowed in the three-wire scheme.
        QTest::newRow("Sa has setpoints but is not taken")
            << QList<int>{Uab, Sa, Uca} << QStringList{"130", "0", "120", "0", "130", "0"}
            << QList<bool>{true, true, true} << false;
        QTest::newRow("a phase power factor has setpoints but is not taken")
            << QList<int>{Kpa, Ubc, Uca} << QStringList{"100", "-100", "130", "0", "130", "0"}
            << QList<bool>{true, true, true} << false;
        QTest::newRow("a phase reactive power has no information")
            << QList<int>{Uab, Qc, Uca} << QStringList{"130", "0", "", "", "130", "0"} << QList<bool>{true, false, true}
            << false;
        QTest::newRow("the mean phase voltage has no information")
            << QList<int>{UMean, Ubc, Uca} << QStringList{"", "", "130", "0", "130", "0"}
            << QList<bool>{false, true, true} << false;
        QTest::newRow("the zero-sequence voltage has no information")
            << QList<int>{Uab, Ubc, Uo} << QStringList{"130", "0", "130", "0", "", ""} << QList<bool>{true, true, false}
            << false;
        // The totals, P, Q and Kp, are allowed in three-wire, so Save stays enabled.
        QTest::newRow("totals") << QList<int>{P, Q, Kp} << QStringList{"120", "-120", "120", "-120", "100", "-100"}
                                << QList<bool>{true, true, true} << true;
        QTest::newRow("mean and zero-sequence current, frequency")
            << QList<int>{IMean, F, Io} << QStringList{"120", "0", "100", "0", "120", "0"}
            << QList<bool>{true, true, true} << true;
    }
    void threeWireScheme()
    {
        QFETCH(QList<int>, codes);
        Bench b;
        b.pickAll(codes);
        // These values are planted before the switch, so every channel's result comes from the
        // scheme change. No row keeps 1, 2 or 3.
        b.setFields({"1", "-1", "2", "-2", "3", "-3"});
        b.chooseScheme(kThreeWire);
        QTEST(b.fields(), "fields");
        QTEST(channelFieldsEnabled(b), "enabled");
        QTEST(b.page.BitBtnSave->isEnabled(), "save");

        // Back to four-wire: every channel its defaults, fields enabled, writing allowed.
        b.chooseScheme(kFourWire);
        for (int i = 0; i < 3; ++i) {
            // SetpointGroupOf is dereferenced here without checking, so every code in these rows
            // must belong to a group.
            const SetpointLimits limits = LimitsOf(*SetpointGroupOf(codes[i]));
            QCOMPARE(b.channel(i).upper->text(), QString::number(limits.defaultUpper));
            QCOMPARE(b.channel(i).lower->text(), QString::number(limits.defaultLower));
        }
        QCOMPARE(channelFieldsEnabled(b), (QList<bool>{true, true, true}));
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.port.written.isEmpty());
        QVERIFY(b.messages.shown.isEmpty());
    }

    void pickingInTheThreeWireScheme()
    {
        Bench b;
        b.pickAll({Uab, Ubc, Uca});
        b.chooseScheme(kThreeWire);
        QVERIFY(b.page.BitBtnSave->isEnabled());
        // Pb picked while three-wire is chosen is emptied and disabled at once, without another
        // scheme click.
        b.pick(1, Pb);
        QCOMPARE(b.fields(), (QStringList{"130", "0", "", "", "130", "0"}));
        QCOMPARE(channelFieldsEnabled(b), (QList<bool>{true, false, true}));
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        // Leaving a field runs the rule for every channel; the empty one stays as it is, no error.
        b.typeInto(b.channel(0).upper, "140");
        QCOMPARE(b.fields(), (QStringList{"140", "0", "", "", "130", "0"}));
        // Picking a quantity with information brings back its defaults and re-enables Save.
        b.pick(1, Ia);
        QCOMPARE(b.fields(), (QStringList{"140", "0", "120", "0", "130", "0"}));
        QCOMPARE(channelFieldsEnabled(b), (QList<bool>{true, true, true}));
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.messages.shown.isEmpty());
    }

    void noInformationStateAndCheckDirectly()
    {
        Bench b;
        // In four-wire, xNoInfoInd returns false and leaves channel 0's text as it was.
        QVERIFY(!b.page.xNoInfoInd(0)); // four-wire: nothing to do
        QCOMPARE(b.channel(0).upper->text(), QStringLiteral("130"));
        QVERIFY(b.page.CheckIndSchema());
        {
            // The blocker keeps RGSchema from signalling, so only the scheme index changes.
            // CheckIndSchema and xNoInfoInd are then exercised directly.
            const QSignalBlocker quiet(b.page.RGSchema); // the scheme alone, no rule
            b.page.RGSchema->setItemIndex(kThreeWire);
        }
        // CheckIndSchema reports false because Ua and Pa are start selections not allowed in
        // three-wire.
        QVERIFY(!b.page.CheckIndSchema()); // Ua, Pa
        // xNoInfoInd empties and disables the channel it is given without looking at its quantity:
        // channel 1 holds Ia, yet it is emptied.
        QVERIFY(b.page.xNoInfoInd(1));     // whatever the quantity
        QCOMPARE(b.fields(), (QStringList{"130", "0", "", "", "120", "-120"}));
        QVERIFY(!b.channel(1).upper->isEnabled());
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        // Index 3 is past the three channels and returns false.
        QVERIFY(!b.page.xNoInfoInd(3)); // no such channel
    }

    // ---- the write ----------------------------------------------------------------------------

    void writeOfTheStartSelections()
    {
        Bench b;
        b.page.BitBtnSave->click();
        // kExampleWrite is compared whole, byte for byte.
        QCOMPARE(b.port.written, QList<QByteArray>{kExampleWrite});
        QCOMPARE(kExampleWrite.size(), 65);
        // The link records which request is in flight. An answer is then read as the answer to
        // that request.
        QCOMPARE(b.link.SentTag(), RequestTag::IndicatorWrite);
        QCOMPARE(int(b.link.WaitLen()), 6);
        // While the link waits, the answer timer runs with a 3000 ms interval, and both buttons
        // are off until the exchange ends.
        QVERIFY(b.link.WaitAnsw());
        QVERIFY(b.rig.answerTimer()->isActive());
        QCOMPARE(b.rig.answerTimer()->interval(), 3000);
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        QVERIFY(!b.page.BitBtnRead->isEnabled());
        // CntAllEnquiry stays at 0, so the instrument's statistics exclude indicator requests.
        QCOMPARE(int(b.link.statistics().CntAllEnquiry), 0); // the indicator's frames are not counted

        b.port.receive(kWriteAnswer);
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
        QCOMPARE(b.status(), kDone);
        // The write's answer carries no values, so the fields stay as they were before the write.
        QCOMPARE(b.fields(), (QStringList{"130", "0", "120", "0", "120", "-120"}));
        QVERIFY(b.messages.shown.isEmpty());
    }

    void writeFrame_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QByteArray>("frame");
        // Worked example: "125" becomes 1.25f, "-5" becomes -0.05f, and "99" and "1" become 0.99f
        // and 0.01f, as percent divided by 100.
        QTest::newRow("other quantities and values")
            << "C" << QList<int>{Io, Kp, F} << QStringList{"125", "-5", "100", "-100", "99", "1"} << kFourWire
            << writeRequest({{Io, 1.25f, -0.05f}, {Kp, 1.0f, -1.0f}, {F, 0.99f, 0.01f}}, kFourWire);
        // With ru_RU as the default locale, "12,5" is parsed as 12.5 and written as 0.125f, and
        // "-7,75" as -0.0775f.
        QTest::newRow("decimals with the locale's separator")
            << "ru_RU" << QList<int>{Uab, Ia, P} << QStringList{"12,5", "0,25", "110", "0", "-7,75", "-130"}
            << kFourWire << writeRequest({{Uab, 0.125f, 0.0025f}, {Ia, 1.1f, 0.0f}, {P, -0.0775f, -1.3f}}, kFourWire);
        QTest::newRow("three-wire") << "C" << QList<int>{Uab, Ubc, IMean}
                                    << QStringList{"130", "0", "150", "10", "120", "0"} << kThreeWire
                                    << writeRequest({{Uab, 1.3f, 0.0f}, {Ubc, 1.5f, 0.1f}, {IMean, 1.2f, 0.0f}},
                                                    kThreeWire);
    }
    void writeFrame()
    {
        QFETCH(QString, locale);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, fields);
        QFETCH(int, scheme);
        // The locale is set before the Bench, so the page and fields are created under it. init
        // and cleanup put C back.
        QLocale::setDefault(QLocale(locale));
        Bench b;
        b.pickAll(codes);
        b.chooseScheme(scheme);
        // Fields are set directly, after the scheme, so that no guard or default replaces them.
        // The next check confirms this.
        b.setFields(fields);
        QCOMPARE(b.fields(), fields);
        b.page.BitBtnSave->click();
        QCOMPARE(b.port.written.size(), 1);
        QTEST(b.port.lastFrame(), "frame");
        // Running the CRC over the whole frame, including its own two CRC bytes, gives 0 for a
        // well-formed frame.
        QCOMPARE(CalcCRC16(reinterpret_cast<const std::uint8_t *>(b.port.lastFrame().constData()), 65), 0);
        QVERIFY(b.messages.shown.isEmpty());
    }

    void aWriteTheFieldsCannotMakeIsNotSent_data()
    {
        QTest::addColumn<int>("field"); // upper 0, lower 0, upper 1, ...
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // Each row gives the field index (as in setFields), the text put there, and the start of
        // the one message. Channels are counted from 1 in the message: field 3 is channel 1's
        // lower, named Канал 2.
        QTest::newRow("an emptied field") << 3 << ""
                                          << "Канал 2, уставка принижения";
        QTest::newRow("an emptied upper field") << 4 << ""
                                                << "Канал 3, уставка превышения";
        // -1e300 is beyond what a float can hold, so it cannot become a single and the write is
        // refused like an empty field.
        QTest::newRow("beyond a single") << 0 << "-1e300"
                                         << "Канал 1, уставка превышения";
    }
    void aWriteTheFieldsCannotMakeIsNotSent()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, named);
        Bench b;
        QStringList six = b.fields();
        six[field] = text;
        b.setFields(six);
        b.page.BitBtnSave->click();
        QVERIFY(b.port.written.isEmpty());
        // A refused write never starts an exchange, so no wait begins and both buttons stay
        // enabled.
        QVERIFY(!b.link.WaitAnsw());
        QCOMPARE(b.messages.shown.size(), 1);
        QVERIFY2(b.messages.shown[0].startsWith(named), qPrintable(b.messages.shown[0]));
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
    }

    void sendsThePortRefuses_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("write") << true;
        QTest::newRow("read") << false;
    }
    void sendsThePortRefuses()
    {
        QFETCH(bool, write);
        Bench b;
        // failOpen makes the port double refuse to open. Both write and read then show the same
        // single port message and send nothing.
        b.port.failOpen = true;
        (write ? b.page.BitBtnSave : b.page.BitBtnRead)->click();
        QVERIFY(b.port.written.isEmpty());
        QCOMPARE(b.messages.shown.size(), 1);
        QVERIFY2(b.messages.shown[0].startsWith(QStringLiteral("Ошибка при чтении номера порта: COM ")),
                 qPrintable(b.messages.shown[0]));
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
    }

    void theButtonsStayOffWhileTheExchangeRuns()
    {
        Bench b;
        // With the exchange running, none of the user actions below may bring the buttons back.
        // Only the answer does.
        b.page.BitBtnSave->click();
        b.pick(0, F);
        b.chooseScheme(kThreeWire);
        b.chooseScheme(kFourWire);
        b.typeInto(b.channel(1).upper, "110");
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        QVERIFY(!b.page.BitBtnRead->isEnabled());
        b.port.receive(kWriteAnswer);
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
    }

    // The end of an exchange puts only channels without information into that state; the others
    // keep their values, so a second write in the three-wire scheme sends them again.
    void aSecondWriteGoesThrough_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the indicator answers") << "answer";
        QTest::newRow("no answer in time") << "timeout";
        QTest::newRow("then an exchange with the instrument") << "instrument";
    }
    void aSecondWriteGoesThrough()
    {
        QFETCH(QString, end);
        Bench b;
        // Io in three-wire is allowed, so all three channels keep their typed values through the
        // exchange's end.
        b.pickAll({Uab, Ubc, Io});
        b.chooseScheme(kThreeWire);
        const QStringList typed = {"140", "10", "120", "5", "110", "0"};
        b.setFields(typed);
        b.page.BitBtnSave->click();
        // Worked example: 140 and 10 become 1.4 and 0.1, 120 and 5 become 1.2 and 0.05, and 110
        // and 0 become 1.1 and 0.
        const QByteArray first = writeRequest({{Uab, 1.4f, 0.1f}, {Ubc, 1.2f, 0.05f}, {Io, 1.1f, 0.0f}}, kThreeWire);
        QCOMPARE(b.port.written, QList<QByteArray>{first});

        if (end == QLatin1String("timeout")) {
            // fire() runs the answer timer's time-out as if the 3000 ms had passed. It returns
            // true only when the timer was running.
            QVERIFY(b.rig.answerTimer()->fire());
            QCOMPARE(b.status(), kNoAnswer);
        } else {
            b.port.receive(kWriteAnswer);
            QCOMPARE(b.status(), kDone);
        }
        if (end == QLatin1String("instrument")) {
            // The instrument's own exchange afterwards must not reset the indicator's fields
            // either. Its answer is fed so that exchange completes.
            b.rig.TS_Tavro()->BitBtnStart->click();
            b.port.receive(readAnswer(1, QByteArray(124, '\0')));
            // The second frame written is the instrument's request.
            QCOMPARE(b.port.written.size(), 2);
            QVERIFY(!b.link.WaitAnsw());
        }
        QCOMPARE(b.fields(), typed);
        QCOMPARE(channelFieldsEnabled(b), (QList<bool>{true, true, true}));
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());

        b.port.written.clear();
        // The same frame is sent again, so nothing between the two writes changed a value or the
        // scheme.
        b.page.BitBtnSave->click();
        QCOMPARE(b.port.written, QList<QByteArray>{first});
        QVERIFY(b.messages.shown.isEmpty());
    }

    void theEndOfAnExchangeKeepsChannelsWithoutInformationEmpty()
    {
        Bench b;
        // Pa is emptied and disabled by the three-wire choice. The text "" set for it below
        // matches that state.
        b.pickAll({Uab, Ia, Pa}); // Pa has no information in the three-wire scheme
        b.chooseScheme(kThreeWire);
        b.setFields({"140", "10", "110", "5", "", ""});
        b.page.BitBtnRead->click();
        // The read is ended by time-out, and the end of the exchange must keep channel 2 empty and
        // disabled, Save off, and Read back on.
        QVERIFY(b.rig.answerTimer()->fire());
        QCOMPARE(b.fields(), (QStringList{"140", "10", "110", "5", "", ""}));
        QCOMPARE(channelFieldsEnabled(b), (QList<bool>{true, true, false}));
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
        // A channel made enabled by the program in between goes back to that state.
        b.channel(2).upper->setEnabled(true);
        b.channel(2).upper->setText("5");
        b.page.EndOfExchange();
        QCOMPARE(b.channel(2).upper->text(), QString());
        QVERIFY(!b.channel(2).upper->isEnabled());
    }

    void timeOut_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("write") << true;
        QTest::newRow("read") << false;
    }
    void timeOut()
    {
        QFETCH(bool, write);
        Bench b;
        // The snapshot taken before the click shows that a time-out changes nothing on the page
        // for either request.
        const QString before = b.snapshot();
        (write ? b.page.BitBtnSave : b.page.BitBtnRead)->click();
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        QVERIFY(!b.page.BitBtnRead->isEnabled());
        QVERIFY(b.rig.answerTimer()->fire());
        QCOMPARE(b.status(), kNoAnswer);
        // CntNoAnsw stays at 0, so the instrument's no-answer count excludes indicator time-outs.
        QCOMPARE(int(b.link.statistics().CntNoAnsw), 0); // the indicator's exchanges are not counted
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QVERIFY(b.page.BitBtnRead->isEnabled());
        QCOMPARE(b.snapshot(), before);
        QVERIFY(b.messages.shown.isEmpty());
        // A second fire returns false, because the time-out stopped the timer.
        QVERIFY(!b.rig.answerTimer()->fire());
    }

    // ---- the read -----------------------------------------------------------------------------

    void readRequest_data()
    {
        QTest::addColumn<bool>("converterShown");
        QTest::newRow("indicator sheet") << false;
        // With the converter's sheet shown, BitBtnRead still sends the indicator's read request.
        QTest::newRow("current converter sheet") << true; // the band always reads the indicator
    }
    void readRequest()
    {
        QFETCH(bool, converterShown);
        Bench b;
        if (converterShown)
            b.page.PageControl3->setCurrentWidget(b.page.TSAmp);
        b.page.BitBtnRead->click();
        // The read request is three header bytes plus two CRC bytes, five in all.
        QCOMPARE(b.port.written, QList<QByteArray>{bytes({0x03, 0x00, 0xF0, 0x81, 0x84})});
        QCOMPARE(b.link.SentTag(), RequestTag::IndicatorRead);
        // The link then waits for 65 bytes, the length of readAnswerOf.
        QCOMPARE(int(b.link.WaitLen()), 65);
        QVERIFY(b.link.WaitAnsw());
        QVERIFY(!b.page.BitBtnSave->isEnabled());
        QVERIFY(!b.page.BitBtnRead->isEnabled());
        QCOMPARE(int(b.link.statistics().CntAllEnquiry), 0);
    }

    void showIndConfig_data()
    {
        QTest::addColumn<QByteArray>("configBlock");
        QTest::addColumn<QList<int>>("selections");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("messages");
        const QList<bool> allOn = {true, true, true};
        // Each row gives the block the indicator answers with, the expected selections, fields,
        // enabled channels, scheme and Save state, and the number of messages. Fractions are shown
        // as percent: 1.2 becomes "120".
        QTest::newRow("1.2 and -1.2 show as 120 and -120")
            << block({{P, 1.2f, -1.2f}, {Ia, 1.2f, 0.0f}, {Kpa, 1.0f, -1.0f}}, kFourWire) << QList<int>{P, Ia, Kpa}
            << QStringList{"120", "-120", "120", "0", "100", "-100"} << allOn << kFourWire << true << 0;
        // The values are rounded to whole numbers. For example, 0.125 is 12.5 and becomes "13";
        // 0.994 is 99.4 and becomes "99"; -0.006 is -0.6 and becomes "-1"; -0.0 becomes "0".
        QTest::newRow("whole numbers, rounded")
            << block({{Kp, 0.125f, -0.125f}, {P, 0.994f, -0.006f}, {Q, 0.0f, -0.0f}}, kFourWire) << QList<int>{Kp, P, Q}
            << QStringList{"13", "-13", "99", "-1", "0", "0"} << allOn << kFourWire << true << 0;
        // A known code's values are held to its group's limits. Ia's 150 and -50 become 130 and 0,
        // Uab's 200 becomes 150, and Kp's ±150 becomes ±100.
        QTest::newRow("beyond the group's limits: pulled back")
            << block({{Ia, 1.5f, -0.5f}, {Uab, 2.0f, 0.5f}, {Kp, 1.5f, -1.5f}}, kFourWire) << QList<int>{Ia, Uab, Kp}
            << QStringList{"130", "0", "150", "50", "100", "-100"} << allOn << kFourWire << true << 0;
        // A three-wire scheme in the answer does not trigger the scheme click's defaults. The read
        // values 110/10, 105/20 and 90/5 stay.
        QTest::newRow("the scheme read does not reset the channels")
            << block({{Uab, 1.1f, 0.1f}, {Ubc, 1.05f, 0.2f}, {F, 0.9f, 0.05f}}, kThreeWire) << QList<int>{Uab, Ubc, F}
            << QStringList{"110", "10", "105", "20", "90", "5"} << allOn << kThreeWire << true << 0;
        // Even with a value in the block, Ua in three-wire is shown empty and disabled, and Save
        // goes off.
        QTest::newRow("three-wire with Ua: no information, no writing")
            << block({{Ua, 1.3f, 0.0f}, {Ubc, 1.3f, 0.0f}, {Uca, 1.3f, 0.0f}}, kThreeWire) << QList<int>{Ua, Ubc, Uca}
            << QStringList{"", "", "130", "0", "130", "0"} << QList<bool>{false, true, true} << kThreeWire << false
            << 0;
        QTest::newRow("three-wire with Sa: values, no writing")
            << block({{Sa, 1.2f, 0.0f}, {Ubc, 1.3f, 0.0f}, {Uca, 1.3f, 0.0f}}, kThreeWire) << QList<int>{Sa, Ubc, Uca}
            << QStringList{"120", "0", "130", "0", "130", "0"} << allOn << kThreeWire << false << 0;
        // Code 200 is outside the list. The channel is left with no selection, its values 170 and
        // -160 are shown without limits, and one message is shown.
        QTest::newRow("code 200: no selection, values as read")
            << block({{Ia, 1.2f, 0.0f}, {200, 1.7f, -1.6f}, {F, 1.0f, 0.0f}}, kFourWire) << QList<int>{Ia, kNone, F}
            << QStringList{"120", "0", "170", "-160", "100", "0"} << allOn << kFourWire << true << 1;
        // Code 31 is one past the last item, and 255 is the largest byte. Both are treated like
        // 200.
        QTest::newRow("codes 31 and 255")
            << block({{31, 1.0f, 0.0f}, {Ia, 1.2f, 0.0f}, {255, 0.5f, 0.5f}}, kThreeWire)
            << QList<int>{kNone, Ia, kNone} << QStringList{"100", "0", "120", "0", "50", "50"} << allOn << kThreeWire
            << true << 1;
    }
    void showIndConfig()
    {
        QFETCH(QByteArray, configBlock);
        QFETCH(QList<int>, selections);
        QFETCH(int, messages);
        Bench b;
        // Only the read starts the exchange, so the answer is taken as the indicator's
        // configuration.
        b.page.BitBtnRead->click();
        b.port.receive(readAnswerOf(configBlock));
        QCOMPARE(b.selections(), selections);
        QTEST(b.fields(), "fields");
        QTEST(channelFieldsEnabled(b), "enabled");
        QTEST(b.page.RGSchema->itemIndex(), "scheme");
        QTEST(b.page.BitBtnSave->isEnabled(), "save");
        QVERIFY(b.page.BitBtnRead->isEnabled());
        QVERIFY(b.page.SchemaClickArmed);
        QCOMPARE(b.status(), kDone);
        QCOMPARE(b.messages.shown.size(), messages);
        if (messages)
            QVERIFY2(b.messages.shown[0].contains(QStringLiteral("нет в списке")), qPrintable(b.messages.shown[0]));
        QVERIFY(!b.link.WaitAnsw());
        // The page shows the answer without sending anything, so only the read request has been
        // written.
        QCOMPARE(b.port.written.size(), 1); // nothing sent by the answer

        // Armed again: the user's next change of the scheme puts the defaults in.
        const int other = 1 - b.page.RGSchema->itemIndex();
        b.chooseScheme(other);
        b.chooseScheme(1 - other);
        for (int i = 0; i < 3; ++i)
            if (const std::optional<SetpointGroup> group = SetpointGroupOf(selections[i]);
                group && !(b.page.RGSchema->itemIndex() == kThreeWire && IsNoInfoCode(selections[i])))
                QCOMPARE(b.channel(i).upper->text(), QString::number(LimitsOf(*group).defaultUpper));
    }

    void aChannelWithoutQuantityIsNotWritten()
    {
        Bench b;
        b.page.BitBtnRead->click();
        // Channel 1 is left with no selection by code 200 while Save stays enabled. The refusal
        // comes only at the click.
        b.port.receive(readAnswerOf(block({{Ia, 1.2f, 0.0f}, {200, 1.0f, 0.0f}, {F, 1.0f, 0.0f}}, kFourWire)));
        // The read's message and request are cleared, so the counts below belong to the write
        // alone.
        b.messages.shown.clear();
        b.port.written.clear();
        QVERIFY(b.page.BitBtnSave->isEnabled());
        b.page.BitBtnSave->click();
        QVERIFY(b.port.written.isEmpty());
        QCOMPARE(b.messages.shown.size(), 1);
        QVERIFY2(b.messages.shown[0].startsWith(QStringLiteral("Канал 2: не выбран")), qPrintable(b.messages.shown[0]));
        // Once the user picks one, the write goes.
        b.pick(1, Uab);
        b.page.BitBtnSave->click();
        QCOMPARE(b.port.written,
                 QList<QByteArray>{writeRequest({{Ia, 1.2f, 0.0f}, {Uab, 1.3f, 0.0f}, {F, 1.0f, 0.0f}}, kFourWire)});
    }

    // Answers that cannot be the indicator's configuration change nothing on the page.
    void answersThatAreNotAConfiguration_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // When announced is non-zero, the bytes are queued and the port reports only that count.
        // The link must still take the whole answer.
        QTest::addColumn<int>("announced"); // the count the port reports; 0: all the bytes
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stillWaiting");
        QTest::addColumn<QString>("message"); // a part of the one message box, or none
        const QByteArray good = readAnswerOf(block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, kThreeWire));
        // At 64 bytes the answer is one short of the expected 65. The status stays empty and the
        // link keeps waiting.
        QTest::newRow("64 bytes: not complete until the time-out") << good.left(64) << 0 << "" << true << "";
        // Byte 20 lies inside channel 1's record. Changing it leaves the length whole but breaks
        // the CRC.
        QTest::newRow("a byte changed: the check fails")
            << QByteArray(good).replace(20, 1, "\x07") << 0 << kBadCrc << true << "";
        // The answer is whole at its own 65 bytes, whatever count the port reports: these fail the check.
        QTest::newRow("a 6-byte frame with a good check, the port's count stale")
            << kWriteAnswer + good.left(59) << 6 << kBadCrc << true << "";
        QTest::newRow("a late answer of the instrument")
            << readAnswer(1, QByteArray(124, '\0')) << 0 << kBadCrc << true << "";
        // A scheme byte of 2 passes the CRC and ends the exchange with kDone. The configuration is
        // rejected with a message and the page is left unchanged.
        QTest::newRow("a scheme that is neither")
            << readAnswerOf(block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, 2)) << 0 << kDone << false
            << "схема подключения с кодом 2";
        // Sixty bytes of 0xFF give the scheme 255 and NaN setpoints. The one message lists several
        // problems, joined by semicolons.
        QTest::newRow("an erased block")
            << readAnswerOf(QByteArray(60, '\xFF')) << 0 << kDone << false
            << "схема подключения с кодом 255 неизвестна; уставка превышения канала 1 — не число; уставка "
               "принижения канала 1 — не число";
        QByteArray infinite = block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, kFourWire);
        // Offset 17 + 13 is channel 2's lower setpoint: its record starts at 17, and the lower
        // lies 13 bytes in.
        infinite.replace(17 + 13, 4, rawSingle(0xFF800000));
        QTest::newRow("an infinite lower setpoint")
            << readAnswerOf(infinite) << 0 << kDone << false << "уставка принижения канала 2 — не число";
        QByteArray notANumber = block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, kFourWire);
        // Channel 3's upper is set to the largest float, while the message below names only its
        // lower. A finite but huge upper is therefore not reported.
        notANumber.replace(34 + 9, 4, single(std::numeric_limits<float>::max()));
        // This bit pattern is a NaN, at offset 34 + 13, channel 3's lower setpoint.
        notANumber.replace(34 + 13, 4, rawSingle(0x7FC00000));
        QTest::newRow("a NaN lower setpoint")
            << readAnswerOf(notANumber) << 0 << kDone << false << "уставка принижения канала 3 — не число";
    }
    void answersThatAreNotAConfiguration()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, announced);
        QFETCH(bool, stillWaiting);
        QFETCH(QString, message);
        Bench b;
        // Values are set that no default would produce, so the snapshot shows that a refused
        // answer restored nothing and replaced nothing.
        b.pickAll({Ia, Uab, P});
        b.setFields({"110", "5", "140", "15", "125", "-125"});
        const QString before = b.snapshot();
        b.page.BitBtnRead->click();
        if (announced) {
            b.port.input += answer;
            b.port.announce(announced);
        } else {
            b.port.receive(answer);
        }
        QTEST(b.status(), "status");
        QCOMPARE(b.link.WaitAnsw(), stillWaiting);
        QCOMPARE(b.snapshot(), before);
        if (message.isEmpty()) {
            QVERIFY(b.messages.shown.isEmpty());
        } else {
            QCOMPARE(b.messages.shown.size(), 1);
            QVERIFY2(b.messages.shown[0].contains(message), qPrintable(b.messages.shown[0]));
            // Each refusal message also says the configuration was not changed.
            QVERIFY(b.messages.shown[0].contains(QStringLiteral("не изменена")));
        }
        // A complete answer ends the exchange for the page at once, ahead of its check; one that
        // never completes waits for the time-out.
        const bool complete = answer.size() >= 65;
        QCOMPARE(b.page.BitBtnRead->isEnabled(), complete);
        if (stillWaiting) {
            // Waiting rows end with the timer firing, so kNoAnswer replaces kBadCrc or the empty
            // status.
            QVERIFY(b.rig.answerTimer()->fire());
            QCOMPARE(b.status(), kNoAnswer);
        }
        QVERIFY(!b.link.WaitAnsw());
        QVERIFY(b.page.BitBtnRead->isEnabled());
        QVERIFY(b.page.BitBtnSave->isEnabled());
        QCOMPARE(b.snapshot(), before);
        // The refused answers cause no resend; only the read request was written.
        QCOMPARE(b.port.written.size(), 1);
    }

    // The answer time on the first page is each exchange's own, from its request to its last byte:
    // an indicator read a while after a measured-values read is timed from its own send.
    void answerTimeOfAnIndicatorReadIsItsOwn()
    {
        Bench b;
        MeasurePage &first = *b.rig.TS_Tavro();
        first.BitBtnStart->click();
        // The fake clock advances 40 ms between the instrument's request and its answer, shown as
        // "0c 40mc".
        b.rig.clock.advance(40);
        b.port.receive(readAnswer(1, QByteArray(124, '\0')));
        QCOMPARE(first.StaticTextTimeMeasure->text(), QStringLiteral("0c 40mc"));

        // If the read were timed from the first send, it would show 40 + 5000 + 120 = 5160 ms,
        // which is "5c 160mc". It must show only its own 120 ms.
        b.rig.clock.advance(5000);
        b.page.BitBtnRead->click();
        b.rig.clock.advance(120);
        b.port.receive(readAnswerOf(block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, kThreeWire)));
        QCOMPARE(b.status(), kDone);
        QVERIFY(first.StaticTextTimeMeasure->text() != QStringLiteral("5c 160mc")); // never from another send
        QCOMPARE(first.StaticTextTimeMeasure->text(), QStringLiteral("0c 120mc"));
    }

    // The answer is whole at its own length: a byte after it is left on the line, and the next
    // request drops it before it goes.
    void aByteAfterTheAnswerIsLeftForTheNextSend_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("a byte that would spoil the check") << bytes({0x55});
        QTest::newRow("a zero byte, which would not") << bytes({0x00});
    }
    void aByteAfterTheAnswerIsLeftForTheNextSend()
    {
        QFETCH(QByteArray, extra);
        // The "alone" Bench gets the same answer with nothing after it, giving the snapshot the
        // extra byte must not change.
        const QByteArray good = readAnswerOf(block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, kThreeWire));
        Bench alone;
        alone.page.BitBtnRead->click();
        alone.port.receive(good);
        Bench b;
        const QString before = b.snapshot();
        b.page.BitBtnRead->click();
        // The extra byte arrives together with the answer. The link takes 65 bytes and leaves the
        // extra one in port.input.
        b.port.receive(good + extra);
        QCOMPARE(b.status(), kDone);
        QVERIFY(!b.link.WaitAnsw());
        QCOMPARE(b.snapshot(), alone.snapshot());
        QVERIFY(b.snapshot() != before);
        QVERIFY(b.messages.shown.isEmpty());
        QCOMPARE(b.port.input, extra);
        // The next request clears the leftover input before it sends, so the new exchange starts
        // on an empty line.
        b.page.BitBtnRead->click();
        QVERIFY(b.port.input.isEmpty());
        QVERIFY(b.link.WaitAnsw());
    }

    void shortAnswersToTheDecoderDoNotCrash()
    {
        Bench b;
        const QString before = b.snapshot();
        // The "good" answer, with scheme 1, is cut to each length below. Sizes 64 and 66 test one
        // short of and one past the 65-byte answer, the extra byte coming from the appended zero.
        const QByteArray good = readAnswerOf(block({{F, 1.0f, 0.0f}, {Ia, 0.5f, 0.0f}, {Uab, 1.0f, 0.0f}}, 1));
        for (qsizetype size : {0, 1, 3, 5, 64, 66}) {
            const QByteArray copy = (good + bytes({0})).left(size);
            // ShowIndConfig is called directly with a Response over the cut bytes. Size 0 passes a
            // null pointer with a zero length.
            b.page.ShowIndConfig(
                Response{size ? reinterpret_cast<const std::uint8_t *>(copy.constData()) : nullptr, std::size_t(size)});
        }
        QCOMPARE(b.snapshot(), before);
        // Each of the six lengths yields exactly one message, and none changes the page.
        QCOMPARE(b.messages.shown.size(), 6);
    }

    // ---- the current converter's sheet ----------------------------------------------------------

    void converterLists_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CBCurParamName00") << 0 << "Напряжение  Ua";
        QTest::newRow("CBCurParamName01") << 1 << "Напряжение  Ub";
        QTest::newRow("CBCurParamName02") << 2 << "Напряжение  Uc";
        QTest::newRow("CBCurParamName03") << 3 << "Ток  Ia";
        QTest::newRow("CBCurParamName04") << 4 << "Ток  Ib";
        QTest::newRow("CBCurParamName05") << 5 << "Ток  Ic";
    }
    void converterLists()
    {
        QFETCH(int, list);
        // There are 25 items. Code 24 is the last, F, which the pick at the end uses.
        const QStringList items = {
            "Напряжение  Ua",
            "Напряжение  Ub",
            "Напряжение  Uc",
            "Ток  Ia",
            "Ток  Ib",
            "Ток  Ic",
            "Напряжение линейное  Ua-b",
            "Напряжение линейное  Ub-c",
            "Напряжение линейное  Uc-a",
            "Мощность активная  Pa",
            "Мощность активная  Pb",
            "Мощность активная  Pc",
            "Мощность реактивная  Qa",
            "Мощность реактивная  Qb",
            "Мощность реактивная  Qc",
            "Мощность полная  Sa",
            "Мощность полная  Sb",
            "Мощность полная  Sc",
            "Мощность активная суммарная  P",
            "Мощность реактивная суммарная  Q",
            "Мощность полная суммарная  S",
            "Коеффициент мощности  Cos Fa",
            "Коеффициент мощности  Cos Fb",
            "Коеффициент мощности  Cos Fc",
            "Частота  F",
        };
        Bench b;
        // The list number is appended to the name, so list 3 is looked up as CBCurParamName03
        // within TSAmp.
        const QString name = QStringLiteral("CBCurParamName0%1").arg(list);
        auto *box = b.page.TSAmp->findChild<QComboBox *>(name);
        QVERIFY(box);
        const std::array<QComboBox *, 6> members = {b.page.CBCurParamName00, b.page.CBCurParamName01,
                                                    b.page.CBCurParamName02, b.page.CBCurParamName03,
                                                    b.page.CBCurParamName04, b.page.CBCurParamName05};
        // The widget found by object name must be the page's own member pointer for that index.
        QCOMPARE(box, members[std::size_t(list)]);
        QCOMPARE(itemsOf(box), items);
        QCOMPARE(CurrentConverterQuantityTexts(), items);
        QVERIFY(!box->isEditable());
        // List i starts at item i, so the six lists start on Ua through Ic in turn.
        QCOMPARE(box->currentIndex(), list);
        QTEST(box->currentText(), "shown");

        QStringList groups;
        for (QGroupBox *g : b.page.TSAmp->findChildren<QGroupBox *>())
            groups << g->title();
        QVERIFY(groups.contains(QStringLiteral("Задаваемые параметры")));
        QVERIFY(groups.contains(QStringLiteral("Наименование")));

        // A form only: picking sends nothing and the indicator's side is untouched.
        const QString before = b.snapshot();
        // Picking F in a converter list sends nothing. The indicator's fields, selections and
        // scheme stay as they were.
        box->setCurrentIndex(24);
        emit box->activated(24);
        QVERIFY(b.port.written.isEmpty());
        QCOMPARE(b.snapshot(), before);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot as a test,
// calling init and cleanup around each.
QTEST_MAIN(TestExtDev)
#include "tst_ext_dev.moc"
