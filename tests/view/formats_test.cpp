/*
 * Table tests for FormatSignedTime and FormatFrequency. FormatSignedTime always prints a sign, two
 * decimals and the largest of ns, us, ms or s that keeps the number at least 1. FormatFrequency
 * prints whole Hz below 1000 and two decimals in KHz, MHz or GHz above that.
 */
#include "nx/view/formats.h"

#include <gtest/gtest.h>

#include <climits>

TEST(FormatSignedTime, UnitsSignsAndThresholds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Negative zero prints with a plus sign, and zero itself uses ns.
    const Case cases[] = {
        {0.0, "+0.00ns"},      {1.5e-7, "+150.00ns"}, {1e-6, "+1.00us"},
        {-2.5e-3, "-2.50ms"},  {0.9999, "+999.90ms"}, {1.0, "+1.00s"},
        {12.5, "+12.50s"},     {0.001, "+1.00ms"},    {-1e-6, "-1.00us"},
        {5e-5, "+50.00us"},    {-5e-5, "-50.00us"},   {-0.0, "+0.00ns"},
        {-3.0, "-3.00s"},      {9.99e-7, "+999.00ns"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSignedTime(c.seconds), c.text) << c.seconds;
    }
}

TEST(FormatFrequency, UnitsAndRounding)
{
    struct Case {
        std::int32_t hertz;
        const char* text;
    };
    // The unit is chosen before rounding, so 999999 shows as 1000.00KHz rather than 1.00MHz.
    // INT_MIN still formats, as -2.15GHz.
    const Case cases[] = {
        {0, "0Hz"},
        {999, "999Hz"},
        {1000, "1.00KHz"},
        {999999, "1000.00KHz"},
        {1000000, "1.00MHz"},
        {400000000, "400.00MHz"},
        {-1500, "-1.50KHz"},
        {-999, "-999Hz"},
        {1000000000, "1.00GHz"},
        {INT_MIN, "-2.15GHz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFrequency(c.hertz), c.text) << c.hertz;
    }
}
