#pragma once
// Marks and measurements of one waveform view. For now it holds the mark
// list: the view draws the marks and scrolls to them.
#include "nx/measure/MarkRecord.h"

#include <vector>

class CMeasure {
public:
    // A new view starts with M1 (cyan, sample 904) and M2 (yellow, 1144).
    CMeasure();
    virtual ~CMeasure() = default;

    // Puts back the initial list.
    void ResetMarks();

    std::vector<MarkRecord>& marks() { return marks_; }
    const std::vector<MarkRecord>& marks() const { return marks_; }
    // The mark at `index`, or nullptr when `index` is out of range.
    MarkRecord* markAt(long long index);

private:
    std::vector<MarkRecord> marks_;
};
