#pragma once
// The traffic monitor's reading of one thing that crossed the line: which way it went, its bytes
// in hex and one line in Russian saying what it is. Pure computation on the event: no widgets, no
// clock, no link state.
#include "link.h"

#include <QString>

namespace tavro {

struct LineRow {
    QString direction; // "→" to the instrument, "←" from it (the information channel's frames too)
    QString bytes;     // "01 03 00 00 00 3E C4 1A"
    QString text;      // what the frame is, or what went wrong
    bool error = false;
};

// wholeLength: how many bytes the event carried when only the first of them were kept; the hex
// then ends with the whole count, and the text counts them all. -1 (or anything not above the
// kept bytes): nothing was cut.
LineRow DecodeLineEvent(const LineEvent &event, qsizetype wholeLength = -1);

// The row's error verdict alone, without building any text, for colouring many rows cheaply.
// Always the same as DecodeLineEvent(event).error.
bool LineEventIsError(const LineEvent &event);

// "1 байт", "2 байта", "5 байт".
QString ByteCountText(qsizetype n);

} // namespace tavro
