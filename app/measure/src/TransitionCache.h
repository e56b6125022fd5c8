#pragma once
// Transition counts of the last refresh, kept with the capture they were
// counted on. A capture's array never changes once shown; a new capture
// (even one written into a recycled array) comes with a new owner, which the
// weak reference tells apart. So a steady display counts each measurement
// once instead of twice a second.
#include "nx/measure/CMeasure.h"

#include <nx/acquisition/CaptureRecord.h>

#include <cstdint>
#include <memory>
#include <vector>

struct CMeasure::Counts {
    struct Entry {
        std::weak_ptr<const std::uint32_t[]> capture;
        std::uint32_t sampleCount = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
        std::int32_t channel = 0;
        std::int64_t transitions = 0;
    };

    // The count for these points on `shown`, from the last refresh or counted now.
    std::int64_t count(const CaptureRecord& shown, std::int32_t from, std::int32_t to, std::int32_t channel);
    // Forgets the entries this refresh did not use.
    void endRefresh();

    std::vector<Entry> previous;
    std::vector<Entry> current;
};
