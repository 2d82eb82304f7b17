/*
 * Turns the tavro-sim command line into SimOptions and holds its usage text. ParseOptions walks
 * argv once, left to right. Each option name either sets a flag or takes the next argument through
 * a chain of local helpers: value, then number, then count. Every helper stops the whole parse at
 * the first bad argument, with a one-line reason in error. Numbers go through parseNumber and are
 * range-checked per option. The two colon forms, K:WHAT and ADDR:CODE, are split at their first
 * colon and checked part by part. After the loop, the line speed is checked against --channel-only
 * and copied into the instrument's first-port speed word.
 */
#include "sim_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace tavro::sim {
namespace {

// A whole number in [low, high]; decimal, or hexadecimal with 0x.
bool parseNumber(const std::string &text, unsigned long low, unsigned long high, unsigned long &out)
{
    // Signs are refused up front because strtoul accepts a leading minus and negates the result in
    // unsigned arithmetic, so "-1" would otherwise pass as a huge value. An empty text has no
    // digits at all.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // errno is cleared first so that a value left by an earlier call cannot be taken for an ERANGE
    // from this one.
    errno = 0;
    char *end = nullptr;
    // Base 0 lets strtoul pick the base from the prefix: "0x10" gives 16 and "10" gives 10. A lone
    // leading 0 also selects octal, so "010" gives 8.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Rejects overflow (errno set), text with no digits (end still at the start), trailing
    // characters such as "12abc" or "12 " (end not on the terminator) and any value outside [low,
    // high]. On every failure out is left as it was.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Maps the word after the colon of --channel-mark to a marker. Any other word, the empty one
// included, gives nothing, and the caller turns that into its error.
std::optional<ChannelMarker> parseMarker(const std::string &text)
{
    if (text == "over")
        return ChannelMarker::AboveRange;
    if (text == "under")
        return ChannelMarker::BelowRange;
    if (text == "none")
        return ChannelMarker::NoData;
    return std::nullopt;
}

} // namespace

// Adjacent literals join into one static string, so the returned pointer stays valid for the whole
// run. The option list it prints is plain text beside the branches of ParseOptions and must be
// changed along with them.
const char *UsageText()
{
    return "Usage: tavro-sim [options]\n"
           "Answers as the Tavro instrument (Modbus RTU), with the external indicator beside it,\n"
           "on a new pseudo-terminal or a given tty; or sends its information channel there.\n"
           "The first line on stdout is the device path to open.\n"
           "\n"
           "  --device PATH            use this tty instead of a new pseudo-terminal\n"
           "  --address N              logical number, 1..247 (default 1)\n"
           "  --version N              program version word (default 238: 17-word main block;\n"
           "                           a low byte of 199 or less gives the 10-word block)\n"
           "  --device-number N        device number (default 123456)\n"
           "  --baud N                 line speed in bit/s (default 9600)\n"
           "  --emulate-line           pace requests and answers at the wire time of --baud\n"
           "  --drop-every N           leave every Nth answer unsent\n"
           "  --corrupt-crc-every N    flip a CRC bit of every Nth answer\n"
           "  --split-every N          send every Nth answer in two pieces ...\n"
           "  --split-gap-ms M         ... with M ms between them (default 0)\n"
           "  --trailing N             append N garbage bytes to every answer\n"
           "  --exception ADDR:CODE    answer exception CODE to any request touching byte\n"
           "                           address ADDR (repeatable)\n"
           "  --delay-ms N             wait N ms before every answer\n"
           "  --moving                 the load moves like a real grid's: currents and powers\n"
           "                           wander and step now and then, the frequency drifts around\n"
           "                           50 Hz, the voltages carry a little noise (default: a small\n"
           "                           steady drift, always the same)\n"
           "  --seed N                 how the moving load moves, 0..4294967295 (default 1): the\n"
           "                           same seed, the same values at the same uptime\n"
           "  --state FILE             keep the written settings, the energy counters, the\n"
           "                           clearing date and the clock setting (the indicator's\n"
           "                           configuration too) in FILE across restarts\n"
           "  --indicator              the external indicator answers its write and read frames\n"
           "                           (03 00 E0 ..., 03 00 F0 81 84) on the same line (default)\n"
           "  --no-indicator           no indicator on the line\n"
           "\n"
           "Information channel (142-byte frames back to back at 9600 bit/s):\n"
           "  --channel                send them on the line while the second port's mode\n"
           "                           (word 540) is 0, \"Информ.\"; silent while it is 1, Modbus\n"
           "  --channel-only           the line is the channel alone, always sending, at 9600 bit/s;\n"
           "                           nothing on it answers\n"
           "  --channel-status N       status byte, 0..255 (default 0, normal)\n"
           "  --channel-mark K:WHAT    send quantity K (0..30) as a marker: over (above range),\n"
           "                           under (below range) or none (no data); repeatable\n"
           "  --channel-corrupt-every N  flip a bit of every Nth frame (its CRC fails)\n"
           "  --channel-gap-every N    after every Nth frame the channel stays quiet ...\n"
           "  --channel-gap-ms M       ... M ms (default 1500)\n"
           "  --channel-garbage-every N  bytes that make no frame follow every Nth frame ...\n"
           "  --channel-garbage-bytes B  ... B of them, 1..4096 (default 16)\n"
           "\n"
           "  --verbose                one line per event on stdout (rx, tx, drop, corrupt, ...)\n"
           "  --exit-with-parent       end when the starting process ends\n"
           "  --help                   this text\n";
}

bool ParseOptions(int argc, const char *const *argv, SimOptions &options, std::string &error)
{
    // Ceiling for the counting options: they land in unsigned fields, so this bound keeps the
    // narrowing cast in count from losing bits.
    constexpr unsigned long kMax = std::numeric_limits<unsigned>::max();
    // The loop index is captured by reference in the lambdas below: value advances it past the
    // argument it takes, so the next round starts at the following option.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // value takes the next argument. When the option is last on the line it fails with "NAME
        // needs a value" instead of reading past argv.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // number takes the next argument and range-checks it. Its message names the option, the
        // text as given and both bounds, e.g. "--address: '300' is not a number from 1 to 247".
        auto number = [&](unsigned long low, unsigned long high, unsigned long &out) {
            std::string text;
            if (!value(text))
                return false;
            if (!parseNumber(text, low, high, out)) {
                error = name + ": '" + text + "' is not a number from " + std::to_string(low) + " to " +
                        std::to_string(high);
                return false;
            }
            return true;
        };
        // count is number over 0..kMax, narrowed to unsigned; 0 is accepted.
        auto count = [&](unsigned &out) {
            unsigned long n;
            if (!number(0, kMax, n))
                return false;
            out = unsigned(n);
            return true;
        };
        // Scratch value for the options with their own bounds; each branch writes it before
        // reading it.
        unsigned long n = 0;
        // Options match by whole name only; there is no --name=value form, so "--baud=9600" ends
        // in "unknown option". --help only sets its flag and parsing goes on, so a later bad
        // option still fails.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--device") {
            if (!value(options.device))
                return false;
        } else if (name == "--state") {
            if (!value(options.stateFile))
                return false;
        } else if (name == "--address") {
            if (!number(1, 247, n))
                return false;
            options.instrument.address = std::uint8_t(n);
        } else if (name == "--version") {
            if (!number(0, 0xFFFF, n))
                return false;
            options.instrument.version = std::uint16_t(n);
        } else if (name == "--device-number") {
            // The bound works out to 65535 × 10000 + 9999 = 655359999, which fits the 32-bit
            // field, as does the default 123456.
            if (!number(0, 0xFFFF * 10000UL + 9999, n))
                return false;
            options.instrument.deviceNumber = std::uint32_t(n);
        } else if (name == "--baud") {
            // Any speed 50..4000000 is taken for the line; only the speeds listed in the switch
            // after the loop also reach the port-1 speed word.
            if (!number(50, 4000000, n))
                return false;
            options.baud = std::uint32_t(n);
        } else if (name == "--emulate-line") {
            options.emulateLine = true;
        } else if (name == "--verbose") {
            options.verbose = true;
        } else if (name == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (name == "--drop-every") {
            if (!count(options.faults.dropEvery))
                return false;
        } else if (name == "--corrupt-crc-every") {
            if (!count(options.faults.corruptEvery))
                return false;
        } else if (name == "--split-every") {
            if (!count(options.faults.splitEvery))
                return false;
        } else if (name == "--split-gap-ms") {
            if (!count(options.faults.splitGapMs))
                return false;
        } else if (name == "--trailing") {
            // --trailing has its own bound, 0..4096, unlike the other fault counts.
            if (!number(0, 4096, n))
                return false;
            options.faults.trailing = unsigned(n);
        } else if (name == "--delay-ms") {
            if (!count(options.faults.delayMs))
                return false;
        } else if (name == "--moving") {
            options.instrument.motion.moving = true;
        } else if (name == "--seed") {
            // The seed is read over the unsigned range and narrowed to std::uint32_t; with a
            // 32-bit unsigned that is the 0..4294967295 the usage text gives.
            if (!number(0, kMax, n))
                return false;
            options.instrument.motion.seed = std::uint32_t(n);
        } else if (name == "--indicator") {
            // --indicator and --no-indicator write the same flag, so the last of them on the line
            // wins.
            options.indicator = true;
        } else if (name == "--no-indicator") {
            options.indicator = false;
        } else if (name == "--channel") {
            // --channel and --channel-only are separate flags; this parser accepts both together.
            options.channelOnLine = true;
        } else if (name == "--channel-only") {
            options.channelOnly = true;
        } else if (name == "--channel-status") {
            if (!number(0, 255, n))
                return false;
            options.channel.status = std::uint8_t(n);
        } else if (name == "--channel-mark") {
            std::string text;
            if (!value(text))
                return false;
            // "3:over", for example, splits into quantity 3 (checked against 0..kMeasuredCount -
            // 1) and the word "over", giving AboveRange.
            const auto colon = text.find(':');
            unsigned long quantity = 0;
            // Without a colon the word stays empty instead of taking substr(npos + 1). npos + 1
            // wraps to 0, which would read the whole text as the marker word.
            const std::string what = colon == std::string::npos ? std::string() : text.substr(colon + 1);
            const auto marker = parseMarker(what);
            if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, kMeasuredCount - 1, quantity) ||
                !marker) {
                error = "--channel-mark: '" + text + "' is not K:over, K:under or K:none (K 0..30)";
                return false;
            }
            // Marks are appended in the order given; a second mark for the same quantity is kept
            // as well.
            options.channel.markers.emplace_back(std::size_t(quantity), *marker);
        } else if (name == "--channel-corrupt-every") {
            if (!count(options.channel.corruptEvery))
                return false;
        } else if (name == "--channel-gap-every") {
            if (!count(options.channel.gapEvery))
                return false;
        } else if (name == "--channel-gap-ms") {
            if (!count(options.channel.gapMs))
                return false;
        } else if (name == "--channel-garbage-every") {
            if (!count(options.channel.garbageEvery))
                return false;
        } else if (name == "--channel-garbage-bytes") {
            // Garbage bytes run 1..4096: zero is refused here, unlike the counts.
            if (!number(1, 4096, n))
                return false;
            options.channel.garbageBytes = unsigned(n);
        } else if (name == "--exception") {
            std::string text;
            if (!value(text))
                return false;
            // Split at the first colon into address 0..65535 and code 1..255, each decimal or 0x
            // hexadecimal. For example, "0x100:2" gives address 256 with code 2. A second colon
            // ends up in the code text and fails there.
            const auto colon = text.find(':');
            unsigned long address = 0, code = 0;
            if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, 0xFFFF, address) ||
                !parseNumber(text.substr(colon + 1), 1, 255, code)) {
                error = "--exception: '" + text + "' is not ADDR:CODE (address 0..65535, code 1..255)";
                return false;
            }
            options.instrument.forcedExceptions.emplace_back(std::uint16_t(address), std::uint8_t(code));
        } else {
            // Any other argument, a stray value included, is refused with its text quoted.
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    // Checked after the loop, so --baud before or after --channel-only gives the same result.
    if (options.channelOnly && options.baud != kChannelBaud) {
        error =
            "--channel-only runs at " + std::to_string(kChannelBaud) + " bit/s, not " + std::to_string(options.baud);
        return false;
    }
    // The first port's speed word reports the speed the line runs at when it is one the
    // instrument knows.
    switch (options.baud) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
        options.instrument.port1Speed = options.baud;
        break;
    // Any other speed, 57600 or 300 for instance, leaves the line at that speed but reports 9600
    // in the word.
    default:
        options.instrument.port1Speed = 9600;
        break;
    }
    return true;
}

} // namespace tavro::sim
