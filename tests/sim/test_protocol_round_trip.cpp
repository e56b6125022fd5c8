// A capture of the protocols scene, taken through the device library on a
// virtual clock and decoded by the protocol decoders: every message the
// scene sends comes back, its faults flagged.
#include "nx/sim/protocol_scene.h"
#include "sim_fixture.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace nx::sim;
using nx::protocols::Frames;

// Picoseconds per microsecond; all times in this file are in picoseconds.
constexpr std::int64_t kUs = 1'000'000;

// What a decoder should report for one message: its rows as
// "kind=value[flags]" (no value for CRCs and checksums), space-separated.
struct Sent {
    // The offset from the start of a traffic period; the scene repeats every message each period.
    std::int64_t start; // time of the message in the traffic period
    std::int64_t end;
    std::string rows;
};

// Uppercase hex with a 0x prefix, zero-padded to `digits` digits. 24 bytes hold 16 digits, the
// prefix and the terminator.
std::string hex(std::uint64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

class ProtocolRoundTrip : public nxtest::SimFixture {
protected:
    // Set in the constructor, because gtest builds the fixture before SimFixture::SetUp runs.
    ProtocolRoundTrip() { scene = Scene::Protocols; }

    void SetUp() override
    {
        SimFixture::SetUp();
        // 65536 samples at 500'000 ps give 32.768 ms.
        setup(17, kDepth, 10, 1.5, 1.5); // 2 MS/s, 32.8 ms: more than one traffic period
        words_ = capture();
        ASSERT_EQ(words_.size(), kDepth);
        const CaptureInfo i = info();
        ASSERT_EQ(i.periodPs, 500'000);
        periodPs_ = i.periodPs;
        // The time of the first captured word: the first sample's time plus firstCaptured() sample
        // periods.
        firstPs_ = i.firstSamplePs + i.firstCaptured() * i.periodPs;
    }

    // Decodes the capture with one --decoder text.
    Frames decode(const std::string& text)
    {
        std::string error;
        auto inst = nx::protocols::parseInstance(text, error);
        EXPECT_TRUE(inst.has_value()) << error;
        // A spec that fails to parse gives no frames, so every expected message then reports a
        // mismatch.
        if (!inst)
            return {};
        std::vector<nx::protocols::Instance> set{*inst};
        EXPECT_TRUE(nx::protocols::nameInstances(set, {}, error)) << error;
        protocol_ = inst->protocol;
        // The decoder takes its sample period in seconds, hence picoseconds × 1e-12.
        auto results = nx::protocols::decodeInstances(set, words_, periodPs_ * 1e-12);
        EXPECT_EQ(results[0].error, "");
        return std::move(results[0].frames);
    }

    std::string rowsText(const Frames& got, std::uint32_t from, std::uint32_t to) const
    {
        std::string out;
        // Keeps rows whose start sample lies in [from, to]. A row shows its value only when it has
        // bits and is not a CRC or checksum, and shows its flags in brackets.
        for (const auto& f : got.rows) {
            if (f.start < from || f.start > to)
                continue;
            const std::string& kind = protocol_->kinds[f.kind];
            std::string row = kind;
            if (f.bits != 0 && kind != "crc" && kind != "checksum")
                row += "=" + nx::protocols::valueText(got, f);
            if (f.flags != 0)
                row += "[" + nx::protocols::flagsText(*protocol_, f.flags) + "]";
            out += (out.empty() ? "" : " ") + row;
        }
        return out;
    }

    // Every sent message that lies whole in the capture (with some idle line
    // before it) is decoded as expected; each one at least once.
    void expectMessages(const Frames& got, const std::vector<Sent>& sent)
    {
        const std::int64_t P = protocolTraffic().period;
        const std::int64_t last = firstPs_ + static_cast<std::int64_t>(kDepth - 1) * periodPs_;
        const std::int64_t guard = 200 * kUs;
        std::vector<int> seen(sent.size(), 0);
        // Each message repeats once per period P. Running r from one period before the first
        // sample to one after the last covers every copy that could overlap the capture.
        for (std::int64_t r = firstPs_ / P - 1; r <= last / P + 1; ++r) {
            for (std::size_t k = 0; k < sent.size(); ++k) {
                const std::int64_t start = r * P + sent[k].start;
                const std::int64_t end = r * P + sent[k].end;
                // A copy is skipped if it starts within 200 µs of the first sample, so a decoder
                // sees idle line before it, or if it ends after the last sample.
                if (start < firstPs_ + guard || end > last)
                    continue;
                // Converts times to sample indexes. With firstPs_ = 0, a start at 1 ms is sample
                // 1'000'000'000 / 500'000 = 2000.
                const auto from = static_cast<std::uint32_t>((start - firstPs_) / periodPs_);
                const auto to = static_cast<std::uint32_t>((end - firstPs_) / periodPs_);
                // The window starts two samples early to take in a first row that begins just
                // before the computed sample.
                EXPECT_EQ(rowsText(got, from > 2 ? from - 2 : 0, to), sent[k].rows)
                    << "message " << k << " at sample " << from;
                ++seen[k];
            }
        }
        for (std::size_t k = 0; k < sent.size(); ++k)
            EXPECT_GT(seen[k], 0) << "message " << k << " never lies whole in the capture";
    }

    static constexpr std::uint32_t kDepth = 65536;
    std::vector<std::uint32_t> words_;
    std::int64_t periodPs_ = 0;
    std::int64_t firstPs_ = 0;
    const nx::protocols::Protocol* protocol_ = nullptr;
};

// End of a message, found by writing it once more.
std::int64_t endOf(const std::function<std::int64_t(WaveformBuilder&)>& write)
{
    // The writer is run again on a scratch builder one traffic period long, only to get the end
    // time it returns.
    WaveformBuilder scratch(protocolTraffic().period);
    return write(scratch);
}

TEST_F(ProtocolRoundTrip, Can)
{
    const char* rows[] = {
        "sof id=0x123 dlc=0x04 data=0x11 data=0x22 data=0x33 data=0x44 crc ack eof",
        "sof id=0x18FEF100[extended] dlc=0x08 data=0x01 data=0x02 data=0x03 data=0x04 data=0x05 data=0x06 "
        "data=0x07 data=0x08 crc ack eof",
        "sof id=0x7DF[rtr] dlc=0x08 crc ack eof",
        "sof id=0x456 dlc=0x04 data=0xDE data=0xAD data=0xBE data=0xEF crc[crc-error] ack eof",
        "sof error[stuff-error]",
        "sof id=0x321 dlc=0x03 data=0xC0 data=0xFF data=0xEE crc ack eof",
    };
    const auto& can = protocolTraffic().can;
    ASSERT_EQ(can.size(), std::size(rows));
    std::vector<Sent> sent;
    for (std::size_t k = 0; k < can.size(); ++k) {
        const auto& m = can[k];
        // An 8 µs bit time is 125 kbit/s, matching the decoder's bitrate.
        const std::int64_t end = endOf([&](WaveformBuilder& b) { return writeCanFrame(b, 0, m.t, 8 * kUs, m.message); });
        sent.push_back({m.t, end, rows[k]});
    }
    expectMessages(decode("can:rx=A7,bitrate=125000"), sent);
}

TEST_F(ProtocolRoundTrip, Lin)
{
    const char* rows[] = {
        "break sync=0x55 pid=0x10 data=0x01 data=0x02 data=0x03 data=0x04 checksum",
        "break sync=0x55 pid=0x21 data=0xA5 data=0x5A checksum[checksum-error]",
        "break sync=0x55 pid=0x3C data=0x7F data=0x06 data=0xB2 data=0x00 data=0xFF data=0x7F data=0xFF data=0xFF "
        "checksum",
    };
    const auto& lin = protocolTraffic().lin;
    ASSERT_EQ(lin.size(), std::size(rows));
    std::vector<Sent> sent;
    for (std::size_t k = 0; k < lin.size(); ++k) {
        const auto& m = lin[k];
        const std::int64_t end =
            endOf([&](WaveformBuilder& b) { return writeLinFrame(b, 0, m.t, 1'000'000'000'000 / 19200, m.message); });
        sent.push_back({m.t, end, rows[k]});
    }
    expectMessages(decode("lin:rx=A8,baud=19200"), sent);
}

TEST_F(ProtocolRoundTrip, OneWire)
{
    // The ROM codes as the sequences send them (after their READ ROM or
    // MATCH ROM), least significant byte first on the wire.
    const auto& seqs = protocolTraffic().oneWire;
    ASSERT_EQ(seqs.size(), 3u);
    // Builds the 64-bit ROM code from eight step values starting at `first`, with the first step
    // as the least significant byte, printed as 16 hex digits.
    auto rom = [](const std::vector<OneWireStep>& steps, std::size_t first) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k)
            v |= std::uint64_t{steps[first + k].value} << (8 * k);
        return hex(v, 16);
    };
    const std::string rows[] = {
        "reset presence byte=0x33 rom=" + rom(seqs[0].message, 2),
        "reset presence byte=0x55 rom=" + rom(seqs[1].message, 2) + "[crc-error] byte=0x44",
        "reset presence byte=0x3C reset presence byte=0x33 rom=" + rom(seqs[2].message, 4),
    };
    std::vector<Sent> sent;
    for (std::size_t k = 0; k < seqs.size(); ++k) {
        const auto& m = seqs[k];
        const std::int64_t end = endOf([&](WaveformBuilder& b) { return writeOneWireSteps(b, 0, m.t, m.message); });
        sent.push_back({m.t, end, rows[k]});
    }
    expectMessages(decode("onewire:io=A10"), sent);
}

TEST_F(ProtocolRoundTrip, Manchester)
{
    std::vector<Sent> sent;
    for (const auto& m : protocolTraffic().manchester) {
        std::string rows;
        for (std::uint64_t w : m.message.words)
            rows += (rows.empty() ? "data=" : " data=") + hex(w, 2);
        if (m.message.extraBits > 0)
            rows += " data=" + hex(m.message.extraValue, 2) + "[incomplete]"; // the bits it lacks read 0
        const std::int64_t end = endOf([&](WaveformBuilder& b) {
            // 10 µs bits, matching the decoder's 100000 bit/s.
            return writeManchesterFrame(b, 0, m.t, 10 * kUs, m.message.words, ManchesterFormat{},
                                        m.message.extraBits, m.message.extraValue);
        });
        sent.push_back({m.t, end, rows});
    }
    ASSERT_EQ(sent.size(), 20u);
    EXPECT_EQ(sent[7].rows, "data=0xA5 data=0x07 data=0x3B data=0xF8 data=0xA0[incomplete]");
    expectMessages(decode("manchester:in=A11,bitrate=100000"), sent);
}

TEST_F(ProtocolRoundTrip, Parallel)
{
    std::vector<Sent> sent;
    for (const auto& m : protocolTraffic().parallel) {
        std::string rows;
        for (std::uint32_t w : m.message)
            rows += (rows.empty() ? "data=" : " data=") + hex(w, 2);
        // Each parallel word takes 10 µs, so a message ends that many microseconds after it
        // starts.
        sent.push_back({m.t, m.t + static_cast<std::int64_t>(m.message.size()) * 10 * kUs, rows});
    }
    ASSERT_FALSE(sent.empty());
    // rfind with position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(sent[0].rows.rfind("data=0x03 data=0x0A data=0x11 ", 0), 0u) << sent[0].rows;
    expectMessages(decode("parallel:clk=B8,data=B0+B1+B2+B3+B4+B5+B6+B7"), sent);
}

TEST_F(ProtocolRoundTrip, I2s)
{
    std::vector<Sent> sent;
    const auto& frames = protocolTraffic().i2s;
    ASSERT_EQ(frames.size(), 125u);
    // 32 bits of 5 µs each make a 160 µs frame. The frames follow one another from the start of
    // the period.
    const std::int64_t frameTime = 32 * 5 * kUs;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::int64_t t = static_cast<std::int64_t>(k) * frameTime;
        // The end is one bit time past the frame.
        sent.push_back({t, t + frameTime + 5 * kUs,
                        "left=" + hex(frames[k].first, 4) + " right=" + hex(frames[k].second, 4)});
    }
    expectMessages(decode("i2s:sck=A12,ws=A13,sd=A14"), sent);
}

} // namespace
