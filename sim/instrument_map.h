#pragma once
// Where the instrument keeps its parameter words (byte addresses, as requests carry them), and
// the exception codes it answers with. Shared by the instrument's request handling and its
// parameter table.
#include "instrument.h"

#include <array>
#include <cstdint>

namespace tavro::sim::map {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;
constexpr std::uint8_t kBadNetworkAddress = 68; // the instrument's own code
constexpr std::uint8_t kBadSetting = 69;        // the instrument's own code

// Port speeds in bit/s; a speed word is written as a position in this list.
constexpr std::array<std::uint32_t, 6> kSpeeds = {1200, 2400, 4800, 9600, 19200, 38400};

constexpr std::uint16_t kVersionAddr = 512;
constexpr std::uint16_t kParamCountAddr = 514;
constexpr std::uint16_t kLogicalNumberAddr = 516;
constexpr std::uint16_t kBrightnessAddr = 518;
constexpr std::uint16_t kDeviceNumberLowAddr = 520;
constexpr std::uint16_t kDeviceNumberHighAddr = 522;
constexpr std::uint16_t kPort1SpeedAddr = 524;
constexpr std::uint16_t kSchemeAddr = 528;
constexpr std::uint16_t kVariantAddr = 530;
constexpr std::uint16_t kLimitMirrorAddr = 532;
constexpr std::uint16_t kVariantMirrorAddr = 534;
constexpr std::uint16_t kPulseModeAddr = 536; // 0 off, 1 A+, 2 A-, 3 R+, 4 R-
constexpr std::uint16_t kClearAddr = 538;     // writing 0 clears the counters and the profiles
constexpr std::uint16_t kPort2ModeAddr = 540;
constexpr std::uint16_t kPort2SpeedAddr = 542;
constexpr std::uint16_t kPhaseBMethodAddr = 546;
// Adjustment and store commands: single bytes apart, written, never meant to be read back.
constexpr std::uint16_t kPowerUpAddr = 640;
constexpr std::uint16_t kPowerDownAddr = 641;
constexpr std::uint16_t kOutputUpAddr = 642;
constexpr std::uint16_t kOutputDownAddr = 643;
constexpr std::uint16_t kOutputLimitAddr = 766;
constexpr std::uint16_t kStoreAddr = 767;

constexpr std::uint16_t kDisplayLinesLast = Instrument::kDisplayLines + 10;
constexpr std::uint16_t kCalibReferencesEnd = Instrument::kCalibReferences + 4 * Calibration::kSlots;
constexpr std::uint16_t kOutputValuesEnd = Instrument::kOutputValues + 12 * Calibration::kLimits;
constexpr std::uint16_t kTransformersLast = Instrument::kTransformers + 14;
constexpr std::uint16_t kSetpointsLast = Instrument::kSetpoints + 10;
constexpr std::uint16_t kClockLast = Instrument::kClock + 12;
constexpr std::uint16_t kClearTimeLast = Instrument::kClearTime + 12;
constexpr std::uint16_t kEnergyLast = Instrument::kEnergy + 14;

} // namespace tavro::sim::map
