#pragma once
// The I2C, UART and SPI decoders of the decode library as framework
// protocols: the same decoding, frames copied into framework rows so that
// stacked decoders can ride on them and several instances can run.
#include "nx/protocols/protocol.h"

#include <nx/decode/decoders.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nx::protocols::detail {

// Kinds and flags in the order of the decode library's FrameKind and FrameFlag bits.
inline std::vector<std::string> classicKinds() { return {"start", "repeated-start", "stop", "address", "data"}; }
inline std::vector<std::string> classicFlags()
{
    return {"read", "write", "ACK", "NACK", "parity-error", "framing-error", "incomplete"};
}
// read, write and ACK describe a frame; the others report a fault.
inline constexpr std::uint32_t kClassicQuietFlags = nx::decode::kRead | nx::decode::kWrite | nx::decode::kAck;

// Appends the decode library's frames as rows; data words have `bits` bits, addresses 7.
inline void appendClassic(const nx::decode::Frames& in, int bits, Frames& out)
{
    const std::size_t need = out.rows.size() + in.size();
    if (need > out.rows.capacity()) // batch by batch: grows by doubling
        out.rows.reserve(std::max(need, out.rows.capacity() * 2));
    for (const nx::decode::Frame& f : in) {
        Frame r;
        r.start = f.start;
        r.end = f.end;
        r.kind = static_cast<std::uint8_t>(f.kind);
        r.flags = f.flags;
        if (f.kind == nx::decode::FrameKind::Address || f.kind == nx::decode::FrameKind::Data) {
            r.value = f.value;
            r.bits = static_cast<std::uint8_t>(f.kind == nx::decode::FrameKind::Address ? 7 : bits);
        }
        out.rows.push_back(r);
    }
}

} // namespace nx::protocols::detail
