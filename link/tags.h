#pragma once
// The request tags: every request carries one, the link keeps it while the request is
// outstanding, and the answer goes to the handler registered for it. This is the only place a
// tag's number is written.
#include <array>
#include <cstdint>

namespace tavro {

enum class RequestTag : std::uint8_t {
    //                  sent by                                  answered by
    Measure = 0,         // measured-values page, once or polled  -> the 31 values
    MainParamBlock = 2,  // main-parameter read, register 512     -> chooses the block size
    MainParams = 3,      // runner, main-parameter block          -> the main parameters
    DisplayLines = 5,    // runner, display-line selections       -> the display lines
    Setpoints = 6,       // runner, display setpoints             -> the setpoints; chain ends
    Clock = 7,           // clock read                            -> instrument and PC time
    ClearTime = 8,       // energy page, clearing date            -> the clearing date
    ProfileLimit = 9,    // 30-minute profile, clearing date      -> starts the profile read
    PulseMode = 10,      // pulse-output read                     -> the pulse mode
    SaveScheme = 11,     // scheme write, step 1 (scheme)         -> next write step
    IndicatorWrite = 12, // external indicator write frame       -> the indicator page
    IndicatorRead = 13,  // external indicator read frame         -> the indicator page
    CalibValue = 14,     // runner, calibration reference         -> back to measuring
    CurrEnter = 15,      // runner, an output's measured value    -> back to register 532
    ListWrite16 = 16,    // runner, a list write (no sender today)
    ListWrite = 18,      // setpoints, display, clock, device number -> "Информация записана "
    WordWrite = 19,      // single-word writes of the settings    -> "Информация записана "
    SaveStore = 20,      // scheme write, last step (store)       -> the write ends
    SaveRatio1 = 21,     // scheme write, transformer values 1..4 -> next write step
    SaveRatio2 = 22,
    SaveRatio3 = 23,
    SaveRatio4 = 24,
    SaveCurrMethod = 26, // scheme write, phase-B method         -> next write step
    RatioRead = 27,      // runner, metrology start               -> the transformer values
    RatioReread = 28,    // runner, scheme read                   -> the transformer values
    SchemeStart = 29,    // metrology "Старт"                     -> the metrology cycle
    CurrMethod = 30,     // runner, scheme read                   -> the phase-B method
    SchemeRead = 31,     // scheme "Прочитать"                    -> the scheme
    CalibMeasure = 32,   // runner, metrology cycle               -> the calibration values
    CurrStart = 33,      // current outputs "Старт"               -> the current-output cycle
    CurrPoll = 34,       // runner, register 532                  -> common path only
    CurrLimit = 35,      // runner, output limit                  -> refreshes the limit
    CurrAdjust = 36,     // runner, output mode or trim           -> back to register 532
    Energy = 37,         // energy counters read                  -> the counters
    Profile3min = 38,    // 3-minute profile read (function 20)   -> the 3-minute table
    Profile30min = 39,   // 30-minute profile read (function 20)  -> the 30-minute table
    CalibCmd = 40,       // runner, calibration command or store  -> back to measuring
};

inline constexpr std::array kAllTags{
    RequestTag::Measure,      RequestTag::MainParamBlock, RequestTag::MainParams,     RequestTag::DisplayLines,
    RequestTag::Setpoints,    RequestTag::Clock,          RequestTag::ClearTime,      RequestTag::ProfileLimit,
    RequestTag::PulseMode,    RequestTag::SaveScheme,     RequestTag::IndicatorWrite, RequestTag::IndicatorRead,
    RequestTag::CalibValue,   RequestTag::CurrEnter,      RequestTag::ListWrite16,    RequestTag::ListWrite,
    RequestTag::WordWrite,    RequestTag::SaveStore,      RequestTag::SaveRatio1,     RequestTag::SaveRatio2,
    RequestTag::SaveRatio3,   RequestTag::SaveRatio4,     RequestTag::SaveCurrMethod, RequestTag::RatioRead,
    RequestTag::RatioReread,  RequestTag::SchemeStart,    RequestTag::CurrMethod,     RequestTag::SchemeRead,
    RequestTag::CalibMeasure, RequestTag::CurrStart,      RequestTag::CurrPoll,       RequestTag::CurrLimit,
    RequestTag::CurrAdjust,   RequestTag::Energy,         RequestTag::Profile3min,    RequestTag::Profile30min,
    RequestTag::CalibCmd,
};

constexpr std::uint8_t TagIndex(RequestTag tag)
{
    return static_cast<std::uint8_t>(tag);
}

} // namespace tavro
