/*
 * Builds WorkspaceFile values whose fields are all drawn from one seeded Mersenne Twister, and
 * reads little-endian values and texts back out of encoded bytes so a test can compare what was
 * set with what was written. randomWorkspace draws the fields in a fixed order, so the same seed
 * and counts always give the same file; moving or adding a draw shifts every later value. at and
 * textAt take byte offsets into the encoded string and do no bounds checks.
 */
#pragma once
// Workspace records for the tests: every field set to its own value.
#include "nx/files/WorkspaceFile.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace nx::files::test {

// A text of `n` code units drawn from `rng` (letters, digits, one non-Latin unit).
inline std::u16string randomText(std::mt19937& rng, std::size_t n)
{
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char16_t>(i % 7 == 6 ? 0x4E00 + rng() % 100 : u'a' + rng() % 26);
    return s;
}

// A file whose every field holds a random value (texts up to 63 units).
inline WorkspaceFile randomWorkspace(unsigned seed, std::size_t buses, std::size_t marks, std::size_t measurements)
{
    std::mt19937 rng(seed);
    // Each integer lambda truncates one raw 32-bit draw to the field's width, so one call advances
    // rng by one step; real may take more than one draw.
    auto u8 = [&] { return static_cast<std::uint8_t>(rng()); };
    auto u16 = [&] { return static_cast<std::uint16_t>(rng()); };
    auto u32 = [&] { return static_cast<std::uint32_t>(rng()); };
    auto i32 = [&] { return static_cast<std::int32_t>(rng()); };
    auto real = [&] { return std::uniform_real_distribution<double>(-10, 10)(rng); };
    // The length is rng() % 64, from 0 to 63 units, which fits within the 64 units textAt reads
    // back.
    auto text = [&] { return randomText(rng, rng() % 64); };

    WorkspaceFile f;
    f.backgroundColor = u32();
    f.showGrid = u16();
    f.showMarks = u8();
    f.showTrigger = u8();
    f.rateIndex = u16();
    f.depthIndex = u16();
    f.thresholdA = real();
    f.thresholdB = real();
    f.preTriggerPercent = u16();
    f.triggerAEnable = u16();
    f.triggerBEnable = u16();
    f.triggerLogic = u16();
    for (auto& w : f.triggerBlockA)
        w = i32();
    for (auto& w : f.triggerBlockB)
        w = i32();
    f.singleCapture = u32();
    for (auto& s : f.triggerDialogSelections)
        s = u16();
    f.triggerType = u16();
    for (std::size_t i = 0; i < buses; ++i) {
        WorkspaceBus b;
        b.channelMask = u32();
        b.displayOrder = u16();
        b.displayStyle = u16();
        b.displayFormat = u32();
        b.id = i32();
        b.name = text();
        b.memberCount = u32();
        b.expanded = u8();
        b.analogHeight = i32();
        b.onScreen = u8();
        b.selected = u8();
        b.color = u32();
        b.isIicData = i32();
        b.isUartRx = i32();
        b.isUartTx = i32();
        b.isSpiMosi = i32();
        b.isSpiMiso = i32();
        b.isSpiClock = i32();
        b.isSpiCs = i32();
        b.isUserBus = i32();
        for (auto& m : b.members)
            m = {u16(), u16(), u8(), i32(), u8()};
        f.buses.push_back(b);
    }
    for (auto& o : f.channelOrder)
        o = static_cast<std::int16_t>(u16());
    for (auto& n : f.names)
        n = text();
    f.centreSample = u32();
    f.firstVisibleRow = u32();
    f.deviceConnected = u32();
    f.zoomFactor = real();
    f.zoom = real();
    f.selectedRecord = u32();
    f.runState = u16();
    for (std::size_t i = 0; i < marks; ++i)
        f.marks.push_back({u32(), text(), i32(), i32()});
    for (std::size_t i = 0; i < measurements; ++i)
        f.measurements.push_back({i32(), i32(), i32(), i32(), i32()});
    // Aggregate initialisation: the draws go to the fields in their declaration order, so the list
    // must follow any change to the struct.
    f.i2c = {text(), i32(), i32(), i32(), i32(), i32(), i32(), u32(), u32(), u32(), u32(), u32()};
    f.spi = {i32(), u16(), u16(), i32(), i32(), i32(), i32(), text(), text(), u32(), u32(),
             i32(), i32(), i32(), i32(), i32(), i32(), i32(), i32(), u16(), u16()};
    f.uart = {i32(), u16(), u16(), u16(), u16(), u16(), i32(), u32(), u32(), u32(), u16(),
              i32(), i32(), text(), text(), u32(), u32(), i32(), i32(), i32(), i32()};
    return f;
}

// Little-endian reads from encoded bytes.
template <typename T>
T at(const std::string& bytes, std::size_t offset)
{
    T v{};
    // memcpy avoids an unaligned read; the caller must keep offset + sizeof(T) within bytes.
    std::memcpy(&v, bytes.data() + offset, sizeof(T)); // the test machine is little-endian
    return v;
}

inline std::u16string textAt(const std::string& bytes, std::size_t offset)
{
    std::u16string s;
    // Stops at the first zero unit or after 64 units (128 bytes), so a field without a terminator
    // yields all 64 units.
    for (std::size_t i = 0; i < 64; ++i) {
        const auto unit = at<char16_t>(bytes, offset + 2 * i);
        if (unit == 0)
            break;
        s += unit;
    }
    return s;
}

} // namespace nx::files::test
