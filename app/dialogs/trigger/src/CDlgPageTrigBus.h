#pragma once
// Types 3 to 5: a value of one bus ("Data"), held for a number of samples
// ("Data value delay"), or together with an edge of one of its members
// ("Data and edge").
#include "TriggerPage.h"

#include <vector>

class QComboBox;
class QLineEdit;

namespace nx::dialogs::trigger {

class CDlgPageTrigBus : public CDlgPageTrig {
public:
    CDlgPageTrigBus(int type, const TriggerPageContext& ctx, QWidget* parent);
    nx::trigger::TriggerInputs inputs() const override;

private:
    void fillMembers(int bus);

    const CNXSignal buses_;
    int storedBus_;
    int storedChannel_;
    QComboBox* busList_;
    QLineEdit* value_;
    QLineEdit* samples_ = nullptr;
    QComboBox* members_ = nullptr;
    QComboBox* edges_ = nullptr;
    std::vector<int> memberChannels_;
};

} // namespace nx::dialogs::trigger
