// The document window's decoders: the bands in its view, the decoder lines
// the name pane asks about, the plug-in manager and the settings dialogs.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/dialogs/decoders/DecoderDialogs.h>
#include <nx/view/CNXView.h>

namespace nx::shell {

void DocumentWindow::setUpDecoders()
{
    QWidget* viewport = view_->viewport();
    // Called from the decoding thread when deep frames are ready: post only.
    auto repaint = [viewport] {
        QMetaObject::invokeMethod(viewport, [viewport] { viewport->update(); }, Qt::QueuedConnection);
    };
    bands_ = std::make_unique<nx::decoders::DecodedBands>(doc_->decoderSettings(), repaint);
    lineInfo_ = std::make_unique<nx::decoders::DecoderLineInfo>(doc_->decoderSettings());
    view_->setDecodedRowPainter(bands_.get());
}

const nx::namepane::DecoderLines* DocumentWindow::decoderLines() const
{
    return lineInfo_.get();
}

nx::decoders::SwitchHooks DocumentWindow::switchHooks()
{
    nx::decoders::SwitchHooks hooks;
    hooks.sink = &sink_;
    CNXView* view = view_;
    hooks.recordAppended = [view] { view->preparer().appendEmptyBusEntry(); };
    hooks.recordRemoved = [view](std::size_t index) { view->preparer().eraseBusEntry(index); };
    return hooks;
}

void DocumentWindow::openPlugInManager()
{
    // Cancelled too, the manager may have changed a switched-on decoder
    // through "Edit".
    nx::dialogs::runPlugInManager(this, *doc_, switchHooks());
    view_->viewport()->update();
    // A framework decoder switched on or off adds or removes a band row
    // in the name pane too.
    sink_.post(nx::kMsgRepaintNames, 0, 0);
}

bool DocumentWindow::editDecoder(nx::decoders::DecoderKind kind)
{
    const bool ok = nx::dialogs::runDecoderDialog(this, *doc_, kind, switchHooks());
    if (ok) {
        view_->viewport()->update();
        sink_.post(nx::kMsgRepaintNames, 0, 0);
    }
    return ok;
}

} // namespace nx::shell
