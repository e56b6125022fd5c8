// An Advance trigger given to nxcli and the same choices made in the dialog
// give the instrument the same configuration image.
#include "DialogSupport.h"

#include <nx/clock.h>
#include <nx/driver.h>
#include <nx/sim/simulated_backend.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

using namespace trigtest;
using namespace std::chrono_literals;

namespace {

#ifdef NXCLI_PATH
// The image nxcli prints for `frame` with this trigger.
std::vector<std::uint8_t> cliImage(const std::string& trigger)
{
    // The path is wrapped in single quotes, and stderr is merged into stdout. Any error text from
    // nxcli therefore lands in out, which is printed when the byte count is wrong.
    const std::string cmd = std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' --demo frame --trigger '" +
                            trigger + "' 2>&1";
    // pclose is the deleter, so the pipe is closed on every return. When popen gives null, the
    // read loop does not run.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 256> buf{};
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    std::istringstream in(out);
    std::vector<std::uint8_t> bytes;
    unsigned v = 0;
    // Reads whitespace-separated hex tokens until the first one that does not parse. Each value is
    // cut to 8 bits.
    while (in >> std::hex >> v)
        bytes.push_back(static_cast<std::uint8_t>(v));
    EXPECT_EQ(bytes.size(), 84u) << out;
    return bytes;
}
#endif

} // namespace

#ifdef NXCLI_PATH
TEST_F(DialogTest, AdvanceFromTheCommandLineMatchesTheDialog)
{
    // The same trigger, condition by condition, that the dialog steps below choose.
    const std::vector<std::uint8_t> fromCli =
        cliImage("advance:both/edge:A3:rise,data:0Fh:inside:3..9,duration:max:100/equal:FF00h:current:40h");
    ASSERT_EQ(fromCli.size(), 84u);

    // The simulator and the test share one virtual clock, so advancing it here is what lets the
    // device pass run.
    auto clock = std::make_shared<nx::VirtualClock>();
    nx::sim::SimulatedBackend* sim = nx::sim::installSimulator(1, clock);
    doc.addDefaultBus();
    doc.queueStartupSequence();
    // After the default bus these become bus indices 1 (0x0F) and 2 (0xFF00), which choose 1031 →
    // 1 and 1090 → 2 select below.
    addBus(0x0F);
    addBus(0xFF00);

    auto dlg = open();
    clickItem(*dlg, "Advance");
    // Condition A: edge, data and duration, no equality.
    setBox(control<QCheckBox>(*dlg, 1052), false);
    setBox(control<QCheckBox>(*dlg, 1051), true);
    choose(control<QComboBox>(*dlg, 1049), 3); // A3
    choose(control<QComboBox>(*dlg, 1046), 0); // Rise
    setBox(control<QCheckBox>(*dlg, 1037), true);
    choose(control<QComboBox>(*dlg, 1031), 1);
    choose(control<QComboBox>(*dlg, 1220), 3); // In range Min to Max
    type(control<QLineEdit>(*dlg, 1215), "9");
    type(control<QLineEdit>(*dlg, 1035), "3");
    setBox(control<QCheckBox>(*dlg, 1045), true);
    choose(control<QComboBox>(*dlg, 1038), 0); // Equal to Max
    type(control<QLineEdit>(*dlg, 1040), "100");
    type(control<QLineEdit>(*dlg, 1042), "0");
    // Condition B: equality only.
    setBox(control<QCheckBox>(*dlg, 1069), false);
    setBox(control<QCheckBox>(*dlg, 1084), false);
    setBox(control<QCheckBox>(*dlg, 1085), true);
    choose(control<QComboBox>(*dlg, 1087), 1); // Current
    choose(control<QComboBox>(*dlg, 1090), 2);
    type(control<QLineEdit>(*dlg, 1091), "40h");
    // Radio 1096 is the one that opens for both conditions enabled with logic 1.
    tick(control<QRadioButton>(*dlg, 1096));
    clickOk(*dlg);
    // OK accepted the page and closed the dialog.
    ASSERT_FALSE(dlg->isVisible());

    clock->advance(100ms);
    // The pass sends the commands queued by OK to the simulator, which keeps the image it received
    // for device 0.
    doc.runDevicePass();
    const auto image = sim->lastImage(0);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin(), image->end()), fromCli);
    // Removes the simulated backend so later tests do not talk to it.
    nx::driver::setBackend(nullptr);
}
#endif
