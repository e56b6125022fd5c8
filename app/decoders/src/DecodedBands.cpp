/*
 * Draws the I2C, UART and SPI bands through the QZPlugIn calls, and passes the bands of the
 * framework instances to ProtocolBands. A band is drawn at once when the capture is small or the
 * plug-in already keeps its frames. Otherwise a preparation job, keyed by role and decode
 * settings, is queued for a single worker thread, and the band reads "Decoding..." until the
 * worker asks for a repaint. Jobs that fail are remembered and not queued again until the capture
 * changes. A new capture stops the worker, has the plug-in forget the old sample arrays and clears
 * that memory. The mutex guards the job queue, the queued and failed key sets and the running
 * flag.
 */
#include "nx/decoders/DecodedBands.h"

#include <QZPlugIn.h>
#include <nx/acquisition/SettingsTables.h>

namespace nx::decoders {

namespace {

using Key = std::pair<int, std::array<std::int64_t, 10>>;

// Two calls share a key only when the role and all ten settings slots agree. Colours are not in
// the key, as prepare does not take them. For UART the sample period sits in slot 2, so a capture
// at another rate gets another key.
Key keyOf(const BandCall& c) { return {static_cast<int>(c.role), c.settings}; }

// Carries a double through an int64 settings slot bit for bit, so keyOf compares periods exactly;
// periodOf reads it back the same way.
std::int64_t bitsOf(double v)
{
    std::int64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

double periodOf(const BandCall& c)
{
    double v = 0;
    std::memcpy(&v, &c.settings[2], sizeof v);
    return v;
}

// Narrows a settings slot to the 16-bit arguments of the UART and SPI calls.
auto u16 = [](std::int64_t v) { return static_cast<std::uint16_t>(v); };

// Asks the plug-in to prepare one line's frames over n sample words, passing the slots in the
// order bandCall stored them. The result is true when the plug-in reports success, and false for a
// role that has no call.
bool prepare(const BandCall& c, const std::uint32_t* w, std::uint32_t n, const volatile std::int32_t* cancel)
{
    const auto& s = c.settings;
    switch (c.role) {
    case DecoderRole::IicData:
        return QZPlugInPrepareIIC(w, n, static_cast<std::int32_t>(s[0]), static_cast<std::int32_t>(s[1]), cancel) != 0;
    case DecoderRole::UartRx:
    case DecoderRole::UartTx:
        return QZPlugInPrepareUART(w, n, u16(s[0]), u16(s[1]), periodOf(c), u16(s[3]), u16(s[4]), u16(s[5]),
                                   u16(s[6]), u16(s[7]), cancel) != 0;
    case DecoderRole::SpiMosi:
    case DecoderRole::SpiMiso:
        return QZPlugInPrepareSPI(w, n, u16(s[0]), u16(s[1]), u16(s[2]), u16(s[3]), u16(s[4]), u16(s[5]),
                                  u16(s[6]), cancel) != 0;
    default:
        return false;
    }
}

// Draws one line's band from the row's words, centre and step. The I2C band takes all its colours
// from the settings; the UART and SPI bands take the line's data colour from the call.
void drawCall(const DecoderSettings& st, const BandCall& c, nx::Surface& surface, const nx::Rect& row,
              const nx::view::RowData& d)
{
    const auto dc = reinterpret_cast<HDC_NX>(surface.handle());
    const RECT rc{row.left, row.top, row.right, row.bottom};
    const auto scale = static_cast<float>(d.step);
    const auto& s = c.settings;
    switch (c.role) {
    case DecoderRole::IicData:
        QZDrawPlugInIIC(dc, &rc, st.iic.dataColor, st.iic.startColor, st.iic.stopColor, st.iic.ackColor,
                        st.iic.rwColor, d.words, d.count, d.centre, scale, static_cast<std::int32_t>(s[0]),
                        static_cast<std::int32_t>(s[1]), st.iic.dataFormat);
        break;
    case DecoderRole::UartRx:
    case DecoderRole::UartTx:
        QZDrawPlugInUART(dc, &rc, c.dataColor, st.uart.startColor, st.uart.stopColor, st.uart.parityColor,
                         d.words, d.count, d.centre, scale, u16(s[0]), u16(s[1]), st.uart.dataFormat,
                         periodOf(c), u16(s[3]), u16(s[4]), u16(s[5]), u16(s[6]), u16(s[7]));
        break;
    case DecoderRole::SpiMosi:
    case DecoderRole::SpiMiso:
        QZDrawPlugInSPI(dc, &rc, c.dataColor, d.words, d.count, d.centre, scale, u16(s[0]), u16(s[1]),
                        u16(s[2]), u16(s[3]), u16(s[4]), st.spi.dataFormat, u16(s[5]), u16(s[6]));
        break;
    default:
        break;
    }
}

} // namespace

// Packs the values that one line's decode depends on into the settings slots, and unused slots
// stay zero. The slot order must match prepare and drawCall. Example: a UART RXD call holds
// reverse, the RXD channel, the period's bits, then the baud, data length, parity, stop and
// transfer-mode indices in slots 0 to 7.
BandCall bandCall(const DecoderSettings& st, DecoderRole role, std::int32_t rateIndex)
{
    BandCall c;
    c.role = role;
    switch (role) {
    case DecoderRole::IicData:
        c.settings = {st.iic.sclChannel, st.iic.sdaChannel};
        c.dataColor = st.iic.dataColor;
        break;
    case DecoderRole::UartRx:
    case DecoderRole::UartTx: {
        const bool rx = role == DecoderRole::UartRx;
        // The rate's sample period is part of the key, so the same UART settings at another rate
        // are decoded again.
        const double period = samplePeriod(static_cast<unsigned>(rateIndex));
        c.settings = {st.uart.reverse, rx ? st.uart.rxChannel : st.uart.txChannel, bitsOf(period),
                      st.uart.baudIndex, st.uart.dataLengthIndex, st.uart.parityIndex, st.uart.stopIndex,
                      st.uart.transModeIndex};
        c.dataColor = rx ? st.uart.rxColor : st.uart.txColor;
        break;
    }
    case DecoderRole::SpiMosi:
    case DecoderRole::SpiMiso: {
        const bool mosi = role == DecoderRole::SpiMosi;
        c.settings = {st.spi.csActiveHigh, st.spi.csChannel, st.spi.clockChannel,
                      mosi ? st.spi.mosiChannel : st.spi.misoChannel, st.spi.spiMode,
                      st.spi.frameLengthIndex, st.spi.transModeIndex};
        c.dataColor = mosi ? st.spi.mosiColor : st.spi.misoColor;
        break;
    }
    default:
        break;
    }
    return c;
}

DecodedBands::DecodedBands(const DecoderSettings& settings, std::function<void()> repaint)
    : settings_(settings), repaint_(repaint), protocols_(settings, std::move(repaint))
{
}

nx::view::BandPlaces DecodedBands::bandPlaces(const std::vector<BusRecord>& records) const
{
    return protocols_.places(records);
}

void DecodedBands::drawBand(nx::Surface& surface, const nx::Rect& row, int band, const nx::view::RowData& data)
{
    protocols_.draw(surface, row, band, data);
}

DecodedBands::~DecodedBands()
{
    stopWorker();
}

// True for a record of an I2C data, UART or SPI data line while that line is switched on in the
// settings.
bool DecodedBands::hasDecodedRow(const BusRecord& record) const
{
    const DecoderRole role = bandRole(record);
    return role != DecoderRole::None && lineOn(settings_, role);
}

void DecodedBands::draw(nx::Surface& surface, const nx::Rect& row, const BusRecord& record,
                        const nx::view::RowData& data)
{
    const DecoderRole role = bandRole(record);
    // A record of no decoder line, or a row without a capture or words, draws nothing.
    if (role == DecoderRole::None || data.capture == nullptr || data.words == nullptr || data.count == 0) {
        return;
    }
    // Runs first, so a changed capture drops the kept frames and failures before this call's key
    // is looked at.
    followCapture(*data.capture);
    const BandCall call = bandCall(settings_, role, data.capture->rateIndex);
    // A preparation call with the cancel flag already set only asks
    // whether the plug-in keeps the frames.
    static const volatile std::int32_t kAskOnly = 1;
    // Small captures are drawn directly; larger ones only when the ask-only call says the plug-in
    // already holds the frames.
    if (data.count <= QZ_PLUGIN_INLINE_SAMPLES || prepare(call, data.words, data.count, &kAskOnly)) {
        drawCall(settings_, call, surface, row, data);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A preparation that failed for this capture is not tried again, and the band stays empty
        // until the capture changes.
        if (failed_.count(keyOf(call)) != 0) {
            return;
        }
    }
    // The job shares ownership of the capture's samples, so the array outlives the preparation
    // even if the capture goes.
    queue(Job{call, data.capture->samples, data.count});
    // State is saved and restored around the placeholder text, so the clip, font and colours set
    // here do not carry over to later rows.
    surface.saveState();
    surface.setClipRect(row);
    surface.setBkMode(nx::BkMode::Transparent);
    surface.selectFont({QStringLiteral("Arial"), 13, 400, false});
    surface.setTextColor(call.dataColor);
    surface.drawText(QStringLiteral("Decoding..."), row, nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
    surface.restoreState();
}

// A new capture (another sample array) cancels what is being prepared and
// drops every frame kept: an array may come back holding a later capture.
void DecodedBands::followCapture(const CaptureRecord& capture)
{
    // The capture counts as the same only when it shares ownership with the kept array, that array
    // is still alive and the sample count matches. An expired array always counts as a new
    // capture.
    const auto& samples = capture.samples;
    const bool same = !capture_.owner_before(samples) && !samples.owner_before(capture_) &&
                      !capture_.expired() && captureCount_ == capture.sampleCount;
    if (same) {
        return;
    }
    // The worker is joined before the plug-in forgets samples, so no preparation is still running
    // on an array being forgotten.
    stopWorker();
    // Frames of the previous array, and any left in the new one by an
    // earlier capture it held.
    if (captureWords_ != nullptr && captureWords_ != samples.get()) {
        QZPlugInForgetSamples(captureWords_);
    }
    QZPlugInForgetSamples(samples.get());
    {
        std::lock_guard lock(mutex_);
        // Failures belong to the old capture, so the new one may try every line again.
        failed_.clear();
    }
    capture_ = samples;
    captureWords_ = samples.get();
    captureCount_ = capture.sampleCount;
}

// Adds a job unless its key is already queued or running, and starts the worker when none runs.
// The cancel flag is cleared only here, because stopWorker leaves it set.
void DecodedBands::queue(Job job)
{
    std::lock_guard lock(mutex_);
    if (!queued_.insert(keyOf(job.call)).second) {
        return; // already queued or running
    }
    jobs_.push_back(std::move(job));
    if (!running_) {
        if (worker_.joinable()) {
            worker_.join(); // finished its queue; nothing left to wait for
        }
        running_ = true;
        __atomic_store_n(&cancel_, 0, __ATOMIC_RELAXED);
        worker_ = std::jthread([this] { work(); });
    }
}

// Takes jobs in queue order until the queue is empty or cancel is set. On the way out it clears
// running_ under the lock, so queue starts a new worker for later jobs.
void DecodedBands::work()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty() || __atomic_load_n(&cancel_, __ATOMIC_RELAXED) != 0) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const bool done = prepare(job.call, job.samples.get(), job.count, &cancel_);
        // Drops this job's hold on the samples before the next job is taken.
        job.samples.reset();
        {
            std::lock_guard lock(mutex_);
            // A cancel during preparation leaves the key sets as they are; stopWorker clears them.
            if (__atomic_load_n(&cancel_, __ATOMIC_RELAXED) != 0) {
                running_ = false;
                return;
            }
            queued_.erase(keyOf(job.call));
            if (!done) {
                failed_.insert(keyOf(job.call));
            }
        }
        // Only a success repaints, and the repaint runs outside the lock.
        if (done && repaint_) {
            repaint_();
        }
    }
}

// Sets cancel, waits for the worker, then drops every queued job and key, so the next draw queues
// again. Recorded failures are kept.
void DecodedBands::stopWorker()
{
    __atomic_store_n(&cancel_, 1, __ATOMIC_RELAXED); // read by the decoder on the worker
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    jobs_.clear();
    queued_.clear();
}

// True while this worker runs or while the framework bands are still decoding.
bool DecodedBands::preparing() const
{
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            return true;
        }
    }
    return protocols_.preparing();
}

// Polls every millisecond until the worker clears running_, joins it, then waits for the framework
// bands.
void DecodedBands::waitIdle()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!running_) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    protocols_.waitIdle();
}

} // namespace nx::decoders
