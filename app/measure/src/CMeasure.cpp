#include "nx/measure/CMeasure.h"

CMeasure::CMeasure()
{
    ResetMarks();
}

void CMeasure::ResetMarks()
{
    marks_.clear();
    marks_.push_back(MarkRecord{904, 0x00FFFF00, u"M1", 0});
    marks_.push_back(MarkRecord{1144, 0x0000FFFF, u"M2", 1});
}

MarkRecord* CMeasure::markAt(long long index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= marks_.size()) {
        return nullptr;
    }
    return &marks_[static_cast<std::size_t>(index)];
}
