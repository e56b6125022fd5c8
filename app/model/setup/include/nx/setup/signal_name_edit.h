#pragma once
// The working copy of Signal Name Setup: 32 names indexed by channel, taken
// from signalNames, and the selected list row (rows run A0..A15, B0..B15).
// The name field belongs to the selected row; switching rows stores the
// field into the row left. Only commit() writes signalNames.
#include <nx/model/Channels.h>

#include <array>
#include <string>

namespace nx::setup {

class SignalNameEdit {
public:
    // Copies signalNames; row 0 is selected.
    SignalNameEdit();

    // The fixed label of a list row ("A"r for rows 0..15, "B"(r-16) after).
    static std::u16string rowLabel(int row);
    // The working name shown on a list row.
    const std::u16string& rowName(int row) const;
    const std::u16string& channelName(int channel) const { return names_[channel]; }

    int selectedRow() const { return selectedRow_; }
    // Stores `field` as the name of the selected row, then selects `row`
    // (row 0 when `row` is not a list row). Names are cut to the limit.
    void selectRow(int row, const std::u16string& field);
    // Stores `field` as the name of the selected row.
    void storeField(const std::u16string& field);

    // Stores `field`, then copies all 32 names into signalNames.
    void commit(const std::u16string& field);

private:
    std::array<std::u16string, kChannelCount> names_;
    int selectedRow_ = 0;
};

// Replaces the name of one channel, refusing a channel outside 0..31 and a
// name over the limit (nxcli --name). Returns false and changes nothing then.
bool applySignalName(int channel, const std::u16string& name);

} // namespace nx::setup
