/*
 * Probes device indexes 0 to 31 with DevConnect, keeping those that return 1, then picks the index
 * to use: the only one found, 0 when none answered, otherwise the caller's choice.
 */
#include "nx_app.h"

#include <QZNXHard.h>

namespace nx::shell {

std::vector<std::uint16_t> scanDevices()
{
    std::vector<std::uint16_t> found;
    for (std::uint16_t i = 0; i < 32; ++i)
        if (DevConnect(i) == 1)
            found.push_back(i);
    return found;
}

std::optional<std::uint16_t> selectDevice(const std::vector<std::uint16_t>& found,
                                          const std::function<std::optional<std::uint16_t>()>& choose)
{
    if (found.empty())
        return std::uint16_t{0};
    if (found.size() == 1)
        return found.front();
    return choose();
}

} // namespace nx::shell
