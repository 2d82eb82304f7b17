/*
 * Wraps one libmodbus RTU context: open creates and connects it, readMeasured reads into the held
 * buffer, and the destructor closes and frees it, compiled only when the build found libmodbus.
 */
#include "reference_master.h"

#if TAVRO_HAVE_LIBMODBUS
#include <cerrno>
#include <cstdio>

namespace bench {

ReferenceMaster::~ReferenceMaster()
{
    if (context_) {
        modbus_close(context_);
        modbus_free(context_);
    }
}

bool ReferenceMaster::open(const QString &device, int baud)
{
    const QByteArray path = device.toLocal8Bit();
    context_ = modbus_new_rtu(path.constData(), baud, 'N', 8, 1);
    if (!context_) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        return false;
    }
    modbus_set_slave(context_, 1);
    if (modbus_connect(context_) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        // The failed context is freed and cleared here, so the destructor does not close or free
        // it again.
        modbus_free(context_);
        context_ = nullptr;
        return false;
    }
    return true;
}

bool ReferenceMaster::readMeasured()
{
    // modbus_read_registers returns the number of registers read, or -1 on failure.
    return modbus_read_registers(context_, tavro::reg::kMeasured, tavro::reg::kMeasuredWords, registers_) ==
           tavro::reg::kMeasuredWords;
}

} // namespace bench
#endif
