/*
 * Tests the command-line parsing helpers directly, without running nxcli: channel labels, rate and
 * depth lookup, trigger specs, and whole command lines. parseCommandLine returns a ParseResult
 * whose error string is empty on success, with the parsed options beside it. parseTriggerSpec
 * fills a TriggerSpec, or returns false and writes a message. Most tests are tables of inputs
 * paired with the expected channel, success flag or error prefix, so a new case is one more row.
 */
#include "options.h"
#include "trigger_spec.h"

#include <gtest/gtest.h>

using namespace nx::cli;

// An is channel 2n and Bn is 2n+1, with the letter in either case and n from 0 to 15; signs,
// trailing characters and other letters give -1.
TEST(CliOptions, ChannelLabels)
{
    struct Case { const char* text; int channel; };
    for (auto c : {Case{"A0", 0}, Case{"B0", 1}, Case{"A3", 6}, Case{"b12", 25}, Case{"B15", 31},
                   Case{"A16", -1}, Case{"C1", -1}, Case{"A", -1}, Case{"A-1", -1}, Case{"A+1", -1},
                   Case{"A01x", -1}})
        EXPECT_EQ(channelFromLabel(c.text), c.channel) << c.text;
}

TEST(CliOptions, RateAndDepthByLabelOrIndex)
{
    // Both take either a label or a plain index and return an empty optional when they refuse. 38
    // is the highest rate index accepted, so 39 is refused, and a label not in the table is
    // refused too.
    EXPECT_EQ(rateFromText("2MS/s"), 17);
    EXPECT_EQ(rateFromText("400ms/s"), 0);
    EXPECT_EQ(rateFromText("CLKB R or F"), 38);
    EXPECT_EQ(rateFromText("38"), 38);
    EXPECT_FALSE(rateFromText("39"));
    EXPECT_FALSE(rateFromText("3MS/s"));
    EXPECT_EQ(depthFromText("64M"), 9);
    EXPECT_EQ(depthFromText("0"), 0);
    EXPECT_FALSE(depthFromText("1G"));
}

TEST(CliOptions, TriggerSpecs)
{
    TriggerSpec s;
    std::string err;
    // A number suffix sets the base: 1100b is binary 12 for the mask, and A1 is channel 2. The
    // test expects fall as edge 1.
    ASSERT_TRUE(parseTriggerSpec("data-edge:1100b=2,A1,fall", s, &err)) << err;
    EXPECT_EQ(s.kind, TriggerKind::DataEdge);
    EXPECT_EQ(s.mask, 12u);
    EXPECT_EQ(s.value, 2u);
    EXPECT_EQ(s.channel, 2);
    EXPECT_EQ(s.edge, 1);
    // h marks hex: 64h is 100 samples and 1Fh is 31.
    ASSERT_TRUE(parseTriggerSpec("delay:FFh=1Fh,64h", s, &err)) << err;
    EXPECT_EQ(s.samples, 100u);
    EXPECT_EQ(s.value, 31u);

    for (const char* bad : {"rise", "rise:A16", "data:0=1", "data:F", "data:Fh=1G", "delay:Fh=1",
                            "data-edge:3=1,A1,rise", "data-edge:3=1,A0,up", "immediate:1", "pulse:A0",
                            "data:1FFFFFFFFh=1"}) {
        // err is cleared on each pass so that a message left by an earlier case cannot satisfy the
        // check; 1FFFFFFFFh needs 33 bits.
        err.clear();
        EXPECT_FALSE(parseTriggerSpec(bad, s, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

TEST(CliOptions, AdvanceTriggerSpecs)
{
    TriggerSpec s;
    std::string err;
    // An advance spec is advance:COMBINATION/A/B, each stage a comma list of conditions, with
    // ranges written MIN..MAX. B3 is channel 7 and 1Fh is 31. The test expects both as combination
    // 3, fall as 1, inside as 3, outside as 2 and previous as 2.
    ASSERT_TRUE(parseTriggerSpec("advance:both/edge:B3:fall,data:0Fh:inside:3..9,duration:outside:10..1Fh/"
                                 "equal:FF00h:previous:40h",
                                 s, &err))
        << err;
    EXPECT_EQ(s.kind, TriggerKind::Advance);
    EXPECT_EQ(s.combination, 3);
    EXPECT_TRUE(s.a.edge);
    EXPECT_EQ(s.a.edgeChannel, 7);
    EXPECT_EQ(s.a.edgeCode, 1);
    EXPECT_TRUE(s.a.data);
    EXPECT_EQ(s.a.rangeMask, 0xFu);
    EXPECT_EQ(s.a.rangeMode, 3);
    EXPECT_EQ(s.a.rangeMin, 3u);
    EXPECT_EQ(s.a.rangeMax, 9u);
    EXPECT_TRUE(s.a.duration);
    EXPECT_EQ(s.a.durationMode, 2);
    EXPECT_EQ(s.a.durationMin, 10u);
    EXPECT_EQ(s.a.durationMax, 31u);
    EXPECT_FALSE(s.a.equal);
    EXPECT_FALSE(s.b.data || s.b.edge || s.b.duration);
    EXPECT_TRUE(s.b.equal);
    EXPECT_EQ(s.b.equalMask, 0xFF00u);
    EXPECT_EQ(s.b.equalMode, 2);
    EXPECT_EQ(s.b.equalValue, 0x40u);

    // A single number is the maximum; B may be left out or "-".
    ASSERT_TRUE(parseTriggerSpec("advance:only-a/data:3:max:2", s, &err)) << err;
    EXPECT_EQ(s.combination, 0);
    EXPECT_EQ(s.a.rangeMax, 2u);
    EXPECT_EQ(s.a.rangeMin, 0u);
    EXPECT_FALSE(s.b.data || s.b.edge || s.b.equal);
    // A '-' leaves stage A empty; the test expects only-b as combination 1 and none as edge code
    // 3.
    ASSERT_TRUE(parseTriggerSpec("advance:only-b/-/edge:A0:none", s, &err)) << err;
    EXPECT_EQ(s.combination, 1);
    EXPECT_EQ(s.b.edgeCode, 3);

    for (const char* bad :
         {"advance", "advance:both", "advance:all/-", "advance:either/-/-/-", "advance:either/duration:max:5",
          "advance:either/edge:A3:up", "advance:either/edge:A16:rise", "advance:either/data:0:max:5",
          "advance:either/data:Fh:max", "advance:either/data:Fh:above:5", "advance:either/data:Fh:inside:1..1G",
          "advance:either/edge:A1:rise,edge:A2:rise", "advance:either/equal:Fh:later:1", "advance:either/pulse:A0",
          "advance:either/equal:Fh:next:1FFFFFFFFh"}) {
        // Each refused spec must leave a message, and clearing err keeps one case's message from
        // covering the next.
        err.clear();
        EXPECT_FALSE(parseTriggerSpec(bad, s, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

TEST(CliOptions, CommandLineChecks)
{
    struct Case { std::vector<std::string> args; bool ok; };
    // Rows include --scale on render: 1 to 4 is accepted, while 0, 5, 2x or a missing value is
    // refused, and so is --scale on any other command. .png in either case and .bmp are accepted
    // render outputs; .pdf is not.
    const Case cases[] = {
        {{"--demo", "scan"}, true},
        {{"--demo=3", "--device=2", "frame", "--rate=4"}, true},
        {{"capture", "--out", "x.vcd", "--timeout", "2.5"}, true},
        {{"render", "--width", "640", "--height", "480", "--out", "a.PNG", "--zoom", "0.01"}, true},
        {{}, false},
        {{"scan", "frame"}, false},
        {{"scan", "--rate", "2MS/s"}, false},
        {{"--demo=0", "scan"}, false},
        {{"frame", "--pre", "96"}, false},
        {{"frame", "--threshold-a", "abc"}, false},
        {{"capture"}, false},
        {{"capture", "--out", "a.bin"}, false},
        {{"render", "--out", "a.png"}, false},
        {{"render", "--width", "64", "--height", "48", "--out", "a.png", "--scale", "4"}, true},
        {{"render", "--width", "64", "--height", "48", "--out", "a.bmp", "--scale", "1"}, true},
        {{"render", "--width", "64", "--height", "48", "--out", "a.png", "--scale", "5"}, false},
        {{"render", "--width", "64", "--height", "48", "--out", "a.png", "--scale", "0"}, false},
        {{"render", "--width", "64", "--height", "48", "--out", "a.png", "--scale", "2x"}, false},
        {{"render", "--width", "64", "--height", "48", "--out", "a.png", "--scale"}, false},
        {{"render", "--width", "64", "--height", "48", "--out", "a.pdf", "--scale", "2"}, false},
        {{"frame", "--scale", "2"}, false},
        {{"frame", "--width", "10"}, false},
        {{"frame", "--rate"}, false},
        {{"frame", "--bogus"}, false},
    };
    // Only success or failure is checked here, not the message.
    for (const auto& c : cases) {
        const auto r = parseCommandLine(c.args);
        // An empty argument list prints (none), because args[0] would be out of range.
        EXPECT_EQ(r.error.empty(), c.ok) << (c.args.empty() ? "(none)" : c.args[0]) << ": " << r.error;
    }
}

TEST(CliOptions, MeasureCommandLines)
{
    struct Case { std::vector<std::string> args; const char* error; }; // "" when good
    // M1 and M2 exist when no --mark is given, since interval:M1:M3 names only M3 as missing; once
    // --mark x=1 is given, M1 is unknown. Mark names may hold spaces but not ':', which separates
    // measurement fields. 2147483648 is 2^31, one past 2^31-1.
    const Case cases[] = {
        {{"--demo", "measure"}, ""},
        {{"measure", "--in", "a.csv", "--centre", "10"}, ""},
        {{"capture", "--out", "a.NXC"}, ""},
        {{"capture", "--out", "a.nxd"}, "--out must end in .csv, .txt, .vcd, .nxc or .sr"},
        {{"measure", "--rate", "2MS/s", "--mark", "a b=5", "--mark", "c=6",
          "--measurement", "cycles:a b:c:b15", "--measurement", "INTERVAL:T:c"}, ""},
        {{"measure", "--in", "a.csv", "--rate", "2MS/s"}, "--in reads the capture from the file"},
        {{"decode", "--in", "a.nxc", "--uart", "A2,115200"}, ""},
        {{"decode", "--in", "a.nxc", "--depth", "2K", "--uart", "A2,115200"}, "--in reads the capture from the file"},
        {{"measure", "--in", "a.csv", "--out", "b.csv"}, "--out is for capture and render"},
        {{"capture", "--out", "a.csv", "--in", "b.csv"}, "--in is for measure, decode and stats"},
        {{"capture", "--out", "a.csv", "--mark", "a=5"}, "--mark and --measurement are for measure"},
        {{"frame", "--centre", "3"}, "--centre is for render and measure"},
        {{"measure", "--mark", "=5"}, "--mark needs a name before '='"},
        {{"measure", "--mark", "a"}, "--mark needs NAME=SAMPLE"},
        {{"measure", "--mark", "a=-1"}, "--mark a: '-1' is not a sample number"},
        {{"measure", "--mark", "a=2147483648"}, "--mark a: sample 2147483648 is out of range"},
        {{"measure", "--mark", "T=5"}, "--mark: 'T' is the centre point"},
        {{"measure", "--mark", "a:b=5"}, "--mark: a mark name cannot hold"},
        {{"measure", "--mark", "a=1", "--mark", "a=2"}, "--mark: two marks are named 'a'"},
        {{"measure", "--measurement", "interval:M1"}, "--measurement needs TYPE:FROM:TO[:CH]"},
        {{"measure", "--measurement", "period:M1:M2"}, "--measurement: unknown type 'period'"},
        {{"measure", "--measurement", "cycles:M1:M2"}, "--measurement 'cycles:M1:M2': cycles needs a channel"},
        {{"measure", "--measurement", "rate:M1:M2:A0"}, "--measurement 'rate:M1:M2:A0': rate takes no channel"},
        {{"measure", "--measurement", "transitions:M1:M2:C3"}, "--measurement 'transitions:M1:M2:C3': 'C3' is not"},
        {{"measure", "--measurement", "interval:M1:M3"}, "--measurement: no mark is named 'M3'"},
        {{"measure", "--mark", "x=1", "--measurement", "interval:M1:x"}, "--measurement: no mark is named 'M1'"},
    };
    for (const auto& c : cases) {
        const auto r = parseCommandLine(c.args);
        // rfind at 0 makes the expected text a prefix of the error. Every string starts with "",
        // so the next check is what makes sure good lines have no error.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.args[1] << ": got '" << r.error << "'";
        EXPECT_EQ(r.error.empty(), c.error[0] == '\0') << r.error;
    }
}

TEST(CliOptions, DecoderCommandLines)
{
    struct Case { std::vector<std::string> args; const char* error; }; // "" when good
    // A text decoder's on= must name a decoder given before it, either by its name= or by its
    // default name, and two decoders may not share a name.
    const Case cases[] = {
        {{"decode", "--decoder", "can:rx=A0,bitrate=500000"}, ""},
        {{"decode", "--decoder", "can:rx=A0,bitrate=500000,name=Body", "--decoder", "text:on=Body",
          "--i2c", "A1,B1"}, ""},
        {{"decode", "--decoder", "flexray:rx=A0"}, "--decoder unknown decoder 'flexray'"},
        {{"decode", "--decoder", "can:rx=A0,bitrate=1,colour=red"}, "--decoder can: unknown key 'colour'"},
        {{"decode", "--decoder", "can:rx=A0"}, "--decoder can: missing required key 'bitrate'"},
        {{"decode", "--decoder", "i2s:sck=A0,ws=A0,sd=A1"}, "--decoder i2s: channel A0 is named twice"},
        {{"decode", "--decoder", "can:rx=A0,bitrate=99999999"}, "--decoder can: bitrate=99999999: out of range"},
        {{"decode", "--decoder", "text:on=CAN"}, "--decoder Text: on=CAN names no decoder given before it"},
        {{"decode", "--decoder", "lin:rx=A0,baud=1,name=X", "--decoder", "can:rx=A1,bitrate=1,name=X"},
         "--decoder two decoders are named 'X'"},
        {{"capture", "--out", "a.csv", "--decoder", "can:rx=A0,bitrate=1"}, "--i2c, --uart, --spi and --decoder are for decode"},
    };
    for (const auto& c : cases) {
        const auto r = parseCommandLine(c.args);
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.args[2] << ": " << r.error;
        if (*c.error == '\0') {
            EXPECT_EQ(r.error, "");
        }
    }
    // A second unnamed CAN decoder is named CAN2.
    const auto named = parseCommandLine({"decode", "--decoder", "can:rx=A0,bitrate=1", "--decoder", "can:rx=A1,bitrate=1"});
    ASSERT_EQ(named.options.decoders.size(), 2u);
    EXPECT_EQ(named.options.decoders[1].instance.name, "CAN2");
    // Beside --uart, a UART of the framework is the second UART.
    const auto beside = parseCommandLine({"decode", "--uart", "A2,9600", "--decoder", "uart:rx=A3,baud=9600",
                                          "--decoder", "text:on=UART2"});
    ASSERT_EQ(beside.error, "");
    EXPECT_EQ(beside.options.decoders[1].instance.name, "UART2");
}
