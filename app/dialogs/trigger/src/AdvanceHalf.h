#pragma once
// One half of the Advance page: the range, duration, edge and equality
// conditions of trigger condition A or B.
#include "TriggerPage.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;

namespace nx::dialogs::trigger {

// Control ids of one half.
struct AdvanceHalfIds {
    int group;
    int dataBox, rangeFrame, rangeLabel, rangeBus, rangeMode, rangeMaxLabel, rangeMax, rangeMinLabel, rangeMin;
    int durationBox, durationFrame, durationLabel, durationUnit, durationMode, durationMaxLabel, durationMax,
        durationMinLabel, durationMin;
    int edgeBox, edgeFrame, edgeLabel, edgeChannel, occurLabel, edgeList;
    int equalBox, equalFrame, whileLabel, equalMode, valueOfLabel, equalBus, equalSign, equalValue;
};
extern const AdvanceHalfIds kAdvanceIdsA;
extern const AdvanceHalfIds kAdvanceIdsB;

class AdvanceHalf {
public:
    // Builds the half in a group box of `parent`, filled from `block` and the
    // stored bus indexes of this condition.
    AdvanceHalf(const AdvanceHalfIds& ids, const TrigParameterBlock& block, int rangeBus, int equalBus,
                const CNXSignal& buses, QWidget* parent);

    QGroupBox* group() const { return group_; }
    nx::trigger::AdvanceCondition condition() const;
    // Shows the controls of the boxes that are on; "Data" off also clears "Duration".
    void applyVisibility();

private:
    QGroupBox* group_;
    QCheckBox* data_;
    QFrame* rangeFrame_;
    QComboBox* rangeBus_;
    QComboBox* rangeMode_;
    QLineEdit* rangeMax_;
    QLineEdit* rangeMin_;
    QCheckBox* duration_;
    QFrame* durationFrame_;
    QComboBox* durationMode_;
    QLineEdit* durationMax_;
    QLineEdit* durationMin_;
    QCheckBox* edge_;
    QFrame* edgeFrame_;
    QComboBox* edgeChannel_;
    QComboBox* edgeList_;
    QCheckBox* equal_;
    QFrame* equalFrame_;
    QComboBox* equalMode_;
    QComboBox* equalBus_;
    QLineEdit* equalValue_;
};

} // namespace nx::dialogs::trigger
