/*
 * Turns one channel's counted timing statistics into a report in seconds or in samples, then
 * writes that report as a single JSON object. statsReport picks a Scale from the sample period and
 * applies it to the high widths, low widths and periods. It derives frequency from the period
 * count and sum, and takes the duty cycle as counted. statsJson writes numbers in their shortest
 * round-trip form, writes absent or non-finite values as null, and escapes the channel text.
 */
#include "nx/stats/StatsReport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nx::stats {
namespace {

// Maps infinity and NaN to none, so a zero period sum yields no frequency rather than inf.
std::optional<double> finite(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// Samples to the report's unit. A period whose inverse is a whole number of
// hertz (every internal rate) divides by that number, so 10 samples at
// 2 MS/s read 5e-06 rather than 4.9999999999999996e-06.
struct Scale {
    double times = 1.0;
    double divide = 1.0;
    double operator()(double samples) const { return samples * times / divide; }
};

Scale scaleOf(double samplePeriod, bool inSamples)
{
    if (inSamples)
        return {};
    // Example: period 5e-7 rounds to 2000000 Hz and passes the check, giving {1, 2e6}; period 3e-7
    // gives 3333333 Hz, whose product misses 1 by about 1e-7, so it falls back to {3e-7, 1}.
    const double hertz = std::round(1.0 / samplePeriod);
    if (hertz >= 1 && std::abs(hertz * samplePeriod - 1.0) < 1e-12)
        return {1.0, hertz};
    return {samplePeriod, 1.0};
}

Figures widthFigures(const WidthSet& s, const Scale& scale)
{
    Figures f;
    f.count = s.count;
    // An empty set keeps the remaining figures as Figures defaults them.
    if (s.count == 0)
        return f;
    f.min = scale(static_cast<double>(s.min));
    f.max = scale(static_cast<double>(s.max));
    f.mean = scale(s.mean());
    f.stddev = scale(s.stddev());
    return f;
}

// The shortest text that reads back as the same double; null for none.
std::string number(const std::optional<double>& v)
{
    if (!v || !std::isfinite(*v))
        return "null";
    char buf[64];
    // to_chars without a format gives the shortest text that parses back to the same double; 64
    // bytes holds any double.
    const auto res = std::to_chars(buf, buf + sizeof buf, *v);
    return std::string(buf, res.ptr);
}

std::string object(const Figures& f, bool withStddev)
{
    std::string s = "{\"count\":" + std::to_string(f.count) + ",\"min\":" + number(f.min) +
                    ",\"max\":" + number(f.max) + ",\"mean\":" + number(f.mean);
    // Periods are written without stddev.
    if (withStddev)
        s += ",\"stddev\":" + number(f.stddev);
    return s + "}";
}

std::string quoted(const std::string& text)
{
    std::string s = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

} // namespace

StatsReport statsReport(const ChannelStats& stats, const std::string& channelLabel, double samplePeriod)
{
    StatsReport r;
    r.channel = channelLabel;
    r.from = stats.from;
    r.to = stats.to;
    r.edges = stats.edges;
    // The negated test also treats NaN as no period, so zero, negative or NaN periods report in
    // samples.
    r.inSamples = !(samplePeriod > 0);
    const Scale scale = scaleOf(samplePeriod, r.inSamples);
    r.high = widthFigures(stats.high, scale);
    r.low = widthFigures(stats.low, scale);
    r.period.count = stats.period.count;
    // Example: 4 periods summing 40 samples at scale {1, 2e6} give 4*2e6/40 = 200000 Hz; in
    // samples they give 0.1 per sample.
    if (stats.period.count != 0) {
        r.period.min = scale(static_cast<double>(stats.period.min));
        r.period.max = scale(static_cast<double>(stats.period.max));
        r.period.mean = scale(stats.period.mean());
        // Periods over their total span, without the rounding of the mean.
        r.frequency = finite(static_cast<double>(stats.period.count) * scale.divide /
                             (static_cast<double>(stats.period.sum) * scale.times));
    }
    r.duty = finite(stats.duty());
    return r;
}

std::string statsJson(const StatsReport& r)
{
    // Counts and positions are written as integers; unit tells whether figures are seconds or
    // samples.
    return "{\"channel\":" + quoted(r.channel) + ",\"from\":" + std::to_string(r.from) +
           ",\"to\":" + std::to_string(r.to) + ",\"edges\":" + std::to_string(r.edges) +
           ",\"high\":" + object(r.high, true) + ",\"low\":" + object(r.low, true) +
           ",\"period\":" + object(r.period, false) + ",\"frequency\":" + number(r.frequency) +
           ",\"duty\":" + number(r.duty) + ",\"unit\":" + (r.inSamples ? "\"samples\"" : "\"seconds\"") + "}";
}

} // namespace nx::stats
