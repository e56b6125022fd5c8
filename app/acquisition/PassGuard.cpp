/*
 * Counts failed passes and logs them at growing intervals, then logs once when passes succeed
 * again.
 */
#include "nx/acquisition/PassGuard.h"

namespace nx {

// Reports go out at 1, 10, 100, ... failures in a row, and nextReport saturates at UINT64_MAX
// instead of overflowing. failures_ counts every failure and is never reset here.
void PassGuard::failed(const char* what) noexcept
{
    ++failures_;
    ++inARow_;
    if (inARow_ != nextReport_)
        return;
    nextReport_ = nextReport_ < UINT64_MAX / 10 ? nextReport_ * 10 : UINT64_MAX;
    if (log_ == nullptr)
        return;
    if (inARow_ == 1)
        std::fprintf(log_, "NX: %s failed and was skipped: %s\n", name_, what);
    else
        std::fprintf(log_, "NX: %s failed %llu times in a row, last: %s\n", name_,
                     static_cast<unsigned long long>(inARow_), what);
    std::fflush(log_);
}

// A success after a failure logs how many passes failed and restarts the reporting at 1.
void PassGuard::succeeded() noexcept
{
    if (inARow_ == 0)
        return;
    if (log_ != nullptr) {
        std::fprintf(log_, "NX: %s runs again after %llu failed passes\n", name_,
                     static_cast<unsigned long long>(inARow_));
        std::fflush(log_);
    }
    inARow_ = 0;
    nextReport_ = 1;
}

} // namespace nx
