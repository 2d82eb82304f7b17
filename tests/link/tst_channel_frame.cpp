// The information channel's frame and texts: the byte order of its values, the derived limits,
// the scaled texts and the range texts, with the values an instrument with limits 100 V and 5 A
// sends.
#include "channel_util.h"
#include "scoped_locale.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace tavro;
using namespace tavro::test;

// Each test builds a frame with channelFrameOf from a ChannelFrameContent, decodes it with
// DecodeChannelFrame and checks the decoded fields or the texts made from them; where a test
// leaves the limits unset, they decode as 100 V and 5 A.
class TestChannelFrame : public QObject {
    Q_OBJECT
private slots:
    void valueByteOrder()
    {
        // Bytes 11 22 33 44 give 0x33441122: each pair of bytes is read high byte first, and the
        // second pair becomes the upper half of the value.
        const QByteArray b = bytes({0x11, 0x22, 0x33, 0x44});
        QCOMPARE(ChannelWord(reinterpret_cast<const std::uint8_t *>(b.constData())), 0x33441122u);
        // channelBytes lays a value out in that same order, so the above-range marker is expected
        // back as the bytes shown.
        QCOMPARE(channelBytes(kChannelAboveRange), bytes({0xFF, 0xFF, 0xEF, 0xFF}));
    }

    void decodesTheFrame()
    {
        ChannelFrameContent content;
        content.status = 0x80;
        content.logicalNumber = 17;
        content.version = 201;
        // A raw word set here must come out of the decoder unchanged in info.raw.
        content.raw[3] = singleBits(0.5f);
        const QByteArray frame = channelFrameOf(content);
        QCOMPARE(frame.size(), kChannelFrameLength);
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        QCOMPARE(info.status, std::uint8_t(0x80));
        QCOMPARE(info.ULimit, 100.0f);
        QCOMPARE(info.ILimit, 5.0f);
        QCOMPARE(info.logicalNumber, std::uint8_t(17));
        QCOMPARE(info.version, std::uint8_t(201));
        QCOMPARE(info.raw[3], singleBits(0.5f));
        QVERIFY(!info.NoPhaseU);
        // Derived limits, traced: phase power 100 × 5 = 500, total power 3 × 500 = 1500, line
        // voltage 100 × 1.7321.
        QCOMPARE(info.PPhaseLimit, 500.0f);
        QCOMPARE(info.PTotalLimit, 1500.0f);
        QCOMPARE(info.ULineLimit, 100.0f * 1.7321f);
    }

    void withoutPhaseVoltages()
    {
        ChannelFrameContent content;
        // The no-data marker in the first value is what marks the frame as carrying no phase
        // voltages.
        content.raw[0] = kChannelNoData;
        const QByteArray frame = channelFrameOf(content);
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        QVERIFY(info.NoPhaseU);
        // Without phase voltages the line limit is the voltage limit itself, the total power limit
        // is 500 × 1.7321 rather than 3 × 500, and the first value's text is the dashes.
        QCOMPARE(info.ULineLimit, info.ULimit);
        QCOMPARE(info.PTotalLimit, 500.0f * 1.7321f); // 866.05
        QCOMPARE(ChanValueToText(info, 0), QStringLiteral(" ------------------------"));
    }

    void texts_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<quint32>("raw");
        QTest::addColumn<QString>("text");
        // x gives the bit pattern of a float, so each row stores a value as a fraction of its
        // limit.
        auto x = [](float v) { return quint32(singleBits(v)); };
        // The expected texts trace with limits 100 V and 5 A: voltages are raw × limit / 0.8 (0.8
        // gives 100.000; Uab 0.5 gives 0.5 × 173.21 / 0.8 = 108.256), currents and powers raw ×
        // limit (2.500, 250.000, 750.000), frequency 45 + 10 × raw (0.52 gives 50.200), and the
        // power factor as sent.
        QTest::newRow("Ua 0.8") << 0 << x(0.8f) << "100.000";
        QTest::newRow("Uab 0.5") << 6 << x(0.5f) << "108.256";
        QTest::newRow("Ia 0.5, three decimals") << 3 << x(0.5f) << "2.500";
        QTest::newRow("Pa 0.5") << 9 << x(0.5f) << "250.000";
        QTest::newRow("P 0.5") << 21 << x(0.5f) << "750.000";
        QTest::newRow("F 0.52") << 25 << x(0.52f) << "50.200";
        QTest::newRow("Kp 0.87") << 24 << x(0.87f) << "0.870";
        QTest::newRow("S 1.0, grouped") << 23 << x(1.0f) << "1,500.000";
        // Range markers give limit × 1.3 for voltages and currents (Ua 130, Ia 6.5, Uab 173.21 ×
        // 1.3 = 225.173) and limit × 1.69 for powers (Pa 845, P 2535), negated below range;
        // frequency has its own ends, 55 and 45.
        QTest::newRow("Ua above range") << 0 << quint32(kChannelAboveRange) << "130.000";
        QTest::newRow("Ua below range") << 0 << quint32(kChannelBelowRange) << "-130.000";
        QTest::newRow("Pa above range") << 9 << quint32(kChannelAboveRange) << "845.000";
        QTest::newRow("Pa below range") << 9 << quint32(kChannelBelowRange) << "-845.000";
        // The range text of P carries no group separator, while the scaled S of 1500 does.
        QTest::newRow("P above range, no grouping") << 21 << quint32(kChannelAboveRange) << "2535.000";
        QTest::newRow("P below range") << 21 << quint32(kChannelBelowRange) << "-2535.000";
        QTest::newRow("F above range") << 25 << quint32(kChannelAboveRange) << "55.000";
        QTest::newRow("F below range") << 25 << quint32(kChannelBelowRange) << "45.000";
        QTest::newRow("Ia above range") << 3 << quint32(kChannelAboveRange) << "6.500";
        QTest::newRow("Uab above range") << 6 << quint32(kChannelAboveRange) << "225.173";
        // Values without a range of their own give a fixed text in place of a number.
        QTest::newRow("Qa above range: no range of its own") << 12 << quint32(kChannelAboveRange) << "> предела";
        QTest::newRow("Kpa below range") << 18 << quint32(kChannelBelowRange) << "< предела";
        QTest::newRow("Uo above range") << 29 << quint32(kChannelAboveRange) << "> предела";
        QTest::newRow("no data") << 17 << quint32(kChannelNoData) << " ------------------------";
        // A value that is not a finite float shows the dashes, as the no-data marker does.
        QTest::newRow("NaN value") << 3 << quint32(0x7FC00000u) << " ------------------------";
        QTest::newRow("infinite value") << 9 << quint32(0x7F800000u) << " ------------------------";
    }
    void texts()
    {
        QFETCH(int, k);
        QFETCH(quint32, raw);
        QFETCH(QString, text);
        // The English locale fixes the decimal point and the comma group separator that the
        // expected texts use.
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        ChannelFrameContent content;
        content.raw[std::size_t(k)] = raw;
        const QByteArray frame = channelFrameOf(content);
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        QCOMPARE(ChanValueToText(info, k), text);
    }

    void localeDecimalMark()
    {
        // In the Russian locale the decimal mark is a comma, and the range text still has no group
        // separator.
        const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        ChannelFrameContent content;
        content.raw[6] = singleBits(0.5f);
        content.raw[21] = kChannelAboveRange;
        const QByteArray frame = channelFrameOf(content);
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        QCOMPARE(ChanValueToText(info, 6), QStringLiteral("108,256"));
        QCOMPARE(ChanValueToText(info, 21), QStringLiteral("2535,000"));
    }

    void limitsThatAreNoNumbers_data()
    {
        QTest::addColumn<float>("uLimit");
        QTest::addColumn<float>("iLimit");
        // Limits of zero, NaN or infinity must still give readable texts for each value.
        QTest::newRow("zero") << 0.0f << 0.0f;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 5.0f;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 5.0f;
    }
    void limitsThatAreNoNumbers()
    {
        QFETCH(float, uLimit);
        QFETCH(float, iLimit);
        const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        ChannelFrameContent content;
        content.uLimit = uLimit;
        content.iLimit = iLimit;
        // Each value is 0.5 and one is above range, so both the scaled path and the range path run
        // on the bad limits.
        content.raw.fill(singleBits(0.5f));
        content.raw[1] = kChannelAboveRange;
        const QByteArray frame = channelFrameOf(content);
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        // Every text is a number that follows from the limits, or the dashes: never "nan" or "inf".
        for (int k = 0; k < kChannelValueCount; ++k) {
            const QString text = ChanValueToText(info, k);
            QVERIFY2(!text.contains(QLatin1String("nan"), Qt::CaseInsensitive) &&
                         !text.contains(QLatin1String("inf"), Qt::CaseInsensitive) && !text.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(k).arg(text)));
        }
        // The text of the limit itself must not read as nan either.
        QVERIFY(!ChanLimitValueText(uLimit).contains(QLatin1String("nan"), Qt::CaseInsensitive));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Status 0 gives the normal text; other codes are printed as a signed byte, so 0x80 shows
        // as -128 and 0xFF as -1.
        QTest::newRow("normal") << 0 << "  норма";
        QTest::newRow("code 3") << 3 << "ошибка: 3";
        QTest::newRow("0x80 as a signed byte") << 0x80 << "ошибка: -128";
        QTest::newRow("0xFF") << 0xFF << "ошибка: -1";
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(ChanStatusText(std::uint8_t(status)), text);
    }
};

QTEST_GUILESS_MAIN(TestChannelFrame)
#include "tst_channel_frame.moc"
