#include "nx_app.h"

#include <charconv>

namespace nx::shell {

StartOptions parseStartOptions(const std::vector<std::string>& args)
{
    StartOptions o;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--demo") {
            o.demoInstruments = 1;
        } else if (a.rfind("--demo=", 0) == 0) {
            const std::string v = a.substr(7);
            int n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 32) {
                o.error = "--demo takes a number of instruments from 1 to 32";
                return o;
            }
            o.demoInstruments = n;
        } else {
            o.error = "unknown option: " + a;
            return o;
        }
    }
    return o;
}

const char* startUsage()
{
    return "Usage: NX [--demo[=N]] [--help]\n"
           "\n"
           "Logic analyzer software for the Velmora7316L.\n"
           "\n"
           "  --demo[=N]  work with N simulated instruments (default 1) instead of the\n"
           "              USB driver; without it the program looks for real instruments\n"
           "              and shows \"Searching device...\" until one answers.\n"
           "  --help      show this text.\n";
}

} // namespace nx::shell
