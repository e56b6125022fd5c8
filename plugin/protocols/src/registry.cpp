/*
 * Lists the decoders in a fixed order, looks one up by id, and picks which form of a protocol a
 * decode uses. formFor pairs four stacked protocols with a form that reads lines of its own; any
 * other protocol comes back as given. For a paired one, the keys in the settings text decide
 * between the two forms.
 */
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
        &modbusProtocol(),
        &smbusProtocol(),
        &spiFlashProtocol(),
        &eepromProtocol(),
    };
    return list;
}

const Protocol* findProtocol(std::string_view id)
{
    // Linear scan; the first entry whose id matches wins, and nullptr comes back when none does.
    for (const Protocol* p : registry())
        if (p->id == id)
            return p;
    return nullptr;
}

const Protocol* formFor(const Protocol& p, std::string_view settingsText, std::string& error)
{
    static const std::pair<const Protocol*, const Protocol*> forms[] = {
        {&modbusProtocol(), &modbusLinesProtocol()},
        {&smbusProtocol(), &smbusLinesProtocol()},
        {&spiFlashProtocol(), &spiFlashLinesProtocol()},
        {&eepromProtocol(), &eepromLinesProtocol()},
    };
    const Protocol* lines = nullptr;
    for (const auto& [stacked, own] : forms)
        if (stacked == &p)
            lines = own;
    if (lines == nullptr)
        return &p;
    bool on = false;
    bool channels = false;
    // Splits on commas, and each key is the text before '=' (the whole item if it has none). For
    // example, "on=bus1,baud=9600" gives the keys "on" and "baud".
    for (std::string_view rest = settingsText; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::string_view key = item.substr(0, item.find('='));
        const SettingSpec* s = lines->setting(key);
        on = on || key == "on";
        // A key only counts as a line when the lines form declares it as a Channel setting.
        channels = channels || (s != nullptr && s->type == SettingType::Channel);
    }
    if (on && channels) {
        error = p.id + ": give on=NAME or the lines, not both";
        return nullptr;
    }
    // With neither kind of key (empty settings included), the lines form is chosen.
    return on ? &p : lines;
}

} // namespace nx::protocols
