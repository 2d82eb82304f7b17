#pragma once
// The instrument's parameters the program reads and writes, by the byte address of their data:
// word i of a read starting at address A belongs to the parameter at A + 2i, single k to A + 4k.
#include <cstdint>

namespace tavro::reg {

constexpr std::uint16_t kMeasured = 0; // the 31 measured values, singles
constexpr std::uint16_t kMeasuredWords = 62;
constexpr std::uint16_t kMainBlock = 512; // version, variant, scheme, numbers, speeds, modes
constexpr std::uint16_t kMainBlockWords = 17;
constexpr std::uint16_t kOldMainBlockWords = 10; // instruments before version 200
constexpr std::uint16_t kLogicalNumber = 516;
constexpr std::uint16_t kBrightness = 518;
constexpr std::uint16_t kDeviceNumber = 520; // two words, high part first
constexpr std::uint16_t kPort1Speed = 524;
constexpr std::uint16_t kScheme = 528;
constexpr std::uint16_t kOutputVariant = 530; // current outputs' hardware, as written
constexpr std::uint16_t kOutputLimitRead = 532;
constexpr std::uint16_t kOutputVariantRead = 534;
constexpr std::uint16_t kPulseMode = 536;
constexpr std::uint16_t kClear = 538; // writing 0 clears the energy and the profiles
constexpr std::uint16_t kPort2Mode = 540;
constexpr std::uint16_t kPort2Speed = 542;
constexpr std::uint16_t kCurrMethod = 546; // phase-B current: measured or calculated
constexpr std::uint16_t kPowerUp = 640;    // calibration nudge of a phase's active power
constexpr std::uint16_t kPowerDown = 641;
constexpr std::uint16_t kOutputAdjustUp = 642;
constexpr std::uint16_t kOutputAdjustDown = 643;
constexpr std::uint16_t kOutputMode = 766;       // the output limit being adjusted, 0 for none
constexpr std::uint16_t kStore = 767;            // store command
constexpr std::uint16_t kDisplayLines = 1024;    // the quantities of the three display lines
constexpr std::uint16_t kCalibReferences = 1792; // + 4 x slot
constexpr std::uint16_t kOutputValues = 1920;    // + 12 x limit + 4 x output
constexpr std::uint16_t kTransformers = 2048;
constexpr std::uint16_t kClock = 2304;     // seven words: seconds, minutes, hours, day, month, year, one more
constexpr std::uint16_t kClearTime = 2318; // seven words as the clock: the last clearing
constexpr std::uint16_t kEnergy =
    2560; // four singles: A+, A-, R+, R-    // four singles: U primary, U secondary, I primary, I secondary
constexpr std::uint16_t kSetpoints = 2816; // upper and lower setpoint of each display line
constexpr std::uint16_t kSetpointWords = 6;
constexpr std::uint16_t kProfile3minFile = 0; // function 20 files
constexpr std::uint16_t kProfile30minFile = 10;

} // namespace tavro::reg
