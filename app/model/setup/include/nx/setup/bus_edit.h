#pragma once
// The edits of Bus Setup on a bus list. Rows of the grid are the user buses
// of the list (isUserBus set), in list order; decoder records stay in the
// list, untouched. A selection is a list index, -1 for none.
#include <nx/model/CNXSignal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nx::setup {

enum class Group { A, B };

// Channel mask of a group: A is the even channels, B the odd ones.
std::uint32_t groupMask(Group group);

// List indexes of the user buses, top to bottom: grid row r is list index rows[r].
std::vector<int> userRows(const CNXSignal& list);

// True when `index` is a list index holding a user bus.
bool isUserRow(const CNXSignal& list, long long index);

// The first user bus at or after list index `from`, or -1.
int firstUserRowFrom(const CNXSignal& list, long long from);

// Adds or removes one channel (0..31) and rebuilds the members.
void toggleChannel(BusRecord& bus, int channel);

// When any channel of the group is a member, all of the group's channels
// are removed, else all are added; the members are rebuilt.
void toggleGroup(BusRecord& bus, Group group);

// "Add": a new bus with no members, named by NextBusName, LSB on top,
// Digital, Hex. Returns its list index (the new selection).
int addUserBus(CNXSignal& list);

// A user bus named `name` with the channels of `mask` appended at the end,
// made as "Add" makes one (nxcli --bus).
void appendUserBus(CNXSignal& list, const std::u16string& name, std::uint32_t mask);

// "Delete" of the selected user bus: returns the new selection, the first
// user bus at or after the same position, or -1. A selection that is not a
// user bus changes nothing and is returned as it was.
int deleteUserBus(CNXSignal& list, int selected);

} // namespace nx::setup
