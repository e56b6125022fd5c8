/*
 * Builds one condition half of the Advance page inside a group box. It has four checkboxes (data,
 * duration, edge, equality), each followed by a frame of controls filled from the stored parameter
 * block and bus indexes. Clicking a box re-runs applyVisibility, which hides the frames of
 * unticked boxes and ties duration to data. condition() reads every control back into an
 * AdvanceCondition, clamping empty combo selections to 0 and the edge row to the channel range.
 */
#include "AdvanceHalf.h"

#include "ControlId.h"

#include <nx/model/Channels.h>
#include <nx/trigger/TriggerBlock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nx::dialogs::trigger {

using namespace nx::trigger;

// Control ids of condition A, listed in the member order of AdvanceHalfIds: group first, then the
// data, duration, edge and equality controls.
const AdvanceHalfIds kAdvanceIdsA{1027, 1037, 1036, 1029, 1031, 1220, 1216, 1215, 1034, 1035, 1045,
                                  1044, 1030, 1043, 1038, 1039, 1040, 1041, 1042, 1051, 1050, 1048,
                                  1049, 1047, 1046, 1052, 1059, 1053, 1054, 1055, 1057, 1056, 1058};
// Control ids of condition B, in the same member order as those of A.
const AdvanceHalfIds kAdvanceIdsB{1060, 1069, 1068, 1062, 1063, 1061, 1064, 1065, 1066, 1067, 1078,
                                  1077, 1075, 1076, 1070, 1071, 1072, 1073, 1074, 1084, 1083, 1081,
                                  1082, 1080, 1079, 1085, 1092, 1086, 1087, 1088, 1090, 1089, 1091};

namespace {

// Creates a styled panel carrying the control id, which holds the controls of one condition part.
QFrame* frame(int id, QWidget* parent)
{
    auto* f = withId(new QFrame(parent), id);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// Creates a combo box whose entries are the texts of textIds, in order. A selected index outside
// the entries falls back to 0; for example, a stored mode of 7 on a four-entry list picks entry 0.
QComboBox* list(int id, QWidget* parent, std::initializer_list<int> textIds, int selected)
{
    auto* box = withId(new QComboBox(parent), id);
    for (int t : textIds)
        box->addItem(triggerText(parent, t));
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : 0);
    return box;
}

QComboBox* modeList(int id, QWidget* parent, int selected)
{
    // The entry index is the mode code itself: rangeMode and durationMode supply it here, and
    // condition() writes the index back unchanged.
    return list(id, parent, {sid::EqualToMax, sid::EqualToMinOrMax, sid::NotInRange, sid::InRange}, selected);
}

// "MAX" [field] "MIN" [field] on one row of `grid`.
void maxMinRow(QGridLayout* grid, int row, QWidget* parent, int maxLabel, QLineEdit* max, int minLabel,
               QLineEdit* min)
{
    grid->addWidget(captioned<QLabel>(maxLabel, parent), row, 0);
    grid->addWidget(max, row, 1);
    grid->addWidget(captioned<QLabel>(minLabel, parent), row, 2);
    grid->addWidget(min, row, 3);
}

// currentIndex is -1 on an empty box. It is clamped to 0 so the uint16_t casts in condition() do
// not turn it into 65535.
int comboIndex(const QComboBox* box) { return std::max(0, box->currentIndex()); }

} // namespace

AdvanceHalf::AdvanceHalf(const AdvanceHalfIds& ids, const TrigParameterBlock& block, int rangeBus, int equalBus,
                         const CNXSignal& buses, QWidget* parent)
    : group_(captioned<QGroupBox>(ids.group, parent))
{
    QWidget* g = group_;
    auto* outer = new QVBoxLayout(g);

    // Range
    data_ = captioned<QCheckBox>(ids.dataBox, g);
    // Each checkbox starts from the block's enable state, and applyVisibility at the end sets the
    // frames from these states.
    data_->setChecked(rangeEnabled(block));
    rangeFrame_ = frame(ids.rangeFrame, g);
    rangeBus_ = withId(new QComboBox(rangeFrame_), ids.rangeBus);
    // The bus list is filled with the displayed buses and given the stored bus index of this
    // condition.
    fillBusList(rangeBus_, buses, rangeBus);
    rangeMode_ = modeList(ids.rangeMode, rangeFrame_, rangeMode(block));
    rangeMax_ = valueField(ids.rangeMax, block.w[kRangeMax], rangeFrame_);
    rangeMin_ = valueField(ids.rangeMin, block.w[kRangeMin], rangeFrame_);
    {
        auto* grid = new QGridLayout(rangeFrame_);
        grid->addWidget(captioned<QLabel>(ids.rangeLabel, rangeFrame_), 0, 0);
        grid->addWidget(rangeBus_, 0, 1);
        grid->addWidget(rangeMode_, 0, 2, 1, 2);
        maxMinRow(grid, 1, rangeFrame_, ids.rangeMaxLabel, rangeMax_, ids.rangeMinLabel, rangeMin_);
    }

    // Duration
    duration_ = captioned<QCheckBox>(ids.durationBox, g);
    duration_->setChecked(durationEnabled(block));
    durationFrame_ = frame(ids.durationFrame, g);
    // The duration unit has only the Samples entry; it is not kept as a member and is never read
    // back.
    auto* unit = list(ids.durationUnit, durationFrame_, {sid::Samples}, 0);
    durationMode_ = modeList(ids.durationMode, durationFrame_, durationMode(block));
    durationMax_ = valueField(ids.durationMax, block.w[kDurationMax], durationFrame_);
    durationMin_ = valueField(ids.durationMin, block.w[kDurationMin], durationFrame_);
    {
        auto* grid = new QGridLayout(durationFrame_);
        grid->addWidget(captioned<QLabel>(ids.durationLabel, durationFrame_), 0, 0);
        grid->addWidget(unit, 0, 1);
        grid->addWidget(durationMode_, 0, 2, 1, 2);
        maxMinRow(grid, 1, durationFrame_, ids.durationMaxLabel, durationMax_, ids.durationMinLabel, durationMin_);
    }

    // Edge
    edge_ = captioned<QCheckBox>(ids.edgeBox, g);
    // The edge box is ticked when the stored edge code is anything other than kEdgeNone.
    edge_->setChecked(edgeCode(block) != kEdgeNone);
    edgeFrame_ = frame(ids.edgeFrame, g);
    edgeChannel_ = withId(new QComboBox(edgeFrame_), ids.edgeChannel);
    fillChannelList(edgeChannel_);
    // Channel numbers and list rows differ: rowOfChannel maps the stored clock channel to its row,
    // and a channel out of range selects row 0.
    const int ch = clockChannel(block);
    edgeChannel_->setCurrentIndex(ch < kChannelCount ? rowOfChannel[ch] : 0);
    // Entries follow the edge codes, so the stored code is used directly as the index.
    edgeList_ = list(ids.edgeList, edgeFrame_, {sid::Rise, sid::Fall, sid::RiseOrFall, sid::None}, edgeCode(block));
    {
        auto* grid = new QGridLayout(edgeFrame_);
        grid->addWidget(captioned<QLabel>(ids.edgeLabel, edgeFrame_), 0, 0);
        grid->addWidget(edgeChannel_, 0, 1);
        grid->addWidget(captioned<QLabel>(ids.occurLabel, edgeFrame_), 0, 2);
        grid->addWidget(edgeList_, 0, 3);
    }

    // Equality
    equal_ = captioned<QCheckBox>(ids.equalBox, g);
    equal_->setChecked(equalEnabled(block));
    equalFrame_ = frame(ids.equalFrame, g);
    // The while-mode entries are in code order (Next, Current, Previous), so the stored mode is
    // the index.
    equalMode_ = list(ids.equalMode, equalFrame_, {sid::Next, sid::Current, sid::Previous}, equalMode(block));
    equalBus_ = withId(new QComboBox(equalFrame_), ids.equalBus);
    fillBusList(equalBus_, buses, equalBus);
    equalValue_ = valueField(ids.equalValue, block.w[kEqualValue], equalFrame_);
    {
        auto* grid = new QGridLayout(equalFrame_);
        grid->addWidget(captioned<QLabel>(ids.whileLabel, equalFrame_), 0, 0);
        grid->addWidget(equalMode_, 0, 1);
        grid->addWidget(captioned<QLabel>(ids.valueOfLabel, equalFrame_), 0, 2);
        grid->addWidget(equalBus_, 0, 3);
        grid->addWidget(captioned<QLabel>(ids.equalSign, equalFrame_), 0, 4);
        grid->addWidget(equalValue_, 0, 5);
    }

    // Each checkbox sits directly above its frame in the vertical layout, and the stretch keeps
    // them packed at the top.
    for (QWidget* w : std::initializer_list<QWidget*>{data_, rangeFrame_, duration_, durationFrame_, edge_,
                                                      edgeFrame_, equal_, equalFrame_})
        outer->addWidget(w);
    outer->addStretch(1);

    // clicked is emitted only for user clicks, not for setChecked, so applyVisibility clearing
    // duration does not call itself again.
    for (QCheckBox* box : {data_, duration_, edge_, equal_})
        QObject::connect(box, &QCheckBox::clicked, group_, [this] { applyVisibility(); });
    // Runs once now so the hidden state matches the stored enables before the page is ever shown.
    applyVisibility();
}

void AdvanceHalf::applyVisibility()
{
    // Clearing duration when data is off also hides the duration frame in the line below it.
    if (!data_->isChecked())
        duration_->setChecked(false);
    // setHidden rather than setVisible: the rule holds before the page is shown too.
    rangeFrame_->setHidden(!data_->isChecked());
    duration_->setHidden(!data_->isChecked());
    durationFrame_->setHidden(!duration_->isChecked());
    edgeFrame_->setHidden(!edge_->isChecked());
    equalFrame_->setHidden(!equal_->isChecked());
}

AdvanceCondition AdvanceHalf::condition() const
{
    AdvanceCondition c;
    c.data = data_->isChecked();
    // Bus indexes are taken as they are, -1 for an empty list; unlike the modes, they are not
    // clamped.
    c.rangeBus = rangeBus_->currentIndex();
    c.rangeMode = static_cast<std::uint16_t>(comboIndex(rangeMode_));
    c.rangeMax = fieldValue(rangeMax_);
    c.rangeMin = fieldValue(rangeMin_);
    // Duration counts only while data is on, matching the hidden checkbox in applyVisibility.
    c.duration = c.data && duration_->isChecked();
    c.durationMode = static_cast<std::uint16_t>(comboIndex(durationMode_));
    c.durationMax = fieldValue(durationMax_);
    c.durationMin = fieldValue(durationMin_);
    c.edge = edge_->isChecked();
    const int row = comboIndex(edgeChannel_);
    // This is the reverse of rowOfChannel: the list row becomes a channel number, and a row past
    // the channel count gives channelOfRow[0].
    c.edgeChannel = channelOfRow[row < kChannelCount ? row : 0];
    c.edgeCode = static_cast<std::uint16_t>(comboIndex(edgeList_));
    c.equal = equal_->isChecked();
    c.equalMode = static_cast<std::uint16_t>(comboIndex(equalMode_));
    c.equalBus = equalBus_->currentIndex();
    c.equalValue = fieldValue(equalValue_);
    return c;
}

} // namespace nx::dialogs::trigger
