#pragma once
// Switching a decoder on or off: its line records in displayedBuses.
//
// On: each line of the decoder, in table order (I2C: SDA, SCL; UART: RXD,
// TXD; SPI: MOSI, MISO, Clock, CS), gets a record when it must exist and
// has none (appended, with the decoder's role flag, isUserBus 0, expanded),
// follows its channel when it has one, and takes its name from the table;
// a line that must not exist loses its record and its id field goes back to
// -1. Off: every record of the decoder goes. Then `enabled` is set and 1126
// is posted to the name pane. The list changes under the display-data lock.
#include "nx/decoders/DecoderSettings.h"

#include <nx/acquisition/MessageSink.h>

#include <cstddef>
#include <functional>

class CNXDoc;

namespace nx::decoders {

// What else follows the record list; both are called under the
// display-data lock.
struct SwitchHooks {
    nx::MessageSink* sink = nullptr;                 // receives 1126
    std::function<void()> recordAppended;            // reducedBusWords gets an empty entry
    std::function<void(std::size_t)> recordRemoved;  // the entry at that index goes
};

void SwitchDecoder(CNXDoc& doc, DecoderKind kind, bool on, const SwitchHooks& hooks = {});

// Whether the decoder's settings let it be switched on from a dialog: I2C
// always, UART with RXD or TXD on, SPI with MOSI or MISO on.
bool wantsOn(const DecoderSettings& settings, DecoderKind kind);

} // namespace nx::decoders
