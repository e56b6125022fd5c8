// The mark list: initial marks, names, ids and the three mark commands.
#include "nx/measure/CMeasure.h"

#include "TransitionCache.h"

#include <nx/acquisition/CNXDoc.h>

#include <algorithm>
#include <string>

CMeasure::CMeasure() : counts_(std::make_unique<Counts>())
{
    ResetMarks();
    ResetMeasurements();
}

CMeasure::~CMeasure() = default;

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

int CMeasure::markIndexOfId(std::int32_t id) const
{
    for (std::size_t i = 0; i < marks_.size(); ++i)
        if (marks_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

std::u16string CMeasure::MarkName(std::int32_t id) const
{
    if (id == kPointT)
        return u"T";
    const int i = markIndexOfId(id);
    return i < 0 ? std::u16string() : marks_[static_cast<std::size_t>(i)].name;
}

std::u16string CMeasure::NextMarkName() const
{
    for (int n = 1;; ++n) {
        const std::string ascii = "M" + std::to_string(n);
        const std::u16string name(ascii.begin(), ascii.end());
        const bool taken =
            std::any_of(marks_.begin(), marks_.end(), [&](const MarkRecord& m) { return m.name == name; });
        if (!taken)
            return name;
    }
}

std::int32_t CMeasure::NextMarkId() const
{
    // The number of marks, as long as nothing holds it: after ids 0, 1, 2 and
    // deleting the third, the next mark is 2 again. After deleting an earlier
    // mark that number can still be held; then the next free one is taken.
    auto used = [this](std::int32_t id) {
        return markIndexOfId(id) >= 0 ||
               std::any_of(measurements_.begin(), measurements_.end(),
                           [id](const MeasureRecord& m) { return m.fromMarkId == id || m.toMarkId == id; });
    };
    auto id = static_cast<std::int32_t>(marks_.size());
    while (used(id))
        ++id;
    return id;
}

nx::measure::MarkDialogContext CMeasure::dialogContext() const
{
    nx::measure::MarkDialogContext context;
    CNXDoc* doc = doc_;
    context.centreSample = [doc] { return doc != nullptr ? doc->centreSample() : 0u; };
    context.sampleCount = [doc] { return doc != nullptr ? doc->shownSampleCount() : 0u; };
    return context;
}

bool CMeasure::NewMark()
{
    if (dialogs_ == nullptr)
        return false;
    nx::measure::MarkDialogValues values;
    values.name = NextMarkName();
    values.color = nx::measure::kMarkDefaultColor;
    values.position = 0;
    const std::int32_t id = NextMarkId();
    if (!dialogs_->runMarkDialog(values, dialogContext()))
        return false;
    marks_.push_back(MarkRecord{values.position, values.color, values.name, id});
    return true;
}

bool CMeasure::DeleteMark(long long index)
{
    if (markAt(index) == nullptr)
        return false;
    marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(index));
    PruneMeasurements();
    return true;
}

bool CMeasure::EditMark(long long index)
{
    MarkRecord* mark = markAt(index);
    if (mark == nullptr || dialogs_ == nullptr)
        return false;
    nx::measure::MarkDialogValues values{mark->position, mark->color, mark->name};
    if (!dialogs_->runMarkDialog(values, dialogContext()))
        return true; // cancelled: nothing changes
    mark = markAt(index); // the list is ours alone, but take it fresh after a dialog
    if (mark == nullptr)
        return false;
    // The dialog limits a mark beyond a shorter capture to its last sample,
    // where the mark is drawn anyway: that is no move, the mark keeps its
    // own position.
    const std::uint32_t count = doc_ != nullptr ? doc_->shownSampleCount() : 0;
    if (values.position != shownMarkPosition(mark->position, count))
        mark->position = values.position;
    mark->color = values.color;
    mark->name = values.name;
    return true;
}
