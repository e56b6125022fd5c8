/*
 * Grid rows map to the list indexes of user buses. The edits change masks, append records through
 * AddBus and delete by id, while decoder records keep their places.
 */
#include "nx/setup/bus_edit.h"

namespace nx::setup {

// Alternating bit patterns: 0x55555555 sets bits 0, 2, ..., 30 and 0xAAAAAAAA sets bits 1, 3, ...,
// 31.
std::uint32_t groupMask(Group group) { return group == Group::A ? 0x55555555u : 0xAAAAAAAAu; }

std::vector<int> userRows(const CNXSignal& list)
{
    std::vector<int> rows;
    const auto& records = list.records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].isUserBus != 0)
            rows.push_back(static_cast<int>(i));
    return rows;
}

bool isUserRow(const CNXSignal& list, long long index)
{
    const BusRecord* r = list.at(index);
    return r != nullptr && r->isUserBus != 0;
}

int firstUserRowFrom(const CNXSignal& list, long long from)
{
    if (from < 0)
        from = 0;
    for (long long i = from; list.isValidIndex(i); ++i)
        if (list.at(i)->isUserBus != 0)
            return static_cast<int>(i);
    return -1;
}

void toggleChannel(BusRecord& bus, int channel)
{
    if (channel < 0 || channel >= 32)
        return;
    bus.SetMembers(bus.channelMask ^ (1u << channel));
}

void toggleGroup(BusRecord& bus, Group group)
{
    const std::uint32_t g = groupMask(group);
    // Any one member of the group counts: a bus holding only A3 (channel 6) loses all even
    // channels rather than gaining the rest.
    bus.SetMembers((bus.channelMask & g) != 0 ? bus.channelMask & ~g : bus.channelMask | g);
}

int addUserBus(CNXSignal& list)
{
    list.AddBus(0, 0, 1, 2);
    return static_cast<int>(list.size()) - 1;
}

void appendUserBus(CNXSignal& list, const std::u16string& name, std::uint32_t mask)
{
    list.AddBus(mask, 0, 1, 2);
    list.back().SetName(name);
}

int deleteUserBus(CNXSignal& list, int selected)
{
    if (!isUserRow(list, selected))
        return selected;
    list.RemoveById(list.at(selected)->id);
    // Erasing shifts the later records down by one, so a search from the same index finds the bus
    // that followed; when none follows, the result is -1, not an earlier bus.
    return firstUserRowFrom(list, selected);
}

} // namespace nx::setup
