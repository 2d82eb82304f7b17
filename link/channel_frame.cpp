/*
 * Decodes an information-channel frame into its status, two limits, numbers and 31 raw values,
 * then derives the phase, total and line limits from the two limits. Each raw value is then turned
 * into text: the markers become dashes or range texts, and any other value is read as a single and
 * scaled by the kind of quantity its index belongs to. DecodeChannelFrame must run first, because
 * every text function reads the ChannelInfo it fills.
 */
#include "channel_frame.h"

#include "numbers.h"

#include <cmath>
#include <cstring>

namespace tavro {
namespace {

constexpr float kSqrt3 = 1.7321f;
constexpr float kRangeMargin = 1.3f;
constexpr float kVoltageScale = 1.25f;

// Copies the bits into a float unchanged, with no numeric conversion.
float asSingle(std::uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

enum class Scale { PhaseVoltage, Current, LineVoltage, PhasePower, TotalPower, Frequency, Factor };

// Any index not listed here, meaning 9 to 17 or anything else, is scaled as a phase power.
Scale scaleOf(int k)
{
    switch (k) {
    case 0:
    case 1:
    case 2:
    case 26:
    case 29:
        return Scale::PhaseVoltage;
    case 3:
    case 4:
    case 5:
    case 27:
    case 30:
        return Scale::Current;
    case 6:
    case 7:
    case 8:
    case 28:
        return Scale::LineVoltage;
    case 21:
    case 22:
    case 23:
        return Scale::TotalPower;
    case 25:
        return Scale::Frequency;
    case 18:
    case 19:
    case 20:
    case 24:
        return Scale::Factor;
    default:
        return Scale::PhasePower; // 9..17
    }
}

} // namespace

std::uint32_t ChannelWord(const std::uint8_t *b)
{
    // Bytes 11 22 33 44 give 0x33441122: bytes 2 and 3 make the high half, bytes 0 and 1 the low
    // half.
    return std::uint32_t(b[2]) << 24 | std::uint32_t(b[3]) << 16 | std::uint32_t(b[0]) << 8 | b[1];
}

ChannelInfo DecodeChannelFrame(const std::uint8_t *frame)
{
    ChannelInfo info;
    // The status is byte 5, the limits fill bytes 6 to 13, and the 31 values take four bytes each
    // from byte 16 up to byte 139.
    info.status = frame[5];
    info.ULimit = asSingle(ChannelWord(frame + 6));
    info.ILimit = asSingle(ChannelWord(frame + 10));
    info.logicalNumber = frame[14];
    info.version = frame[15];
    for (int k = 0; k < kChannelValueCount; ++k)
        info.raw[std::size_t(k)] = ChannelWord(frame + 16 + 4 * k);
    info.NoPhaseU = info.raw[0] == kChannelNoData;
    info.PPhaseLimit = info.ULimit * info.ILimit;
    // With ULimit 100 and ILimit 5 the phase limit is 500; the total is 1500 and the line limit
    // 173.2 when there are phase voltages, and 866 and 100 when there are not.
    if (info.NoPhaseU) {
        info.PTotalLimit = info.PPhaseLimit * kSqrt3;
        info.ULineLimit = info.ULimit;
    } else {
        info.PTotalLimit = info.PPhaseLimit * 3.0f;
        info.ULineLimit = info.ULimit * kSqrt3;
    }
    return info;
}

QString ChanNoDataText()
{
    return QStringLiteral(" ------------------------");
}

QString ChanValueToText(const ChannelInfo &info, int k)
{
    if (k < 0 || k >= kChannelValueCount)
        return QString();
    const std::uint32_t r = info.raw[std::size_t(k)];
    if (r == kChannelNoData)
        return ChanNoDataText();
    // Markers are tested before the bits are read as a single, since their patterns would
    // otherwise be scaled as numbers.
    if (r == kChannelAboveRange || r == kChannelBelowRange)
        return ChanLimitText(info, k, r == kChannelAboveRange);
    const float x = asSingle(r);
    float shown = x;
    switch (scaleOf(k)) {
    case Scale::PhaseVoltage:
        // With ULimit 100, the value 0.5 is shown as 0.5 × 100 × 1.25, which is 62.5.
        shown = x * info.ULimit * kVoltageScale;
        break;
    case Scale::Current:
        shown = x * info.ILimit;
        break;
    case Scale::LineVoltage:
        shown = x * info.ULineLimit * kVoltageScale;
        break;
    case Scale::PhasePower:
        shown = x * info.PPhaseLimit;
        break;
    case Scale::TotalPower:
        shown = x * info.PTotalLimit;
        break;
    case Scale::Frequency:
        // The value 0.5 gives 50 Hz; factors are shown unscaled.
        shown = x * 10.0f + 45.0f;
        break;
    case Scale::Factor:
        break;
    }
    // A limit that is not a number makes the product non-finite.
    if (!std::isfinite(shown))
        return ChanNoDataText();
    return ValueToText(ValueStyle::ThreeDecimals, shown, false);
}

QString ChanLimitText(const ChannelInfo &info, int k, bool above)
{
    // Powers take the margin twice: a phase limit of 500 gives 845.
    float limit = 0;
    switch (k) {
    case 0:
    case 1:
    case 2:
    case 26:
        limit = info.ULimit * kRangeMargin;
        break;
    case 3:
    case 4:
    case 5:
    case 27:
        limit = info.ILimit * kRangeMargin;
        break;
    case 6:
    case 7:
    case 8:
    case 28:
        limit = info.ULineLimit * kRangeMargin;
        break;
    case 9:
    case 10:
    case 11:
        limit = info.PPhaseLimit * kRangeMargin * kRangeMargin;
        break;
    case 21:
        limit = info.PTotalLimit * kRangeMargin * kRangeMargin;
        break;
    case 25:
        return above ? QStringLiteral("55.000") : QStringLiteral("45.000");
    default:
        // The marker carries no magnitude and these quantities have no range of their own.
        return above ? QStringLiteral("> предела") : QStringLiteral("< предела");
    }
    if (!std::isfinite(limit))
        return ChanNoDataText();
    // A below-range marker shows the negated limit.
    return FixedText(above ? limit : -limit, 3);
}

QString ChanStatusText(std::uint8_t status)
{
    if (status == 0)
        return QStringLiteral("  норма");
    // The status byte 0xFF reads as -1.
    return QStringLiteral("ошибка: ") + QString::number(int(std::int8_t(status)));
}

QString ChanLimitValueText(float limit)
{
    return std::isfinite(limit) ? FixedText(limit, 2) : ChanNoDataText();
}

} // namespace tavro
