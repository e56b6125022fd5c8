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

} // namespace nx::shell
