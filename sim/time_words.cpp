/*
 * Converts between calendar time and the instrument's date-and-time words in the machine's local
 * time. localtime_r works one way and mktime the other. A Gregorian calendar check sits in front
 * of mktime, so words out of range give nothing instead of being normalised into another date.
 */
#include "time_words.h"

namespace tavro::sim {
namespace {

bool leapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year)
{
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already lie in 1..12, since days is indexed by month - 1; LocalTimeFromWords
    // checks it before the day.
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

} // namespace

TimeWords LocalTimeWords(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    // tm_wday counts 0 Sunday .. 6 Saturday, so Sunday is moved to 7 to give the 1 Monday .. 7
    // Sunday count.
    return TimeWords{
        std::uint16_t(local.tm_sec),
        std::uint16_t(local.tm_min),
        std::uint16_t(local.tm_hour),
        std::uint16_t(local.tm_mday),
        std::uint16_t(local.tm_mon + 1),
        std::uint16_t(local.tm_year + 1900),
        std::uint16_t(local.tm_wday == 0 ? 7 : local.tm_wday),
    };
}

std::optional<std::time_t> LocalTimeFromWords(std::span<const std::uint16_t, 6> words)
{
    const int second = words[0], minute = words[1], hour = words[2];
    const int day = words[3], month = words[4], year = words[5];
    if (second > 59 || minute > 59 || hour > 23 || month < 1 || month > 12 || year < 2000 || year > 2099 || day < 1 ||
        day > daysInMonth(month, year))
        return std::nullopt;
    std::tm local{};
    local.tm_sec = second;
    local.tm_min = minute;
    local.tm_hour = hour;
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_isdst = -1; // whichever the local rules say for that date
    const std::time_t t = std::mktime(&local);
    // mktime returns -1 when the local time cannot be represented.
    if (t == std::time_t(-1))
        return std::nullopt;
    return t;
}

} // namespace tavro::sim
