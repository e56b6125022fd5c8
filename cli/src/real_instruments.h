#pragma once
// The backend for real instruments, and what to tell the user when none
// answers.
#include <string>

namespace nx::cli {

// Makes the USB backend the process-wide backend, with the id list from the
// program's folder. Lines of that list it did not understand go to stderr.
void installUsbInstruments();

// Why no instrument was found, for the end of "no instrument found": the
// driver layer's access problem when there is one, else a pointer to --demo.
std::string absentHint(bool demo);

} // namespace nx::cli
