/*
 * Turns instance text of the form "id:key=value,..." into an Instance and back, and names lists of
 * instances. parseInstance finds the protocol in the registry or through a protocol source, lets
 * formFor choose the form, normalises each value against its spec, then fills fallbacks and checks
 * required keys and repeated channels. nameInstances gives unnamed instances title-based names and
 * requires every instance-type setting to name an instance earlier in the list.
 */
#include "nx/protocols/instance.h"
#include "nx/protocols/registry.h"
#include "modules.h"
#include "nx/protocols/sources.h"

#include <algorithm>
#include <set>

namespace nx::protocols {
namespace {

constexpr double kMaxGlitch = 1.0; // seconds

// Glitch is accepted for every protocol without being one of its settings, as a time of at most
// kMaxGlitch seconds.
SettingSpec glitchSpec()
{
    SettingSpec s;
    s.key = "glitch";
    s.type = SettingType::Time;
    s.max = kMaxGlitch;
    return s;
}

} // namespace

// Settings come out in the protocol's spec order, not the order they were parsed in, with glitch
// and name last. Because parsing stores fallbacks too, the text of a parsed instance also lists
// the defaulted keys.
std::string Instance::text() const
{
    if (protocol == nullptr)
        return {};
    std::string out = protocol->id + ":";
    bool first = true;
    auto add = [&](const std::string& key, const std::string& value) {
        if (!first)
            out += ',';
        first = false;
        out += key + "=" + value;
    };
    for (const SettingSpec& s : protocol->settings)
        if (settings.has(s.key))
            add(s.key, settings.text(s.key));
    if (settings.has("glitch"))
        add("glitch", settings.text("glitch"));
    if (!name.empty())
        add("name", name);
    return out;
}

// Channels outside 0..31 add nothing to the mask.
std::uint32_t Instance::channelMask() const
{
    std::uint32_t mask = 0;
    if (protocol == nullptr)
        return 0;
    for (const std::string& key : protocol->channelKeys())
        for (int c : settings.channels(key))
            if (c >= 0 && c < 32)
                mask |= 1u << c;
    return mask;
}

std::optional<Instance> parseInstance(std::string_view text, std::string& error)
{
    // Without a colon the whole text is the id and there are no settings.
    const std::size_t colon = text.find(':');
    const std::string id(text.substr(0, colon));
    Instance inst;
    inst.protocol = findProtocol(id);
    std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (inst.protocol == nullptr) {
        // A protocol source can build the protocol from the settings text itself; its failure
        // message is prefixed with the id.
        if (const ProtocolSource source = protocolSource(id)) {
            std::string why;
            inst.protocol = source(rest, why);
            if (inst.protocol == nullptr) {
                error = id + ": " + why;
                return std::nullopt;
            }
        }
    }
    if (inst.protocol == nullptr) {
        error = "unknown decoder '" + id + "' (known:";
        for (const Protocol* p : registry())
            error += " " + p->id;
        error += ")";
        return std::nullopt;
    }
    // The form chosen may be a different Protocol from the one found above, and every later check
    // uses that form's settings.
    inst.protocol = formFor(*inst.protocol, rest, error);
    if (inst.protocol == nullptr)
        return std::nullopt;
    const Protocol& p = *inst.protocol;
    std::set<std::string> seen;
    // A trailing comma ends the loop cleanly, but an empty item such as the one in "a=1,,b=2"
    // fails as not KEY=VALUE. An empty value after '=' is passed on to normaliseSetting.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            error = p.id + ": '" + std::string(item) + "' is not KEY=VALUE";
            return std::nullopt;
        }
        const std::string key(item.substr(0, eq));
        const std::string_view value = item.substr(eq + 1);
        // The repeat check covers name and glitch as well as the protocol's own keys.
        if (!seen.insert(key).second) {
            error = p.id + ": key '" + key + "' given twice";
            return std::nullopt;
        }
        if (key == "name") {
            if (value.empty()) {
                error = p.id + ": name= needs a text";
                return std::nullopt;
            }
            inst.name = std::string(value);
            continue;
        }
        const SettingSpec glitch = glitchSpec();
        const SettingSpec* spec = key == "glitch" ? &glitch : p.setting(key);
        if (spec == nullptr) {
            error = p.id + ": unknown key '" + key + "' (keys:";
            for (const SettingSpec& s : p.settings)
                error += " " + s.key;
            error += " glitch name)";
            return std::nullopt;
        }
        std::string canonical;
        if (!normaliseSetting(*spec, value, canonical, error)) {
            error = p.id + ": " + error;
            return std::nullopt;
        }
        inst.settings.set(key, canonical);
        // inst.glitch is read from the canonical text, so it agrees with what text() writes back.
        if (key == "glitch")
            parseTime(canonical, inst.glitch);
    }
    // Only keys left unset after parsing are checked here. An empty fallback leaves an optional
    // key absent, as happens with SPI's "cs".
    for (const SettingSpec& s : p.settings) {
        if (inst.settings.has(s.key))
            continue;
        if (s.required) {
            error = p.id + ": missing required key '" + s.key + "'";
            return std::nullopt;
        }
        if (!s.fallback.empty())
            inst.settings.set(s.key, s.fallback);
    }
    // A channel given under two keys, or twice in one list, is rejected.
    std::set<int> channels;
    for (const std::string& key : p.channelKeys()) {
        for (int c : inst.settings.channels(key)) {
            if (!channels.insert(c).second) {
                error = p.id + ": channel " + channelName(c) + " is named twice";
                return std::nullopt;
            }
        }
    }
    return inst;
}

// Names in taken, and those already set on instances, must all differ before any generated name is
// handed out.
bool nameInstances(std::vector<Instance>& instances, const std::vector<std::string>& taken, std::string& error)
{
    std::set<std::string> names(taken.begin(), taken.end());
    for (const Instance& i : instances) {
        if (i.name.empty())
            continue;
        if (!names.insert(i.name).second) {
            error = "two decoders are named '" + i.name + "'";
            return false;
        }
    }
    for (Instance& i : instances) {
        if (!i.name.empty() || i.protocol == nullptr)
            continue;
        std::string name = i.protocol->title;
        // Numbering starts at 2, so two unnamed SPI instances become "SPI" and "SPI2", skipping
        // any name already in use.
        for (int n = 2; names.count(name) != 0; ++n)
            name = i.protocol->title + std::to_string(n);
        names.insert(name);
        i.name = name;
    }
    // A stacked instance may only refer to an instance that comes earlier in the list, so that its
    // input is decoded first; a reference to a later one fails.
    for (std::size_t k = 0; k < instances.size(); ++k) {
        const Instance& i = instances[k];
        for (const SettingSpec& s : i.protocol->settings) {
            if (s.type != SettingType::Instance || !i.settings.has(s.key))
                continue;
            const std::string& lower = i.settings.text(s.key);
            const bool before = std::any_of(instances.begin(), instances.begin() + static_cast<std::ptrdiff_t>(k),
                                            [&](const Instance& o) { return o.name == lower; });
            if (!before) {
                error = i.name + ": " + s.key + "=" + lower + " names no decoder given before it";
                return false;
            }
        }
    }
    return true;
}

} // namespace nx::protocols
