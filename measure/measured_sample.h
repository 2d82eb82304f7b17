#pragma once
#include <QtGlobal>

#include <array>

namespace tavro {
class RegisterData;
}

// One good answer of the measured-values poll as numbers, for whatever records or plots them.
struct MeasuredSample {
    static constexpr int kQuantityCount = 31;
    qint64 wallMs = 0; // when the answer came, on the wall clock
    // Value k of the block (the quantity index); NaN where the instrument has no information.
    std::array<float, kQuantityCount> values{};

    static MeasuredSample decode(const tavro::RegisterData &data, qint64 wallMs);
};
