/*
 * Helpers copy a device's register image through QZNX_RegisterImage: all 84 bytes, or a 32- or
 * 16-bit value at a byte offset via memcpy, so offsets need no alignment and values come back in
 * host byte order. DevlibTest keeps a raw pointer to the scripted backend whose ownership passes
 * to setBackend.
 */
#pragma once
// Installs a scripted backend for one test, with every register image
// cleared, and puts the previous backend back afterwards.
#include "QZNXHard.h"
#include "nx/scripted_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace nxtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes imageBytes(std::uint16_t index)
{
    const std::uint8_t* p = QZNX_RegisterImage(index);
    return Bytes(p, p + 84);
}

inline std::uint32_t imageWord(std::uint16_t index, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, QZNX_RegisterImage(index) + offset, 4);
    return v;
}

inline std::uint16_t imageHalf(std::uint16_t index, std::size_t offset)
{
    std::uint16_t v;
    std::memcpy(&v, QZNX_RegisterImage(index) + offset, 2);
    return v;
}

class DevlibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto b = std::make_unique<nx::driver::ScriptedBackend>();
        backend = b.get();
        previous_ = nx::driver::setBackend(std::move(b));
        // Clears all 64 images so one test's changes do not reach the next.
        for (std::uint16_t i = 0; i < 64; ++i) {
            RestReg(i);
        }
    }
    // The scripted backend comes back from setBackend here and is dropped, so `backend` must not
    // be used after TearDown.
    void TearDown() override { nx::driver::setBackend(std::move(previous_)); }

    nx::driver::ScriptedBackend* backend = nullptr;

private:
    std::unique_ptr<nx::driver::Backend> previous_;
};

} // namespace nxtest
