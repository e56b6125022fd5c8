// The document window's decoded-packet table: the shown capture decoded with
// the switched-on lines on a worker thread, the result kept for the pane.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/PacketDecoder.h>

namespace nx::shell {

void DocumentWindow::setUpPackets()
{
    packetResult_ = std::make_unique<nx::decoders::PacketResult>();
    // Called from the worker thread: post only.
    packets_ = std::make_unique<nx::decoders::PacketDecoder>([this](nx::decoders::PacketResult result) {
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)]() mutable {
                *packetResult_ = std::move(result);
                packetsDecoding_ = false;
                emit packetsReady();
            },
            Qt::QueuedConnection);
    });
}

void DocumentWindow::refreshPackets()
{
    CaptureRecord shown;
    {
        const auto data = doc_->lockDisplayData();
        shown = data.shownCapture(); // shares the array: decoding runs without the lock
    }
    if (packets_->follow(shown, doc_->decoderSettings()) && packets_->busy()) {
        packetsDecoding_ = true;
        emit packetsStarted();
    }
}

} // namespace nx::shell
