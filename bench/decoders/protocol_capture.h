#pragma once
// Deep captures (kBusySamples at 1 MS/s) full of one protocol's traffic,
// written by the simulated instrument's encoders: frames back to back, with
// varied identifiers, lengths and data. The noisy variant adds a one-sample
// glitch on one of the protocol's lines about every 100K samples.
//
// Only the capture asked for last is kept (256 MiB): asking for another one
// frees it first, so benchmarks of one capture should run one after another.
#include "busy_capture.h"

#include <cstdint>
#include <span>
#include <string>

namespace nxbench {

enum class Traffic { Can, Lin, OneWire, Manchester, Parallel, I2s, Swd, Jtag, Mdio, Usb, Modbus, Smbus, SpiFlash };

// The --decoder text that decodes the traffic; a stacked decoder's set-up
// is its lower instance, ';', and the decoder on top of it.
std::string decoderFor(Traffic traffic);
// Seconds a sample: kBusyPeriod but for USB, whose low speed capture has
// eight samples a bit.
double samplePeriodFor(Traffic traffic);

std::span<const std::uint32_t> protocolCapture(Traffic traffic, bool glitches);

} // namespace nxbench
