#pragma once
#include "QZDisplayDll.h"
#include "surface_fixture.h"

#include <random>

namespace nxtest {

// A white surface of the given size with helpers to read pixels.
struct Canvas {
    nx::Surface s;
    Canvas(int w, int h) : s(w, h)
    {
        ensureApp();
        s.fillRect({0, 0, w, h}, kWhite);
    }
    HDC_NX dc() { return s.handle(); }
    std::string row(int y, nx::ColorRef c, int x0, int x1) const { return rowOf(s, y, c, x0, x1); }
    std::string column(int x, nx::ColorRef c, int y0, int y1) const { return columnOf(s, x, c, y0, y1); }
    int count(nx::ColorRef c) const { return countOf(s, c); }
    bool sameAs(const Canvas& o) const { return *s.image() == *o.s.image(); }
};

// Sample words whose channels toggle with their own probabilities.
inline std::vector<std::uint32_t> randomSamples(std::mt19937& rng, std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    std::uint32_t w = rng();
    std::uniform_real_distribution<double> u(0, 1);
    double p[32];
    for (double& q : p) q = std::pow(10.0, -2.0 * u(rng)); // 1 .. 0.01
    for (auto& x : v) {
        for (int c = 0; c < 32; ++c)
            if (u(rng) < p[c]) w ^= 1u << c;
        x = w;
    }
    return v;
}

} // namespace nxtest
