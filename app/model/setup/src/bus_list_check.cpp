/*
 * Scans the records in order and reports the first one that has a blank name or no members,
 * together with its index.
 */
#include "nx/setup/bus_list_check.h"

#include "nx/setup/name_text.h"

namespace nx::setup {

BusListCheck checkBusList(const CNXSignal& list)
{
    const auto& records = list.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The name is tested first, so a record failing both checks is reported as NoName; a name
        // made only of white space counts as blank.
        if (trimmed(records[i].name).empty())
            return {BusProblem::NoName, static_cast<int>(i)};
        if (records[i].memberCount == 0)
            return {BusProblem::NoMembers, static_cast<int>(i)};
    }
    return {};
}

const char* problemMessage(BusProblem problem)
{
    switch (problem) {
    case BusProblem::NoName:
        return "Every group must have name!";
    case BusProblem::NoMembers:
        return "Every group must have at least on assigned signal!";
    case BusProblem::None:
        break;
    }
    return "";
}

} // namespace nx::setup
