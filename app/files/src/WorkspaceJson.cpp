/*
 * Renders a WorkspaceFile as indented JSON, member by member, in the binary layout's field order.
 * JsonOut holds the text, the nesting depth and whether the current container has a member yet, so
 * callers only name members and values; every open needs a matching close. jsonString converts
 * UTF-16 text to an escaped UTF-8 JSON string. Every colour is written twice: as its integer, and
 * as a "#RRGGBB" string under the key plus "Rgb".
 */
#include "nx/files/WorkspaceJson.h"

#include <nx/model/Utf8.h>

#include <cmath>
#include <cstdio>

namespace nx::files {
namespace {

using nx::model::appendUtf8;

void appendEscape(std::string& out, unsigned unit)
{
    char buf[8];
    // Six characters and the terminator fit in buf. The unit must stay below 0x10000 to fit four
    // hex digits, which holds for the UTF-16 units and bytes passed here.
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

// Writes one object member per call, with indentation and commas.
class JsonOut {
public:
    // A null key starts an array element or the root. first_ is set so that the container's first
    // member gets no comma.
    void open(const char* key, char bracket)
    {
        member(key);
        out_ += bracket;
        first_ = true;
        ++depth_;
    }
    void close(char bracket)
    {
        --depth_;
        // An empty container closes right after its opening bracket, as "[]". Otherwise the
        // closing bracket goes on its own line at the outer depth.
        if (!first_) {
            out_ += '\n';
            indent();
        }
        out_ += bracket;
        // The container just closed is a member of its parent, so the next sibling needs a comma.
        first_ = false;
    }
    void raw(const char* key, const std::string& value)
    {
        member(key);
        out_ += value;
    }
    template <typename T>
    void number(const char* key, T value)
    {
        raw(key, std::to_string(value));
    }
    void real(const char* key, double value)
    {
        // JSON has no NaN or infinity, so these values become null.
        if (!std::isfinite(value)) {
            raw(key, "null");
            return;
        }
        char buf[40];
        // Seventeen significant digits let a reader get back the same double.
        std::snprintf(buf, sizeof buf, "%.17g", value);
        raw(key, buf);
    }
    void text(const char* key, const std::u16string& value) { raw(key, jsonString(value)); }
    void color(const char* key, std::uint32_t c)
    {
        char buf[16];
        // Red sits in the low byte: 0x00332211 gives "#112233".
        std::snprintf(buf, sizeof buf, "\"#%02X%02X%02X\"", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        number(key, c);
        raw((std::string(key) + "Rgb").c_str(), buf);
    }
    template <typename Array>
    void numbers(const char* key, const Array& values)
    {
        std::string s = "[";
        // Elements go through std::to_string, so each one must be arithmetic.
        for (std::size_t i = 0; i < values.size(); ++i)
            s += (i ? ", " : "") + std::to_string(values[i]);
        raw(key, s + "]");
    }

    // Moves the text out and adds a final newline; the writer is left empty.
    std::string take() { return std::move(out_) + "\n"; }

private:
    void member(const char* key)
    {
        // Every member but the first of its container is preceded by a comma.
        if (!first_)
            out_ += ',';
        // Depth 0 is the root object itself, which starts the text without a line break.
        if (depth_ > 0) {
            out_ += '\n';
            indent();
        }
        // Without a key only the value is written, as for array elements.
        if (key != nullptr) {
            out_ += '"';
            out_ += key;
            out_ += "\": ";
        }
        first_ = false;
    }
    void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }

    std::string out_;
    bool first_ = true;
    int depth_ = 0;
};

// Writes one bus as an array element: its fields in layout order, then its members as a nested
// array.
void bus(JsonOut& j, const WorkspaceBus& b)
{
    j.open(nullptr, '{');
    j.number("channelMask", b.channelMask);
    j.number("displayOrder", b.displayOrder);
    j.number("displayStyle", b.displayStyle);
    j.number("displayFormat", b.displayFormat);
    j.number("id", b.id);
    j.text("name", b.name);
    j.number("memberCount", b.memberCount);
    j.number("expanded", b.expanded);
    j.number("analogHeight", b.analogHeight);
    j.number("onScreen", b.onScreen);
    j.number("selected", b.selected);
    j.color("color", b.color);
    j.number("isIicData", b.isIicData);
    j.number("isUartRx", b.isUartRx);
    j.number("isUartTx", b.isUartTx);
    j.number("isSpiMosi", b.isSpiMosi);
    j.number("isSpiMiso", b.isSpiMiso);
    j.number("isSpiClock", b.isSpiClock);
    j.number("isSpiCs", b.isSpiCs);
    j.number("isUserBus", b.isUserBus);
    j.open("members", '[');
    for (const WorkspaceMember& m : b.members) {
        char buf[160];
        // Each member becomes a one-line object handed to raw as an array element.
        std::snprintf(buf, sizeof buf,
                      "{\"reserved\": %u, \"channel\": %u, \"onScreen\": %u, \"rowTop\": %d, \"selected\": %u}",
                      m.reserved, m.channel, m.onScreen, m.rowTop, m.selected);
        j.raw(nullptr, buf);
    }
    j.close(']');
    j.close('}');
}

// Writes the I2C, SPI and UART settings as three members of the open root object, in the layout's
// order.
void decoders(JsonOut& j, const WorkspaceFile& f)
{
    const WorkspaceI2c& i = f.i2c;
    j.open("i2c", '{');
    j.text("name", i.name);
    j.number("sclChannel", i.sclChannel);
    j.number("sdaChannel", i.sdaChannel);
    j.number("dataFormat", i.dataFormat);
    j.number("enabled", i.enabled);
    j.number("sclRecordId", i.sclRecordId);
    j.number("sdaRecordId", i.sdaRecordId);
    j.color("dataColor", i.dataColor);
    j.color("startColor", i.startColor);
    j.color("stopColor", i.stopColor);
    j.color("ackColor", i.ackColor);
    j.color("rwColor", i.rwColor);
    j.close('}');

    const WorkspaceSpi& s = f.spi;
    j.open("spi", '{');
    j.number("enabled", s.enabled);
    j.number("frameLengthIndex", s.frameLengthIndex);
    j.number("transModeIndex", s.transModeIndex);
    j.number("dataFormat", s.dataFormat);
    j.number("mosiEnabled", s.mosiEnabled);
    j.number("misoEnabled", s.misoEnabled);
    j.number("csUsed", s.csUsed);
    j.text("mosiName", s.mosiName);
    j.text("misoName", s.misoName);
    j.color("mosiColor", s.mosiColor);
    j.color("misoColor", s.misoColor);
    j.number("mosiChannel", s.mosiChannel);
    j.number("misoChannel", s.misoChannel);
    j.number("mosiRecordId", s.mosiRecordId);
    j.number("misoRecordId", s.misoRecordId);
    j.number("clockRecordId", s.clockRecordId);
    j.number("csRecordId", s.csRecordId);
    j.number("clockChannel", s.clockChannel);
    j.number("csChannel", s.csChannel);
    j.number("spiMode", s.spiMode);
    j.number("csActiveHigh", s.csActiveHigh);
    j.close('}');

    const WorkspaceUart& u = f.uart;
    j.open("uart", '{');
    j.number("enabled", u.enabled);
    j.number("baudIndex", u.baudIndex);
    j.number("dataLengthIndex", u.dataLengthIndex);
    j.number("parityIndex", u.parityIndex);
    j.number("transModeIndex", u.transModeIndex);
    j.number("stopIndex", u.stopIndex);
    j.number("dataFormat", u.dataFormat);
    j.color("startColor", u.startColor);
    j.color("parityColor", u.parityColor);
    j.color("stopColor", u.stopColor);
    j.number("reverse", u.reverse);
    j.number("rxEnabled", u.rxEnabled);
    j.number("txEnabled", u.txEnabled);
    j.text("rxName", u.rxName);
    j.text("txName", u.txName);
    j.color("rxColor", u.rxColor);
    j.color("txColor", u.txColor);
    j.number("rxChannel", u.rxChannel);
    j.number("txChannel", u.txChannel);
    j.number("rxRecordId", u.rxRecordId);
    j.number("txRecordId", u.txRecordId);
    j.close('}');
}

} // namespace

std::string jsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendEscape(out, c);
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else {
            appendUtf8(out, c);
        }
    }
    return out + "\"";
}

std::string workspaceJson(const WorkspaceFile& f)
{
    JsonOut j;
    j.open(nullptr, '{');
    // The header constant goes out as a JSON string ahead of the fields.
    j.raw("header", jsonString(kWorkspaceHeader));
    j.color("backgroundColor", f.backgroundColor);
    j.number("showGrid", f.showGrid);
    j.number("showMarks", f.showMarks);
    j.number("showTrigger", f.showTrigger);
    j.number("rateIndex", f.rateIndex);
    j.number("depthIndex", f.depthIndex);
    j.real("thresholdA", f.thresholdA);
    j.real("thresholdB", f.thresholdB);
    j.number("preTriggerPercent", f.preTriggerPercent);
    j.number("triggerAEnable", f.triggerAEnable);
    j.number("triggerBEnable", f.triggerBEnable);
    j.number("triggerLogic", f.triggerLogic);
    j.numbers("triggerBlockA", f.triggerBlockA);
    j.numbers("triggerBlockB", f.triggerBlockB);
    j.number("singleCapture", f.singleCapture);
    j.numbers("triggerDialogSelections", f.triggerDialogSelections);
    j.number("triggerType", f.triggerType);
    j.open("buses", '[');
    for (const WorkspaceBus& b : f.buses)
        bus(j, b);
    j.close(']');
    j.numbers("channelOrder", f.channelOrder);
    j.open("names", '[');
    for (const std::u16string& name : f.names)
        j.raw(nullptr, jsonString(name));
    j.close(']');
    j.number("centreSample", f.centreSample);
    j.number("firstVisibleRow", f.firstVisibleRow);
    j.number("deviceConnected", f.deviceConnected);
    j.real("zoomFactor", f.zoomFactor);
    j.real("zoom", f.zoom);
    j.number("selectedRecord", f.selectedRecord);
    j.number("runState", f.runState);
    j.open("marks", '[');
    // Marks are written as nested objects through open and close; measurements below are one-line
    // objects passed through raw.
    for (const WorkspaceMark& m : f.marks) {
        j.open(nullptr, '{');
        j.color("color", m.color);
        j.text("name", m.name);
        j.number("id", m.id);
        j.number("position", m.position);
        j.close('}');
    }
    j.close(']');
    j.open("measurements", '[');
    for (const WorkspaceMeasurement& m : f.measurements) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "{\"fromMarkId\": %d, \"serial\": %d, \"channel\": %d, \"toMarkId\": %d, \"type\": %d}",
                      m.fromMarkId, m.serial, m.channel, m.toMarkId, m.type);
        j.raw(nullptr, buf);
    }
    j.close(']');
    // The three fixed decoder blocks follow as objects, then the optional list.
    decoders(j, f);
    // The extension block's decoders, only when the file has them.
    if (!f.decoders.empty()) {
        j.open("protocolDecoders", '[');
        for (const WorkspaceDecoder& d : f.decoders) {
            j.open(nullptr, '{');
            std::string spec = "\"";
            for (const char c : d.spec) {
                const auto u = static_cast<unsigned char>(c);
                if (c == '"' || c == '\\')
                    spec += '\\';
                if (u < 0x20)
                    appendEscape(spec, u);
                else
                    spec += c;
            }
            j.raw("spec", spec + "\"");
            j.color("color", d.color);
            j.number("enabled", d.enabled);
            j.close('}');
        }
        j.close(']');
    }
    j.close('}');
    // Closes the root object opened at the start.
    return j.take();
}

} // namespace nx::files
