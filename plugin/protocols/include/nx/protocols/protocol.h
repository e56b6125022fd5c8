#pragma once
// One protocol of the decoder framework: its settings description, the
// kinds and flags of its frames, and a factory for its decoder. A protocol
// joins the framework by adding its folder and one line to the registry
// list; everything else (table, bands, dialogs, workspace, nxcli) reads the
// description.
#include "nx/protocols/frame.h"
#include "nx/protocols/settings.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace nx::protocols {

// What a decoder reads. A decoder on channels reads the samples (filtered
// for its instance when it has a glitch filter); a stacked decoder reads
// the frames of its lower instance.
struct Input {
    std::span<const std::uint32_t> samples;
    double samplePeriod = 0; // seconds a sample; 0 on an external clock
    // Stacked decoders: the lower instance's frames and how to read them.
    const Frames* lower = nullptr;
    const std::vector<std::string>* lowerKinds = nullptr;
    const std::vector<std::string>* lowerFlags = nullptr;
    const volatile std::int32_t* cancel = nullptr; // non-zero: stop, keep what was found
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Appends the frames found, in time order of their starts.
    virtual void decode(const Input& input, Frames& out) = 0;
};

struct Protocol {
    std::string id;    // the NAME of `--decoder NAME:...`, e.g. "can"
    std::string title; // the default instance name and band title, e.g. "CAN"
    std::vector<SettingSpec> settings;
    std::vector<std::string> kinds;
    std::vector<std::string> flags;
    // Flags that describe a frame rather than report a fault (CAN's
    // extended, rtr): not shown in red.
    std::uint32_t quietFlags = 0;
    // Settings that need a time base (a bit rate, a baud rate, slot
    // timing): such a decoder refuses a capture on an external clock.
    bool needsTime = false;
    // Makes the decoder of validated settings for a capture with the given
    // sample period; null with `error` set when the settings cannot decode
    // it (a bit shorter than two samples, say).
    std::unique_ptr<Decoder> (*make)(const Settings& settings, double samplePeriod, std::string& error) = nullptr;

    const SettingSpec* setting(std::string_view key) const;
    int kindIndex(std::string_view kind) const;
    // The key of a stacked protocol's lower instance ("on"); empty when the
    // protocol reads channels.
    bool stacked() const;
    // The keys that name input channels, for the glitch filter and for the
    // rule that a channel is named once within one instance.
    std::vector<std::string> channelKeys() const;
};

// Space-separated names of the flags set in `flags`, in table order.
std::string flagsText(const Protocol& p, std::uint32_t flags);

} // namespace nx::protocols
