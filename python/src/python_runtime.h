#pragma once
// The Python interpreter of the process: the one running already (inside
// the velmora module), else one started here once and kept to the end.
// Python.h comes first, as Python asks.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

namespace nx::script {

// Starts the interpreter if the process has none and leaves its lock free.
// False with a message when it cannot start.
bool startPython(std::string& error);

} // namespace nx::script
