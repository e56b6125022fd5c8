/*
 * Builds the Advance page with two AdvanceHalf groups side by side for conditions A and B, then
 * four radio buttons that choose how the two combine. inputs() starts from the base page inputs
 * and adds both conditions and the checked combination.
 */
#include "CDlgPageTrigAdvance.h"

#include "ControlId.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nx::dialogs::trigger {

using namespace nx::trigger;

CDlgPageTrigAdvance::CDlgPageTrigAdvance(const TriggerPageContext& ctx, QWidget* parent)
    : CDlgPageTrig(kTypeAdvance, rid::PageAdvance, rid::PictureFirst + static_cast<int>(kTypeAdvance), parent),
      a_(std::make_unique<AdvanceHalf>(kAdvanceIdsA, ctx.stored.blockA, ctx.stored.indexes.rangeBusA,
                                       ctx.stored.indexes.equalBusA, ctx.buses, this)),
      b_(std::make_unique<AdvanceHalf>(kAdvanceIdsB, ctx.stored.blockB, ctx.stored.indexes.rangeBusB,
                                       ctx.stored.indexes.equalBusB, ctx.buses, this))
{
    auto* halves = new QHBoxLayout;
    halves->addWidget(a_->group());
    halves->addWidget(b_->group());
    body()->addLayout(halves);

    auto* mode = captioned<QGroupBox>(1097, this);
    auto* grid = new QGridLayout(mode);
    // Button i stands for Combination value i. The buttons are placed two per row, with i/2 as the
    // row and i%2 as the column.
    const int ids[4] = {1212, 1214, 1095, 1096};
    for (int i = 0; i < 4; ++i) {
        modes_[i] = captioned<QRadioButton>(ids[i], mode);
        grid->addWidget(modes_[i], i / 2, i % 2);
    }
    // The stored A/B enables and logic give the Combination whose value indexes modes_ directly.
    modes_[static_cast<int>(combinationFromStored(ctx.enableA, ctx.enableB, ctx.logic))]->setChecked(true);
    body()->addWidget(mode);
}

CDlgPageTrigAdvance::~CDlgPageTrigAdvance() = default;

TriggerInputs CDlgPageTrigAdvance::inputs() const
{
    TriggerInputs in = CDlgPageTrig::inputs();
    in.a = a_->condition();
    in.b = b_->condition();
    // If no button is checked, combination keeps the value the base inputs gave it.
    for (int i = 0; i < 4; ++i)
        if (modes_[i]->isChecked())
            in.combination = static_cast<Combination>(i);
    return in;
}

} // namespace nx::dialogs::trigger
