/*
 * Installs the USB backend with the id file from the program's folder, prints each line of that
 * file the backend rejected after the file's path, and builds the hint that ends "no instrument
 * found".
 */
#include "real_instruments.h"

#include <nx/driver.h>
#include <nx/usb/usb_backend.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace nx::cli {

namespace {

std::filesystem::path programFolder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Falls back to the working directory when the executable link cannot be read.
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

} // namespace

void installUsbInstruments()
{
    std::vector<std::string> errors;
    const auto folder = programFolder();
    nx::usb::installUsbBackend(folder, &errors);
    for (const std::string& e : errors)
        std::fprintf(stderr, "nxcli: %s, %s\n",
                     (folder / std::string(nx::usb::kIdFileName)).c_str(), e.c_str());
}

std::string absentHint(bool demo)
{
    // The simulated instrument needs no driver access, so demo mode adds no hint.
    if (demo)
        return {};
    const std::string problem = nx::driver::accessProblem();
    if (!problem.empty())
        return "\nnxcli: " + problem;
    return " (no instrument is connected; --demo uses a simulated one)";
}

} // namespace nx::cli
