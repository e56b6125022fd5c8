#pragma once
// Type 6: conditions A and B, each with its range, duration, edge and
// equality parts, and how the two combine.
#include "AdvanceHalf.h"

#include <array>
#include <memory>

class QRadioButton;

namespace nx::dialogs::trigger {

class CDlgPageTrigAdvance : public CDlgPageTrig {
public:
    CDlgPageTrigAdvance(const TriggerPageContext& ctx, QWidget* parent);
    ~CDlgPageTrigAdvance() override;
    nx::trigger::TriggerInputs inputs() const override;

private:
    std::unique_ptr<AdvanceHalf> a_;
    std::unique_ptr<AdvanceHalf> b_;
    // In the order of Combination: only A, only B, either, both.
    std::array<QRadioButton*, 4> modes_{};
};

} // namespace nx::dialogs::trigger
