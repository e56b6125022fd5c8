// The velmora module from Python: words() makes an array over the capture's
// own memory, so its time does not grow with the depth (the deepest capture
// against a 2K one, `depth_ratio`); channel() reads the capture once and
// writes a byte a sample, against a copy of the capture's bytes (`ratio`).
// The captures are written as capture files once a run and opened with
// velmora.open, in the process's own Python.
#include "busy_capture.h"
#include "../baseline.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <nx/files/CaptureFile.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Python with the velmora module importable, and the lock taken on demand.
bool startPython(std::string& error)
{
    static std::string failure = [] {
        if (!Py_IsInitialized()) {
            Py_InitializeEx(0);
            PyEval_SaveThread();
        }
        const PyGILState_STATE gil = PyGILState_Ensure();
        const std::string code = "import sys\nsys.path.insert(0, '" NX_VELMORA_DIR "')\nimport velmora, numpy\n";
        std::string e;
        if (PyRun_SimpleString(code.c_str()) != 0)
            e = "cannot import velmora from " NX_VELMORA_DIR;
        PyGILState_Release(gil);
        return e;
    }();
    error = failure;
    return failure.empty();
}

// A capture file of the first `samples` words of the busy capture; its path.
std::string captureFile(std::uint32_t samples)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("nx_bench_velmora_" + std::to_string(::getpid()) + "_" + std::to_string(samples) + ".nxc"))
                                 .string();
    CaptureRecord record;
    record.valid = 1;
    record.samples = SampleArray(nxbench::busyCapture(), [](const std::uint32_t*) {});
    record.sampleCount = samples;
    record.rateIndex = 17;
    record.triggerSample = samples / 2;
    nx::files::CaptureFileInput in;
    in.capture = &record;
    return nx::files::writeCaptureFile(path, in) ? path : std::string();
}

// Runs `setup` once, then times `statement` (Python) an iteration; the best seconds.
double timePython(benchmark::State& state, const std::string& setup, const std::string& statement)
{
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* done = PyRun_String(setup.c_str(), Py_file_input, globals, globals);
    double best = 1e30;
    if (done == nullptr) {
        PyErr_Print();
        state.SkipWithError("the set-up failed");
    } else {
        Py_DECREF(done);
        PyObject* code = Py_CompileString(statement.c_str(), "<bench>", Py_file_input);
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            PyObject* r = PyEval_EvalCode(code, globals, globals);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::min(best, s);
            Py_XDECREF(r);
        }
        Py_XDECREF(code);
    }
    Py_DECREF(globals);
    PyGILState_Release(gil);
    return best;
}

void BM_VelmoraWords64M(benchmark::State& state)
{
    std::string error;
    if (!startPython(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string deep = captureFile(nxbench::kBusySamples);
    const std::string small = captureFile(2048);
    const char* words = "w = cap.words()\n";
    const double deepSeconds = timePython(state, "import velmora\ncap = velmora.open('" + deep + "')\n", words);
    double smallSeconds = 1e30;
    {
        const PyGILState_STATE gil = PyGILState_Ensure();
        PyObject* globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        PyObject* r = PyRun_String(("import velmora\ncap = velmora.open('" + small + "')\n").c_str(), Py_file_input,
                                   globals, globals);
        Py_XDECREF(r);
        PyObject* code = Py_CompileString(words, "<bench>", Py_file_input);
        for (int i = 0; code != nullptr && i < 1000; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            PyObject* x = PyEval_EvalCode(code, globals, globals);
            smallSeconds = std::min(smallSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            Py_XDECREF(x);
        }
        Py_XDECREF(code);
        Py_DECREF(globals);
        PyGILState_Release(gil);
    }
    std::filesystem::remove(deep);
    std::filesystem::remove(small);
    state.counters["us"] = deepSeconds * 1e6;
    state.counters["us_2k"] = smallSeconds * 1e6;
    state.counters["depth_ratio"] = deepSeconds / smallSeconds;
    state.counters["ratio"] = deepSeconds / nxbench::memcpySeconds(std::size_t{nxbench::kBusySamples} * 4);
}

void BM_VelmoraChannel64M(benchmark::State& state)
{
    std::string error;
    if (!startPython(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string deep = captureFile(nxbench::kBusySamples);
    const double best = timePython(state, "import velmora\ncap = velmora.open('" + deep + "')\n", "c = cap.channel('A2')\n");
    std::filesystem::remove(deep);
    state.counters["best_ms"] = best * 1e3;
    state.counters["ratio"] = best / nxbench::memcpySeconds(std::size_t{nxbench::kBusySamples} * 4);
}

} // namespace

BENCHMARK(BM_VelmoraWords64M)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmoraChannel64M)->Iterations(5)->Unit(benchmark::kMillisecond);
