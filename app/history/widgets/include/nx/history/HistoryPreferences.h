#pragma once
// The user's settings of capture history and auto-saving, kept between runs
// with the program's other preferences. A stored value that cannot be read
// back (edited by hand, say) gives the default for that field.
#include <nx/history/AutoSaver.h>

#include <cstdint>

namespace nx::history {

// The stored auto-save settings, as the user last confirmed them: auto-saving
// comes back on when it was left on with a folder (a run stopped by a full
// disk tries again, and stops again with its message if the disk is still full).
AutoSaveSettings loadAutoSaveSettings();
void storeAutoSaveSettings(const AutoSaveSettings& settings);

// The stored history budget in bytes (CaptureHistory::kDefaultBudget when
// none); the history itself limits it to half of the machine's memory.
std::uint64_t loadHistoryBudget();
void storeHistoryBudget(std::uint64_t bytes);

} // namespace nx::history
