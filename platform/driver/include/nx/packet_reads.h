#pragma once
// The many-packet bulk read: one request that reads a run of 512-byte
// packets from the bulk-read pipe, for backends that can keep the bus busy
// between packets.
//
// in:  PacketReadRequest; out: at least packets × 512 bytes.
// The request succeeds only when every packet asked for arrived in full.
// Otherwise it fails and `returned` reports the bytes that arrived in order
// before the shortfall (whole packets, the last one possibly short): a short
// packet, a stall, a time-out or an unplugged device all end the request.
// Nothing past the packets asked for is read.
//
// Asking for zero packets reads nothing: a backend that serves the request
// succeeds and reports 0 bytes, whatever the buffer; one that does not know
// the request fails it.
#include <cstddef>
#include <cstdint>

namespace nx::driver {

inline constexpr std::uint32_t kBulkReadPackets = 0x0022205D;

struct PacketReadRequest {
    std::uint32_t pipe = 1; // the bulk-read pipe
    std::uint32_t packets = 0;
};

// How a backend on a real bus serves the request: transfers of this many
// packets, this many of them queued at once.
inline constexpr std::size_t kPacketsPerTransfer = 128; // 64 KiB
inline constexpr int kTransfersInFlight = 8;

} // namespace nx::driver
