// A capture of the buses scene, taken through the device library on a
// virtual clock at 12.5 MS/s and decoded by the protocol decoders: within
// one whole traffic period every message the scene sends comes back as the
// traffic list (with its seeded data bytes) says, its faults flagged.
#include "nx/sim/bus_scene.h"
#include "nx/sim/signals.h"
#include "sim_fixture.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace nx::sim;

// "%0*llX" takes its width from digits, so the hex digits are zero-padded, uppercase and prefixed:
// hex(0x5, 3) gives "0x005" and hex(0xEF, 2) gives "0xEF". The buffer fits "0x", 16 digits and the
// terminator.
std::string hex(std::uint64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

class BusRoundTrip : public nxtest::SimFixture {
protected:
    // Set in the constructor because SimFixture::SetUp installs the simulator with this scene.
    BusRoundTrip() { scene = Scene::Buses; }

    void SetUp() override
    {
        SimFixture::SetUp();
        // This replaces the base set-up's rate and depth before the capture.
        setup(10, kDepth, 10, 1.5, 1.5); // 12.5 MS/s, 41.9 ms: a whole traffic period and more
        words_ = capture();
        ASSERT_EQ(words_.size(), kDepth);
        const CaptureInfo i = info();
        // The time arithmetic in rows relies on this 80,000 ps sample period.
        ASSERT_EQ(i.periodPs, 80'000);
        periodPs_ = i.periodPs;
        // firstPs_ is the time of words_[0]: the first sample time moved on by firstCaptured()
        // periods.
        firstPs_ = i.firstSamplePs + i.firstCaptured() * i.periodPs;
    }

    // Rows of the last instance of a set-up, "kind=value[flags]" (no value
    // for CRCs and PECs), that start in the first whole traffic period.
    std::string rows(const std::vector<std::string>& setup)
    {
        std::vector<nx::protocols::Instance> set;
        std::string error;
        for (const std::string& t : setup) {
            auto inst = nx::protocols::parseInstance(t, error);
            EXPECT_TRUE(inst.has_value()) << error;
            // On a parse failure the empty result fails the caller's comparison.
            if (!inst)
                return {};
            set.push_back(*inst);
        }
        // Resolves references between instances, such as on=UART and on=I2C.
        EXPECT_TRUE(nx::protocols::nameInstances(set, {}, error)) << error;
        // Seconds per sample: 80,000 ps × 1e-12 = 8e-8 s.
        auto results = nx::protocols::decodeInstances(set, words_, periodPs_ * 1e-12);
        EXPECT_EQ(results.back().error, "");
        const nx::protocols::Protocol& p = *set.back().protocol;
        const std::int64_t P = busTraffic().period;
        // (a + P - 1) / P * P rounds a up to a multiple of P. With a = 250 and P = 100 it gives
        // 300, and a = 300 stays 300. The guard is 1e8 ps, which is 100 µs.
        const std::int64_t r = (firstPs_ + 100 * 1'000'000 + P - 1) / P * P; // the first period start after a guard
        const auto from = static_cast<std::uint32_t>((r - firstPs_) / periodPs_);
        // from and to are sample indexes, so the window [from, to) spans exactly one traffic
        // period.
        const auto to = static_cast<std::uint32_t>((r + P - firstPs_) / periodPs_);
        // The whole period must lie inside the 524,288 samples, about 41.9 ms at 80 ns each.
        EXPECT_LT(to, kDepth);
        std::string out;
        const auto& frames = results.back().frames;
        for (const auto& f : frames.rows) {
            // Only a frame's start is tested, so a frame that starts before to is kept even if it
            // ends after it.
            if (f.start < from || f.start >= to)
                continue;
            const std::string& kind = p.kinds[f.kind];
            std::string row = kind;
            // A value is shown only when the frame carries bits or text. Kinds that start with
            // "crc", and "pec", never show one, so a CRC row reads "crc16" or "crc16[crc-error]".
            if ((f.bits != 0 || f.text != 0) && kind.rfind("crc", 0) != 0 && kind != "pec")
                row += "=" + nx::protocols::valueText(frames, f);
            if (f.flags != 0)
                row += "[" + nx::protocols::flagsText(p, f.flags) + "]";
            out += (out.empty() ? "" : " ") + row;
        }
        return out;
    }

    static constexpr std::uint32_t kDepth = 524288;
    std::vector<std::uint32_t> words_;
    std::int64_t periodPs_ = 0;
    std::int64_t firstPs_ = 0;
};

TEST_F(BusRoundTrip, Swd)
{
    EXPECT_EQ(rows({"swd:clk=A0,io=A1"}),
              "line-reset request=DP R 0x0 turnaround ack=OK data=0x2BA01477 turnaround "
              "request=AP W 0x4 turnaround ack=OK turnaround data=0x20000000 "
              "request=AP R 0xC turnaround ack=WAIT turnaround "
              "request=DP W 0x8[parity-error] turnaround ack=none "
              "request=AP R 0xC turnaround ack=OK data=0xDEADBEEF[parity-error] turnaround");
}

TEST_F(BusRoundTrip, Jtag)
{
    auto scan = [](bool ir, const std::string& in, const std::string& out) {
        const std::string r = ir ? "IR" : "DR";
        return std::string("state=Select-DR-Scan ") + (ir ? "state=Select-IR-Scan " : "") + "state=Capture-" + r +
               " state=Shift-" + r + " " + (ir ? "ir=" : "dr=") + in + " " + (ir ? "ir-out=" : "dr-out=") + out +
               " state=Exit1-" + r + " state=Update-" + r + " state=Run-Test/Idle";
    };
    std::string got = rows({"jtag:tck=A2,tms=A3,tdi=A4,tdo=A5"});
    // Whether the state is known before the reset depends on where the
    // capture begins: compare from Run-Test/Idle after the reset on.
    const std::size_t idle = got.find("state=Run-Test/Idle");
    ASSERT_NE(idle, std::string::npos) << got;
    // The reset must appear somewhere before the first idle state.
    EXPECT_NE(got.substr(0, idle).find("state=Test-Logic-Reset"), std::string::npos) << got;
    EXPECT_EQ(got.substr(idle), "state=Run-Test/Idle " + scan(true, "0x01/5", "0x01/5") + " " +
                                    scan(false, "0x00000000/32", "0x4BA00477/32") + " " +
                                    scan(true, "0x1F/5", "0x01/5") + " " + scan(false, "0x1/1", "0x0/1"));
}

TEST_F(BusRoundTrip, Mdio)
{
    EXPECT_EQ(rows({"mdio:mdc=A6,mdio=A7"}),
              "read=phy=0x01 reg=0x02 data=0x0141 write=phy=0x01 reg=0x00 data=0x1200 "
              "address=phy=0x01 dev=0x03 addr=0x0007 read=phy=0x01 dev=0x03 data=0x2040 "
              "read=phy=0x1F reg=0x01 data=0xFFFF[turnaround-error]");
}

TEST_F(BusRoundTrip, Usb)
{
    // Indexed by the 4-bit PID. PID 0 has no name and prints as "0x0".
    const char* names[16] = {"0x0", "OUT", "ACK", "DATA0", "PING", "SOF", "NYET", "DATA2",
                             "SPLIT", "IN", "NAK", "DATA1", "PRE", "SETUP", "STALL", "MDATA"};
    std::string expected;
    for (const auto& u : busTraffic().usb) {
        std::string r;
        if (u.message.reset) {
            r = "reset";
        } else {
            const auto& b = u.message.bytes;
            // The low nibble of the first byte is the PID.
            const unsigned pid = b[0] & 15u;
            r = std::string("sync pid=") + names[pid];
            // Bytes 1 and 2 form a little-endian field, read only when the packet has at least
            // three bytes.
            const unsigned fields = b.size() >= 3 ? (b[1] | b[2] << 8) : 0;
            if (pid == 0x5) {
                r += " frame=" + hex(fields & 0x7FF, 3) + " crc5";
            } else if (pid == 0x9 || pid == 0xD || pid == 0x1) {
                r += " address=" + hex(fields & 0x7F, 2) + " endpoint=" + hex((fields >> 7) & 15, 2) + " crc5";
            } else if ((pid & 3u) == 3u) {
                // The payload lies between the PID byte and the two CRC bytes.
                for (std::size_t k = 1; k + 2 < b.size(); ++k)
                    r += " data=" + hex(b[k], 2);
                const std::vector<std::uint8_t> data(b.begin() + 1, b.end() - 2);
                // The CRC is recomputed from the traffic, low byte first, so the expected flag
                // follows the scene and is not written by hand.
                const bool good = usbCrc16(data) == (b[b.size() - 2] | b.back() << 8);
                r += good ? " crc16" : " crc16[crc-error]";
            }
            r += " eop";
        }
        expected += (expected.empty() ? "" : " ") + r;
    }
    // Without a faulty packet, the comparison would not show that faults get flagged.
    EXPECT_NE(expected.find("crc-error"), std::string::npos); // the scene has its fault
    EXPECT_EQ(rows({"usb:dp=A8,dm=A10,speed=low"}), expected);
}

TEST_F(BusRoundTrip, ModbusOnItsOwnLineAndOverAUart)
{
    // The name comes from the low 7 bits. The 0x80 exception bit is shown as a flag instead.
    auto name = [](unsigned f) {
        return (f & 0x7Fu) == 0x03 ? std::string(" Read Holding Registers") : std::string(" Write Single Register");
    };
    std::string expected;
    for (const auto& m : busTraffic().modbus) {
        const auto& b = m.message;
        std::string r = "address=" + hex(b[0], 2) + " function=" + hex(b[1], 2) + name(b[1]) +
                        ((b[1] & 0x80u) != 0 ? "[exception]" : "");
        for (std::size_t k = 2; k + 2 < b.size(); ++k)
            r += " data=" + hex(b[k], 2);
        const std::vector<std::uint8_t> body(b.begin(), b.end() - 2);
        // The last two bytes are the CRC, low byte first, checked over everything before them.
        r += modbusCrc(body) == (b[b.size() - 2] | b.back() << 8) ? " crc" : " crc[crc-error]";
        expected += (expected.empty() ? "" : " ") + r;
    }
    EXPECT_NE(expected.find("crc-error"), std::string::npos);
    EXPECT_EQ(rows({"modbus:rx=A11,baud=115200"}), expected);
    // Decoding the line directly and decoding the UART instance's bytes must give the same rows.
    EXPECT_EQ(rows({"uart:rx=A11,baud=115200,parity=even", "modbus:on=UART"}), expected);
}

TEST_F(BusRoundTrip, SmbusOverAnI2cInstance)
{
    const auto& s = busTraffic().smbus;
    ASSERT_EQ(s.size(), 4u);
    // This data byte is seeded by the scene, so it is read from the traffic list.
    const std::string read = hex(s[1].message.bytes[3], 2);
    EXPECT_EQ(rows({"i2c:scl=A12,sda=A13", "smbus:on=I2C"}),
              "command=0x21 VOUT_COMMAND data=0x00 data=0x0C pec "
              "command=0x8B READ_VOUT data=" + read + " data=0x0C pec "
              "command=0x99 MFR_ID data=0x03 data=0x4E data=0x58 data=0x37 pec[pec-error] "
              "command=0x03 CLEAR_FAULTS pec");
}

TEST_F(BusRoundTrip, SpiFlashAndEeprom)
{
    const auto& f = busTraffic().flash;
    std::string page;
    // The page is the out bytes from index 4 on, after the command byte and the three address
    // bytes.
    for (std::size_t k = 4; k < f[2].message.out.size(); ++k)
        page += " data=" + hex(f[2].message.out[k], 2);
    EXPECT_EQ(rows({"spiflash:clk=B0,mosi=B1,miso=B2,cs=B3"}),
              "command=0x9F RDID data=0xEF data=0x40 data=0x18 command=0x06 WREN command=0x02 PP address=0x001000" +
                  page + " command=0x05 RDSR data=0x03 command=0x03 READ address=0x001000" + page +
                  " command=0x20 SE address=0x002000");

    const auto& e = busTraffic().eeprom;
    std::string stored;
    for (std::size_t k = 3; k < e[0].message.bytes.size(); ++k)
        stored += " " + hex(e[0].message.bytes[k], 2).substr(2);
    EXPECT_EQ(rows({"eeprom24:scl=B4,sda=B5"}),
              "write=@0x0010:" + stored + " read=@0x0010:" + stored + " read=@0x0014: FF FF");
}

} // namespace
