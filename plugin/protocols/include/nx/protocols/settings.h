#pragma once
// The settings of a protocol: a description (what the generated dialog
// shows and what `--decoder` accepts) and the values of one instance, kept
// as canonical texts so that a set-up is written and read back unchanged.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nx::protocols {

enum class SettingType : std::uint8_t {
    Channel,  // one channel label, A0..A15, B0..B15
    Channels, // channel labels joined by '+', in order (bit k = k-th listed)
    Integer,  // a whole number within [min, max]
    Choice,   // one of `choices`
    Time,     // a duration with a unit (s, ms, us, ns) or in seconds, within [min, max] seconds
    Instance, // the name of another decoder instance of the set-up (stacked decoders)
    Text,     // any text without a comma (a file path, a label)
    Number,   // a real number within [min, max]
};

struct SettingSpec {
    std::string key;
    std::string label;    // for the dialog
    SettingType type = SettingType::Integer;
    bool required = false;
    std::string fallback; // the default, as text; empty: none (optional and off)
    double min = 0;
    double max = 0;
    std::vector<std::string> choices;
};

// Validated values of one instance, by key; only keys of the description.
class Settings {
public:
    void set(const std::string& key, std::string text) { values_[key] = std::move(text); }
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    const std::string& text(const std::string& key) const;
    int channel(const std::string& key) const;
    std::vector<int> channels(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double seconds(const std::string& key) const;
    const std::map<std::string, std::string>& values() const { return values_; }

    bool operator==(const Settings&) const = default;

private:
    std::map<std::string, std::string> values_;
};

// Channel labels: "A"k is channel 2k, "B"k channel 2k + 1; -1 when not one.
int parseChannel(std::string_view label);
std::string channelName(int channel);

// A duration in seconds: a number with an optional unit s, ms, us or ns
// ("300ns", "1.5us", "0.002"). False when it is not one.
bool parseTime(std::string_view text, double& seconds);

// Checks `text` against `spec` and puts it in canonical form. False with a
// message naming the key when it does not fit.
bool normaliseSetting(const SettingSpec& spec, std::string_view text, std::string& canonical,
                      std::string& error);

} // namespace nx::protocols
