/*
 * Builds the trigger-type pages. Each page puts its picture above a body layout that subclasses
 * fill, and reports its values through inputs(); the base fills in only the type. The
 * single-signal page preselects the channel read from stored block A and maps the chosen list row
 * back to a channel. The free helpers fill the channel and bus lists, and make and read value
 * fields in the trigger value format.
 */
#include "TriggerPage.h"

#include "ControlId.h"
#include "TriggerPicture.h"

#include <nx/model/Channels.h>
#include <nx/trigger/TriggerBlock.h>
#include <nx/dialogs/NumberValidator.h>
#include <nx/trigger/ValueFormat.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nx::dialogs::trigger {

CDlgPageTrig::CDlgPageTrig(int type, int resourceId, int pictureId, QWidget* parent)
    : QWidget(parent), type_(type), body_(new QVBoxLayout)
{
    // Naming the page by its resource id lets the translation relabel it, and its title starts as
    // the English text for that id.
    withId(this, resourceId);
    setWindowTitle(englishText(resourceId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new TriggerPicture(type, pictureId, this));
    layout->addLayout(body_);
    layout->addStretch(1);
}

nx::trigger::TriggerInputs CDlgPageTrig::inputs() const
{
    nx::trigger::TriggerInputs in;
    in.type = type_;
    return in;
}

CDlgPageTrigSingleSignal::CDlgPageTrigSingleSignal(int type, const TriggerPageContext& ctx, QWidget* parent)
    : CDlgPageTrig(type, rid::PageSingleSignal, rid::PictureFirst + type, parent),
      channels_(withId(new QComboBox(this), 1021))
{
    fillChannelList(channels_);
    const int ch = nx::trigger::clockChannel(ctx.stored.blockA);
    // The stored channel is turned into its list row; a channel at or above kChannelCount selects
    // the first row.
    channels_->setCurrentIndex(ch < kChannelCount ? rowOfChannel[ch] : 0);
    auto* row = new QHBoxLayout;
    row->addWidget(captioned<QLabel>(1020, this));
    row->addWidget(channels_, 1);
    body()->addLayout(row);
}

nx::trigger::TriggerInputs CDlgPageTrigSingleSignal::inputs() const
{
    nx::trigger::TriggerInputs in = CDlgPageTrig::inputs();
    const int row = channels_->currentIndex();
    // With no selection, currentIndex is -1, and the channel reported is -1.
    in.channel = row >= 0 && row < kChannelCount ? channelOfRow[row] : -1;
    return in;
}

CDlgPageTrigImmediately::CDlgPageTrigImmediately(QWidget* parent)
    : CDlgPageTrig(nx::trigger::kTypeImmediately, rid::PageImmediately, rid::PictureImmediately, parent)
{
}

void fillChannelList(QComboBox* list)
{
    for (int row = 0; row < kChannelCount; ++row)
        list->addItem(QString::fromStdU16String(signalNames[channelOfRow[row]]));
}

void fillBusList(QComboBox* list, const CNXSignal& buses, int index)
{
    list->clear();
    for (const BusRecord& r : buses.records())
        list->addItem(QString::fromStdU16String(r.name));
    // An empty bus list keeps no selection; an index that is not a record selects row 0.
    if (list->count() > 0)
        list->setCurrentIndex(buses.isValidIndex(index) ? index : 0);
}

QLineEdit* valueField(int id, std::uint32_t value, QWidget* parent)
{
    auto* field = withId(new QLineEdit(QString::fromStdString(nx::trigger::formatTriggerValue(value)), parent),
                         id);
    acceptOnlyNumbers(field, NumberNotation::TriggerValue);
    return field;
}

std::uint32_t fieldValue(const QLineEdit* field)
{
    return nx::trigger::parseTriggerValue(field->text().toStdU16String());
}

} // namespace nx::dialogs::trigger
