#pragma once
// The deepest capture (67108352 samples at 1 MS/s) full of serial traffic,
// built once per benchmark run: UART at 115200 baud on A2 (words back to
// back), I2C on A0/A1 (a bit every 12 samples, transactions back to back)
// and SPI on A3..A6 (a bit every 8 samples, four-byte transfers).
#include <cstdint>
#include <memory>

namespace nxbench {

inline constexpr std::uint32_t kBusySamples = 67108352;
inline constexpr double kBusyPeriod = 1e-6;

const std::uint32_t* busyCapture();

} // namespace nxbench
