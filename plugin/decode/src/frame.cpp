#include "nx/decode/frame.h"

namespace nx::decode {

const char* kindText(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Start: return "start";
    case FrameKind::RepeatedStart: return "repeated-start";
    case FrameKind::Stop: return "stop";
    case FrameKind::Address: return "address";
    case FrameKind::Data: return "data";
    }
    return "data";
}

std::string flagsText(std::uint16_t flags)
{
    static constexpr struct {
        std::uint16_t flag;
        const char* word;
    } kWords[] = {{kRead, "read"},
                  {kWrite, "write"},
                  {kAck, "ACK"},
                  {kNack, "NACK"},
                  {kParityError, "parity-error"},
                  {kFramingError, "framing-error"},
                  {kIncomplete, "incomplete"}};
    std::string out;
    for (const auto& w : kWords) {
        if ((flags & w.flag) != 0) {
            if (!out.empty()) {
                out += ' ';
            }
            out += w.word;
        }
    }
    return out;
}

} // namespace nx::decode
