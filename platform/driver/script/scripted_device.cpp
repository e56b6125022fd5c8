/*
 * Forwards each request to the shared scripted backend under this handle's name, and tells the
 * backend the name when the handle is destroyed.
 */
#include "scripted_device.h"

namespace nx::driver {

ScriptedDevice::ScriptedDevice(ScriptedBackend& backend, std::string name)
    : backend_(backend), name_(std::move(name))
{
}

ScriptedDevice::~ScriptedDevice()
{
    backend_.closed(name_);
}

bool ScriptedDevice::control(std::uint32_t code, const void* in, std::size_t inSize, void* out,
                             std::size_t outSize, std::uint32_t* returned)
{
    return backend_.request(name_, code, in, inSize, out, outSize, returned);
}

} // namespace nx::driver
