/*
 * Turns the command-line arguments into StartOptions and supplies the usage text that matches
 * them. parseStartOptions walks the arguments once and stops at the first bad one, returning with
 * o.error set and the fields gathered so far. Only after the walk does it check that a scene comes
 * with --demo, so the two may be given in either order.
 */
#include "nx_app.h"

#include <charconv>

namespace nx::shell {

StartOptions parseStartOptions(const std::vector<std::string>& args)
{
    StartOptions o;
    bool sceneGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Both "--demo-scene NAME" and "--demo-scene=NAME" are accepted; a.size() > 12 picks the
        // second form, since "--demo-scene" is 12 characters and the = form is at least 13.
        if (a == "--demo-scene" || a.rfind("--demo-scene=", 0) == 0) {
            std::string name;
            if (a.size() > 12) {
                name = a.substr(13);
            } else if (i + 1 < args.size()) {
                // The name is the next argument, and the pre-increment makes the loop skip it.
                name = args[++i];
            }
            const auto scene = nx::sim::sceneByName(name);
            if (!scene) {
                // An unknown name puts every name from sceneNames(), comma separated, into the
                // error.
                std::string names;
                for (std::string_view n : nx::sim::sceneNames())
                    names += (names.empty() ? "" : ", ") + std::string(n);
                o.error = "--demo-scene takes a scene name (" + names + "), not '" + name + "'";
                return o;
            }
            o.demoScene = *scene;
            sceneGiven = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--demo") {
            // A later --demo or --demo=N overwrites an earlier one; the last one given wins.
            o.demoInstruments = 1;
        } else if (a.rfind("--demo=", 0) == 0) {
            const std::string v = a.substr(7);
            int n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars must consume the whole value: "--demo=4" gives 4, while "--demo=4x",
            // "--demo=" and "--demo=0" all fail.
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 32) {
                o.error = "--demo takes a number of instruments from 1 to 32";
                return o;
            }
            o.demoInstruments = n;
        } else if (!a.empty() && a[0] != '-') {
            if (!o.file.empty()) {
                o.error = "one file at a time: " + o.file + " and " + a;
                return o;
            }
            o.file = a;
        } else {
            o.error = "unknown option: " + a;
            return o;
        }
    }
    // This runs after the loop, so "--demo-scene buses --demo" is accepted just as the reverse
    // order is.
    if (sceneGiven && o.demoInstruments == 0)
        o.error = "--demo-scene is for the simulated instruments: give --demo too";
    return o;
}

const char* startUsage()
{
    return "Usage: NX [--demo[=N] [--demo-scene NAME]] [FILE]\n"
           "       NX --help\n"
           "\n"
           "Logic analyzer software for the Velmora7316L.\n"
           "\n"
           "  --demo[=N]  work with N simulated instruments (default 1) instead of the\n"
           "              USB driver; without it the program looks for real instruments\n"
           "              and shows \"Searching device...\" until one answers.\n"
           "  --demo-scene NAME\n"
           "              the signals the simulated instruments carry: default (clocks,\n"
           "              a counter, I2C, UART and SPI), protocols (CAN, LIN, 1-Wire,\n"
           "              Manchester, parallel and I2S traffic besides I2C, UART and\n"
           "              SPI, with a few faults), intermittent (the default scene\n"
           "              with a status line on B14 whose word is now and then a\n"
           "              fault) or buses (SWD, JTAG, MDIO, low speed USB, Modbus\n"
           "              RTU, SMBus, SPI flash and EEPROM traffic, with a few\n"
           "              faults).\n"
           "  FILE        a file to open once the program is up: a capture file\n"
           "              (.nxc), a data export (.csv, .txt) or a value change dump\n"
           "              (.vcd) is shown as File > Open Capture shows it; a workspace\n"
           "              (.wnx) is loaded as File > Load WorkSpace loads it.\n"
           "  --help      show this text.\n";
}

} // namespace nx::shell
