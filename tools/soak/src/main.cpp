// nx-soak: runs the simulated instrument for a given time with varying
// rates and depths, zoom and scroll commands, painted frames and
// measurements, and prints resident memory at the start and the end.
//   nx-soak [--minutes N | --seconds N] [--virtual] [--seed N] [--max-depth INDEX] [--quiet]
#include "nx/soak/soak.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    nx::soak::SoakOptions o;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> long {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "nx-soak: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::strtol(argv[++i], nullptr, 10);
        };
        if (a == "--minutes")
            o.duration = std::chrono::minutes(value());
        else if (a == "--seconds")
            o.duration = std::chrono::seconds(value());
        else if (a == "--virtual")
            o.virtualClock = true;
        else if (a == "--seed")
            o.seed = static_cast<std::uint32_t>(value());
        else if (a == "--max-depth")
            o.maxDepthIndex = static_cast<int>(std::clamp<long>(value(), 0, 9));
        else if (a == "--quiet")
            quiet = true;
        else {
            std::fprintf(stderr,
                         "usage: nx-soak [--minutes N | --seconds N] [--virtual] [--seed N] [--max-depth 0-9] [--quiet]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    o.progress = quiet ? nullptr : stdout;
    const nx::soak::SoakReport r = nx::soak::runSoak(o);
    std::printf("resident memory: start %ld KiB, after warm-up %ld KiB, end %ld KiB, peak %ld KiB\n", r.startKiB,
                r.warmKiB, r.endKiB, r.peakKiB);
    std::printf("captures shown %llu, commands %llu, frames %llu, measurement refreshes %llu\n",
                static_cast<unsigned long long>(r.captures), static_cast<unsigned long long>(r.commands),
                static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(r.refreshes));
    return 0;
}
