// The decoded-packet pane: it shows the active document's table, asks for a
// new one at each measurement tick while it is shown, and centres the view
// on the frame the user picks.
#include "document_window.h"
#include "main_frame.h"

#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/PacketDecoder.h>
#include <nx/view/CNXView.h>

#include <QDockWidget>

using nx::decoders::CPacketPane;
using nx::shell::DocumentWindow;

void CMainFrame::buildPacketPane()
{
    packets_ = new QDockWidget(QStringLiteral("Decoded Packets"), this);
    packets_->setObjectName(QStringLiteral("pane151"));
    auto* pane = new CPacketPane(packets_);
    packets_->setWidget(pane);
    addDockWidget(Qt::BottomDockWidgetArea, packets_);
    splitDockWidget(output_, packets_, Qt::Horizontal);
    packets_->hide(); // View > Decoded Packets shows it
    connect(pane, &CPacketPane::frameChosen, this, [this](quint32 sample) {
        if (DocumentWindow* doc = activeDocument())
            doc->centreOn(sample);
    });
    connect(packets_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        refreshChecks();
        if (!visible)
            return;
        // The first time, room for a screenful of rows beside the measurements.
        if (!packets_->property("sized").toBool() && !packets_->isFloating()) {
            packets_->setProperty("sized", true);
            resizeDocks({packets_}, {260}, Qt::Vertical);
            const int width = output_->width() + packets_->width();
            resizeDocks({output_, packets_}, {width * 2 / 5, width * 3 / 5}, Qt::Horizontal);
        }
        showActivePackets(true);
    });
}

void CMainFrame::followPackets(DocumentWindow* doc)
{
    auto isActive = [this, doc] { return activeDocument() == doc; };
    connect(doc->view(), &CNXView::measurementTick, doc, [this, doc, isActive] {
        if (packets_->isVisible() && isActive())
            doc->refreshPackets();
    });
    connect(doc, &DocumentWindow::packetsStarted, this, [this, isActive] {
        if (isActive())
            static_cast<CPacketPane*>(packets_->widget())->showDecoding();
    });
    connect(doc, &DocumentWindow::packetsReady, this, [this, isActive] {
        if (isActive())
            showActivePackets(false);
    });
}

void CMainFrame::showActivePackets(bool refresh)
{
    auto* pane = static_cast<CPacketPane*>(packets_->widget());
    DocumentWindow* doc = activeDocument();
    if (doc == nullptr) {
        pane->clear();
        return;
    }
    if (doc->packetsDecoding())
        pane->showDecoding();
    else
        pane->showResult(doc->packets());
    if (refresh && packets_->isVisible())
        doc->refreshPackets();
}
