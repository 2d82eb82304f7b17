/*
 * Turns one register block into a MeasuredSample: each of the 31 values is read by index, and any
 * value flagged as having no data becomes NaN.
 */
#include "measured_sample.h"

#include "encoding.h"

#include <limits>

MeasuredSample MeasuredSample::decode(const tavro::RegisterData &data, qint64 wallMs)
{
    MeasuredSample sample;
    sample.wallMs = wallMs;
    for (int k = 0; k < kQuantityCount; ++k) {
        bool noData = false;
        const float value = tavro::RegToFloat(data, std::size_t(k), noData);
        sample.values[std::size_t(k)] = noData ? std::numeric_limits<float>::quiet_NaN() : value;
    }
    return sample;
}
