#include "python_runtime.h"

#include <mutex>

namespace nx::script {

bool startPython(std::string& error)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (Py_IsInitialized())
            return;
        PyConfig config;
        PyConfig_InitPythonConfig(&config);
        config.install_signal_handlers = 0; // Ctrl+C and the like stay the program's
        config.parse_argv = 0;
        const PyStatus status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status)) {
            failure = std::string("cannot start Python: ") + (status.err_msg != nullptr ? status.err_msg : "unknown error");
            return;
        }
        // The starting thread holds the lock; scripts take it when they run.
        PyEval_SaveThread();
    });
    error = failure;
    return failure.empty();
}

} // namespace nx::script
