// The install and package tests' helpers: shell commands, and the install
// tree made once per test suite from the existing build.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace nx::test {

struct Outcome {
    int status = -1;
    std::string output; // standard output and error together
};

inline Outcome run(const std::string& command)
{
    Outcome r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        r.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool have(const std::string& tool)
{
    return run("command -v " + tool).status == 0;
}

// A path as one single-quoted shell word.
inline std::string quoted(const std::filesystem::path& p)
{
    std::string q = "'";
    for (char c : p.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Debian package `cpack -G DEB` makes of the build, written into the
// fresh folder `dir`; empty when none was made, with cpack's words in `log`.
inline std::filesystem::path makeDebianPackage(const std::filesystem::path& dir, std::string& log)
{
    std::filesystem::remove_all(dir);
    const Outcome pack = run("cd " + quoted(NX_BUILD_DIR) + " && " + NX_CPACK + " -G DEB -B " + quoted(dir));
    log = pack.output;
    if (pack.status != 0)
        return {};
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".deb")
            return e.path();
    return {};
}

// `cmake --install` of the build into a temporary prefix, once per suite.
class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new std::filesystem::path(std::filesystem::temp_directory_path()
                                            / ("nx-install-" + std::to_string(getpid())));
        std::filesystem::remove_all(*prefix_);
        const Outcome r = run(std::string(NX_CMAKE) + " --install " + quoted(NX_BUILD_DIR)
                          + " --prefix " + quoted(*prefix_));
        installed_ = r.status == 0;
        log_ = new std::string(r.output);
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*prefix_);
        delete prefix_;
        delete log_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *log_; }

    static std::filesystem::path programDir() { return *prefix_ / "lib" / "velmora7316l"; }

    static inline std::filesystem::path* prefix_ = nullptr;
    static inline std::string* log_ = nullptr;
    static inline bool installed_ = false;
};

} // namespace nx::test
