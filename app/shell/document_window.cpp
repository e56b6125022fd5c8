#include "document_window.h"

#include "command_ids.h"
#include "control_window.h"
#include "main_frame.h"
#include "win_message.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/files/DataExport.h>
#include <nx/files/ExportData.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>

namespace nx::shell {

void DocumentWindow::Sink::post(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    QObject* receiver = nullptr;
    switch (message) {
    case kMsgSettingsChanged:
        receiver = frame_.controlWindow();
        break;
    case kMsgRepaintNames:
        receiver = frame_.namePane()->widget();
        break;
    case kMsgConnectionState:
        receiver = &frame_;
        break;
    default:
        break;
    }
    if (receiver)
        QCoreApplication::postEvent(receiver, new WinMessageEvent(message, wParam, lParam));
}

DocumentWindow::DocumentWindow(std::uint16_t deviceIndex, CMainFrame& frame)
    : deviceIndex_(deviceIndex), doc_(std::make_unique<CNXDoc>()), sink_(frame), view_(new CNXView(this))
{
    setWindowTitle(QStringLiteral("Logic Analyzer"));
    setWidget(view_);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setUpDecoders();
}

DocumentWindow::~DocumentWindow()
{
    // The worker threads post to the panes and call into the view: stop them first.
    view_->detach();
    view_->setDecodedRowPainter(nullptr);
}

void DocumentWindow::start()
{
    view_->OnInitialUpdate(*doc_, deviceIndex_, &sink_);
    view_->setFocus();
}

bool DocumentWindow::handles(int id)
{
    using namespace nx::cmd;
    switch (id) {
    case ScrollFirst:
    case ScrollTrigger:
    case ScrollLast:
    case ScrollMark1:
    case ScrollMark2:
    case ZoomIn:
    case ZoomOut:
    case ZoomAll:
    case ShowGrid:
    case ShowMark:
    case ShowTrigger:
    case BackgroundColor:
    case ExportCsv:
    case ExportTxt:
    case PluginManager:
        return true;
    default:
        return false;
    }
}

void DocumentWindow::command(int id)
{
    using namespace nx::cmd;
    nx::view::ViewOptions& o = view_->options();
    switch (id) {
    case ShowGrid:
        o.showGrid = !o.showGrid;
        break;
    case ShowMark:
        o.showMarks = !o.showMarks;
        break;
    case ShowTrigger:
        o.showTrigger = !o.showTrigger;
        break;
    case BackgroundColor: {
        const nx::ColorRef c = o.backgroundColor;
        const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
        if (!chosen.isValid())
            return;
        o.backgroundColor = static_cast<nx::ColorRef>(chosen.red()) |
                            (static_cast<nx::ColorRef>(chosen.green()) << 8) |
                            (static_cast<nx::ColorRef>(chosen.blue()) << 16);
        break;
    }
    case ExportCsv:
    case ExportTxt:
        exportData(id == ExportCsv);
        return;
    case PluginManager:
        openPlugInManager();
        return;
    default:
        view_->OnCommand(id);
        return;
    }
    view_->viewport()->update();
}

void DocumentWindow::exportData(bool csv)
{
    const QString filter = csv ? QStringLiteral("CSV File (*.csv)") : QStringLiteral("Text File (*.txt)");
    QString path = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
    if (path.isEmpty())
        return;
    const QString suffix = csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    std::string error;
    if (!::ExportData(*doc_, path.toStdString(), &error))
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(nx::files::saveErrorMessage(error)));
}

void DocumentWindow::refreshChecks(CMainFrame& frame) const
{
    using namespace nx::cmd;
    const nx::view::ViewOptions& o = view_->options();
    if (QAction* a = frame.action(ShowGrid))
        a->setChecked(o.showGrid);
    if (QAction* a = frame.action(ShowMark))
        a->setChecked(o.showMarks);
    if (QAction* a = frame.action(ShowTrigger))
        a->setChecked(o.showTrigger);
}

std::uint32_t DocumentWindow::wordsReceived() const { return doc_->settings().wordsReceived(); }
std::uint32_t DocumentWindow::depth() const { return doc_->settings().depth; }

void DocumentWindow::queueDeviceCommand(int opcode, std::uint32_t parameter, double volts, std::uint32_t flag)
{
    EngineCommand c = EngineCommand::make(static_cast<std::uint16_t>(opcode), parameter);
    c.value = volts;
    c.flag = flag;
    doc_->queueDeviceCommand(c);
}

ControlState DocumentWindow::controlState() const
{
    const DeviceSettings& s = doc_->settings();
    ControlState st;
    st.rateIndex = s.rateIndex;
    st.depthIndex = s.depthIndex;
    st.thresholdA = s.thresholdA;
    st.thresholdB = s.thresholdB;
    st.runState = doc_->runState();
    st.singleCapture = doc_->singleCapture() != 0;
    return st;
}

} // namespace nx::shell
