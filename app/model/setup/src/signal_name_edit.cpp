/*
 * Holds names by channel while the dialog works in list rows, converting each row through
 * channelOfRow; every stored name passes through fitName.
 */
#include "nx/setup/signal_name_edit.h"

#include "nx/setup/name_text.h"

namespace nx::setup {
namespace {
bool isRow(int row) { return row >= 0 && row < kChannelCount; }
} // namespace

SignalNameEdit::SignalNameEdit() : names_(signalNames) {}

std::u16string SignalNameEdit::rowLabel(int row)
{
    return isRow(row) ? channelLabel(channelOfRow[row]) : std::u16string{};
}

const std::u16string& SignalNameEdit::rowName(int row) const
{
    return names_[channelOfRow[isRow(row) ? row : 0]];
}

void SignalNameEdit::storeField(const std::u16string& field)
{
    // selectedRow_ stays within 0..31 because the constructor and selectRow only ever set valid
    // rows.
    names_[channelOfRow[selectedRow_]] = fitName(field);
}

void SignalNameEdit::selectRow(int row, const std::u16string& field)
{
    storeField(field);
    selectedRow_ = isRow(row) ? row : 0;
}

void SignalNameEdit::commit(const std::u16string& field)
{
    storeField(field);
    signalNames = names_;
}

bool applySignalName(int channel, const std::u16string& name)
{
    // An over-long name is refused here rather than cut as the dialog cuts it; setSignalName
    // checks the channel range.
    if (!nameFits(name))
        return false;
    return setSignalName(channel, name);
}

} // namespace nx::setup
