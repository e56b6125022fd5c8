#pragma once
// Keeps one failing pass from ending a worker loop.
//
// A pass that throws is skipped: the exception is caught, a line goes to the
// log (standard error by default), and the loop carries on with its next
// pass. A fault that repeats on every pass is not logged every 100 ms: the
// first failure is, then the 10th, 100th, 1000th ... in a row, and one line
// says when the passes run again.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace nx {

class PassGuard {
public:
    // `loopName` names the loop in the log ("device pass", "display pass").
    explicit PassGuard(const char* loopName, std::FILE* log = stderr) : name_(loopName), log_(log) {}

    // Runs `pass`; false when it threw (and was skipped).
    template <typename Pass>
    bool run(Pass&& pass) noexcept
    {
        try {
            pass();
        } catch (const std::exception& e) {
            failed(e.what());
            return false;
        } catch (...) {
            failed("an exception of unknown type");
            return false;
        }
        succeeded();
        return true;
    }

    std::uint64_t failures() const { return failures_; }             // in all
    std::uint64_t failuresInARow() const { return inARow_; }

private:
    void failed(const char* what) noexcept;
    void succeeded() noexcept;

    const char* name_;
    std::FILE* log_;
    std::uint64_t failures_ = 0;
    std::uint64_t inARow_ = 0;
    std::uint64_t nextReport_ = 1;
};

} // namespace nx
