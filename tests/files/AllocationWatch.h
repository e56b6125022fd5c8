#pragma once
// The largest single allocation made through operator new while a watch
// is alive (one watch at a time).
#include <cstddef>

namespace nx::files::test {

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    std::size_t largest() const;
};

} // namespace nx::files::test
