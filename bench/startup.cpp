/*
 * Launches each program as a child, times it to its first line of output, reads its resident
 * memory shortly after and kills it. compareStart repeats this for rounds, interleaving the bare
 * program with text, the program and the empty bare program, and keeps the median of the
 * successful starts. printStart prints the three against one another, and reportStart passes the
 * program's two figures against the bare program with text to a Report.
 */
#include "startup.h"

#include "probes.h"
#include "report.h"
#include "rig.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace bench {

namespace {

// Starts a program and reads the time to its first shown window and its memory.
bool measureStart(const QString &path, double &startMs, double &rssMb, const QStringList &extraArgs = {})
{
    QTemporaryDir dir;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each start gets its own empty config directory, removed with dir, so one start does not read
    // what an earlier one saved.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    // Without a display the child runs on the offscreen platform.
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    QElapsedTimer wall;
    wall.start();
    // The clock runs from launch until a whole line of output can be read, which the
    // --print-startup-ms argument asks for.
    program.start(path, QStringList{QStringLiteral("--print-startup-ms")} + extraArgs);
    // Each wait allows 5 s for more output; a child silent that long counts as not started.
    while (!program.canReadLine())
        if (!program.waitForReadyRead(5000))
            return false;
    startMs = double(wall.nsecsElapsed()) / 1e6;
    // Memory is read 300 ms after the first line, from the child's pid.
    runFor(300);
    rssMb = residentMb(program.processId());
    // The child is killed and waited for so the next launch runs alone.
    program.kill();
    program.waitForFinished();
    return true;
}

} // namespace

StartComparison compareStart(int rounds)
{
    std::vector<double> startMs, rssMb, bareStartMs, bareRssMb, textStartMs, textRssMb;
    const auto take = [](const char *path, const QStringList &args, std::vector<double> &ms, std::vector<double> &mb) {
        double startedMs = 0, resident = 0;
        // A failed start adds nothing, so the medians cover the successful starts only; started
        // needs at least one of each kind.
        if (measureStart(QString::fromUtf8(path), startedMs, resident, args)) {
            ms.push_back(startedMs);
            mb.push_back(resident);
        }
    };
    for (int i = 0; i < rounds; ++i) {
        // The three programs alternate in every round, so a drift of the machine's load falls on
        // all of them alike.
        take(TAVRO_BARE_PROGRAM_PATH, {QStringLiteral("--with-text")}, textStartMs, textRssMb);
        take(TAVRO_PROGRAM_PATH, {}, startMs, rssMb);
        take(TAVRO_BARE_PROGRAM_PATH, {}, bareStartMs, bareRssMb);
    }
    StartComparison c;
    c.started = !startMs.empty() && !bareStartMs.empty() && !textStartMs.empty();
    if (c.started) {
        c.textMs = median(textStartMs);
        c.textMb = median(textRssMb);
        c.programMs = median(startMs);
        c.programMb = median(rssMb);
        c.bareMs = median(bareStartMs);
        c.bareMb = median(bareRssMb);
    }
    return c;
}

void printStart(const StartComparison &c)
{
    std::printf("start to first shown window: program %.1f ms, bare Qt program %.1f ms with a line of text "
                "(%.1f ms empty)\n",
                c.programMs, c.textMs, c.bareMs);
    std::printf("resident memory after start: program %.1f MB, bare Qt program %.1f MB with a line of text "
                "(%.1f MB empty)\n",
                c.programMb, c.textMb, c.bareMb);
    std::printf("against the empty bare program: the program %.2f of its start and %.1f MB above its memory; "
                "a line of text alone %.2f and %.1f MB\n",
                c.programMs / c.bareMs, c.programMb - c.bareMb, c.textMs / c.bareMs, c.textMb - c.bareMb);
    std::fflush(stdout);
}

void reportStart(Report &report, const StartComparison &c)
{
    // A program start of 150 ms against 110 ms with text is 1.36, within 1.6.
    report.figure("start / bare program with text", c.programMs / c.textMs, "", "<=", 1.6);
    report.figure("memory above bare program w/ text", c.programMb - c.textMb, "MB", "<=", 8);
}

} // namespace bench
