#pragma once
// The long operations, each against the pace the line and the instrument allow: the main-parameter
// chain, the seven-step write, a day's 30-minute profile, and the information channel streaming.
namespace bench {

// The main-parameter chain at baud against its bound.
double measureMainParameterChain(int baud);
// The seven-step write of scheme, method and ratios at baud against its bound.
double measureSchemeWrite(int baud);
// A 30-minute profile of a day and more, read at 9600 baud, against its pace.
double measureProfilePace();

// The information channel streaming back to back at 9600 baud: good frames shown against the one
// per 426 bytes (three frames) that the page can show at most, and the memory it takes meanwhile.
struct ChannelResult {
    double shownRatio = 0;
    double rssGrowthMb = 0;
};
ChannelResult measureChannel(int seconds);

} // namespace bench
