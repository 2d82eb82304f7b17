/*
 * Soaks the window in polling at period 1 against a simulator told to drop, spoil and split
 * answers, for a given number of seconds. Each second it drains the simulator's output lines and
 * counts them by prefix, while a 100 ms heartbeat timer records how late the event loop ran.
 * Resident memory is sampled at a baseline second and at the end. After polling stops and the last
 * exchange ends, the link's counters are checked against the injected faults, and 0 is returned
 * only when those agree and both bounds hold.
 */
#include "soak.h"

#include "measure_page.h"
#include "probes.h"
#include "report.h"
#include "rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>

using namespace tavro;

namespace bench {

int soak(int seconds)
{
    BenchWindow bench;
    const QStringList faults{QStringLiteral("--verbose"), QStringLiteral("--drop-every"),
                             QStringLiteral("397"),       QStringLiteral("--corrupt-crc-every"),
                             QStringLiteral("311"),       QStringLiteral("--split-every"),
                             QStringLiteral("283"),       QStringLiteral("--split-gap-ms"),
                             QStringLiteral("4")};
    // The fault options are appended to the paced-line arguments for 38400 baud.
    if (!bench.start(lineAt(38400) + faults))
        return 1;
    showExposed(*bench.window);
    MeasurePage &page = startPollingAtPeriod1(bench);

    int drops = 0, corrupts = 0, splits = 0, requests = 0;
    // takeLines drains what arrived since the last call, so the counts grow across calls; the
    // prefixes are tested in order and each line counts once at most.
    auto collect = [&] {
        for (const QString &l : bench.sim->takeLines()) {
            if (l.startsWith(QLatin1String("rx ")))
                ++requests;
            else if (l.startsWith(QLatin1String("drop")))
                ++drops;
            else if (l.startsWith(QLatin1String("corrupt")))
                ++corrupts;
            else if (l.startsWith(QLatin1String("split")))
                ++splits;
        }
    };
    // A heartbeat every 100 ms: how late it comes tells whether the window kept answering.
    QElapsedTimer beat;
    beat.start();
    qint64 worstLateMs = 0;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        // A beat arriving 180 ms after the last one counts 80 ms late; an early beat gives a
        // negative lateness, which never lowers the maximum that starts at 0.
        worstLateMs = std::max(worstLateMs, beat.elapsed() - 100);
        beat.restart();
    });
    heart.start(100);

    const qint64 pid = QCoreApplication::applicationPid();
    // The memory baseline is taken at second 60 for runs of 120 s and more, at half the run when
    // shorter (30 s gives 15), and never before second 1.
    const int firstMinute = std::clamp(seconds / 2, 1, 60);
    double firstMb = 0;
    for (int s = 1; s <= seconds; ++s) {
        runFor(1000);
        collect();
        if (s == firstMinute)
            firstMb = residentMb(pid);
        // A progress line every 60 s, flushed so it shows during a long run.
        if (s % 60 == 0) {
            std::printf("%4d s: %d requests, resident %.1f MB\n", s, requests, residentMb(pid));
            std::fflush(stdout);
        }
    }
    const double lastMb = residentMb(pid);
    heart.stop();
    stopPolling(page);
    // Waiting out the answer time-out and 500 ms more lets the exchange in flight end, and its
    // simulator lines are collected after.
    runFor(kAnswerTimeoutMs + 500); // the last exchange ends
    collect();

    const LinkStatistics &stats = bench.link().statistics();
    // A spoilt answer leaves the request outstanding, so its time-out counts it as unanswered too;
    // an answer in pieces is one answer, and a spoilt one counts one CRC error however it came.
    // Every answer belongs to its request: none is stray.
    const auto count = [](int n) { return std::uint32_t(std::max(n, 0)); };
    // With 3 drops and 2 spoilt CRCs the link must show 5 without answer, 2 CRC errors, as many
    // requests as the simulator received and no stray answers.
    const bool agree = stats.CntNoAnsw == count(drops + corrupts) && stats.CntErrCRC == count(corrupts) &&
                       stats.CntAllEnquiry == count(requests) && stats.CntStray == 0;
    std::printf("requests sent %u (simulator saw %d)\n", stats.CntAllEnquiry, requests);
    std::printf("faults injected: %d dropped, %d bad CRC, %d split answers\n", drops, corrupts, splits);
    std::printf("counters: %u without answer, %u CRC errors, %u stray answers: %s\n", stats.CntNoAnsw, stats.CntErrCRC,
                stats.CntStray, agree ? "they agree" : "THEY DISAGREE");
    line("memory growth, first to last minute", lastMb - firstMb, "MB", "<=", 1);
    line("worst delay of the window's events", double(worstLateMs), "ms", "<=", 250);
    // Uses the same 1 MB and 250 ms bounds printed by the two lines above.
    const bool ok = agree && lastMb - firstMb <= 1 && worstLateMs <= 250;
    std::printf("soak %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace bench
