/*
 * Turns decoder settings into band instances, assigns them to view rows, and paints each band from
 * a cached decode. BandList reparses the instances only when the settings' protocol list changes.
 * ProtocolBands::draw decodes small captures inline. It hands larger captures to one worker thread
 * and shows a progress message until the result arrives. The result is kept in ready_ under mutex_
 * and reused while matches() finds the same sample buffer, count, rate, decoder revision and
 * instance texts. The worker captures this, so stop() runs before any new worker starts and in the
 * destructor.
 */
#include "nx/decoders/ProtocolBands.h"
#include "nx/decoders/ProtocolBandPainter.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/protocols/decode_watch.h>
#include <nx/view/rows.h>

namespace nx::decoders {

namespace {

using nx::protocols::Instance;
using nx::protocols::SettingType;

// The first input channel an instance names; -1 when none.
int firstChannel(const Instance& inst)
{
    // Specs are scanned in order; the first set Channel wins, as does the first non-empty
    // Channels, while an empty Channels list falls through to later specs.
    for (const nx::protocols::SettingSpec& spec : inst.protocol->settings) {
        if (!inst.settings.has(spec.key)) {
            continue;
        }
        if (spec.type == SettingType::Channel) {
            return inst.settings.channel(spec.key);
        }
        if (spec.type == SettingType::Channels) {
            const std::vector<int> channels = inst.settings.channels(spec.key);
            if (!channels.empty()) {
                return channels.front();
            }
        }
    }
    return -1;
}

// The name of the instance a stacked instance reads; empty when it reads channels.
std::string lowerName(const Instance& inst)
{
    // The first Instance-type setting that is present is taken as the lower instance's name.
    for (const nx::protocols::SettingSpec& spec : inst.protocol->settings) {
        if (spec.type == SettingType::Instance && inst.settings.has(spec.key)) {
            return inst.settings.text(spec.key);
        }
    }
    return {};
}

double periodOf(std::int32_t rateIndex)
{
    // An external clock yields a period of 0.0 rather than a sample period.
    const auto rate = static_cast<unsigned>(rateIndex);
    return isExternalClock(rate) ? 0.0 : samplePeriod(rate);
}

} // namespace

std::vector<BandInstance> bandInstances(const DecoderSettings& settings)
{
    std::vector<Instance> instances;
    std::vector<std::uint32_t> colors;
    // Disabled entries and specs that fail to parse are skipped without a report; colors is pushed
    // in step with instances, so index i of one matches index i of the other.
    for (const ProtocolDecoderSetting& p : settings.protocols) {
        if (!p.enabled) {
            continue;
        }
        std::string error;
        if (auto inst = nx::protocols::parseInstance(p.spec, error)) {
            instances.push_back(std::move(*inst));
            colors.push_back(p.color);
        }
    }
    std::string error;
    // A naming failure drops every band, not only the offending instance.
    if (!nx::protocols::nameInstances(instances, {}, error)) {
        return {};
    }
    std::vector<BandInstance> out;
    out.reserve(instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        out.push_back({std::move(instances[i]), colors[i]});
    }
    return out;
}

nx::view::BandPlaces bandPlaces(const std::vector<BandInstance>& bands, const std::vector<BusRecord>& records)
{
    // -1 marks a band with no row.
    nx::view::BandPlaces places(bands.size(), -1);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Instance& inst = bands[b].instance;
        // A stacked instance shares the row of the instance it reads, searched by name among
        // earlier bands only; when instance "u1" comes first and a stacked band reading "u1"
        // follows, both get the same place, but if the lower band comes later or is absent the
        // place stays -1.
        if (inst.protocol->stacked()) {
            const std::string lower = lowerName(inst);
            for (std::size_t k = 0; k < b; ++k) {
                if (bands[k].instance.name == lower) {
                    places[b] = places[k];
                    break;
                }
            }
            continue;
        }
        const int channel = firstChannel(inst);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const BusRecord& r = records[i];
            // Only single-member records are matched against the channel.
            if (nx::view::membersOf(r) == 1 && r.members[0].channel == channel) {
                places[b] = static_cast<int>(i);
                break;
            }
        }
    }
    return places;
}

const std::vector<BandInstance>& BandList::bands() const
{
    // The whole protocol list is compared on every call, and the instances are rebuilt only when
    // it differs from the copy taken last time.
    if (!read_ || seen_ != settings_.protocols) {
        seen_ = settings_.protocols;
        bands_ = bandInstances(settings_);
        read_ = true;
    }
    return bands_;
}

ProtocolBands::ProtocolBands(const DecoderSettings& settings, std::function<void()> repaint)
    : list_(settings), repaint_(std::move(repaint))
{
}

ProtocolBands::~ProtocolBands()
{
    // Cancels and joins the worker, whose lambda holds this.
    stop();
}

nx::view::BandPlaces ProtocolBands::places(const std::vector<BusRecord>& records) const
{
    return bandPlaces(list_.bands(), records);
}

QString ProtocolBands::title(int band) const
{
    const auto& bands = list_.bands();
    return band >= 0 && band < static_cast<int>(bands.size())
               ? QString::fromStdString(bands[static_cast<std::size_t>(band)].instance.name)
               : QString();
}

bool ProtocolBands::matches(const Decoded& d, const CaptureRecord& capture, const std::vector<std::string>& texts) const
{
    const auto& samples = capture.samples;
    // Two-way owner_before equality means both refer to the same sample buffer's control block;
    // expiry also fails the match, so a freed capture is never reused.
    return !d.samples.owner_before(samples) && !samples.owner_before(d.samples) && !d.samples.expired() &&
           d.count == capture.sampleCount && d.rateIndex == capture.rateIndex &&
           d.revision == nx::protocols::decodersRevision() && d.texts == texts;
}

namespace {

void decodeInto(const std::vector<Instance>& instances, const std::uint32_t* words,
                std::uint32_t count, std::int32_t rateIndex, const volatile std::int32_t* cancel,
                std::vector<nx::protocols::InstanceFrames>& frames, std::vector<std::vector<std::uint32_t>>& reach)
{
    frames = nx::protocols::decodeInstances(instances, {words, count}, periodOf(rateIndex), cancel);
    reach.clear();
    for (const auto& f : frames) {
        reach.push_back(frameReach(f.frames));
    }
}

// "Decoding...", with the name and progress of a long decode in flight.
QString decodingText()
{
    const nx::protocols::LongDecodeState state = nx::protocols::longDecodeState();
    if (state.running == 0)
        return QStringLiteral("Decoding...");
    // Integer division turns permille into whole per cent, for example 537 into 53.
    return QStringLiteral("Decoding %1... %2 %").arg(QString::fromStdString(state.name)).arg(state.permille / 10);
}

} // namespace

void ProtocolBands::draw(nx::Surface& surface, const nx::Rect& row, int band, const nx::view::RowData& data)
{
    const auto& bands = list_.bands();
    if (band < 0 || band >= static_cast<int>(bands.size()) || data.capture == nullptr || data.words == nullptr ||
        data.count == 0) {
        return;
    }
    const BandInstance& shown = bands[static_cast<std::size_t>(band)];
    // One decode covers every instance, since stacked instances read others' output; the band
    // index only picks which result to paint.
    std::vector<std::string> texts;
    std::vector<Instance> instances;
    for (const BandInstance& b : bands) {
        texts.push_back(b.instance.text());
        instances.push_back(b.instance);
    }
    const CaptureRecord& capture = *data.capture;
    std::shared_ptr<const Decoded> decoded;
    bool inFlight = false;
    {
        std::lock_guard lock(mutex_);
        decoded = ready_;
        // Counts as in flight only when the running worker decodes this same key, so repeated
        // repaints do not restart it.
        inFlight = running_ && pending_ != nullptr && matches(*pending_, capture, texts);
    }
    if (decoded == nullptr || !matches(*decoded, capture, texts)) {
        decoded.reset();
        if (data.count > kInlineBandSamples) {
            if (!inFlight) {
                start(capture, std::move(instances), std::move(texts));
            }
            paintBandMessage(surface, row, decodingText(), shown.color);
            return;
        }
        // Cancels and joins any worker first, so a stale background result cannot replace the
        // inline one in ready_.
        stop();
        auto d = std::make_shared<Decoded>();
        d->samples = capture.samples;
        d->count = capture.sampleCount;
        d->rateIndex = capture.rateIndex;
        d->revision = nx::protocols::decodersRevision();
        d->texts = std::move(texts);
        // Decodes the words handed in by the view, with no cancel flag.
        decodeInto(instances, data.words, data.count, capture.rateIndex, nullptr, d->frames, d->reach);
        {
            std::lock_guard lock(mutex_);
            ready_ = d;
        }
        decoded = std::move(d);
    }
    const auto& result = decoded->frames[static_cast<std::size_t>(band)];
    if (!result.error.empty()) {
        // A per-band decode error is shown in place of frames, in the trouble colour.
        paintBandMessage(surface, row, QString::fromStdString(result.error), kBandTroubleColor);
        return;
    }
    paintProtocolBand(surface, row, *shown.instance.protocol, result.frames,
                      decoded->reach[static_cast<std::size_t>(band)], data.centre, data.step, shown.color);
}

void ProtocolBands::start(const CaptureRecord& capture, std::vector<Instance> instances, std::vector<std::string> texts)
{
    // Joining the previous worker first keeps at most one worker alive and makes resetting cancel_
    // below safe.
    stop();
    auto key = std::make_shared<Decoded>();
    key->samples = capture.samples;
    key->count = capture.sampleCount;
    key->rateIndex = capture.rateIndex;
    key->revision = nx::protocols::decodersRevision();
    key->texts = std::move(texts);
    {
        std::lock_guard lock(mutex_);
        pending_ = key;
        running_ = true;
    }
    __atomic_store_n(&cancel_, 0, __ATOMIC_RELAXED);
    // The lambda keeps its own copy of capture.samples, so the buffer stays alive for the whole
    // decode.
    worker_ = std::jthread([this, key, samples = capture.samples, instances = std::move(instances)] {
        auto d = std::make_shared<Decoded>();
        d->samples = key->samples;
        d->count = key->count;
        d->rateIndex = key->rateIndex;
        d->revision = key->revision;
        d->texts = key->texts;
        // A long decode's progress repaints the bands, a per cent at a time.
        const nx::protocols::ProgressListener listener(
            [](void* self) {
                auto* bands = static_cast<ProtocolBands*>(self);
                if (bands->repaint_)
                    bands->repaint_();
            },
            this);
        decodeInto(instances, samples.get(), key->count, key->rateIndex, &cancel_, d->frames, d->reach);
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            // If stop() raised cancel_ during the decode, the partial result is dropped and ready_
            // keeps its previous value.
            if (__atomic_load_n(&cancel_, __ATOMIC_RELAXED) == 0) {
                ready_ = std::move(d);
                done = true;
            }
            running_ = false;
            pending_.reset();
        }
        // Repaints outside the lock.
        if (done && repaint_) {
            repaint_();
        }
    });
}

void ProtocolBands::stop()
{
    __atomic_store_n(&cancel_, 1, __ATOMIC_RELAXED); // read by the decoders on the worker
    // Waits for the worker to notice the flag and finish before clearing its state.
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    pending_.reset();
}

bool ProtocolBands::preparing() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void ProtocolBands::waitIdle()
{
    // Unlike stop(), this leaves cancel_ alone, so it blocks until the running decode completes
    // and stores its result.
    if (worker_.joinable()) {
        worker_.join();
    }
}

} // namespace nx::decoders
