#pragma once
// The pages of the Trigger Setup dialog: what every page shares, the state
// the pages are filled from, and the two simplest pages.
#include <nx/model/CNXSignal.h>
#include <nx/trigger/TriggerPlan.h>

#include <QStackedWidget>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace nx::dialogs::trigger {

// What the pages show when they open: the stored trigger state and a copy of
// displayedBuses taken when the dialog opened.
struct TriggerPageContext {
    nx::trigger::StoredTrigger stored;
    std::uint16_t enableA = 0;
    std::uint16_t enableB = 0;
    std::uint16_t logic = 0;
    CNXSignal buses;
};

class CDlgPageTrig : public QWidget {
public:
    // `type` is the trigger type the page applies; its picture is drawn
    // under the resource id `pictureId`.
    CDlgPageTrig(int type, int resourceId, int pictureId, QWidget* parent);
    int type() const { return type_; }
    // The page's values as OK hands them to ApplyTrigger.
    virtual nx::trigger::TriggerInputs inputs() const;

protected:
    // Where a page adds its controls, under the picture.
    QVBoxLayout* body() const { return body_; }

private:
    int type_;
    QVBoxLayout* body_;
};

// Types 0 to 2: an edge on one channel.
class CDlgPageTrigSingleSignal : public CDlgPageTrig {
public:
    CDlgPageTrigSingleSignal(int type, const TriggerPageContext& ctx, QWidget* parent);
    nx::trigger::TriggerInputs inputs() const override;

private:
    QComboBox* channels_;
};

// Type 7: the picture only.
class CDlgPageTrigImmediately : public CDlgPageTrig {
public:
    explicit CDlgPageTrigImmediately(QWidget* parent);
};

// The tab-less sheet that shows one page at a time.
class CDlgTriggerSheet : public QStackedWidget {
public:
    explicit CDlgTriggerSheet(QWidget* parent) : QStackedWidget(parent) {}
    CDlgPageTrig* page(int index) const { return static_cast<CDlgPageTrig*>(widget(index)); }
};

// Helpers shared by the pages.
// The 32 channel names in list order (A0..A15, B0..B15).
void fillChannelList(QComboBox* list);
// The names of the records of `buses`, in list order; selects `index` when it
// is a record, else the first entry.
void fillBusList(QComboBox* list, const CNXSignal& buses, int index);
// A value field holding `value` in the value format ("FFh"); it refuses
// characters that cannot form a value in that format.
QLineEdit* valueField(int id, std::uint32_t value, QWidget* parent);
// The field's text read with the value format.
std::uint32_t fieldValue(const QLineEdit* field);

} // namespace nx::dialogs::trigger
