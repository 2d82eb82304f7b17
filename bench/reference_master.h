#pragma once
// The reference the link is measured against: a plain libmodbus RTU master reading the first
// page's 62 registers, back to back. Present only when the build found libmodbus.
#include <QString>

#if TAVRO_HAVE_LIBMODBUS
#include "registers.h"

#include <modbus.h>

#include <cstdint>
#endif

namespace bench {

#if TAVRO_HAVE_LIBMODBUS
constexpr bool kHaveLibmodbus = true;
#else
constexpr bool kHaveLibmodbus = false;
#endif
// Why the comparisons with libmodbus are missing from a build without it.
constexpr const char *kWithoutLibmodbus = "built without libmodbus";

#if TAVRO_HAVE_LIBMODBUS
class ReferenceMaster {
public:
    ReferenceMaster() = default;
    ReferenceMaster(const ReferenceMaster &) = delete;
    ReferenceMaster &operator=(const ReferenceMaster &) = delete;
    ~ReferenceMaster();

    // Opens device at baud for logical number 1; false, with the reason on stderr, when it cannot.
    bool open(const QString &device, int baud);
    // Reads the 62 measured registers; true when all of them came.
    bool readMeasured();

private:
    modbus_t *context_ = nullptr;
    std::uint16_t registers_[tavro::reg::kMeasuredWords] = {};
};
#endif

} // namespace bench
