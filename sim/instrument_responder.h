#pragma once
// The instrument on the line: frames Modbus requests and answers them with the instrument model.
// Requests arrive without gaps, so the function code tells how long a frame is; the CRC decides
// between the two lengths a function-16 frame may have. Bytes that start like a frame of the
// external indicator (03 00 E0 or 03 00 F0, see indicator_responder.h) are never the
// instrument's, even when its logical number is 3: function 0 is no Modbus function.
#include "instrument.h"
#include "line_devices.h"

#include <functional>
#include <string>

namespace tavro::sim {

class InstrumentResponder final : public Responder {
public:
    // Longest buffered stretch; a frame of an unknown function longer than this is not a frame.
    static constexpr std::size_t kMaxFrame = 4096;

    explicit InstrumentResponder(const InstrumentConfig &config);

    const Instrument &instrument() const { return instrument_; }
    // Runs the instrument's energy counters up to the moment (see Instrument::runTo).
    void runTo(const Moment &moment) { instrument_.runTo(moment); }
    // Brings back the settings kept across a restart (see Instrument::RestoreState). A speed
    // found there is the one the line runs at already, so it is no change to follow.
    std::size_t restoreState(const std::string &text);
    // Called after every write the instrument took, before its answer goes out; and after an
    // answer when the energy counters have run another kKeepCountersEvery seconds since they
    // were last told of, so a stop loses at most that much of their count.
    void onWritten(std::function<void()> written) { written_ = std::move(written); }
    static constexpr double kKeepCountersEvery = 60.0;

    FrameClaim claim(const std::uint8_t *bytes, std::size_t length, bool silent) const override;
    // Frames for another logical number are claimed too, and get an empty answer.
    Answer answer(const Bytes &frame, const Moment &moment) override;
    // The line follows a written speed of the first port once an answer is out. An answer that
    // is dropped moves nothing; the next one sent does.
    std::optional<std::uint32_t> speedChange() override;

private:
    Instrument instrument_;
    std::uint32_t followedSpeed_; // the speed word as the line last followed it
    double countersTold_ = 0.0;   // the uptime the counters had run to when last told of
    std::function<void()> written_;
};

} // namespace tavro::sim
