#pragma once
// Messages from the worker threads to the windows, as Qt events whose type
// numbers are the message values.
#include <nx/acquisition/MessageSink.h>

#include <QEvent>

#include <cstdint>

namespace nx::shell {

using nx::kMsgConnectionState;
using nx::kMsgRepaintNames;
using nx::kMsgSettingsChanged;

class WinMessageEvent : public QEvent {
public:
    WinMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam)
    {
    }
    const std::intptr_t wParam;
    const std::intptr_t lParam;
};

} // namespace nx::shell
