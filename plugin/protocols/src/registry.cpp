#include "nx/protocols/registry.h"

#include "modules.h"

namespace nx::protocols {

std::span<const Protocol* const> registry()
{
    // The order of the Plug-in Manager's list and of `nxcli --help`.
    static const Protocol* const list[] = {
        &uartProtocol(),
        &i2cProtocol(),
        &spiProtocol(),
        &canProtocol(),
        &linProtocol(),
        &oneWireProtocol(),
        &manchesterProtocol(),
        &parallelProtocol(),
        &i2sProtocol(),
        &textLinesProtocol(),
        &swdProtocol(),
        &jtagProtocol(),
        &mdioProtocol(),
        &usbProtocol(),
    };
    return list;
}

const Protocol* findProtocol(std::string_view id)
{
    for (const Protocol* p : registry())
        if (p->id == id)
            return p;
    return nullptr;
}

} // namespace nx::protocols
