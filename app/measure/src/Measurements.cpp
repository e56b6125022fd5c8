// The measurement list: initial measurements, the dialog operations and the
// pruning of measurements whose marks are gone.
#include "nx/measure/CMeasure.h"

#include <algorithm>

// Types outside 0..3 get the empty string rather than an index past the table.
const char16_t* measureTypeName(std::int32_t type)
{
    static const char16_t* const names[] = {u"Interval", u"Rate", u"Transitions", u"Cycles"};
    return type >= 0 && type < 4 ? names[type] : u"";
}

void CMeasure::ResetMeasurements()
{
    measurements_.clear();
    // Both initial measurements run from id 0 (M1) to id 1 (M2) as ResetMarks creates them; their
    // serials are 0 and 1, the list sizes at their making.
    measurements_.push_back(MeasureRecord{0, 1, kInterval, 0, 0});
    measurements_.push_back(MeasureRecord{0, 1, kCycles, 0, 1});
    // The old lines belong to the dropped measurements, so they are cleared until the next
    // refresh.
    lines_.clear();
}

int CMeasure::listPositionOfId(std::int32_t id) const
{
    if (id == kPointT)
        return 0;
    const int i = markIndexOfId(id);
    // An id no mark holds shows as position 0, "T", in the dialog.
    return i < 0 ? 0 : i + 1;
}

std::int32_t CMeasure::idOfListPosition(int position) const
{
    // Position 0 and anything past the marks map back to "T", so this and listPositionOfId
    // round-trip for every present mark.
    if (position <= 0 || static_cast<std::size_t>(position) > marks_.size())
        return kPointT;
    return marks_[static_cast<std::size_t>(position - 1)].id;
}

bool CMeasure::PruneMeasurements()
{
    auto gone = [this](std::int32_t id) { return id != kPointT && markIndexOfId(id) < 0; };
    const auto before = measurements_.size();
    // A measurement goes when either end names a mark that is gone; "T" never goes.
    std::erase_if(measurements_, [&](const MeasureRecord& m) { return gone(m.fromMarkId) || gone(m.toMarkId); });
    return measurements_.size() != before;
}

bool CMeasure::NewMeasurement()
{
    if (dialogs_ == nullptr)
        return false;
    std::vector<std::u16string> entries{u"T"};
    for (const MarkRecord& m : marks_)
        entries.push_back(m.name);
    const int count = static_cast<int>(entries.size());
    // With no marks there is one entry, so the default "to" of 1 is clamped to 0 and the dialog
    // opens on T - T.
    nx::measure::MeasureDialogValues v = nx::measure::clampMeasureDialog({0, 1, kInterval, 0}, count);
    if (!dialogs_->runMeasureDialog(v, entries))
        return false;
    // Clamped again because the dialog may hand back selections outside the lists.
    v = nx::measure::clampMeasureDialog(v, count);
    const auto serial = static_cast<std::int32_t>(measurements_.size());
    measurements_.push_back(MeasureRecord{idOfListPosition(v.from), idOfListPosition(v.to), v.type, v.channel, serial});
    return true;
}

bool CMeasure::DeleteMeasurement(long long index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= measurements_.size())
        return false;
    measurements_.erase(measurements_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CMeasure::EditMeasurement(long long index)
{
    if (measurements_.empty() || dialogs_ == nullptr)
        return false;
    const auto last = static_cast<long long>(measurements_.size()) - 1;
    // An index past the end edits the last measurement and a negative one the first: with three
    // measurements, 7 edits index 2.
    const auto i = static_cast<std::size_t>(std::clamp(index, 0LL, last));
    std::vector<std::u16string> entries{u"T"};
    for (const MarkRecord& m : marks_)
        entries.push_back(m.name);
    const int count = static_cast<int>(entries.size());
    const MeasureRecord& r = measurements_[i];
    nx::measure::MeasureDialogValues v = nx::measure::clampMeasureDialog(
        {listPositionOfId(r.fromMarkId), listPositionOfId(r.toMarkId), r.type, r.channel}, count);
    if (!dialogs_->runMeasureDialog(v, entries))
        return true; // cancelled: nothing changes
    if (i >= measurements_.size())
        return false;
    v = nx::measure::clampMeasureDialog(v, count);
    MeasureRecord& m = measurements_[i];
    m.fromMarkId = idOfListPosition(v.from);
    m.toMarkId = idOfListPosition(v.to);
    m.type = v.type;
    m.channel = v.channel;
    return true;
}
