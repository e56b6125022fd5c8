/*
 * Builds the page for the three bus trigger types. Every type has a bus list and a value field;
 * data delay adds a sample count, and data and edge adds a member list and an edge list. Stored
 * parameter block A seeds the fields. inputs() reads back the bus index, the value and whichever
 * extra controls exist for this type. For data and edge, the member list is refilled whenever the
 * bus changes, with memberChannels_ kept parallel to its entries.
 */
#include "CDlgPageTrigBus.h"

#include "ControlId.h"

#include <nx/dialogs/NumberValidator.h>
#include <nx/model/Channels.h>
#include <nx/trigger/TriggerBlock.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nx::dialogs::trigger {

using namespace nx::trigger;

CDlgPageTrigBus::CDlgPageTrigBus(int type, const TriggerPageContext& ctx, QWidget* parent)
    : CDlgPageTrig(type, rid::PageBus, rid::PictureFirst + type, parent),
      buses_(ctx.buses),
      storedBus_(ctx.stored.indexes.rangeBusA),
      storedChannel_(clockChannel(ctx.stored.blockA)),
      busList_(withId(new QComboBox(this), 1024)),
      value_(valueField(1026, ctx.stored.blockA.w[kRangeMax], this))
{
    auto* grid = new QGridLayout;
    grid->addWidget(captioned<QLabel>(1023, this), 0, 0);
    grid->addWidget(busList_, 0, 1);
    grid->addWidget(captioned<QLabel>(1025, this), 0, 2);
    grid->addWidget(value_, 0, 3);
    fillBusList(busList_, buses_, storedBus_);

    if (type == kTypeDataDelay) {
        // Shown in decimal, read in the value format like the value field.
        samples_ = withId(new QLineEdit(QString::number(ctx.stored.blockA.w[kDurationMax]), this), 1028);
        acceptOnlyNumbers(samples_, NumberNotation::TriggerValue);
        auto* unit = withId(new QComboBox(this), 1219);
        unit->addItem(triggerText(this, sid::Samples));
        grid->addWidget(captioned<QLabel>(1221, this), 1, 0);
        grid->addWidget(samples_, 1, 1, 1, 2);
        grid->addWidget(unit, 1, 3);
    }
    if (type == kTypeDataEdge) {
        members_ = withId(new QComboBox(this), 1217);
        edges_ = withId(new QComboBox(this), 1033);
        for (int id : {sid::Rise, sid::Fall, sid::RiseOrFall})
            edges_->addItem(triggerText(this, id));
        const int code = edgeCode(ctx.stored.blockA);
        // A stored code past kEdgeEither has no entry here and selects the first entry, Rise.
        edges_->setCurrentIndex(code <= kEdgeEither ? code : 0);
        grid->addWidget(captioned<QLabel>(1218, this), 1, 0);
        grid->addWidget(members_, 1, 1);
        grid->addWidget(captioned<QLabel>(1032, this), 1, 2);
        grid->addWidget(edges_, 1, 3);
        // The list is filled once for the initially selected bus before the signal is connected,
        // so the stored member is selected when the page opens.
        fillMembers(busList_->currentIndex());
        connect(busList_, &QComboBox::currentIndexChanged, this, [this](int bus) { fillMembers(bus); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    body()->addLayout(grid);
}

// The members of the chosen bus; the stored edge channel is selected again
// when the stored bus is chosen.
void CDlgPageTrigBus::fillMembers(int bus)
{
    members_->clear();
    memberChannels_.clear();
    // When buses_ has no record for the index, both lists stay empty.
    const BusRecord* r = buses_.at(bus);
    if (!r)
        return;
    int select = 0;
    // At most 32 members are read, and members whose channel is outside 0..kChannelCount-1 are
    // skipped. This keeps members_ and memberChannels_ the same length and order.
    for (int m = 0; m < r->memberCount && m < 32; ++m) {
        const int ch = r->members[m].channel;
        if (ch < 0 || ch >= kChannelCount)
            continue;
        // select is the position this member is about to take, read before the push. For example,
        // if the stored channel is the third valid member, select is 2.
        if (bus == storedBus_ && ch == storedChannel_)
            select = static_cast<int>(memberChannels_.size());
        memberChannels_.push_back(ch);
        members_->addItem(QString::fromStdU16String(signalNames[ch]));
    }
    if (members_->count() > 0)
        members_->setCurrentIndex(select);
}

TriggerInputs CDlgPageTrigBus::inputs() const
{
    TriggerInputs in = CDlgPageTrig::inputs();
    in.bus = busList_->currentIndex();
    in.value = fieldValue(value_);
    // samples_ and members_ exist only for their own types. Other types leave samples, channel and
    // edgeCode as the base inputs set them.
    if (samples_)
        in.samples = fieldValue(samples_);
    if (members_) {
        const int m = members_->currentIndex();
        // An empty member list, or no current entry, gives channel -1.
        in.channel = m >= 0 && m < static_cast<int>(memberChannels_.size()) ? memberChannels_[m] : -1;
        in.edgeCode = static_cast<std::uint16_t>(std::max(0, edges_->currentIndex()));
    }
    return in;
}

} // namespace nx::dialogs::trigger
