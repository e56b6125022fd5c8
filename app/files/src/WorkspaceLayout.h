/*
 * Lists the fields of each workspace record in file order, once per record type, as templates over
 * the IO object and the record. With a FieldWriter and const records, each field call appends
 * bytes. With a FieldReader, each call fills the member, and once the input runs out every later
 * member keeps its value. Moving or adding a field here changes what is written and what is read
 * together.
 */
#pragma once
// The order of the fields in the workspace file, written once for both
// directions: `io` is a FieldWriter (records are const) or a FieldReader.
// The counted lists are walked by the reader and the writer themselves.
#include "nx/files/WorkspaceFile.h"

namespace nx::files::detail {

template <typename IO, typename File>
void settingsFields(IO& io, File& f) // from the background colour to the trigger type
{
    io.field(f.backgroundColor);
    io.field(f.showGrid);
    io.field(f.showMarks);
    io.field(f.showTrigger);
    io.field(f.rateIndex);
    io.field(f.depthIndex);
    io.field(f.thresholdA);
    io.field(f.thresholdB);
    io.field(f.preTriggerPercent);
    io.field(f.triggerAEnable);
    io.field(f.triggerBEnable);
    io.field(f.triggerLogic);
    // An array is one field call: the reader fills all of it or none of it.
    io.field(f.triggerBlockA);
    io.field(f.triggerBlockB);
    io.field(f.singleCapture);
    // Here there is one call per element instead, so a reader that runs out part way keeps the
    // elements it did read.
    for (auto& selection : f.triggerDialogSelections)
        io.field(selection);
    io.field(f.triggerType);
}

template <typename IO, typename Bus>
void busFields(IO& io, Bus& b)
{
    io.field(b.channelMask);
    io.field(b.displayOrder);
    io.field(b.displayStyle);
    io.field(b.displayFormat);
    io.field(b.id);
    // Text members use the fixed-width field of kTextFieldUnits units. They are cut on writing and
    // end at the first zero unit on reading.
    io.field(b.name);
    io.field(b.memberCount);
    io.field(b.expanded);
    io.field(b.analogHeight);
    io.field(b.onScreen);
    io.field(b.selected);
    io.field(b.color);
    io.field(b.isIicData);
    io.field(b.isUartRx);
    io.field(b.isUartTx);
    io.field(b.isSpiMosi);
    io.field(b.isSpiMiso);
    io.field(b.isSpiClock);
    io.field(b.isSpiCs);
    io.field(b.isUserBus);
    // The loop covers only the elements b.members already holds, so a reader must size it before
    // calling. memberCount above is just another field here.
    for (auto& m : b.members) {
        io.field(m.reserved);
        io.field(m.channel);
        io.field(m.onScreen);
        io.field(m.rowTop);
        io.field(m.selected);
    }
}

template <typename IO, typename File>
void namesFields(IO& io, File& f) // channel order table, then the 32 names
{
    // The order table is one array field, while each name below is its own text field.
    io.field(f.channelOrder);
    for (auto& name : f.names)
        io.field(name);
}

template <typename IO, typename File>
void viewFields(IO& io, File& f) // from centreSample to runState
{
    io.field(f.centreSample);
    io.field(f.firstVisibleRow);
    io.field(f.deviceConnected);
    io.field(f.zoomFactor);
    io.field(f.zoom);
    io.field(f.selectedRecord);
    io.field(f.runState);
}

template <typename IO, typename Mark>
void markFields(IO& io, Mark& m)
{
    io.field(m.color);
    io.field(m.name);
    io.field(m.id);
    io.field(m.position);
}

template <typename IO, typename Measurement>
void measurementFields(IO& io, Measurement& m)
{
    io.field(m.fromMarkId);
    io.field(m.serial);
    io.field(m.channel);
    io.field(m.toMarkId);
    io.field(m.type);
}

template <typename IO, typename Block>
void i2cFields(IO& io, Block& d)
{
    // The I2C block starts with its name. The SPI and UART blocks start with their enabled flag
    // and carry their names further in.
    io.field(d.name);
    io.field(d.sclChannel);
    io.field(d.sdaChannel);
    io.field(d.dataFormat);
    io.field(d.enabled);
    io.field(d.sclRecordId);
    io.field(d.sdaRecordId);
    io.field(d.dataColor);
    io.field(d.startColor);
    io.field(d.stopColor);
    io.field(d.ackColor);
    io.field(d.rwColor);
}

template <typename IO, typename Block>
void spiFields(IO& io, Block& d)
{
    io.field(d.enabled);
    io.field(d.frameLengthIndex);
    io.field(d.transModeIndex);
    io.field(d.dataFormat);
    io.field(d.mosiEnabled);
    io.field(d.misoEnabled);
    io.field(d.csUsed);
    io.field(d.mosiName);
    io.field(d.misoName);
    io.field(d.mosiColor);
    io.field(d.misoColor);
    io.field(d.mosiChannel);
    io.field(d.misoChannel);
    io.field(d.mosiRecordId);
    io.field(d.misoRecordId);
    io.field(d.clockRecordId);
    io.field(d.csRecordId);
    io.field(d.clockChannel);
    io.field(d.csChannel);
    io.field(d.spiMode);
    io.field(d.csActiveHigh);
}

template <typename IO, typename Block>
void uartFields(IO& io, Block& d)
{
    io.field(d.enabled);
    io.field(d.baudIndex);
    io.field(d.dataLengthIndex);
    io.field(d.parityIndex);
    io.field(d.transModeIndex);
    io.field(d.stopIndex);
    io.field(d.dataFormat);
    io.field(d.startColor);
    io.field(d.parityColor);
    io.field(d.stopColor);
    io.field(d.reverse);
    io.field(d.rxEnabled);
    io.field(d.txEnabled);
    io.field(d.rxName);
    io.field(d.txName);
    io.field(d.rxColor);
    io.field(d.txColor);
    io.field(d.rxChannel);
    io.field(d.txChannel);
    io.field(d.rxRecordId);
    io.field(d.txRecordId);
}

} // namespace nx::files::detail
