#pragma once
// One queued command of the capture engine. Device commands (1..14) go to
// the device thread, display commands (15..19) to the display-preparation
// thread. Fields a command does not use are 0.
#include <QZNXHard.h>

#include <cstdint>

namespace nx::op {
inline constexpr std::uint16_t None = 0;
inline constexpr std::uint16_t SetRate = 1;           // parameter: rate index
inline constexpr std::uint16_t SetDepth = 2;          // parameter: depth index
inline constexpr std::uint16_t SetThresholdA = 3;     // value: volts
inline constexpr std::uint16_t SetThresholdB = 4;     // value: volts
inline constexpr std::uint16_t SetPreTrigger = 5;     // parameter: percent
inline constexpr std::uint16_t SetTriggerAEnable = 6; // parameter: 0 or 1
inline constexpr std::uint16_t SetTriggerBEnable = 7; // parameter: 0 or 1
inline constexpr std::uint16_t SetTriggerLogic = 8;   // parameter: logic value
inline constexpr std::uint16_t SetTriggerBlockA = 9;  // trigger words
inline constexpr std::uint16_t SetTriggerBlockB = 10; // trigger words
inline constexpr std::uint16_t ForceTrigger = 11;
inline constexpr std::uint16_t SetRunState = 12;      // parameter: new run state
inline constexpr std::uint16_t SetSingle = 13;        // flag: single capture (low byte)
inline constexpr std::uint16_t InitialiseDevice = 14;
inline constexpr std::uint16_t ZoomIn = 15;
inline constexpr std::uint16_t ZoomOut = 16;
inline constexpr std::uint16_t SetZoom = 17;          // value: pixels per sample
inline constexpr std::uint16_t SetCentre = 18;        // position: sample index
inline constexpr std::uint16_t ApplyBusList = 19;
} // namespace nx::op

struct EngineCommand {
    std::uint16_t opcode = 0; // 0: no command was taken
    std::uint32_t parameter = 0;
    double value = 0.0;
    std::uint32_t flag = 0;
    TrigParameterBlock trigger{};
    std::uint32_t position = 0;

    static EngineCommand make(std::uint16_t opcode, std::uint32_t parameter = 0)
    {
        EngineCommand c;
        c.opcode = opcode;
        c.parameter = parameter;
        return c;
    }
    static EngineCommand withValue(std::uint16_t opcode, double value)
    {
        EngineCommand c = make(opcode);
        c.value = value;
        return c;
    }
    static EngineCommand withFlag(std::uint16_t opcode, std::uint32_t flag)
    {
        EngineCommand c = make(opcode);
        c.flag = flag;
        return c;
    }
    static EngineCommand withBlock(std::uint16_t opcode, const TrigParameterBlock& block)
    {
        EngineCommand c = make(opcode);
        c.trigger = block;
        return c;
    }
    static EngineCommand withPosition(std::uint16_t opcode, std::uint32_t position)
    {
        EngineCommand c = make(opcode);
        c.position = position;
        return c;
    }
};
