// The exported transport operations: presence, set-up, configuration
// write, command frames, status reads and sample reads.
#include "QZNXHard.h"
#include "reply_reader.h"
#include "transport.h"

using namespace nx::devlib;

namespace {

// Size of the status block in 32-bit words; every status read fills a full block on the stack.
constexpr std::uint32_t kStatusWords = 256;

bool validIndex(uint16_t index)
{
    return index <= kMaxIndex;
}

// One status round trip: request, pause, read the 256-word block with its
// start word at word 0.
bool readStatus(uint16_t index, std::uint32_t (&block)[kStatusWords])
{
    if (!validIndex(index)) {
        return false;
    }
    (void)writeFrame(index, commandFrame(kStatusRequest));
    // The pause sits between request and read, giving the instrument time to answer. The write's
    // result is ignored, so a failed request shows up only as a failed read.
    nx::driver::pause(kSettlePause);
    return readReply(index, {kStatusStartWord, block, kStatusWords, true, nullptr});
}

int32_t readSamples(uint16_t index, uint32_t* dest, uint32_t count, uint32_t* progress)
{
    // A null dest is accepted only with a count of 0.
    if (!validIndex(index) || (!dest && count > 0)) {
        return 0;
    }
    (void)writeFrame(index, commandFrame(kDataRequest));
    nx::driver::pause(kSettlePause);
    return readReply(index, {kDataStartWord, dest, count, false, progress, true}) ? 1 : 0;
}

} // namespace

extern "C" {

int32_t DevConnect(uint16_t index)
{
    return validIndex(index) && openInstrument(index) != nullptr ? 1 : 0;
}

// Resets the image to the template, so changes made by setters before this call are lost. The
// vendor request's result is ignored, and 1 follows whenever the index has an image.
int32_t InitDevice(uint16_t index)
{
    Image* image = imageOf(index);
    if (!image) {
        return 0;
    }
    *image = kConfigTemplate;
    (void)sendVendorRequest(index);
    return 1;
}

// Sends the image as the setters left it, after a vendor request whose result is ignored; only the
// frame write decides the result.
int32_t SetCmdNX(uint16_t index)
{
    const Image* image = imageOf(index);
    if (!image) {
        return 0;
    }
    (void)sendVendorRequest(index);
    return writeFrame(index, *image) ? 1 : 0;
}

int32_t GetDataCmd(uint16_t index)
{
    return writeFrame(index, commandFrame(kDataRequest)) ? 1 : 0;
}

int32_t GetLogicCmd(uint16_t index)
{
    return writeFrame(index, commandFrame(kStatusRequest)) ? 1 : 0;
}

int32_t Trevi_Set_Sync_Trig_Output(uint16_t index)
{
    return writeFrame(index, commandFrame(kSyncTriggerOutput)) ? 1 : 0;
}

int32_t Trevi_Eraser_Data(uint16_t index)
{
    return writeFrame(index, commandFrame(kEraseData)) ? 1 : 0;
}

int32_t ReadCollectStatus(uint16_t index)
{
    std::uint32_t block[kStatusWords];
    // Returns 1 only when word 2 is at least 2. Word 2 is also the value Trevi_Read_Trig_Status
    // returns, and each of these status calls makes its own round trip.
    return readStatus(index, block) && block[2] >= 2 ? 1 : 0;
}

int32_t ReadLogicData(uint16_t index, uint32_t* levels)
{
    std::uint32_t block[kStatusWords];
    // *levels is left untouched when the read fails.
    if (!levels || !readStatus(index, block)) {
        return 0;
    }
    *levels = block[1];
    return 1;
}

int32_t Trevi_Read_Trig_Status(uint16_t index)
{
    std::uint32_t block[kStatusWords];
    // A failed read and a word 2 of 0 both return 0.
    return readStatus(index, block) ? static_cast<int32_t>(block[2]) : 0;
}

int32_t Trevi_ReadData(uint16_t index)
{
    std::uint32_t block[kStatusWords];
    return readStatus(index, block) ? static_cast<int32_t>(block[3]) : 0;
}

int32_t ReadDevVersion(uint16_t index)
{
    std::uint32_t block[kStatusWords];
    return readStatus(index, block) ? static_cast<int32_t>(block[4]) : 0;
}

// The last argument is ignored, and no progress counter is kept.
int32_t ReadSrcData(uint16_t index, uint32_t* dest, uint32_t count, uint16_t /*unused*/)
{
    return readSamples(index, dest, count, nullptr);
}

int32_t ReadSrcDataPrivate(uint16_t index, uint32_t* dest, uint32_t count, uint16_t /*unused*/,
                           uint32_t* progress)
{
    return readSamples(index, dest, count, progress);
}

} // extern "C"
