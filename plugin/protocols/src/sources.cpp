/*
 * A process-wide registry that maps an id to a ProtocolSource, with every access guarded by one
 * mutex. Setting an empty source removes the id, and looking up an unknown id returns an empty
 * source.
 */
#include "nx/protocols/sources.h"

#include <map>
#include <mutex>

namespace nx::protocols {
namespace {

struct Sources {
    std::mutex lock;
    // std::less<> lets protocolSource look up a string_view without building a string.
    std::map<std::string, ProtocolSource, std::less<>> byId;
};

Sources& sources()
{
    static Sources s;
    return s;
}

} // namespace

void setProtocolSource(const std::string& id, ProtocolSource source)
{
    Sources& s = sources();
    const std::lock_guard<std::mutex> hold(s.lock);
    if (source)
        s.byId[id] = std::move(source);
    else
        s.byId.erase(id);
}

ProtocolSource protocolSource(std::string_view id)
{
    Sources& s = sources();
    const std::lock_guard<std::mutex> hold(s.lock);
    const auto it = s.byId.find(id);
    // Returned by value, so the caller's source outlives the lock.
    return it == s.byId.end() ? ProtocolSource() : it->second;
}

} // namespace nx::protocols
