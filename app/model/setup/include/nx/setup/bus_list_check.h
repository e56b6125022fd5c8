#pragma once
// The check of a bus list before it is handed over (Bus Setup "OK", nxcli
// --bus): every record, decoder records included, in list order, needs a
// name that is not blank and at least one member. The first failing record
// stops the check.
#include <nx/model/CNXSignal.h>

namespace nx::setup {

enum class BusProblem { None, NoName, NoMembers };

struct BusListCheck {
    BusProblem problem = BusProblem::None;
    int index = -1; // list index of the failing record
    explicit operator bool() const { return problem == BusProblem::None; }
};

BusListCheck checkBusList(const CNXSignal& list);

// The message shown for a problem ("" for None).
const char* problemMessage(BusProblem problem);

} // namespace nx::setup
