#pragma once
// One open handle of the scripted backend: forwards its requests, reports
// its close.
#include "nx/scripted_backend.h"

namespace nx::driver {

class ScriptedDevice final : public Device {
public:
    ScriptedDevice(ScriptedBackend& backend, std::string name);
    ~ScriptedDevice() override;
    bool control(std::uint32_t code, const void* in, std::size_t inSize, void* out,
                 std::size_t outSize, std::uint32_t* returned) override;

private:
    ScriptedBackend& backend_;
    std::string name_;
};

} // namespace nx::driver
