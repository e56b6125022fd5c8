#pragma once
// How the engine reaches windows: posted messages and a repaint request.
// The GUI implements it with posted Qt events (the message number is the
// event type); tests implement it by recording. Called from worker threads:
// an implementation must only queue, never block on the user-interface thread.
#include <cstdint>

namespace nx {

inline constexpr int kWmUser = 0x400;
// wParam: opcode just applied (1, 2, 3, 4, 12, 13); lParam: 0. To the control pane.
inline constexpr int kMsgSettingsChanged = kWmUser + 101; // 1125
// wParam, lParam: 0. Live input levels or the displayed bus list changed. To the name pane.
inline constexpr int kMsgRepaintNames = kWmUser + 102; // 1126
// wParam: deviceConnected; lParam: runState (0 when the device vanished). To the main frame.
inline constexpr int kMsgConnectionState = kWmUser + 106; // 1130

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void post(int message, std::intptr_t wParam, std::intptr_t lParam) = 0;
    // The display-preparation thread asks for the whole view to be repainted.
    virtual void invalidateView() = 0;
};

} // namespace nx
