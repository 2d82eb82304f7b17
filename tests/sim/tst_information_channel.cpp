// The information channel of the simulator: the bytes of its frame, the fractions it carries for
// each quantity, its frames back to back on the line, the second port's mode that turns it on and
// off beside the instrument's answers, and its faults. No tty and no clock: the line rig drives it.
#include "channel_frame.h"
#include "frame_util.h"
#include "information_channel.h"
#include "instrument_responder.h"
#include "line_rig.h"
#include "scoped_locale.h"
#include "sim_options.h"

#include <QtTest>

#include <algorithm>
#include <bit>
#include <cmath>

using namespace tavro;
using namespace tavro::sim;
using test::kMs;

namespace {

constexpr std::time_t kWall = 1700000000; // the rig's wall clock

const QByteArray kHeader = QByteArray::fromHex("55aa01808e");

QByteArray toBytes(const Bytes &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

bool crcGood(const QByteArray &frame)
{
    return CalcCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())) == 0;
}

// A 4-byte value of the frame: b0 b1 b2 b3 hold the pattern b2 b3 b0 b1, most significant first.
std::uint32_t wordAt(const QByteArray &frame, qsizetype offset)
{
    const auto b = [&](qsizetype i) { return std::uint32_t(quint8(frame[offset + i])); };
    return b(2) << 24 | b(3) << 16 | b(0) << 8 | b(1);
}

float singleAt(const QByteArray &frame, qsizetype offset)
{
    return std::bit_cast<float>(wordAt(frame, offset));
}

qsizetype valueOffset(int k)
{
    return 16 + 4 * k;
}

// What the program shows for x of quantity k, with the limits it derives from the frame.
double shownValue(int k, float x, float uLimit, float iLimit, bool noPhaseU)
{
    const float phasePower = uLimit * iLimit;
    const float lineU = noPhaseU ? uLimit : uLimit * 1.7321f;
    const float totalPower = noPhaseU ? phasePower * 1.7321f : phasePower * 3.0f;
    if (k <= 2 || k == 26 || k == 29)
        return double(x) * uLimit * 1.25;
    if ((k >= 3 && k <= 5) || k == 27 || k == 30)
        return double(x) * iLimit;
    if ((k >= 6 && k <= 8) || k == 28)
        return double(x) * lineU * 1.25;
    if (k >= 9 && k <= 17)
        return double(x) * phasePower;
    if (k >= 21 && k <= 23)
        return double(x) * totalPower;
    if (k == 25)
        return double(x) * 10 + 45;
    return x; // power factors
}

bool near(double a, double b, double relative)
{
    return std::abs(a - b) <= relative * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

SimOptions parse(const QStringList &arguments)
{
    std::vector<QByteArray> store{"tavro-sim"};
    for (const QString &a : arguments)
        store.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &a : store)
        argv.push_back(a.constData());
    SimOptions options;
    std::string error;
    if (!ParseOptions(int(argv.size()), argv.data(), options, error))
        qFatal("%s", error.c_str());
    return options;
}

std::int64_t byteTimes(std::uint32_t baud, std::int64_t n)
{
    return (n * 10'000'000'000LL + baud - 1) / baud;
}

// A frame's wire time at the channel's 9600 bit/s.
const std::int64_t kFrameNs = byteTimes(9600, 142);

// The frame the talker sends when it starts at t.
QByteArray frameAt(const ChannelTalker &talker, std::int64_t t)
{
    return toBytes(ChannelFrame(talker.contentAt(Moment{double(t) / 1e9, kWall})));
}

QByteArray read03(int slave, int reg, int count)
{
    return test::withCrc(test::bytes({slave, 0x03, reg >> 8, reg & 0xFF, count >> 8, count & 0xFF}));
}

QByteArray write06(int slave, int reg, int value)
{
    return test::withCrc(test::bytes({slave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF}));
}

// Function 16, one single at reg, as the program writes a transformer value or a reference.
QByteArray writeSingle(int slave, int reg, float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return test::withCrc(test::bytes({slave, 0x10, reg >> 8, reg & 0xFF, 0, 2, 4, int(bits >> 24),
                                      int(bits >> 16 & 0xFF), int(bits >> 8 & 0xFF), int(bits & 0xFF)}));
}

void ask(Instrument &instrument, const QByteArray &request, double uptime)
{
    const Answer answer = instrument.handle(reinterpret_cast<const std::uint8_t *>(request.constData()),
                                            std::size_t(request.size()), Moment{uptime, kWall});
    QVERIFY2(!answer.bytes.empty() && answer.exception == 0, qPrintable(request.toHex(' ')));
}

} // namespace

class TestInformationChannel : public QObject {
    Q_OBJECT
private slots:
    void frameLayout()
    {
        ChannelContent content;
        content.status = 3;
        content.uLimit = 100.0f;
        content.iLimit = 5.0f;
        content.logicalNumber = 7;
        content.version = 238;
        for (std::size_t k = 0; k < kMeasuredCount; ++k)
            content.values[k] = std::bit_cast<std::uint32_t>(float(k) / 8.0f);
        content.values[0] = std::bit_cast<std::uint32_t>(0.8f); // 3F4CCCCD
        const QByteArray frame = toBytes(ChannelFrame(content));

        QCOMPARE(frame.size(), 142);
        QCOMPARE(frame.left(5), QByteArray::fromHex("55aa01808e"));
        QCOMPARE(quint8(frame[5]), quint8(3));
        QCOMPARE(frame.mid(6, 4), QByteArray::fromHex("000042c8"));  // 100.0 = 42C80000
        QCOMPARE(frame.mid(10, 4), QByteArray::fromHex("000040a0")); // 5.0 = 40A00000
        QCOMPARE(quint8(frame[14]), quint8(7));
        QCOMPARE(quint8(frame[15]), quint8(238));
        QCOMPARE(frame.mid(16, 4), QByteArray::fromHex("cccd3f4c"));
        for (int k = 1; k < 31; ++k)
            QCOMPARE(singleAt(frame, valueOffset(k)), float(k) / 8.0f);
        // The CRC of bytes 0..139, low byte first: over the whole frame it leaves nothing.
        const auto crc = CalcCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), 140);
        QCOMPARE(quint8(frame[140]), quint8(crc & 0xFF));
        QCOMPARE(quint8(frame[141]), quint8(crc >> 8));
        QVERIFY(crcGood(frame));
    }

    void markers_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("k");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Ua above range") << "over" << 0 << QByteArray::fromHex("ffffefff");
        QTest::newRow("Ua below range") << "under" << 0 << QByteArray::fromHex("ffffdfff");
        QTest::newRow("Ua without data") << "none" << 0 << QByteArray::fromHex("ffffffff");
        QTest::newRow("Pa above range") << "over" << 9 << QByteArray::fromHex("ffffefff");
        QTest::newRow("F below range") << "under" << 25 << QByteArray::fromHex("ffffdfff");
        QTest::newRow("I0 without data") << "none" << 30 << QByteArray::fromHex("ffffffff");
    }
    void markers()
    {
        QFETCH(QString, mark);
        QFETCH(int, k);
        QFETCH(QByteArray, bytes);
        const SimOptions options = parse({"--channel-mark", QString::number(k) + ':' + mark});
        ChannelContent content;
        const MeasuredValues measured = MeasuredAt(3.0);
        content.values = ChannelRawValues(measured, 100.0f, 5.0f, options.channel.markers);
        const QByteArray frame = toBytes(ChannelFrame(content));
        QCOMPARE(frame.mid(valueOffset(k), 4), bytes);
        QVERIFY(crcGood(frame));
        // The others still carry their values.
        const bool noPhaseU = k == 0 && mark == "none";
        for (int other = 0; other < 31; ++other) {
            if (other == k)
                continue;
            const double shown = shownValue(other, singleAt(frame, valueOffset(other)), 100.0f, 5.0f, noPhaseU);
            QVERIFY2(near(shown, measured[std::size_t(other)], 1e-6), qPrintable(QString::number(other)));
        }
    }

    // x for a value, with the limits 100 and 5; the program shows x as the value again.
    void fractions_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("noPhaseU");
        QTest::addColumn<double>("x");
        QTest::newRow("Ua") << int(kUa) << 100.0 << false << 0.8;
        QTest::newRow("Uc") << int(kUc) << 125.0 << false << 1.0;
        QTest::newRow("mean phase voltage") << int(kUfMean) << 62.5 << false << 0.5;
        QTest::newRow("U0") << int(kU0) << 12.5 << false << 0.1;
        QTest::newRow("Ia") << int(kIa) << 2.5 << false << 0.5;
        QTest::newRow("mean current") << int(kIMean) << 5.0 << false << 1.0;
        QTest::newRow("I0") << int(kI0) << 0.5 << false << 0.1;
        QTest::newRow("Uab") << int(kUab) << 108.25625 << false << 0.5;
        QTest::newRow("mean line voltage") << int(kUlMean) << 216.5125 << false << 1.0;
        QTest::newRow("Pa") << int(kPa) << 250.0 << false << 0.5;
        QTest::newRow("Qb") << int(kQb) << -125.0 << false << -0.25;
        QTest::newRow("Sc") << int(kSc) << 500.0 << false << 1.0;
        QTest::newRow("P") << int(kP) << 750.0 << false << 0.5;
        QTest::newRow("Q") << int(kQ) << 375.0 << false << 0.25;
        QTest::newRow("S") << int(kS) << 1500.0 << false << 1.0;
        QTest::newRow("F 50.2") << int(kF) << 50.2 << false << 0.52;
        QTest::newRow("F 45") << int(kF) << 45.0 << false << 0.0;
        QTest::newRow("Kpa") << int(kKpa) << 0.87 << false << 0.87;
        QTest::newRow("Kp") << int(kKp) << -0.5 << false << -0.5;
        // Without phase voltages the program scales line voltages by the voltage limit and the
        // totals by 1.7321 phase powers.
        QTest::newRow("Uab, no phase voltages") << int(kUab) << 62.5 << true << 0.5;
        QTest::newRow("P, no phase voltages") << int(kP) << 433.025 << true << 0.5;
        QTest::newRow("Ia, no phase voltages") << int(kIa) << 2.5 << true << 0.5;
        QTest::newRow("Pa, no phase voltages") << int(kPa) << 250.0 << true << 0.5;
    }
    void fractions()
    {
        QFETCH(int, k);
        QFETCH(double, value);
        QFETCH(bool, noPhaseU);
        QFETCH(double, x);
        const auto fraction = ChannelFraction(std::size_t(k), value, 100.0f, 5.0f, noPhaseU);
        QVERIFY(fraction);
        QVERIFY2(near(*fraction, x, 1e-6), qPrintable(QString::number(double(*fraction), 'g', 9)));
        QVERIFY(near(shownValue(k, *fraction, 100.0f, 5.0f, noPhaseU), value, 1e-6));
    }

    void valuesWithoutAFraction_data()
    {
        QTest::addColumn<float>("uLimit");
        QTest::addColumn<float>("iLimit");
        QTest::addColumn<int>("k");
        QTest::newRow("voltage limit 0") << 0.0f << 5.0f << int(kUa);
        QTest::newRow("current limit 0, a current") << 100.0f << 0.0f << int(kIb);
        QTest::newRow("current limit 0, a power") << 100.0f << 0.0f << int(kP);
        QTest::newRow("negative voltage limit") << -100.0f << 5.0f << int(kUab);
    }
    void valuesWithoutAFraction()
    {
        QFETCH(float, uLimit);
        QFETCH(float, iLimit);
        QFETCH(int, k);
        QVERIFY(!ChannelFraction(std::size_t(k), 230.0, uLimit, iLimit, false));
        const ChannelValues values = ChannelRawValues(MeasuredAt(0.0), uLimit, iLimit, {});
        QCOMPARE(values[std::size_t(k)], 0xFFFFFFFFu);
        // Frequency and power factors need no limit.
        QCOMPARE(values[kF], std::bit_cast<std::uint32_t>(*ChannelFraction(kF, MeasuredAt(0.0)[kF], 1, 1, false)));
        QVERIFY(values[kKp] != 0xFFFFFFFFu);
    }

    // The frame carries the instrument as it is at the frame's start: its number, version,
    // secondary values, and its live measured values with its calibration.
    void frameCarriesTheInstrument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("writes"); // to the instrument first
        QTest::addColumn<double>("uptime");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("uLimit");
        QTest::addColumn<float>("iLimit");
        QTest::addColumn<double>("ua"); // the voltage shown for Ua; 0: whatever is measured
        QTest::newRow("as started") << QStringList{} << QList<QByteArray>{} << 0.0 << 0 << 1 << 238 << 100.0f << 5.0f
                                    << 0.0;
        QTest::newRow("number 3, version word 0x01F0, status -128")
            << QStringList{"--address", "3", "--version", "496", "--channel-status", "128"} << QList<QByteArray>{}
            << 37.5 << 128 << 3 << 0xF0 << 100.0f << 5.0f << 0.0;
        QTest::newRow("written number and secondary values")
            << QStringList{}
            << QList<QByteArray>{write06(1, 516, 9), writeSingle(9, 2052, 57.7f), writeSingle(9, 2060, 1.0f)} << 120.0
            << 0 << 9 << 238 << 57.7f << 1.0f << 0.0;
        QTest::newRow("calibrated Ua") << QStringList{} << QList<QByteArray>{writeSingle(1, 1792, 240.0f)} << 10.0 << 0
                                       << 1 << 238 << 100.0f << 5.0f << 240.0;
        QTest::newRow("markers, Ua without data")
            << QStringList{"--channel-mark", "0:none", "--channel-mark", "3:over", "--channel-mark", "21:under"}
            << QList<QByteArray>{} << 5.0 << 0 << 1 << 238 << 100.0f << 5.0f << 0.0;
    }
    void frameCarriesTheInstrument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QByteArray>, writes);
        QFETCH(double, uptime);
        QFETCH(int, status);
        QFETCH(int, number);
        QFETCH(int, version);
        QFETCH(float, uLimit);
        QFETCH(float, iLimit);
        QFETCH(double, ua);
        const SimOptions options = parse(arguments);
        Instrument instrument(options.instrument);
        for (const QByteArray &write : writes)
            ask(instrument, write, uptime);
        const ChannelTalker talker(instrument, options.channel, ChannelTalker::Runs::Always);
        const QByteArray frame = toBytes(ChannelFrame(talker.contentAt(Moment{uptime, kWall})));

        QVERIFY(crcGood(frame));
        QCOMPARE(int(quint8(frame[5])), status);
        QCOMPARE(singleAt(frame, 6), uLimit);
        QCOMPARE(singleAt(frame, 10), iLimit);
        QCOMPARE(int(quint8(frame[14])), number);
        QCOMPARE(int(quint8(frame[15])), version);
        // Every value as the program shows it is the measured one, or the marker asked for.
        const MeasuredValues measured = MeasuredAt(uptime, instrument.calibration());
        const bool noPhaseU = wordAt(frame, valueOffset(0)) == 0xFFFFFFFFu;
        for (int k = 0; k < 31; ++k) {
            const std::uint32_t raw = wordAt(frame, valueOffset(k));
            const auto marked = std::find_if(options.channel.markers.begin(), options.channel.markers.end(),
                                             [k](const auto &m) { return m.first == std::size_t(k); });
            if (marked != options.channel.markers.end()) {
                QCOMPARE(raw, MarkerPattern(marked->second));
                continue;
            }
            const double shown = shownValue(k, std::bit_cast<float>(raw), uLimit, iLimit, noPhaseU);
            QVERIFY2(near(shown, measured[std::size_t(k)], 1e-6),
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(k).arg(shown).arg(measured[std::size_t(k)])));
        }
        if (ua != 0.0)
            QVERIFY(near(shownValue(0, singleAt(frame, valueOffset(0)), uLimit, iLimit, false), ua, 1e-5));
    }

    // The program's own reading of the frame shows the instrument's values: a value within the
    // last of its three decimals, the range texts and the dashes for the markers.
    void theProgramShowsTheInstrumentsValues_data()
    {
        QTest::addColumn<double>("uptime");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("markedTexts"); // "k=text"
        QTest::newRow("at 0 s") << 0.0 << QStringList{} << QStringList{};
        QTest::newRow("at 2 min 17 s") << 137.25 << QStringList{} << QStringList{};
        QTest::newRow("markers") << 15.0 << QStringList{"--channel-mark", "9:over",  "--channel-mark", "21:under",
                                                        "--channel-mark", "25:over", "--channel-mark", "3:under"}
                                 << QStringList{"9=845.000", "21=-2535.000", "25=55.000", "3=-6.500"};
        QTest::newRow("no phase voltages")
            << 15.0 << QStringList{"--channel-mark", "0:none", "--channel-mark", "1:none", "--channel-mark", "2:none"}
            << QStringList{"0= ------------------------", "1= ------------------------", "2= ------------------------"};
    }
    void theProgramShowsTheInstrumentsValues()
    {
        QFETCH(double, uptime);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, markedTexts);
        const test::ScopedLocale locale{QLocale::c()};
        const SimOptions options = parse(arguments);
        Instrument instrument{InstrumentConfig{}};
        const ChannelTalker talker(instrument, options.channel, ChannelTalker::Runs::Always);
        const QByteArray frame = toBytes(ChannelFrame(talker.contentAt(Moment{uptime, kWall})));
        const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
        QCOMPARE(ChanLimitValueText(info.ULimit), QStringLiteral("100.00"));
        QCOMPARE(ChanLimitValueText(info.ILimit), QStringLiteral("5.00"));

        QMap<int, QString> marked;
        for (const QString &entry : markedTexts)
            marked.insert(entry.section('=', 0, 0).toInt(), entry.section('=', 1));
        const MeasuredValues measured = MeasuredAt(uptime);
        for (int k = 0; k < 31; ++k) {
            const QString text = ChanValueToText(info, k);
            if (marked.contains(k)) {
                QCOMPARE(text, marked[k]);
                continue;
            }
            bool number = false;
            const double shown = QString(text).remove(',').toDouble(&number);
            QVERIFY2(number, qPrintable(text));
            QVERIFY2(std::abs(shown - measured[std::size_t(k)]) <= 0.0005 + 1e-6 * std::abs(shown),
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(k).arg(text).arg(measured[std::size_t(k)])));
        }
    }

    // Each frame starts when the one before has left the wire; a frame takes 142 byte times at
    // 9600 bit/s, and a line that runs faster (or writes at once) leaves the rest of that time quiet.
    void framesGoBackToBack_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("emulate");
        QTest::newRow("9600, paced") << 9600 << true;
        QTest::newRow("written at once") << 9600 << false;
        QTest::newRow("line at 19200") << 19200 << true;
    }
    void framesGoBackToBack()
    {
        QFETCH(int, baud);
        QFETCH(bool, emulate);
        const auto speed = std::uint32_t(baud);
        Instrument instrument{InstrumentConfig{}};
        ChannelTalker talker(instrument, ChannelOptions{}, ChannelTalker::Runs::Always);
        test::LineRig line(LineSettings{speed, emulate, {}});
        line.dispatcher.addTalker(talker);
        constexpr int kFrames = 7;
        // The eighth frame starts at the end and, paced, has no byte on the wire yet.
        line.runUntil(kFrames * kFrameNs);

        const QByteArray written = line.port.written();
        const int frames = emulate ? kFrames : kFrames + 1;
        QCOMPARE(written.size(), 142 * frames);
        QCOMPARE(talker.framesTaken(), std::size_t(kFrames + 1));
        for (int n = 0; n < frames; ++n) {
            const std::int64_t start = n * kFrameNs;
            const qsizetype offset = 142 * n;
            QCOMPARE(written.mid(offset, 142), frameAt(talker, start));
            if (!emulate) {
                QCOMPARE(line.port.writtenAt(offset), start);
                QCOMPARE(line.port.writtenAt(offset + 141), start);
                continue;
            }
            for (qsizetype i = 0; i < 142; ++i)
                QVERIFY2(line.port.writtenAt(offset + i) >= start + byteTimes(speed, i + 1),
                         qPrintable(QString::number(offset + i)));
            QCOMPARE(line.port.writtenAt(offset + 141), start + byteTimes(speed, 142));
        }
    }

    void modeDecidesWhetherFramesGoOut_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("state"); // the instrument's settings from before
        QTest::addColumn<bool>("alone");    // the channel is the whole line
        QTest::addColumn<bool>("sends");
        QTest::newRow("Modbus, as the instrument starts") << 238 << "" << false << false;
        QTest::newRow("Информ. kept from before") << 238 << "540 0\n" << false << true;
        QTest::newRow("Modbus kept from before") << 238 << "540 1\n" << false << false;
        QTest::newRow("no second port on a 10-word instrument") << 150 << "540 0\n" << false << false;
        QTest::newRow("the channel alone sends in either mode") << 238 << "540 1\n" << true << true;
    }
    void modeDecidesWhetherFramesGoOut()
    {
        QFETCH(int, version);
        QFETCH(QString, state);
        QFETCH(bool, alone);
        QFETCH(bool, sends);
        InstrumentConfig config;
        config.version = std::uint16_t(version);
        InstrumentResponder instrument(config);
        instrument.restoreState(state.toStdString());
        ChannelTalker talker(instrument.instrument(), ChannelOptions{},
                             alone ? ChannelTalker::Runs::Always : ChannelTalker::Runs::WhileInformation);
        QCOMPARE(talker.sending(), sends);
        test::LineRig line(LineSettings{9600, true, {}});
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addTalker(talker);
        line.runUntil(2 * kFrameNs);
        QCOMPARE(line.port.written(), sends ? frameAt(talker, 0) + frameAt(talker, kFrameNs) : QByteArray());
    }

    // On the instrument's line: the write of "Информ." starts the frames once its answer is out,
    // a request in between is answered after the frame on the wire and the frames follow the
    // answer, and the write of "Modbus" ends them after the frame on the wire.
    void switchingTheModeOnTheLine()
    {
        constexpr std::uint32_t speed = 9600;
        const auto B = [](std::int64_t n) { return byteTimes(speed, n); };
        InstrumentResponder instrument{InstrumentConfig{}};
        ChannelTalker talker(instrument.instrument(), ChannelOptions{}, ChannelTalker::Runs::WhileInformation);
        test::LineRig line(LineSettings{speed, true, {}});
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addTalker(talker);

        const QByteArray toInformation = write06(1, 540, 0);
        const QByteArray toModbus = write06(1, 540, 1);
        const QByteArray read = read03(1, 0, 62);
        const std::int64_t switchAt = 10 * kMs;
        const std::int64_t echoEnd = switchAt + B(8) + B(8);
        const std::int64_t readAt = echoEnd + 2 * kFrameNs + 20 * kMs; // during the third frame
        const std::int64_t readAnswerEnd = echoEnd + 3 * kFrameNs + B(129);
        const std::int64_t backAt = readAnswerEnd + kFrameNs + 30 * kMs; // during the fifth frame
        const std::int64_t lastFrameEnd = readAnswerEnd + 2 * kFrameNs;
        line.send(toInformation, switchAt);
        line.send(read, readAt);
        line.send(toModbus, backAt);
        line.runUntil(lastFrameEnd + 2000 * kMs);

        // What goes out, in order, and when each piece's last byte leaves: nothing overlaps,
        // nothing waits longer than the line is busy, and after the last echo the line is quiet.
        // A frame is built when it is due; one due while an answer is out follows the answer.
        struct Piece {
            char kind; // E echo, F frame, A answer to the read
            qsizetype length;
            std::int64_t start;
            std::int64_t built = 0;
        };
        const QList<Piece> pieces{
            {'E', 8, switchAt + B(8)},
            {'F', 142, echoEnd, switchAt + B(8)}, // due once the write is taken
            {'F', 142, echoEnd + kFrameNs, echoEnd + kFrameNs},
            {'F', 142, echoEnd + 2 * kFrameNs, echoEnd + 2 * kFrameNs},
            {'A', 129, echoEnd + 3 * kFrameNs},
            {'F', 142, readAnswerEnd, echoEnd + 3 * kFrameNs},
            {'F', 142, readAnswerEnd + kFrameNs, readAnswerEnd + kFrameNs},
            {'E', 8, lastFrameEnd},
        };
        const QByteArray written = line.port.written();
        qsizetype offset = 0;
        for (const Piece &piece : pieces) {
            const QByteArray bytes = written.mid(offset, piece.length);
            const QString where = QStringLiteral("%1 at %2").arg(piece.kind).arg(offset);
            QCOMPARE(bytes.size(), piece.length);
            QVERIFY2(crcGood(bytes), qPrintable(where));
            switch (piece.kind) {
            case 'E':
                QCOMPARE(bytes, offset == 0 ? toInformation : toModbus);
                break;
            case 'F':
                QCOMPARE(bytes, frameAt(talker, piece.built));
                break;
            default:
                QCOMPARE(bytes.left(3), test::bytes({0x01, 0x03, 124}));
                break;
            }
            QVERIFY2(line.port.writtenAt(offset) >= piece.start + B(1), qPrintable(where));
            QCOMPARE(line.port.writtenAt(offset + piece.length - 1), piece.start + B(piece.length));
            offset += piece.length;
        }
        QCOMPARE(written.size(), offset);
        QVERIFY(!talker.sending());
    }

    // Frames start once the write of "Информ." has been answered, or when it has ended if its
    // answer is dropped; never as a burst of what a silent channel would have sent meanwhile.
    void framesStartWhenInformationIsWritten_data()
    {
        QTest::addColumn<unsigned>("dropEvery");
        QTest::addColumn<bool>("firstAnswered");
        QTest::addColumn<bool>("secondAnswered");
        QTest::newRow("answers sent") << 0u << true << true;
        QTest::newRow("every answer dropped") << 1u << false << false;
        QTest::newRow("the second answer of Информ. dropped") << 3u << true << false;
    }
    void framesStartWhenInformationIsWritten()
    {
        QFETCH(unsigned, dropEvery);
        QFETCH(bool, firstAnswered);
        QFETCH(bool, secondAnswered);
        constexpr std::uint32_t speed = 9600;
        const auto B = [](std::int64_t n) { return byteTimes(speed, n); };
        FaultOptions faults;
        faults.dropEvery = dropEvery;
        InstrumentResponder instrument{InstrumentConfig{}};
        ChannelTalker talker(instrument.instrument(), ChannelOptions{}, ChannelTalker::Runs::WhileInformation);
        test::LineRig line(LineSettings{speed, true, faults});
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addTalker(talker);
        // Информ., Modbus during the third frame, and Информ. again a second later.
        const std::int64_t first = 10 * kMs;
        const std::int64_t back = first + 400 * kMs;
        const std::int64_t again = back + 1000 * kMs;
        line.send(write06(1, 540, 0), first);
        line.send(write06(1, 540, 1), back);
        line.send(write06(1, 540, 0), again);
        line.runUntil(again + 400 * kMs);

        const QByteArray written = line.port.written();
        qsizetype beforeAgain = 0;
        for (const auto &write : std::as_const(line.port.writes))
            if (write.at <= again + B(8))
                beforeAgain += write.bytes.size();
        const std::int64_t starts[] = {first + B(8) + (firstAnswered ? B(8) : 0),
                                       again + B(8) + (secondAnswered ? B(8) : 0)};
        const qsizetype offsets[] = {written.indexOf(kHeader), written.indexOf(kHeader, beforeAgain)};
        for (int run = 0; run < 2; ++run) {
            const qsizetype offset = offsets[run];
            QVERIFY2(offset >= 0, qPrintable(QString::number(run)));
            QVERIFY(crcGood(written.mid(offset, 142)));
            QVERIFY(line.port.writtenAt(offset) >= starts[run] + B(1));
            QCOMPARE(line.port.writtenAt(offset + 141), starts[run] + B(142));
        }
        // In between, the line was quiet after the frame on the wire when Modbus was written.
        QVERIFY(line.port.writtenAt(beforeAgain - 1) < back + kFrameNs + B(8) + 1);
    }

    // Faults on the channel, one letter set per frame: C a bit flipped (bad CRC), G garbage after
    // it, P the line quiet after it for the gap. Frames are paced at 9600 bit/s.
    void channelFaults_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("none") << QStringList{} << QStringList{".", ".", "."};
        QTest::newRow("corrupt every 3") << QStringList{"--channel-corrupt-every", "3"}
                                         << QStringList{".", ".", "C", ".", ".", "C", "."};
        QTest::newRow("gap every 2, 1.5 s default")
            << QStringList{"--channel-gap-every", "2"} << QStringList{".", "P", ".", "P", "."};
        QTest::newRow("gap of 1.2 s after every frame")
            << QStringList{"--channel-gap-every", "1", "--channel-gap-ms", "1200"} << QStringList{"P", "P", "P"};
        QTest::newRow("garbage every 2, default 16 bytes")
            << QStringList{"--channel-garbage-every", "2"} << QStringList{".", "G", ".", "G", "."};
        QTest::newRow("5 garbage bytes after every frame")
            << QStringList{"--channel-garbage-every", "1", "--channel-garbage-bytes", "5"}
            << QStringList{"G", "G", "G"};
        QTest::newRow("all three") << QStringList{"--channel-corrupt-every", "2", "--channel-garbage-every", "2",
                                                  "--channel-gap-every",     "3", "--channel-gap-ms",        "1100"}
                                   << QStringList{".", "CG", "P", "CG", ".", "CGP", "."};
    }
    void channelFaults()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, frames);
        const SimOptions options = parse(arguments);
        const std::int64_t gapNs = std::int64_t(options.channel.gapMs) * kMs;
        const qsizetype garbage = options.channel.garbageBytes;
        Instrument instrument{InstrumentConfig{}};
        ChannelTalker talker(instrument, options.channel, ChannelTalker::Runs::Always);
        QStringList logged;
        talker.onLog([&logged](const std::string &entry) { logged.append(QString::fromStdString(entry)); });
        test::LineRig line(LineSettings{9600, true, {}});
        line.dispatcher.addTalker(talker);

        // Where each frame starts, from the letters.
        QList<std::int64_t> starts{0};
        for (const QString &letters : frames) {
            const qsizetype length = 142 + (letters.contains('G') ? garbage : 0);
            starts.append(starts.last() + byteTimes(9600, length) + (letters.contains('P') ? gapNs : 0));
        }
        const qsizetype lastLength = 142 + (frames.last().contains('G') ? garbage : 0);
        const std::int64_t lastEnd = starts[frames.size() - 1] + byteTimes(9600, lastLength);
        line.runUntil(lastEnd);

        const QByteArray written = line.port.written();
        qsizetype offset = 0;
        QStringList expectedLog;
        for (qsizetype n = 0; n < frames.size(); ++n) {
            const QString &letters = frames[n];
            const std::int64_t start = starts[n];
            const QString number = QString::number(n + 1);
            QByteArray expected = frameAt(talker, start);
            if (letters.contains('C')) {
                expected[16] = char(expected[16] ^ 0x01);
                expectedLog.append("channel corrupt " + number);
            }
            const QByteArray frame = written.mid(offset, 142);
            QCOMPARE(frame, expected);
            QCOMPARE(crcGood(frame), !letters.contains('C'));
            QCOMPARE(frame.left(5), kHeader);
            // Not before it is due: a gap keeps the line quiet, a frame follows the one before.
            QVERIFY2(line.port.writtenAt(offset) >= start + byteTimes(9600, 1), qPrintable(number));
            qsizetype length = 142;
            if (letters.contains('G')) {
                const QByteArray junk = written.mid(offset + 142, garbage);
                QCOMPARE(junk.size(), garbage);
                QVERIFY(!junk.contains(kHeader));
                QVERIFY(!(junk + written.mid(offset + 142 + garbage, 4)).contains(kHeader));
                length += garbage;
                expectedLog.append("channel garbage " + QString::number(garbage));
            }
            QCOMPARE(line.port.writtenAt(offset + length - 1), start + byteTimes(9600, length));
            if (letters.contains('P'))
                expectedLog.append("channel gap " + QString::number(options.channel.gapMs) + " ms");
            offset += length;
        }
        QCOMPARE(written.size(), offset);
        // Without a gap the next frame has started as the last one ended, with no byte out yet.
        const bool nextStarted = !frames.last().contains('P');
        QCOMPARE(talker.framesTaken(), std::size_t(frames.size() + (nextStarted ? 1 : 0)));
        const auto every = [&](unsigned n) { return n != 0 && (frames.size() + 1) % n == 0; };
        if (nextStarted && every(options.channel.corruptEvery))
            expectedLog.append("channel corrupt " + QString::number(frames.size() + 1));
        if (nextStarted && every(options.channel.garbageEvery))
            expectedLog.append("channel garbage " + QString::number(garbage));
        QCOMPARE(logged, expectedLog);
    }
};

QTEST_GUILESS_MAIN(TestInformationChannel)
#include "tst_information_channel.moc"
