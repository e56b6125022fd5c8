// Text lines over another decoder's bytes (a UART console, say): the data
// bytes of the lower decoder up to a line feed or carriage return become one
// row whose value is the text. A stacked decoder: it reads frames, not samples.
#include "../src/modules.h"

#include <cstdio>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kLine };
enum Flag : std::uint32_t { kIncomplete = 1u << 0 };

class TextLinesDecoder final : public Decoder {
public:
    void decode(const Input& input, Frames& out) override
    {
        if (input.lower == nullptr || input.lowerKinds == nullptr)
            return;
        int dataKind = -1;
        for (std::size_t k = 0; k < input.lowerKinds->size(); ++k)
            if ((*input.lowerKinds)[k] == "data")
                dataKind = static_cast<int>(k);
        std::string text;
        Frame line;
        bool open = false;
        bool lastWasCr = false;
        for (const Frame& f : input.lower->rows) {
            if (f.kind != dataKind || f.text != 0)
                continue;
            const auto c = static_cast<unsigned>(f.value & 0xFF);
            if (c == '\n' || c == '\r') {
                if (open) {
                    line.end = f.end;
                    out.addText(line, text);
                    open = false;
                    text.clear();
                } else if (c == '\n' && lastWasCr && !out.rows.empty()) {
                    out.rows.back().end = f.end; // CR LF ends one line
                }
                lastWasCr = c == '\r';
                continue;
            }
            lastWasCr = false;
            if (!open) {
                line = Frame{};
                line.kind = kLine;
                line.start = f.start;
                open = true;
            }
            line.end = f.end;
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                text += buf;
            }
        }
        if (open) {
            line.flags |= kIncomplete;
            out.addText(line, text);
        }
    }
};

std::unique_ptr<Decoder> make(const Settings&, double, std::string&) { return std::make_unique<TextLinesDecoder>(); }

} // namespace

const Protocol& textLinesProtocol()
{
    static const Protocol p{
        .id = "text",
        .title = "Text",
        .settings = {{.key = "on", .label = "Bytes of", .type = SettingType::Instance, .required = true}},
        .kinds = {"line"},
        .flags = {"incomplete"},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
