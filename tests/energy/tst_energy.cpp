// The energy page in the real window on test doubles: the counters, the clearing date, the clear
// command with its question, both power-profile readings with their time stamps, stops and
// record counts, the tables and the charts.
#include "frame_util.h"
#include "measure_page.h"
#include "profile_plot.h"
#include "profile_table.h"
#include "profiles.h"
#include "scoped_locale.h"
#include "window_rig.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <cstring>
#include <ctime>
#include <random>

using namespace tavro;
using namespace tavro::test;

namespace {

// Index of the energy tab in the window's PageControl1. EnergyRig makes this tab visible and
// current, and the tests that leave the page switch from it to index 0.
constexpr int kEnergyPage = 4;
// A raw 32-bit value with every bit set. The counter test expects it to show as 0.0000, and the
// chart test puts it in a record's R+ value to get a point that is not plotted.
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

// TZ for one scope, given back (or removed again) when the scope ends.
class ScopedTimeZone {
public:
    // Both whether TZ was set and its old value are kept. qgetenv gives an empty array for an
    // unset variable, so the flag alone tells the destructor whether to restore TZ or remove it.
    explicit ScopedTimeZone(const QByteArray &tz) : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C runtime read the new TZ now. Local-time conversions made later in the
        // scope then use this zone and not the one read before.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Restoring only when TZ existed before keeps an unset TZ unset, rather than turning it
        // into an empty zone string.
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        // The runtime is told again, so later tests convert in the zone they started with.
        tzset();
    }
    // Copying is forbidden: two copies would restore TZ twice, and the second would undo whatever
    // was set in between.
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    // True when TZ existed at construction, even if its value was empty.
    bool had_;
    QByteArray saved_;
};

// The question before the clear command, answered by the test.
struct ScriptedQuestion : Question {
    // Returned from every ask. The default yes lets the clear command go ahead, and
    // clearCommandNeedsAYes sets it to false.
    bool answer = true;
    // Every question text, in the order asked. The tests compare the whole list, so a second
    // question would show up as a failure.
    QStringList asked;
    bool ask(const QString &text) override
    {
        asked << text;
        return answer;
    }
};

// Copies the float's bytes into an integer of the same size, so a test can write a float as the
// raw word the device sends. For example, the raw word 0x3F800000 used below shows as 1.0000.
std::uint32_t bitsOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Two bytes, most significant first. For example, 2318 becomes 0x09, 0x0E.
QByteArray word(int v)
{
    return bytes({(v >> 8) & 0xFF, v & 0xFF});
}

// A 32-bit value as two big-endian words, high word first, so its four bytes go out most
// significant first.
QByteArray single(std::uint32_t bits)
{
    return word(int(bits >> 16)) + word(int(bits & 0xFFFF));
}

// One profile record: the four energy values as raw bits, in the table's order A+, A-, R+, R-,
// then the 16-bit status word.
struct Rec {
    std::array<std::uint32_t, 4> values;
    // Decoded by StatusText3min and StatusText30min, whose expected texts are listed in
    // statusTexts_data.
    int status;
};

// Takes floats so a test can give plain numbers; bitsOf turns each into the raw bits the answer
// carries.
Rec rec(float ap, float am, float rp, float rm, int status)
{
    return {{bitsOf(ap), bitsOf(am), bitsOf(rp), bitsOf(rm)}, status};
}

// Four 4-byte values and a 2-byte status make 18 bytes per record. Ten of them fill a 3-minute
// answer: 5 header bytes + 180 + 2 check bytes = 187, the length the page waits for.
QByteArray recordBytes(const Rec &r)
{
    QByteArray out;
    for (std::uint32_t v : r.values)
        out += single(v);
    return out + word(r.status);
}

// A function-20 answer: byte 3 as given (its high four bits count the records), the records,
// and filler records up to `room`, so the answer has the length the request expects.
QByteArray profileAnswer(int byte3, const QList<Rec> &records, int room)
{
    // Records the test gives come first, at the start of the body, in the order given.
    QByteArray body;
    for (const Rec &r : records)
        body += recordBytes(r);
    // Filler records are zero values with status 0x0300. They pad the body to room records, so a
    // short count still yields a frame of the expected length.
    while (body.size() < room * kProfileRecordBytes)
        body += recordBytes(rec(0, 0, 0, 0, 0x0300));
    // The third byte is the length of everything after it except the check: byte 3, the zero byte
    // and the body. For ten records that is 2 + 180 = 182.
    QByteArray f = bytes({1, 0x14, 2 + int(body.size()), byte3, 0});
    // The check is computed over the finished frame, so a test that alters a byte afterwards gets
    // a frame the link rejects.
    return withCrc(f + body);
}

// Record i, counted from `from`, has A+ = i + 0.5, A- = i, fixed R+ and R-, and status 0x0300 | i.
// The table therefore shows i.500 in column 2 and the id i in the note. For example, record 10
// shows 10.500.
QList<Rec> numbered(int n, int from = 0)
{
    QList<Rec> out;
    // from + i sits in the status's low byte, so at most 255 records stay distinct there.
    for (int i = 0; i < n; ++i)
        out << rec(float(from + i) + 0.5f, float(from + i), 1000.25f, 0.125f, 0x0300 | (from + i));
    return out;
}

// The clearing date as its words are read: second, minute, hour, day, month, year, then a seventh
// word. clearTime_data shows that the seventh word does not appear in the label.
QByteArray dateWords(const QList<int> &words)
{
    QByteArray data;
    for (int w : words)
        data += word(w);
    return data;
}

// The answer as the link hands it to a handler.
Response responseOf(const QByteArray &frame)
{
    // Wraps the frame's bytes and length so that ShowEnergy and ShowClearTime can be called
    // directly, without the link checking the length first.
    return Response{reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())};
}

qint64 localMs(const QString &text)
{
    // The text is read as local time in whatever TZ is in force. Under each ScopedTimeZone the
    // same text therefore gives a different epoch, and the page must turn it back into the same
    // wall-clock times. Q_ASSERT only checks in debug builds.
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    Q_ASSERT(t.isValid());
    return t.toMSecsSinceEpoch();
}

// One window on test doubles with the energy tab showing, plus helpers for driving and answering
// the two profile readings.
struct EnergyRig : WindowRig {
    // Bound while members are initialised. The WindowRig base is constructed before members, so
    // the window that sTabSheet8 reaches already exists.
    EnergyPage &page = *sTabSheet8();
    // Declared after page but handed to it only in the constructor body, after every member
    // exists.
    ScriptedQuestion question;

    EnergyRig()
    {
        // The tab is hidden until made visible. Leaving it later, by changing the current index,
        // is how two tests end a reading.
        window->PageControl1->setTabVisible(kEnergyPage, true);
        window->PageControl1->setCurrentIndex(kEnergyPage);
        // From here on, the clear command's question goes to the scripted answer.
        page.setQuestion(&question);
    }
    QString status() const { return window->StatusPanel1->text(); }
    // Frames written to the fake port so far. The tests compare counts before and after an answer
    // to tell whether the page sent a next request.
    int sent() const { return int(port.written.size()); }
    // The pause before a profile reading's next request.
    FakeTimer *pause() const { return timer("TimerProfilePause"); }
    // The pause runs out, the clock moving on by it; false when none was running.
    bool pauseEnds()
    {
        // A reading between requests has its pause running; when the reading has ended, nothing is
        // active and the test learns that from false.
        if (!pause()->isActive())
            return false;
        // The clock is moved first, by the pause's own interval (500 ms or 100 ms in the tests).
        // Answer-time and time-stamp logic then sees the pause as having taken place.
        clock.advance(pause()->interval());
        // fire's result is returned, so a pause stopped in the meantime reports false.
        return pause()->fire();
    }
    void startReading(bool threeMinute)
    {
        // The visible profile sheet decides which reading sBitBtn4 starts: sTabSheet1 for the
        // 3-minute profile, sTabSheet2 for the 30-minute one.
        page.sPageControlEn->setCurrentWidget(threeMinute ? page.sTabSheet1 : page.sTabSheet2);
        page.sBitBtn4->click();
    }
    // Answers every 30-minute request with the next record, each pause running out, until the
    // page sends no more.
    int answerThirtyMinuteRecords(int limit = 200)
    {
        // The limit keeps a reading that never stops from looping forever. Each pass needs an
        // outstanding 30-minute record request, so the clearing-date read must already be
        // answered.
        int answered = 0;
        while (answered < limit && link().WaitAnsw() && link().SentTag() == RequestTag::Profile30min) {
            const int before = sent();
            // Each answer is one record whose A+ equals how many came before it: 0, 1, 2, and so
            // on.
            port.receive(profileAnswer(0x10, {rec(float(answered), 1, 2, 3, 0x0300)}, 1));
            ++answered;
            // The next request leaves only when the pause runs out, so it is run before the count
            // is compared.
            pauseEnds();
            // No new frame after the pause means the page ended the reading on this answer, as it
            // does on reaching the record before the clearing.
            if (sent() == before)
                break;
        }
        return answered;
    }
    QStringList column(ProfileTable *table, int c) const
    {
        // The cells of column c in every row, including an empty last row, which shows up as empty
        // strings.
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->cell(r, c);
        return out;
    }
};

// A function-20 request: device, 0x14, the byte 0x0C, then file, first record and a word of 8 per
// record. The 3-minute reading uses file 0 in blocks of ten, and the 30-minute reading uses file
// 10 one record at a time.
QByteArray read20Frame(int slave, int file, int first, int count)
{
    return withCrc(bytes({slave, 0x14, 0x0C}) + word(file) + word(first) + word(8 * count));
}

// A function-3 read of count words from reg. The answer holds 5 + 2 * count bytes: 21 for the
// eight counter words at 2560 and 19 for the seven date words at 2318.
QByteArray read03Frame(int slave, int reg, int count)
{
    return withCrc(bytes({slave, 0x03}) + word(reg) + word(count));
}

} // namespace

// The energy page's behaviour, checked slot by slot. Each slot builds its own EnergyRig and
// answers the page's requests itself through the fake port, so every exchange happens in the order
// the test writes.
class TestEnergy : public QObject {
    Q_OBJECT
private slots:
    // ---- pure parts --------------------------------------------------------------------------

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("threeMinute");
        QTest::addColumn<QString>("thirtyMinute");
        // Taken together, the rows require that a low byte of 0xFF means "отключен"; otherwise bit
        // 8 set means summer, bit 9 clear adds the leading "*", and the 30-minute text leaves the
        // id out.
        QTest::newRow("off 0x03FF") << 0x03FF << "отключен"
                                    << "отключен";
        QTest::newRow("off, no bits 0x00FF") << 0x00FF << "отключен"
                                             << "отключен";
        QTest::newRow("summer 0x0305") << 0x0305 << "id:05 сезон:лето"
                                       << " сезон:лето";
        QTest::newRow("summer, marked 0x0105") << 0x0105 << "*id:05 сезон:лето"
                                               << "* сезон:лето";
        QTest::newRow("winter, marked 0x0005") << 0x0005 << "*id:05 сезон:зима"
                                               << "* сезон:зима";
        QTest::newRow("winter 0x0200") << 0x0200 << "id:00 сезон:зима"
                                       << " сезон:зима";
        QTest::newRow("summer, marked 0x0100") << 0x0100 << "*id:00 сезон:лето"
                                               << "* сезон:лето";
        // The low byte 0x7B is 123, so the id can take three digits; the high byte's clear bit 9
        // marks it and its clear bit 8 makes it winter.
        QTest::newRow("three digits 0xFC7B") << 0xFC7B << "*id:123 сезон:зима"
                                             << "* сезон:зима";
        QTest::newRow("high bits only 0xFF00") << 0xFF00 << "id:00 сезон:лето"
                                               << " сезон:лето";
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, threeMinute);
        QFETCH(QString, thirtyMinute);
        QCOMPARE(StatusText3min(std::uint16_t(status)), threeMinute);
        QCOMPARE(StatusText30min(std::uint16_t(status)), thirtyMinute);
    }

    void intervalStamps_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("stamp");
        // Stamps are in seconds: the time is floored to a whole interval, then one interval is
        // subtracted per index. For example, 1 979 999 ms is 1979 s, which floors to 1800, and
        // index 9 gives 1800 - 1620 = 180.
        QTest::newRow("on a boundary") << qint64(1800'000) << 180 << 0 << qint64(1800);
        QTest::newRow("milliseconds before the next") << qint64(1979'999) << 180 << 0 << qint64(1800);
        QTest::newRow("tenth record") << qint64(1979'999) << 180 << 9 << qint64(1800 - 9 * 180);
        // 5399 s floors to 3600 with an interval of 1800, and index 1 takes it back to 1800.
        QTest::newRow("30 minutes") << qint64(5399'000) << 1800 << 1 << qint64(1800);
        // -1 ms gives -180, not 0, so the flooring rounds toward minus infinity rather than toward
        // zero.
        QTest::newRow("before the epoch") << qint64(-1) << 180 << 0 << qint64(-180);
    }
    void intervalStamps()
    {
        QFETCH(qint64, nowMs);
        QFETCH(int, interval);
        QFETCH(int, index);
        QFETCH(qint64, stamp);
        QCOMPARE(IntervalStamp(nowMs, interval, index), stamp);
    }

    void headerLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("textWidth");
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        // Text narrower than the cell is not split. A text exactly as wide as the cell is, as the
        // third row shows.
        QTest::newRow("fits") << "А +" << 20 << 80 << false << "А +"
                              << "";
        QTest::newRow("one word too wide") << "Примечание" << 100 << 60 << true << "Примечание"
                                           << "";
        QTest::newRow("as wide as the cell") << "Дата" << 50 << 50 << true << "Дата"
                                             << "";
        // The first two words go on two lines; any third word is dropped, and surrounding blanks
        // are trimmed before splitting.
        QTest::newRow("two words") << "Активная энергия" << 120 << 80 << true << "Активная"
                                   << "энергия";
        QTest::newRow("third word left out") << "А б в" << 120 << 80 << true << "А"
                                             << "б";
        QTest::newRow("blanks around") << "  А  б " << 120 << 80 << true << "А"
                                       << "б";
    }
    void headerLines()
    {
        QFETCH(QString, text);
        QFETCH(int, textWidth);
        QFETCH(int, cellWidth);
        QFETCH(bool, split);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        // Pure layout: only the given widths decide, with no font or widget involved.
        const ProfileHeader::Lines lines = ProfileHeader::HeaderLines(text, textWidth, cellWidth);
        QCOMPARE(lines.split, split);
        QCOMPARE(lines.upper, upper);
        QCOMPARE(lines.lower, lower);
    }

    // ---- the page as built -------------------------------------------------------------------

    void tablesAsBuilt()
    {
        EnergyRig rig;
        EnergyPage &p = rig.page;
        // Which inner sheets the page starts on, checked before any reading changes them.
        QCOMPARE(p.sPageControl2->currentWidget(), p.sTabSheet5);
        QCOMPARE(p.sPageControl3->currentWidget(), p.sTabSheet7);
        QVERIFY(!p.sBitBtnStopReadEn->isEnabled());
        QVERIFY(p.sBitBtnStopReadEn->text().isEmpty());
        QVERIFY(!p.sBitBtnStopReadEn->icon().isNull());
        // Both tables share their layout and differ only in the width of the four value columns:
        // 80 for 3-minute and 90 for 30-minute.
        for (auto [table, width] : {std::pair{p.StringGrid3min, 80}, std::pair{p.StringGrid30min, 90}}) {
            QCOMPARE(table->columnCount(), 7);
            QCOMPARE(table->rowCount(), 1); // the header and one empty row
            QStringList header;
            for (int c = 0; c < 7; ++c)
                header << table->horizontalHeaderItem(c)->text();
            QCOMPARE(header, QStringList({"Дата", "Время", "А +", "А -", "Р +", "Р -", "Примечание"}));
            QCOMPARE(table->columnWidth(0), 50);
            QCOMPARE(table->columnWidth(1), 70);
            for (int c = 2; c < 6; ++c)
                QCOMPARE(table->columnWidth(c), width);
            // The note column takes what the others leave, less 12. With width 80: 700 - 50 - 70 -
            // 320 - 12 = 248.
            QCOMPARE(table->noteWidthFor(700), 700 - 50 - 70 - 4 * width - 12);
            // 300 would leave a negative width, so the result is raised to 20.
            QCOMPARE(table->noteWidthFor(300), 20); // never less than a narrow column
            QCOMPARE(table->verticalHeader()->defaultSectionSize(), 20);
            // A header 33 pixels high holds two lines of split header text; its size hint must
            // agree, or the layout could change it.
            QCOMPARE(table->horizontalHeader()->height(), 33);
            QCOMPARE(table->horizontalHeader()->sizeHint().height(), 33);
            QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // "Примечание" follows the table's width as the window lays it out.
        rig.window->show();
        for (QWidget *sheet : {p.sTabSheet1, p.sTabSheet2}) {
            p.sPageControlEn->setCurrentWidget(sheet);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        for (ProfileTable *table : {p.StringGrid3min, p.StringGrid30min}) {
            // Once the 30-minute sheet was selected last, the 3-minute table may be hidden; only
            // its width is then checked.
            QVERIFY(table->isVisible() || table == p.StringGrid3min);
            QVERIFY(table->width() > 400);
            QCOMPARE(table->columnWidth(6), table->noteWidthFor(table->width()));
        }
        for (const char *name : {"Chart3min", "Chart2"})
            QVERIFY(rig.find<ProfilePlot>(name));
        QCOMPARE(p.Chart3min->parentWidget(), p.sTabSheet3);
        QCOMPARE(p.Chart2->parentWidget(), p.sTabSheet6);
    }

    // The header is filled, framed light above and left, dark below and right.
    void headerIsDrawnIn3d()
    {
        EnergyRig rig;
        ProfileTable *table = rig.page.StringGrid30min;
        // Fixed sizes make the pixel positions read below predictable.
        table->resize(700, 300);
        QHeaderView *header = table->horizontalHeader();
        header->resize(header->width(), 33);
        const QImage image = header->grab().toImage();
        const QPalette colours = header->palette();
        // The grab is scaled by the screen's pixel ratio, so logical coordinates are multiplied by
        // it before pixels are read.
        const qreal ratio = image.devicePixelRatio();
        auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)).rgb(); };
        // Sampling the middle of section 2 avoids its text, which is centred in the section.
        const int mid = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
        QCOMPARE(at(mid, 0), colours.color(QPalette::Light).rgb());
        // Row 32 is the last of the 33 pixels, where the dark lower edge lies.
        QCOMPARE(at(mid, 32), colours.color(QPalette::Dark).rgb());
        QCOMPARE(at(header->sectionViewportPosition(2), 16), colours.color(QPalette::Light).rgb());
        // The pixel just before section 3 is section 2's right edge, which is dark.
        QCOMPARE(at(header->sectionViewportPosition(3) - 1, 16), colours.color(QPalette::Dark).rgb());
        // Three pixels in from the corner lies the fill, drawn in the palette's Button colour.
        QCOMPARE(at(header->sectionViewportPosition(2) + 3, 3), colours.color(QPalette::Button).rgb());
    }

    void cellPlacement()
    {
        const QRect cell(100, 40, 50, 20);
        // The date and time columns get their text rect moved 10 pixels right and narrowed by the
        // same amount.
        QCOMPARE(ProfileCellDelegate::TextRect(cell, 0), QRect(110, 40, 40, 20));
        QCOMPARE(ProfileCellDelegate::TextRect(cell, 1), QRect(110, 40, 40, 20));
        for (int c = 2; c < 7; ++c) {
            // The other columns draw across the whole cell, centred.
            QCOMPARE(ProfileCellDelegate::TextRect(cell, c), cell);
            QCOMPARE(ProfileCellDelegate::TextAlignment(c), Qt::Alignment(Qt::AlignCenter));
        }
        QCOMPARE(ProfileCellDelegate::TextAlignment(0), Qt::AlignLeft | Qt::AlignVCenter);
    }

    // ---- energy counters ---------------------------------------------------------------------

    void counters_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QList<quint32>>("raw");
        QTest::addColumn<QStringList>("texts");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        // The English locale shows 1234567.875 without group separators and always with four
        // decimals, unlike the profile tables, which group and use three.
        QTest::newRow("4000 without grouping")
            << english << QList<quint32>{0x457A0000u, bitsOf(-1.5f), bitsOf(0.1f), bitsOf(1234567.875f)}
            << QStringList{"4000.0000", "-1.5000", "0.1000", "1234567.8750"};
        QTest::newRow("locale's separator") << german << QList<quint32>{0x457A0000u, bitsOf(-1.5f), bitsOf(0.1f), 0u}
                                            << QStringList{"4000,0000", "-1,5000", "0,1000", "0,0000"};
        // An all-ones counter shows 0.0000, while its neighbours are read as usual.
        QTest::newRow("all ones is not consulted")
            << english << QList<quint32>{kAllOnes, kAllOnes, 0x457A0000u, kAllOnes}
            << QStringList{"0.0000", "0.0000", "4000.0000", "0.0000"};
        // Any NaN bit pattern shows as "NAN", whatever its sign and payload bits.
        QTest::newRow("not a number, infinities")
            << english << QList<quint32>{0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0xFF800000u}
            << QStringList{"NAN", "NAN", "INF", "-INF"};
    }
    void counters()
    {
        QFETCH(QLocale, locale);
        QFETCH(QList<quint32>, raw);
        QFETCH(QStringList, texts);
        // The locale is set before the rig is built, so the page is created under it.
        const ScopedLocale scoped(locale);
        EnergyRig rig;
        rig.page.sBitBtnReadEnergy->click();
        // The button reads eight words from register 2560, and the link then waits for 21 bytes.
        QCOMPARE(rig.port.lastFrame(), read03Frame(1, 2560, 8));
        QCOMPARE(rig.link().WaitLen(), 21);
        QByteArray data;
        for (quint32 r : raw)
            data += single(r);
        // readAnswer is expected to wrap the data in a function-3 answer to device 1 with a valid
        // check.
        rig.port.receive(readAnswer(1, data));
        EnergyPage &p = rig.page;
        QCOMPARE(QStringList({p.sLabelsEnergyAp->text(), p.sLabelsEnergyAm->text(), p.sLabelsEnergyRp->text(),
                              p.sLabelsEnergyRm->text()}),
                 texts);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // An answer that holds fewer counters than asked is not the read's answer: the counters read
    // before stay and the read waits on. Given one, the decoder shows no number for the missing ones.
    void countersOfAShortAnswer()
    {
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        rig.page.sBitBtnReadEnergy->click();
        // A full answer first, so the labels hold values that a rejected answer must leave alone.
        rig.port.receive(readAnswer(1, single(0x457A0000u).repeated(4)));
        QCOMPARE(rig.page.sLabelsEnergyRm->text(), QStringLiteral("4000.0000"));
        rig.page.sBitBtnReadEnergy->click();
        // Two counters give a 13-byte frame, not the 21 waited for: the link counts it as stray
        // and keeps waiting.
        rig.port.receive(readAnswer(1, single(0x3F800000u) + single(0x40000000u)));
        QCOMPARE(rig.page.sLabelsEnergyAp->text(), QStringLiteral("4000.0000"));
        QCOMPARE(rig.link().statistics().CntStray, 1u);
        QVERIFY(rig.link().WaitAnsw());

        // 21 bytes as expected, but the byte count says eight data bytes.
        QByteArray answer = bytes({1, 3, 8}) + single(0x3F800000u) + single(0x40000000u) + QByteArray(8, '\0');
        answer = withCrc(answer);
        // Passed to the decoder directly, with the byte count saying two counters; the labels with
        // no data behind them end up empty.
        rig.page.ShowEnergy(responseOf(answer));
        QCOMPARE(rig.page.sLabelsEnergyAp->text(), QStringLiteral("1.0000"));
        QCOMPARE(rig.page.sLabelsEnergyAm->text(), QStringLiteral("2.0000"));
        QVERIFY(rig.page.sLabelsEnergyRp->text().isEmpty());
        QVERIFY(rig.page.sLabelsEnergyRm->text().isEmpty());
    }

    // ---- clearing date -----------------------------------------------------------------------

    void clearTime_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("error");
        const QString none;
        // The error message quotes the date as the page formats it, even when parts are out of
        // range.
        auto bad = [](const char *text) {
            return QStringLiteral("'%1' — недопустимые дата и время").arg(QString::fromUtf8(text));
        };
        QTest::newRow("end of November") << QList<int>{59, 59, 23, 30, 11, 2011, 0} << "30.11.2011  23:59:59" << none;
        // The seventh word, 77 here, leaves the label unchanged, and one-digit parts get a leading
        // zero.
        QTest::newRow("one-digit numbers") << QList<int>{0, 7, 9, 5, 3, 2012, 77} << "05.03.2012  09:07:00" << none;
        // Year 9 shows with two digits, while years from 1000 show with four.
        QTest::newRow("year 9") << QList<int>{0, 0, 0, 1, 1, 9, 0} << "01.01.09  00:00:00" << none;
        QTest::newRow("29 February of a leap year")
            << QList<int>{1, 2, 3, 29, 2, 2024, 0} << "29.02.2024  03:02:01" << none;
        QTest::newRow("month 13") << QList<int>{0, 0, 12, 30, 13, 2011, 0} << none << bad("30.13.2011  12:00:00");
        QTest::newRow("day 0") << QList<int>{0, 0, 12, 0, 5, 2011, 0} << none << bad("00.05.2011  12:00:00");
        QTest::newRow("30 February") << QList<int>{0, 0, 12, 30, 2, 2012, 0} << none << bad("30.02.2012  12:00:00");
        QTest::newRow("29 February of 2023")
            << QList<int>{0, 0, 12, 29, 2, 2023, 0} << none << bad("29.02.2023  12:00:00");
        QTest::newRow("hour 24") << QList<int>{0, 0, 24, 1, 5, 2011, 0} << none << bad("01.05.2011  24:00:00");
        QTest::newRow("minute 60") << QList<int>{0, 60, 1, 1, 5, 2011, 0} << none << bad("01.05.2011  01:60:00");
        QTest::newRow("second 60") << QList<int>{60, 0, 1, 1, 5, 2011, 0} << none << bad("01.05.2011  01:00:60");
        QTest::newRow("year 9999") << QList<int>{59, 59, 23, 31, 12, 9999, 0} << "31.12.9999  23:59:59" << none;
        QTest::newRow("year 10000") << QList<int>{0, 0, 0, 1, 1, 10000, 0} << none << bad("01.01.10000  00:00:00");
        // A year of 0 is invalid even though every other part is in range.
        QTest::newRow("year 0") << QList<int>{0, 0, 0, 1, 1, 0, 0} << none << bad("01.01.00  00:00:00");
        QTest::newRow("never cleared, all zero")
            << QList<int>{0, 0, 0, 0, 0, 0, 0} << none << bad("00.00.00  00:00:00");
        // Each all-ones word is 65535 and is shown as such in the message.
        QTest::newRow("all ones") << QList<int>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF} << none
                                  << bad("65535.65535.65535  65535:65535:65535");
    }
    // Read by its own button; a date that is no date leaves no date in the label, not even the
    // one read before.
    void clearTime()
    {
        QFETCH(QList<int>, words);
        QFETCH(QString, label);
        QFETCH(QString, error);
        EnergyRig rig;
        QLabel *shown = rig.page.sLabelClrEnergyTime;
        rig.page.sBitBtnReadClrEnergyTime->click();
        QCOMPARE(rig.port.lastFrame(), read03Frame(1, 2318, 7));
        QCOMPARE(rig.link().WaitLen(), 19);
        // A valid date read first proves that the invalid one below clears the label, not merely
        // leaves it empty.
        rig.port.receive(readAnswer(1, dateWords({1, 1, 1, 1, 1, 2001, 0})));
        QCOMPARE(shown->text(), QStringLiteral("01.01.2001  01:01:01"));

        rig.page.sBitBtnReadClrEnergyTime->click();
        rig.port.receive(readAnswer(1, dateWords(words)));
        QCOMPARE(shown->text(), label);
        QCOMPARE(rig.messages.shown, error.isEmpty() ? QStringList() : QStringList{error});
        // The exchange itself succeeded, so the status reports success even when the date is
        // rejected.
        QCOMPARE(rig.status(), QStringLiteral("  Операция завершена успешно"));
        // The answer ends the read; nothing stays outstanding.
        QVERIFY(!rig.link().WaitAnsw());
    }

    // A clearing date without its year is not the read's answer; given one, the decoder finds no date.
    void clearTimeOfAShortAnswer()
    {
        EnergyRig rig;
        rig.page.sBitBtnReadClrEnergyTime->click();
        // Five words make a shorter frame than the 19 bytes waited for, so it is stray and no
        // message is shown.
        rig.port.receive(readAnswer(1, dateWords({0, 0, 12, 1, 5})));
        QCOMPARE(rig.link().statistics().CntStray, 1u);
        QVERIFY(rig.link().WaitAnsw());
        QVERIFY(rig.messages.shown.isEmpty());

        // 19 bytes in all, but the byte count leaves out the year.
        QByteArray answer = bytes({1, 3, 10}) + dateWords({0, 0, 12, 1, 5, 2011, 0});
        answer = withCrc(answer);
        // Here the frame is 19 bytes long, but its count byte of 10 covers only five words, so the
        // decoder sees no year.
        rig.page.ShowClearTime(responseOf(answer).data());
        QVERIFY(rig.page.sLabelClrEnergyTime->text().isEmpty());
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown.first().endsWith(QStringLiteral("— недопустимые дата и время")));
    }

    // ---- clear command -----------------------------------------------------------------------

    void clearCommand_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("echo") << "echo";
        QTest::newRow("no answer") << "timeout";
        QTest::newRow("exception") << "exception";
        QTest::newRow("bad check, then no answer") << "crc";
    }
    void clearCommand()
    {
        QFETCH(QString, outcome);
        EnergyRig rig;
        // The device address of the clear frame comes from Edit12, as the 7 in the expected frame
        // shows.
        rig.page.Edit12->setText(QStringLiteral("7"));
        QPushButton *clear = rig.page.sBitBtnEnClear;
        FakeTimer *answer = rig.answerTimer();

        clear->click();
        QCOMPARE(rig.question.asked, QStringList{QStringLiteral("Очистить накопленную информацию прибора?")});
        // A function-6 frame, whose exact echo is the success answer.
        QCOMPARE(rig.port.lastFrame(), withCrc(bytes({7, 0x06, 0x02, 0x1A, 0x00, 0x00})));
        QCOMPARE(rig.status(), QStringLiteral("  Ждите. Идет очистка информации..."));
        // The button stays disabled while the answer is awaited, so the command cannot be sent
        // twice.
        QVERIFY(!clear->isEnabled());
        QVERIFY(answer->isActive());
        // The clear command waits ten seconds instead of the usual answer time.
        QCOMPARE(answer->interval(), kClearAnswerTimeoutMs);
        QCOMPARE(kClearAnswerTimeoutMs, 10000);

        if (outcome == QLatin1String("echo")) {
            // The device echoes the request byte for byte.
            rig.port.receive(withCrc(bytes({7, 0x06, 0x02, 0x1A, 0x00, 0x00})));
            QCOMPARE(rig.messages.shown, QStringList{QStringLiteral("Информация записана ")});
        } else if (outcome == QLatin1String("timeout")) {
            QVERIFY(answer->fire());
            QCOMPARE(rig.status(), QStringLiteral("  Нет ответа от устройства !"));
        } else if (outcome == QLatin1String("exception")) {
            // 0x86 is function 6 with the high bit set, carrying exception code 4, which is shown
            // as its text.
            rig.port.receive(withCrc(bytes({7, 0x86, 0x04})));
            QCOMPARE(rig.messages.shown, QStringList{QStringLiteral("Невосстанавливаемая ошибка")});
        } else {
            QByteArray bad = withCrc(bytes({7, 0x06, 0x02, 0x1A, 0x00, 0x00}));
            // Changing a byte after the check was computed makes the frame fail its check, so it
            // is not taken as the answer.
            bad[5] = char(0x01);
            rig.port.receive(bad);
            QVERIFY(!clear->isEnabled()); // still outstanding
            QVERIFY(rig.link().WaitAnsw());
            // Only the timeout ends the exchange then, and it shows no message.
            QVERIFY(answer->fire());
            QVERIFY(rig.messages.shown.isEmpty());
        }
        // Every outcome gives the button back and leaves nothing outstanding.
        QVERIFY(clear->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());

        // A later read waits the usual time again.
        rig.page.sBitBtnReadEnergy->click();
        // The longer timeout was for the clear command only; the next read sets the usual one
        // again.
        QCOMPARE(answer->interval(), kAnswerTimeoutMs);
    }

    void clearCommandNeedsAYes()
    {
        EnergyRig rig;
        rig.question.answer = false;
        rig.page.sBitBtnEnClear->click();
        QCOMPARE(rig.question.asked.size(), 1);
        // Refusing the question sends nothing and leaves the status empty.
        QVERIFY(rig.port.written.isEmpty());
        QVERIFY(rig.page.sBitBtnEnClear->isEnabled());
        QVERIFY(rig.status().isEmpty());
        QVERIFY(!rig.link().WaitAnsw());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Without a logical number nothing can be sent, so nothing is asked either.
    void clearCommandWithoutALogicalNumber()
    {
        EnergyRig rig;
        // A non-number in TStuning's Edit2 gives one message, no question and no frame.
        rig.TStuning()->Edit2->setText(QStringLiteral("x"));
        rig.page.sBitBtnEnClear->click();
        QVERIFY(rig.question.asked.isEmpty());
        QVERIFY(rig.port.written.isEmpty());
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.page.sBitBtnEnClear->isEnabled());
    }

    void clearCommandOnAPortThatFails()
    {
        EnergyRig rig;
        // The fake port refuses to open. The message names the port, and the button is enabled
        // again.
        rig.port.failOpen = true;
        rig.page.sBitBtnEnClear->click();
        QVERIFY(rig.page.sBitBtnEnClear->isEnabled());
        QVERIFY(!rig.messages.shown.isEmpty());
        QVERIFY(rig.messages.shown.first().startsWith(QStringLiteral("Ошибка при чтении номера порта: COM ")));
    }

    // ---- 3-minute profile --------------------------------------------------------------------

    void threeMinuteReading()
    {
        // The zone and the locale are both fixed, so the dates, times and grouped numbers below
        // can be written out exactly.
        const ScopedTimeZone zone("MSK-3");
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        EnergyPage &p = rig.page;
        ProfileTable *table = p.StringGrid3min;
        rig.clock.now = localMs(QStringLiteral("2024-03-05 10:47:10.250"));
        rig.startReading(true);
        // The first block asks for ten records from file 0 starting at record 0, and the link
        // waits for 187 bytes.
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 0, 0, 10));
        QCOMPARE(rig.link().WaitLen(), 187);
        QVERIFY(p.sBitBtnStopReadEn->isEnabled());
        QCOMPARE(table->rowCount(), 1);
        // No pause comes before the first request, only between requests.
        QVERIFY(!rig.pause()->isActive()); // the first block is asked for at once

        QList<Rec> first = numbered(10);
        first[0] = rec(1234.5f, 0.0f, -2.25f, 1e6f, 0x0305);
        first[1] = rec(1, 2, 3, 4, 0x03FF);
        first[2] = rec(1, 2, 3, 4, 0x0105);
        first[3] = rec(1, 2, 3, 4, 0x0005);
        rig.port.receive(profileAnswer(0xA0, first, 10));
        // Ten rows and one empty row after them, which waits for the next block.
        QCOMPARE(table->rowCount(), 11);
        QCOMPARE(rig.sent(), 1);
        // A 500 ms pause comes between the two blocks.
        QCOMPARE(rig.pause()->interval(), 500);
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 0, 10, 10));
        QCOMPARE(p.sLabelDataReadEn->text(), QStringLiteral("05.03.2024"));
        // The labels show the date and time of the last shown record: 10:18 after the first block,
        // 09:48 after the second.
        QCOMPARE(p.sLabelTimeReadEn->text(), QStringLiteral("10:18:00"));

        rig.port.receive(profileAnswer(0xA0, numbered(10, 10), 10));
        // The reading ends after two blocks, and the empty row is removed then.
        QCOMPARE(table->rowCount(), 20); // the empty row after the last record went
        QVERIFY(!p.sBitBtnStopReadEn->isEnabled());
        QCOMPARE(rig.sent(), 2);
        QVERIFY(!rig.pause()->isActive());
        QCOMPARE(p.sLabelTimeReadEn->text(), QStringLiteral("09:48:00"));

        QCOMPARE(
            QStringList({table->cell(0, 0), table->cell(0, 1), table->cell(0, 2), table->cell(0, 3), table->cell(0, 4),
                         table->cell(0, 5), table->cell(0, 6)}),
            QStringList({"05.03", "10:45:00", "1,234.500", "0.000", "-2.250", "1,000,000.000", "id:05 сезон:лето"}));
        QCOMPARE(table->cell(1, 6), QStringLiteral("отключен"));
        QCOMPARE(table->cell(2, 6), QStringLiteral("*id:05 сезон:лето"));
        QCOMPARE(table->item(2, 6)->toolTip(), QStringLiteral("*id:05 сезон:лето"));
        QCOMPARE(table->cell(3, 6), QStringLiteral("*id:05 сезон:зима"));
        QCOMPARE(table->cell(9, 1), QStringLiteral("10:18:00"));
        // Record 10, the first of the second block, is 10 × 3 minutes before 10:45, so its stamp
        // is 10:15.
        QCOMPARE(table->cell(10, 1), QStringLiteral("10:15:00"));
        QCOMPARE(table->cell(10, 2), QStringLiteral("10.500"));
        QCOMPARE(table->cell(19, 1), QStringLiteral("09:48:00"));
        QCOMPARE(table->cell(19, 6), QStringLiteral("id:19 сезон:лето"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The answer time on the first page is each exchange's own, from its request to its last byte:
    // a record read sent by the previous answer's handler, after its pause, is timed from its own send.
    void answerTimeOfAProfileRecordIsItsOwn()
    {
        EnergyRig rig;
        QLabel *shown = rig.TS_Tavro()->StaticTextTimeMeasure;
        rig.startReading(false);
        // Each exchange is timed by the fake clock alone, so advancing it before the answer sets
        // the measured time exactly.
        rig.clock.advance(30);
        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
        QCOMPARE(shown->text(), QStringLiteral("0c 30mc"));
        QCOMPARE(rig.pause()->interval(), 500); // the record read leaves after a pause
        // pauseEnds moves the clock 500 ms, but the record request is timed from its own send, so
        // the next answer shows 70, not 570.
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.link().SentTag(), RequestTag::Profile30min);
        rig.clock.advance(70);
        rig.port.receive(profileAnswer(0x10, {rec(5.5f, 1, 2, 3, 0x0100)}, 1));
        QCOMPARE(shown->text(), QStringLiteral("0c 70mc"));
        QVERIFY(rig.pauseEnds());
        rig.clock.advance(1250);
        rig.port.receive(profileAnswer(0x10, {rec(6.5f, 1, 2, 3, 0x0200)}, 1));
        QCOMPARE(shown->text(), QStringLiteral("1c 250mc"));
        // The longest exchange so far is shown beside it.
        QCOMPARE(rig.TS_Tavro()->StaticTextMax->text(), QStringLiteral("1250mc"));
        QVERIFY(rig.pauseEnds());
        rig.page.sBitBtnStopReadEn->click(); // the reading ends with the next answer
        rig.port.receive(profileAnswer(0x10, {rec(7.5f, 1, 2, 3, 0x0300)}, 1));
        // After the stop, this answer ends the reading and nothing stays outstanding.
        QVERIFY(!rig.link().WaitAnsw());

        rig.startReading(true);
        rig.clock.advance(90);
        rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        QCOMPARE(shown->text(), QStringLiteral("0c 90mc"));
    }

    // Byte 3 counts the records; only those the answer holds are shown, ten at most in 187 bytes.
    void recordCounts_data()
    {
        QTest::addColumn<int>("byte3");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0x00 << 0;
        QTest::newRow("three") << 0x30 << 3;
        QTest::newRow("ten") << 0xA0 << 10;
        // Only the high four bits count: 0xAF counts ten, and any count above ten is capped at
        // ten, the most a 187-byte answer holds.
        QTest::newRow("low bits not used") << 0xAF << 10;
        QTest::newRow("eleven claimed") << 0xB0 << 10;
        QTest::newRow("fifteen claimed") << 0xF0 << 10;
    }
    void recordCounts()
    {
        QFETCH(int, byte3);
        QFETCH(int, rows);
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        ProfileTable *table = rig.page.StringGrid3min;
        rig.startReading(true);
        rig.port.receive(profileAnswer(byte3, numbered(10), 10));
        // The shown records plus the empty row waiting for the second block.
        QCOMPARE(table->rowCount(), rows + 1);
        for (int r = 0; r < rows; ++r)
            QCOMPARE(table->cell(r, 2), QStringLiteral("%1.500").arg(r));
        for (int c = 0; c < 7; ++c)
            QVERIFY(table->cell(rows, c).isEmpty());
        // The second block is asked for in any case.
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 0, 10, 10));
        // A second block of none ends the reading and removes the empty row, so exactly the shown
        // records remain.
        rig.port.receive(profileAnswer(0x00, {}, 10));
        QCOMPARE(table->rowCount(), rows);
        QVERIFY(!rig.page.sBitBtnStopReadEn->isEnabled());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A first block of three leaves the rows of records 3 to 9 empty: row k + 1 is record k.
    void secondBlockAfterAShortFirst()
    {
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        ProfileTable *table = rig.page.StringGrid3min;
        rig.startReading(true);
        rig.port.receive(profileAnswer(0x30, numbered(3), 10));
        QVERIFY(rig.pauseEnds());
        // The second block is written from row 10, whatever the first block held, so rows 3 to 9
        // stay blank and the table reaches 12 rows.
        rig.port.receive(profileAnswer(0x20, numbered(2, 10), 10));
        QCOMPARE(table->rowCount(), 12);
        QCOMPARE(table->cell(2, 2), QStringLiteral("2.500"));
        QVERIFY(table->cell(3, 2).isEmpty());
        QVERIFY(table->cell(9, 1).isEmpty());
        QCOMPARE(table->cell(10, 2), QStringLiteral("10.500"));
        QCOMPARE(table->cell(11, 2), QStringLiteral("11.500"));
    }

    // The block that arrives after the stop is still shown; no second block is asked for.
    void stopDuringThreeMinuteReading()
    {
        EnergyRig rig;
        rig.startReading(true);
        rig.page.sBitBtnStopReadEn->click();
        // The stop only raises ProfileStop; the outstanding request is still answered.
        QVERIFY(rig.page.ProfileStop);
        rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        // Ten rows and no empty row, because this answer ends the reading.
        QCOMPARE(rig.page.StringGrid3min->rowCount(), 10);
        QCOMPARE(rig.sent(), 1);
        QVERIFY(!rig.pause()->isActive());
        QVERIFY(!rig.page.sBitBtnStopReadEn->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());
    }

    // A failed exchange stops the reading where it is: rows kept, the empty row too, the stop
    // button still enabled.
    void failureStopsTheReading_data()
    {
        QTest::addColumn<bool>("timeout");
        QTest::newRow("no answer") << true;
        QTest::newRow("exception") << false;
    }
    void failureStopsTheReading()
    {
        QFETCH(bool, timeout);
        EnergyRig rig;
        rig.startReading(true);
        // Five records give five rows plus the empty row, which stays.
        rig.port.receive(profileAnswer(0x50, numbered(5), 10));
        QVERIFY(rig.pauseEnds());
        if (timeout)
            QVERIFY(rig.answerTimer()->fire());
        else
            rig.port.receive(withCrc(bytes({1, 0x94, 0x42})));
        QCOMPARE(rig.page.StringGrid3min->rowCount(), 6);
        // The stop button stays enabled because the failure ended the reading without the usual
        // end of a reading.
        QVERIFY(rig.page.sBitBtnStopReadEn->isEnabled());
        QCOMPARE(rig.sent(), 2);
        // Pressing the stop button now changes nothing; the next reading starts afresh.
        rig.page.sBitBtnStopReadEn->click();
        QCOMPARE(rig.sent(), 2);
        rig.startReading(true);
        // A new reading clears the table back to its single empty row and clears ProfileStop.
        QCOMPARE(rig.page.StringGrid3min->rowCount(), 1);
        QVERIFY(!rig.page.ProfileStop);
    }

    // ---- 30-minute profile -------------------------------------------------------------------

    void thirtyMinuteReading()
    {
        const ScopedTimeZone zone("MSK-3");
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        EnergyPage &p = rig.page;
        ProfileTable *table = p.StringGrid30min;
        rig.clock.now = localMs(QStringLiteral("2024-03-05 10:47:10.250"));
        rig.startReading(false);
        // The 30-minute reading first reads the clearing date; it gives the point at which the
        // reading stops.
        QCOMPARE(rig.port.lastFrame(), read03Frame(1, 2318, 7));
        QCOMPARE(rig.link().SentTag(), RequestTag::ProfileLimit);
        QVERIFY(p.sBitBtnStopReadEn->isEnabled());

        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2024, 0})));
        QCOMPARE(p.sLabelClrEnergyTime->text(), QStringLiteral("01.01.2024  00:00:00"));
        QCOMPARE(rig.sent(), 1);
        // A 500 ms pause before the first record and 100 ms before each later one.
        QCOMPARE(rig.pause()->interval(), 500);
        QVERIFY(rig.pauseEnds());
        // One record at a time from file 10: 5 + 18 + 2 = 25 bytes.
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 10, 0, 1));
        QCOMPARE(rig.link().WaitLen(), 25);

        rig.port.receive(profileAnswer(0x10, {rec(5.5f, 1, 2, 3, 0x0100)}, 1));
        QCOMPARE(rig.sent(), 2);
        QCOMPARE(rig.pause()->interval(), 100);
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 10, 1, 1));
        rig.port.receive(profileAnswer(0x10, {rec(6.5f, 1, 2, 3, 0x0200)}, 1));
        QCOMPARE(rig.sent(), 3);
        QCOMPARE(rig.pause()->interval(), 100);
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 10, 2, 1));
        // Two records plus the empty row.
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->cell(0, 0), QStringLiteral("05.03"));
        // 10:47:10 floors to 10:30:00 on the half-hour, and the next record is 30 minutes earlier.
        QCOMPARE(table->cell(0, 1), QStringLiteral("10:30:00"));
        QCOMPARE(table->cell(0, 2), QStringLiteral("5.500"));
        QCOMPARE(table->cell(0, 6), QStringLiteral("* сезон:лето"));
        QCOMPARE(table->cell(1, 1), QStringLiteral("10:00:00"));
        QCOMPARE(table->cell(1, 6), QStringLiteral(" сезон:зима"));
        QCOMPARE(p.sLabelDataReadEn->text(), QStringLiteral("05.03.2024"));
        QCOMPARE(p.sLabelTimeReadEn->text(), QStringLiteral("10:00:00"));

        // The stop button ends the reading at the next answer, whose record is not shown.
        p.sBitBtnStopReadEn->click();
        rig.port.receive(profileAnswer(0x10, {rec(7.5f, 1, 2, 3, 0x0300)}, 1));
        // The request sent after the last pause makes four frames; the final answer sends none.
        QCOMPARE(rig.sent(), 4);
        // The stop's answer is not shown, and the empty row is removed, leaving the two records.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->cell(1, 2), QStringLiteral("6.500"));
        QVERIFY(!p.sBitBtnStopReadEn->isEnabled());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Whole-hour zones: at 10:47:10 the first 3-minute row is 10:45:00 and the tenth 10:18:00,
    // the first 30-minute row 10:30:00 and the second 10:00:00.
    void timeStamps_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("UTC") << QByteArray("UTC0");
        QTest::newRow("UTC+3") << QByteArray("MSK-3");
        QTest::newRow("UTC-5") << QByteArray("EST5");
        QTest::newRow("UTC+12") << QByteArray("<+12>-12");
        // On 5 March this zone is on winter time, one hour ahead of UTC.
        QTest::newRow("UTC+1 with summer time, in winter") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3");
    }
    void timeStamps()
    {
        QFETCH(QByteArray, tz);
        const ScopedTimeZone zone(tz);
        EnergyRig rig;
        // 999 ms past the second still floors to 10:45:00.
        rig.clock.now = localMs(QStringLiteral("2024-03-05 10:47:10.999"));
        rig.startReading(true);
        rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        QVERIFY(rig.pauseEnds());
        rig.port.receive(profileAnswer(0x00, {}, 10));
        const QStringList three = rig.column(rig.page.StringGrid3min, 1);
        QCOMPARE(three.size(), 10);
        QCOMPARE(three.first(), QStringLiteral("10:45:00"));
        QCOMPARE(three.last(), QStringLiteral("10:18:00"));

        rig.clock.now = localMs(QStringLiteral("2024-03-05 10:47:10.000"));
        rig.startReading(false);
        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2024, 0})));
        QVERIFY(rig.pauseEnds());
        // The clock is set again after the pause moved it, so the records are stamped from
        // 10:47:10.
        rig.clock.now = localMs(QStringLiteral("2024-03-05 10:47:10.000"));
        rig.port.receive(profileAnswer(0x10, {rec(1, 1, 1, 1, 0x0300)}, 1));
        QVERIFY(rig.pauseEnds());
        rig.port.receive(profileAnswer(0x10, {rec(1, 1, 1, 1, 0x0300)}, 1));
        QVERIFY(rig.pauseEnds());
        rig.page.sBitBtnStopReadEn->click();
        rig.port.receive(profileAnswer(0x10, {rec(1, 1, 1, 1, 0x0300)}, 1));
        // The stop's answer is not shown, so the column holds two records.
        QCOMPARE(rig.column(rig.page.StringGrid30min, 1), QStringList({"10:30:00", "10:00:00"}));
        QCOMPARE(rig.column(rig.page.StringGrid30min, 0), QStringList({"05.03", "05.03"}));
    }

    // The reading stops after the first record before the clearing (summer) or before one hour
    // after it (winter), by the PC's rules at the record's time stamp; that record is shown.
    void stopAtTheClearing_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QList<int>>("cleared");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("lastDay");
        // Clearing at 00:00 on 29.10 falls in summer time, so the reading stops at the first
        // record before it: 23:30 on 28.10. The repeated hour shows 02:30 and 02:00 twice.
        QTest::newRow("back to winter time inside the reading")
            << "2023-10-29 03:40:00.000" << QList<int>{0, 0, 0, 29, 10, 2023, 0}
            << QStringList{"03:30:00", "03:00:00", "02:30:00", "02:00:00", "02:30:00", "02:00:00",
                           "01:30:00", "01:00:00", "00:30:00", "00:00:00", "23:30:00"}
            << "28.10";
        // Clearing at 01:00 falls in winter time, so the stop is at the first record before 02:00.
        // After 03:00 the skipped hour leaves 01:30 as the next record, which is the one where the
        // reading stops.
        QTest::newRow("over to summer time inside the reading")
            << "2024-03-31 04:10:00.000" << QList<int>{0, 0, 1, 31, 3, 2024, 0}
            << QStringList{"04:00:00", "03:30:00", "03:00:00", "01:30:00"} << "31.03";
        // Clearing at 02:30 plus one hour is 03:30, and 03:00 is the first record before that.
        QTest::newRow("clearing in the skipped hour")
            << "2024-03-31 04:10:00.000" << QList<int>{0, 30, 2, 31, 3, 2024, 0}
            << QStringList{"04:00:00", "03:30:00", "03:00:00"} << "31.03";
        // Clearing at 11:00 plus one hour is 12:00. 12:00 is not before it, so 11:30 ends the
        // reading.
        QTest::newRow("winter: one hour after the clearing")
            << "2024-01-10 12:10:00.000" << QList<int>{0, 0, 11, 10, 1, 2024, 0} << QStringList{"12:00:00", "11:30:00"}
            << "10.01";
        // In summer the bound is the clearing itself, 11:00, so 10:30 is the last record.
        QTest::newRow("summer: at the clearing")
            << "2024-07-10 12:10:00.000" << QList<int>{0, 0, 11, 10, 7, 2024, 0}
            << QStringList{"12:00:00", "11:30:00", "11:00:00", "10:30:00"} << "10.07";
    }
    void stopAtTheClearing()
    {
        QFETCH(QString, now);
        QFETCH(QList<int>, cleared);
        QFETCH(QStringList, times);
        QFETCH(QString, lastDay);
        // This zone changes to summer time on the last Sunday of March and back on the last Sunday
        // of October.
        const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EnergyRig rig;
        rig.startReading(false);
        rig.port.receive(readAnswer(1, dateWords(cleared)));
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.pauseEnds());
        // The clock as it is when the records come; the pauses before them do not cross a boundary.
        rig.clock.now = localMs(now);
        // Records are answered until the page sends no more.
        const int answered = rig.answerThirtyMinuteRecords();
        QCOMPARE(answered, int(times.size()));
        QCOMPARE(rig.column(rig.page.StringGrid30min, 1), times);
        QCOMPARE(rig.column(rig.page.StringGrid30min, 0).last(), lastDay);
        QVERIFY(!rig.page.sBitBtnStopReadEn->isEnabled());
        QVERIFY(!rig.link().WaitAnsw());
        // No empty row is left after the stop.
        QCOMPARE(rig.page.StringGrid30min->rowCount(), int(times.size()));
    }

    // Without a clearing time the reading would not know where to stop: it ends at once.
    void thirtyMinuteReadingWithAnInvalidClearingDate()
    {
        EnergyRig rig;
        rig.startReading(false);
        // 31 April is no date: a message, an empty label, no pause and no record request.
        rig.port.receive(readAnswer(1, dateWords({0, 0, 12, 31, 4, 2011, 0})));
        QCOMPARE(rig.messages.shown, QStringList{QStringLiteral("'31.04.2011  12:00:00' — недопустимые дата и время")});
        QVERIFY(rig.page.sLabelClrEnergyTime->text().isEmpty());
        QCOMPARE(rig.sent(), 1);
        QVERIFY(!rig.pause()->isActive());
        // The table has no row at all, not even the empty one.
        QCOMPARE(rig.page.StringGrid30min->rowCount(), 0);
        QVERIFY(!rig.page.sBitBtnStopReadEn->isEnabled());
    }

    // A 30-minute answer whose count says it holds no record shows none and ends the reading.
    void thirtyMinuteAnswerWithoutARecord()
    {
        EnergyRig rig;
        rig.startReading(false);
        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
        QVERIFY(rig.pauseEnds());
        rig.port.receive(profileAnswer(0x10, {rec(1, 1, 1, 1, 0x0300)}, 1));
        QVERIFY(rig.pauseEnds());
        // A zero count hides the record bytes that follow and ends the reading.
        rig.port.receive(profileAnswer(0x00, {rec(2, 2, 2, 2, 0x0300)}, 1));
        QCOMPARE(rig.page.StringGrid30min->rowCount(), 1);
        QCOMPARE(rig.sent(), 3);
        QVERIFY(!rig.page.sBitBtnStopReadEn->isEnabled());
    }

    // Answers of random content with a good check, during both readings: only the program's
    // texts or nothing in the tables, and no crash.
    void rubbishDuringReadings()
    {
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        // A fixed seed makes every run send the same rubbish.
        std::mt19937 rng(20240305u);
        auto below = [&rng](int n) { return int(rng() % unsigned(n)); };
        // Accepted value texts: grouped numbers with three decimals, exponent form, or the page's
        // text for no information.
        const QRegularExpression number(QStringLiteral("^(-?[0-9,]+\\.[0-9]{3}|-?[0-9.]+E[+-][0-9]+|нет информ\\.)$"));
        const QRegularExpression note(
            QStringLiteral("^(отключен|\\*?id:[0-9]{2,3} сезон:(лето|зима)|\\*? сезон:(лето|зима))$"));
        const QRegularExpression time(QStringLiteral("^[0-9]{2}:[0-9]{2}:00$"));
        for (int round = 0; round < 60; ++round) {
            const bool three = below(2) == 0;
            rig.startReading(three);
            if (!three) {
                rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
                rig.pauseEnds();
            }
            for (int i = 0; i < 25 && rig.link().WaitAnsw(); ++i) {
                const int length = three ? 187 : 25;
                // Two bytes are left for the check added by withCrc.
                QByteArray answer(length - 2, Qt::Uninitialized);
                for (char &c : answer)
                    c = char(below(256));
                // The address and function bytes are fixed, so the link passes the frame to the
                // profile handler instead of rejecting it.
                answer[0] = 1;
                answer[1] = 0x14;
                rig.port.receive(withCrc(answer));
                rig.pauseEnds();
            }
            ProfileTable *table = three ? rig.page.StringGrid3min : rig.page.StringGrid30min;
            // A 3-minute reading holds at most two blocks of ten. A 30-minute reading holds at
            // most 25 records, the number of answers sent here, plus the empty row.
            QVERIFY(table->rowCount() <= (three ? 20 : 26));
            for (int r = 0; r < table->rowCount(); ++r) {
                // Rows with an empty date are blank rows and are skipped.
                if (table->cell(r, 0).isEmpty())
                    continue;
                QVERIFY(time.match(table->cell(r, 1)).hasMatch());
                for (int c = 2; c < 6; ++c)
                    QVERIFY2(number.match(table->cell(r, c)).hasMatch(), qPrintable(table->cell(r, c)));
                QVERIFY2(note.match(table->cell(r, 6)).hasMatch(), qPrintable(table->cell(r, 6)));
            }
            // An exchange left outstanding is timed out, so the next round's first request is not
            // refused.
            if (rig.link().WaitAnsw())
                rig.answerTimer()->fire();
        }
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // ---- pauses between a reading's requests ---------------------------------------------------

    // A pause holds nothing up: no request leaves while it runs and the window is heard; the stop
    // button, or leaving the page, ends the reading before the paused request leaves.
    void readingEndsDuringAPause_data()
    {
        QTest::addColumn<bool>("threeMinute");
        QTest::addColumn<int>("records"); // 30-minute records answered before the pause
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("rows"); // the table's rows once the reading has ended
        QTest::addColumn<bool>("leave");
        // Each case runs twice, once ended by the stop button and once by leaving the page.
        for (const bool leave : {false, true}) {
            const char *how = leave ? "page left" : "stop button";
            QTest::addRow("%s before the second 3-minute block", how) << true << 0 << 500 << 10 << leave;
            QTest::addRow("%s before the first 30-minute record", how) << false << 0 << 500 << 0 << leave;
            QTest::addRow("%s before a further 30-minute record", how) << false << 2 << 100 << 2 << leave;
        }
    }
    void readingEndsDuringAPause()
    {
        QFETCH(bool, threeMinute);
        QFETCH(int, records);
        QFETCH(int, pauseMs);
        QFETCH(int, rows);
        QFETCH(bool, leave);
        EnergyRig rig;
        EnergyPage &p = rig.page;
        rig.startReading(threeMinute);
        if (threeMinute) {
            rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        } else {
            rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
            for (int k = 0; k < records; ++k) {
                QVERIFY(rig.pauseEnds());
                rig.port.receive(profileAnswer(0x10, {rec(1, 1, 1, 1, 0x0300)}, 1));
            }
        }
        const int sent = rig.sent();
        QVERIFY(rig.pause()->isActive());
        QCOMPARE(rig.pause()->interval(), pauseMs);
        // During the pause nothing is outstanding, and handling events sends nothing either.
        QVERIFY(!rig.link().WaitAnsw());
        QCoreApplication::processEvents();
        QCOMPARE(rig.sent(), sent);

        if (leave)
            rig.window->PageControl1->setCurrentIndex(0);
        else
            p.sBitBtnStopReadEn->click();
        QCOMPARE(p.reading(), EnergyPage::Reading::Idle);
        QVERIFY(!p.sBitBtnStopReadEn->isEnabled());
        // The pause no longer runs once the reading is idle, so the paused request never leaves.
        QVERIFY(!rig.pauseEnds());
        QCOMPARE(rig.sent(), sent);
        QVERIFY(!rig.link().WaitAnsw());
        // Three-minute readings keep their ten rows, with the empty row removed, and 30-minute
        // readings keep one row per record answered.
        QCOMPARE((threeMinute ? p.StringGrid3min : p.StringGrid30min)->rowCount(), rows);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Leaving the page with a request outstanding ends the reading as the stop button does: with
    // that request's answer, after which nothing more is asked for.
    void leavingThePageEndsTheReadingWithTheNextAnswer()
    {
        EnergyRig rig;
        EnergyPage &p = rig.page;
        rig.startReading(true);
        // Leaving the page while a request is outstanding only raises ProfileStop.
        rig.window->PageControl1->setCurrentIndex(0);
        QVERIFY(p.ProfileStop);
        const int sent = rig.sent();
        rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        QCOMPARE(p.StringGrid3min->rowCount(), 10);
        QCOMPARE(p.reading(), EnergyPage::Reading::Idle);
        // No pause and no further request follow this answer.
        QVERIFY(!rig.pause()->isActive());
        QCOMPARE(rig.sent(), sent);
    }

    // A button of the page may send during a pause. The reading's request does not push in beside
    // its answer: it leaves at the first tick of the pause once the line is free, and the reading
    // goes on; stopped meanwhile, the reading ends and its request never leaves.
    void readingWaitsForAnExchangeOfItsPause_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("goes on") << false;
        QTest::newRow("stopped while it waits") << true;
    }
    void readingWaitsForAnExchangeOfItsPause()
    {
        QFETCH(bool, stopped);
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EnergyRig rig;
        EnergyPage &p = rig.page;
        rig.startReading(false);
        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
        QVERIFY(rig.pause()->isActive());
        // The counter read goes out during the pause, so it occupies the line when the pause runs
        // out.
        p.sBitBtnReadEnergy->click();
        QCOMPARE(rig.port.lastFrame(), read03Frame(1, 2560, 8));
        const QString status = rig.status();
        // The tick finds an answer outstanding: the record request is held back and the pause
        // started again.
        QVERIFY(rig.pauseEnds());
        QCOMPARE(rig.sent(), 2);
        QVERIFY(rig.pause()->isActive());
        QCOMPARE(rig.status(), status); // no send was tried and refused
        if (stopped)
            p.sBitBtnStopReadEn->click();
        rig.port.receive(readAnswer(1, single(0x457A0000u).repeated(4)));
        QCOMPARE(p.sLabelsEnergyAp->text(), QStringLiteral("4000.0000"));
        QCOMPARE(rig.sent(), 2);
        // Stopped meanwhile, the pause no longer runs; otherwise its next tick sends the record
        // request.
        QCOMPARE(rig.pauseEnds(), !stopped);
        if (stopped) {
            QCOMPARE(rig.sent(), 2);
            QCOMPARE(p.reading(), EnergyPage::Reading::Idle);
            QCOMPARE(p.StringGrid30min->rowCount(), 0);
            return;
        }
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 10, 0, 1));
        // Once the request has left, the pause stops until the record's answer starts the next
        // one.
        QVERIFY(!rig.pause()->isActive());
        rig.port.receive(profileAnswer(0x10, {rec(5.5f, 1, 2, 3, 0x0300)}, 1));
        QCOMPARE(p.StringGrid30min->cell(0, 2), QStringLiteral("5.500"));
        QVERIFY(rig.pause()->isActive());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A reading whose first request is refused, another answer being outstanding, does not start
    // rather than wait for an answer that never comes.
    void readingStartedWhileAnAnswerIsOutstanding_data()
    {
        QTest::addColumn<bool>("threeMinute");
        QTest::newRow("3-minute") << true;
        QTest::newRow("30-minute") << false;
    }
    void readingStartedWhileAnAnswerIsOutstanding()
    {
        QFETCH(bool, threeMinute);
        EnergyRig rig;
        EnergyPage &p = rig.page;
        p.sBitBtnReadEnergy->click();
        // The reading's first request is refused while the counter read is outstanding, so the
        // reading never starts.
        rig.startReading(threeMinute);
        QCOMPARE(rig.sent(), 1);
        QCOMPARE(rig.status(), QStringLiteral("  Ожидается ответ на предыдущий запрос"));
        QCOMPARE(p.reading(), EnergyPage::Reading::Idle);
        QVERIFY(!p.sBitBtnStopReadEn->isEnabled());
        QCOMPARE((threeMinute ? p.StringGrid3min : p.StringGrid30min)->rowCount(), 0);
        rig.port.receive(readAnswer(1, single(0x457A0000u).repeated(4)));
        QCOMPARE(rig.sent(), 1);
        // The counter answer does not start a late reading either.
        QVERIFY(!rig.pause()->isActive());
    }

    // Reading again during a pause starts afresh: the paused request never leaves.
    void readingAgainDuringAPause()
    {
        EnergyRig rig;
        rig.startReading(true);
        rig.port.receive(profileAnswer(0xA0, numbered(10), 10));
        QVERIFY(rig.pause()->isActive());
        rig.startReading(true);
        // The restart sends a fresh first block request, stops the pause and clears the table.
        QCOMPARE(rig.sent(), 2);
        QCOMPARE(rig.port.lastFrame(), read20Frame(1, 0, 0, 10));
        QVERIFY(!rig.pause()->isActive());
        QCOMPARE(rig.page.StringGrid3min->rowCount(), 1);
        QVERIFY(rig.page.sBitBtnStopReadEn->isEnabled());
    }

    // ---- charts ------------------------------------------------------------------------------

    // Rows arriving ask for one redraw; the redraw plots what the table holds, oldest on the left.
    void threeMinuteChart()
    {
        EnergyRig rig;
        ProfilePlot *plot = rig.page.Chart3min;
        FakeTimer *redraw = rig.timer("TimerPlot3min");
        QVERIFY(redraw);
        QCOMPARE(plot->redrawTimer(), redraw);
        // A fixed clock makes the newest point's time computable with IntervalStamp.
        rig.clock.now = 1'700'000'000'000;
        rig.startReading(true);
        QList<Rec> first = numbered(10);
        // Status 0x03FF marks the row as "отключен", so none of its four values becomes a point.
        first[1] = rec(99, 99, 99, 99, 0x03FF); // "отключен": not plotted
        first[2].values[2] = kAllOnes;          // no data in R+
        first[3].values[3] = 0x7FC00000u;       // not a number in R-
        rig.port.receive(profileAnswer(0xA0, first, 10));
        QVERIFY(rig.pauseEnds());
        rig.port.receive(profileAnswer(0xA0, numbered(10, 10), 10));
        QVERIFY(redraw->isActive());
        // Points appear only when the redraw timer fires, not as rows arrive.
        QCOMPARE(plot->series(0)->count(), 0); // not drawn row by row
        QVERIFY(redraw->fire());
        QVERIFY(!redraw->isActive());

        // Nineteen of the twenty rows are plotted. R+ loses one more point to the all-ones value,
        // and R- one more to the NaN.
        QCOMPARE(plot->series(0)->count(), 19);
        QCOMPARE(plot->series(1)->count(), 19);
        QCOMPARE(plot->series(2)->count(), 18);
        QCOMPARE(plot->series(3)->count(), 18);
        const QList<QPointF> ap = plot->series(0)->points();
        // The newest record, record 0, is drawn last, at the right: its stamp in milliseconds and
        // its value 0.5.
        QCOMPARE(qint64(ap.last().x()), IntervalStamp(1'700'000'000'000, 180, 0) * 1000);
        QCOMPARE(ap.last().y(), 0.5);
        QCOMPARE(ap.first().y(), 19.5);
        for (int i = 1; i < ap.size(); ++i)
            QVERIFY(ap[i - 1].x() < ap[i].x());
        // Nineteen three-minute steps separate the oldest point from the newest.
        QCOMPARE(qint64(ap.last().x() - ap.first().x()), qint64(19 * 180 * 1000));
        for (const QPointF &pt : ap)
            QVERIFY(pt.y() != 99);
        // The time axis spans exactly the plotted points.
        QCOMPARE(plot->timeAxis()->max().toMSecsSinceEpoch(), qint64(ap.last().x()));
        QCOMPARE(plot->timeAxis()->min().toMSecsSinceEpoch(), qint64(ap.first().x()));
        QCOMPARE(plot->series(0)->name(), QStringLiteral("А +"));
        QCOMPARE(plot->series(3)->name(), QStringLiteral("Р -"));

        // A new reading starts with an empty chart.
        rig.startReading(true);
        // Starting again asks for a redraw that empties the chart.
        QVERIFY(redraw->fire());
        QCOMPARE(plot->series(0)->count(), 0);
        // The other profile's chart was not touched.
        QCOMPARE(rig.page.Chart2->series(0)->count(), 0);
    }

    // A thousand 30-minute records: one redraw for all of them, every record a point.
    void thirtyMinuteChartOfAThousandRows()
    {
        EnergyRig rig;
        ProfilePlot *plot = rig.page.Chart2;
        FakeTimer *redraw = rig.timer("TimerPlot30min");
        rig.startReading(false);
        rig.port.receive(readAnswer(1, dateWords({0, 0, 0, 1, 1, 2001, 0})));
        QVERIFY(rig.pauseEnds());
        // Each record answer triggers the next request after its pause, so the thousand answers
        // arrive one after another.
        for (int k = 0; k < 1000; ++k) {
            rig.port.receive(profileAnswer(0x10, {rec(float(k), float(-k), 1, 2, 0x0300)}, 1));
            QVERIFY(rig.pauseEnds());
        }
        rig.page.sBitBtnStopReadEn->click();
        rig.port.receive(profileAnswer(0x10, {rec(0, 0, 0, 0, 0x0300)}, 1));
        // The stop's answer is not shown, leaving exactly 1000 rows.
        QCOMPARE(rig.page.StringGrid30min->rowCount(), 1000);
        QCOMPARE(plot->series(0)->count(), 0);
        QVERIFY(redraw->fire());
        // A second fire finds the timer inactive: one redraw covered all 1000 rows.
        QVERIFY(!redraw->fire()); // coalesced: once is enough
        for (int k = 0; k < 4; ++k)
            QCOMPARE(plot->series(k)->count(), 1000);
        const QList<QPointF> ap = plot->series(0)->points();
        // The oldest record, 999, is drawn first; the points span 999 half-hours.
        QCOMPARE(ap.first().y(), 999.0);
        QCOMPARE(ap.last().y(), 0.0);
        QCOMPARE(qint64(ap.last().x() - ap.first().x()), qint64(999) * 1800 * 1000);
    }
};

QTEST_MAIN(TestEnergy)
#include "tst_energy.moc"
