#pragma once
// Start-up and memory: the program, and the bare Qt program (bare_program.cpp) with one line of
// text and without, each started as a user starts it.
namespace bench {

class Report;

// The three programs started in turn several times; the medians.
struct StartComparison {
    bool started = false;
    double programMs = 0, programMb = 0;
    double textMs = 0, textMb = 0; // the bare window showing one line of text: the bounds' floor
    double bareMs = 0, bareMb = 0; // the empty bare window
};
StartComparison compareStart(int rounds);
void printStart(const StartComparison &c);
// The program's start and memory against the bare program with a line of text.
void reportStart(Report &report, const StartComparison &c);

} // namespace bench
