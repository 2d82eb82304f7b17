// Random, truncated, oversized and exception answers for every request tag, through the real
// window and its handlers. Seeded and repeatable: TAVRO_ROBUST_SEED replays a run.
#include "frame_util.h"
#include "window_rig.h"

#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <random>
#include <vector>

using namespace tavro;
using namespace tavro::test;

class TestRobustWindow : public QObject {
    Q_OBJECT
private slots:
    void everyTagSurvivesAnyAnswer()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TAVRO_ROBUST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TAVRO_ROBUST_SEED"))
                                 : 20261211u;
        const int perTag = qEnvironmentVariableIntValue("TAVRO_ROBUST_WINDOW_CASES") > 0
                               ? qEnvironmentVariableIntValue("TAVRO_ROBUST_WINDOW_CASES")
                               : 1400; // about as many cases in all as one run over every byte value had
        qInfo("seed %u, %d cases per tag", seed, perTag);
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };

        WindowRig rig;
        rig.window->pages(); // every page built, as after a visit to each: all answers have a handler
        Link &link = rig.link();
        const char *timers[] = {"TimerWaitAnsw", "TimerSetAuto", "TimerAuto", "TimerSaveMaxVal",
                                "TimerChanInfo", "TimerClock",   "TimerMess"};
        for (const RequestTag tag : kAllTags) {
            for (int i = 0; i < perTag; ++i) {
                if (pick(50) == 0)
                    rig.window->PageControl1->setCurrentIndex(pick(4));
                // Every form a request takes, so each handler also meets answers that pass the link's
                // check against their request.
                const auto count = std::uint16_t(pick(130));
                const auto reg = std::uint16_t(pick(65536));
                TInquiry inq;
                switch (pick(8)) {
                case 0:
                    inq = WordWrite(1, reg, std::uint16_t(pick(65536)), tag);
                    break;
                case 1:
                    inq = ListWrite(1, reg, std::vector<std::uint16_t>(count % 124, std::uint16_t(pick(65536))), tag);
                    break;
                case 2:
                    inq = FloatWrite(1, reg, float(pick(1000)) / 7.0f, tag, pick(2) ? 2 : 8);
                    break;
                case 3:
                    inq = FileRead(1, std::uint16_t(pick(4)), reg, std::uint16_t(1 + pick(14)), tag);
                    break;
                case 4:
                    inq = DeviceFrame(withCrc(bytes({pick(256), pick(256), pick(256)})),
                                      std::uint16_t(pick(6) == 0 ? pick(5000) : 4 + pick(60)), tag);
                    break;
                default:
                    inq = ReadRequest(1, reg, count, tag);
                    break;
                }
                link.send(inq);

                QByteArray answer;
                switch (pick(5)) {
                case 0: // a well-formed answer to the request, of random content
                    if (inq.Form == RequestForm::Read03) {
                        answer = QByteArray(qMin(int(inq.Count) * 2, 255), Qt::Uninitialized);
                        for (char &c : answer)
                            c = char(pick(256));
                        answer = readAnswer(1, answer);
                    } else if (inq.Form == RequestForm::Write06 || inq.Form == RequestForm::Write16 ||
                               inq.Form == RequestForm::Write16Float) {
                        answer = withCrc(rig.port.lastFrame().left(6)); // the echo
                    } else {
                        // A profile's records, possibly fewer than asked, or another device's frame.
                        const int length = inq.Form == RequestForm::Read20
                                               ? int(FileAnswerLength(std::uint16_t(1 + pick(inq.RecCount))))
                                               : std::max(int(inq.AnswLen), 3);
                        answer = QByteArray(length - 2, Qt::Uninitialized);
                        for (char &c : answer)
                            c = char(pick(256));
                        answer[0] = char(1);
                        answer[1] = char(0x14);
                        answer = withCrc(answer);
                    }
                    break;
                case 1: // an exception with any code, to the request's function or to any
                    answer =
                        withCrc(bytes({1, 0x80 | (pick(2) ? int(rig.port.lastFrame().at(1)) : pick(128)), pick(256)}));
                    break;
                case 2: { // noise, possibly oversized
                    answer.resize(pick(5000));
                    for (char &c : answer)
                        c = char(pick(256));
                    break;
                }
                case 3: // a write echo
                    answer = withCrc(bytes({1, pick(2) ? 0x06 : 0x10, pick(256), pick(256), pick(256), pick(256)}));
                    break;
                default: // random bytes with a valid CRC
                    answer.resize(3 + pick(300));
                    for (char &c : answer)
                        c = char(pick(256));
                    answer = withCrc(answer);
                    break;
                }
                if (pick(4) == 0)
                    answer.truncate(pick(int(answer.size()) + 1));
                int at = 0;
                while (at < answer.size()) {
                    const int piece = 1 + pick(int(answer.size()) - at);
                    rig.port.receive(answer.mid(at, piece));
                    at += piece;
                }
                if (pick(3) == 0)
                    rig.timer(timers[pick(7)])->fire();
                if (link.WaitAnsw() && pick(2) == 0)
                    rig.timer("TimerWaitAnsw")->fire();
                QVERIFY(link.RxCount() <= kRxBufferSize);
            }
        }
        QVERIFY(rig.window->isEnabled());
    }
};

QTEST_MAIN(TestRobustWindow)
#include "tst_robust_window.moc"
