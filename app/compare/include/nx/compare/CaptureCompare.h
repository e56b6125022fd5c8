#pragma once
// Where two captures differ, channel by channel.
//
// The captures are lined up by a shift: sample s of A meets sample s + shift
// of B. Only the samples both hold are compared. A differing stretch is a
// run of samples on one channel where the levels differ; with a tolerance T,
// a stretch of at most T samples that an edge moving explains (one capture
// changes level where it begins, the other where it ends, or it touches the
// end of the compared samples) is ignored. A stretch where one capture has a
// short pulse the other lacks is never ignored.
#include <cstdint>
#include <vector>

namespace nx::compare {

enum class Align { Trigger, Start, Offset };

struct Alignment {
    Align mode = Align::Trigger;
    std::int64_t offset = 0; // Offset: sample s of A meets sample s + offset of B
};

// One capture's sample words (bit n = channel n).
struct Samples {
    const std::uint32_t* words = nullptr;
    std::uint64_t count = 0;
    std::uint64_t triggerSample = 0;
};

struct Settings {
    Alignment alignment;
    std::uint32_t channels = 0xFFFFFFFFu; // the channels compared
    std::uint64_t tolerance = 0;          // samples an edge may move by
    std::size_t stretchLimit = 0;         // stretches kept per channel
    // Past stretchLimit, join the stretches closest to each other (filling
    // the gaps between them) instead of dropping the later ones, so the list
    // still covers every differing sample: see ChannelDifference::joinedGaps.
    bool joinBeyondLimit = false;
};

// Samples [first, end) of A.
struct Stretch {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

struct ChannelDifference {
    int channel = 0;
    std::uint64_t differing = 0;       // samples, after the tolerance
    std::uint64_t firstDifference = 0; // a sample of A
    std::vector<Stretch> stretches;    // the first Settings::stretchLimit, in order
    // With Settings::joinBeyondLimit: every gap between two stretches that
    // was shorter than this many samples was filled (joining the two), and
    // the list holds all of them; 1 when none was.
    std::uint64_t joinedGaps = 1;
};

struct Result {
    std::int64_t shift = 0;
    std::uint64_t first = 0; // samples of A compared: [first, end)
    std::uint64_t end = 0;
    std::vector<ChannelDifference> channels; // only channels that differ, by channel number

    bool agree() const { return channels.empty(); }
};

// The shift that `alignment` gives: B's trigger minus A's, 0, or the offset.
std::int64_t shiftFor(const Samples& a, const Samples& b, const Alignment& alignment);

Result compareCaptures(const Samples& a, const Samples& b, const Settings& settings);

} // namespace nx::compare
