#pragma once
// Marks and measurements of one waveform view.
//
// The mark list (drawn by the view, scrolled to, measured between) and the
// measurement list with its result lines, one per measurement, rebuilt by
// RefreshMeasurements from the document's shown capture. Everything here
// runs on the user-interface thread.
//
// Ids: a mark's `id` is how measurements name it; -1 is the point "T" (the
// sample at the centre of the view). A new mark takes the number of marks
// in the list, or the next number above it that no mark holds and no
// measurement names, so that a measurement never moves to another mark.
// Lookups by id take the first mark in list order (a loaded workspace may
// hold the same id twice).
//
// The dialogs run through a MeasureDialogs implementation; without one,
// NewMark, EditMark, NewMeasurement and EditMeasurement return false.
#include "nx/measure/MarkRecord.h"
#include "nx/measure/MeasureDialogs.h"
#include "nx/measure/MeasureRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CNXDoc;
struct CaptureRecord;

class CMeasure {
public:
    // A new view starts with M1 (cyan, sample 904) and M2 (yellow, 1144),
    // an Interval M1 - M2 and Cycles of A0 from M1 to M2.
    CMeasure();
    virtual ~CMeasure();
    CMeasure(const CMeasure&) = delete;
    CMeasure& operator=(const CMeasure&) = delete;

    // The document whose shown capture and centre are measured (may be null).
    void setDocument(CNXDoc* doc) { doc_ = doc; }
    CNXDoc* document() const { return doc_; }
    void setDialogs(nx::measure::MeasureDialogs* dialogs) { dialogs_ = dialogs; }

    // Put back the initial lists.
    void ResetMarks();
    void ResetMeasurements();

    // ---- marks (a workspace load replaces the whole list through marks())
    std::vector<MarkRecord>& marks() { return marks_; }
    const std::vector<MarkRecord>& marks() const { return marks_; }
    // The mark at `index`, or nullptr when `index` is out of range.
    MarkRecord* markAt(long long index);
    // Index of the first mark with `id`; -1 when none has it.
    int markIndexOfId(std::int32_t id) const;

    // Mark dialog on a new red mark named NextMarkName at sample 0; appends it on OK.
    bool NewMark();
    // Removes mark `index` and every measurement that named it; false for a bad index.
    bool DeleteMark(long long index);
    // Mark dialog on mark `index` (position, colour, name; the id stays); false for a bad index.
    bool EditMark(long long index);
    // "T" for -1, else the name of the first mark with `id` (empty when none).
    std::u16string MarkName(std::int32_t id) const;
    // "M<n>" with the smallest n >= 1 that no mark is named exactly.
    std::u16string NextMarkName() const;
    // The id NewMark gives (see above).
    std::int32_t NextMarkId() const;

    // ---- measurements (a workspace load replaces them through measurements())
    std::vector<MeasureRecord>& measurements() { return measurements_; }
    const std::vector<MeasureRecord>& measurements() const { return measurements_; }

    // Measurement dialog from "T" to the first mark, Interval, A0; appends on OK.
    bool NewMeasurement();
    // False unless 0 <= index < count.
    bool DeleteMeasurement(long long index);
    // Measurement dialog on measurement `index` (limited to the list); false when the list is empty.
    bool EditMeasurement(long long index);
    // Drops the measurements whose marks are gone; true when one was dropped.
    bool PruneMeasurements();

    // Point ids <-> positions in the dialog's "T" + marks list.
    int listPositionOfId(std::int32_t id) const;
    std::int32_t idOfListPosition(int position) const;

    // Under the document's display-data lock: prunes, then rebuilds one line
    // per measurement from the shown capture (empty lines when none is
    // shown). A refresh that starts while one runs returns at once.
    void RefreshMeasurements();
    // The lines of the last refresh.
    const std::vector<std::u16string>& lines() const { return lines_; }

    static const char16_t* typeName(std::int32_t type) { return measureTypeName(type); }

private:
    struct Counts;
    nx::measure::MarkDialogContext dialogContext() const;
    void rebuildLines(const CaptureRecord* shown, std::uint32_t centre);

    CNXDoc* doc_ = nullptr;
    nx::measure::MeasureDialogs* dialogs_ = nullptr;
    std::vector<MarkRecord> marks_;
    std::vector<MeasureRecord> measurements_;
    std::vector<std::u16string> lines_;
    std::unique_ptr<Counts> counts_; // transition counts kept per capture and points
    bool refreshing_ = false;
};
