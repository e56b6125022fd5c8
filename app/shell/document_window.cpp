/*
 * Ties one device's document, its waveform view, the capture history and the workspace together,
 * and routes menu commands to them. The constructor registers the history as a capture observer
 * before Stop When adds its own, so each capture's history entry exists before its answer arrives.
 * Auto Save, the workspace and its capture hook, the decoders and the packet decoder come next,
 * and start() must follow to open the document in the view. handles() and commandEnabled() decide
 * which menu ids this window takes. command() either changes a view option and repaints, or hands
 * off to a dialog or background job. The engine's worker threads reach the UI only through Sink,
 * which posts events.
 */
#include "document_window.h"

#include <nx/filter/StopWhen.h>

#include <nx/history/AutoSaver.h>
#include <nx/history/CaptureHistory.h>

#include "background_export.h"
#include "background_job.h"

#include "command_ids.h"
#include "control_window.h"
#include "language_menu.h"
#include "main_frame.h"
#include "win_message.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/trigger/CDlgTrigSetup.h>
#include <nx/bus/CDlgBus.h>
#include <nx/dialogs/QtMeasureDialogs.h>
#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/decoders/PacketDecoder.h>
#include <nx/files/DataExport.h>
#include <nx/files/ExportData.h>
#include <nx/names/CDlgSignalNameSetup.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>

namespace nx::shell {

// Each message kind has one receiving window. postEvent queues the event for that receiver's
// thread, which is all the worker threads may do here.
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
    // Messages with no receiver are dropped and their event is never made.
    default:
        break;
    }
    if (receiver)
        QCoreApplication::postEvent(receiver, new WinMessageEvent(message, wParam, lParam));
}

// Members are built in declaration order, so history_ exists before doc_. view_ is a Qt child of
// this window.
DocumentWindow::DocumentWindow(std::uint16_t deviceIndex, CMainFrame& frame)
    : frame_(frame), deviceIndex_(deviceIndex),
      history_(std::make_unique<nx::history::CaptureHistory>()), doc_(std::make_unique<CNXDoc>()), sink_(frame), view_(new CNXView(this))
{
    setWindowTitle(documentTitle(frame.languageTable()));
    setWidget(view_);
    doc_->addCaptureObserver(history_.get());
    setUpStopWhen();
    setUpAutoSave();
    workspace_ = std::make_unique<DocumentWorkspace>(*doc_, *view_, sink_);
    // Capture files carry the set-up with their samples.
    workspaceHook_ = workspace_->captureHook();
    // Closing the subwindow only hides it; whoever owns the window decides when it is deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    measureDialogs_ = std::make_unique<nx::dialogs::QtMeasureDialogs>(this);
    // The measure dialogs belong to this window and are lent to the view's measure object.
    view_->measure().setDialogs(measureDialogs_.get());
    setUpDecoders();
    setUpPackets();
    // A run start or a newer capture ends the showing of an opened file.
    connect(view_, &CNXView::measurementTick, this, [this] { updateShownFile(); });
}

// Background work stops first: the export is cancelled and waited for, then the packet decoder's
// worker is stopped, and only then is the view detached from the document.
DocumentWindow::~DocumentWindow()
{
    // A running export is cancelled and waited for before the document goes.
    export_.reset();
    packets_.reset();
    // The worker threads post to the panes and call into the view: stop them first.
    view_->detach();
    // The whole set-up is kept for the next start.
    if (started_)
        workspace_->saveDefault(nullptr, windowTitle());
    // view_ is deleted only later, by the QObject base destructor, after members such as
    // measureDialogs_ are gone. Clearing these pointers keeps the view from holding them in the
    // meantime.
    view_->measure().setDialogs(nullptr);
    view_->setDecodedRowPainter(nullptr);
}

// The router is set before OnInitialUpdate so context menus work from the first paint. The
// callback loads the default workspace as the view initialises.
void DocumentWindow::start()
{
    // The view's context menus run their commands as the main menu does.
    view_->setCommandRouter([this](int id) { command(id); }, [this](int id) { return commandEnabled(id); });
    started_ = true;
    view_->OnInitialUpdate(*doc_, deviceIndex_, &sink_, [this](CNXView&) { return workspace_->loadDefault(); });
    view_->setFocus();
}

// Ids not listed here fall back to the view's own list of commands.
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
    case ExportBmp:
    case ExportSession:
    case CompareWith:
    case Print:
    case PrintPreview:
    case PrintSetup:
    case TriggerSetup:
    case BusSetup:
    case SignalNameSetup:
    case NewMark:
    case NewMeasurement:
    case DeleteMark:
    case MarkProperty:
    case SaveWorkspace:
    case LoadWorkspace:
    case DefaultSetup:
    case PluginManager:
    case PluginI2c:
    case PluginUart:
    case PluginSpi:
    case OpenCapture:
    case AutoSave:
    case SaveCapture:
    case Find:
    case StopWhen:
        return true;
    default:
        return CNXView::handlesCommand(id);
    }
}

bool DocumentWindow::commandEnabled(int id) const
{
    // A command is enabled only when this window handles it and the view also allows it now.
    return handles(id) && view_->commandEnabled(id);
}

void DocumentWindow::command(int id)
{
    using namespace nx::cmd;
    nx::view::ViewOptions& o = view_->options();
    // Cases that break fall through to the repaint at the end. Cases that return leave any repaint
    // to the dialog or job they started.
    switch (id) {
    case ShowGrid:
        o.showGrid = !o.showGrid;
        emit viewOptionsChanged();
        break;
    case ShowMark:
        o.showMarks = !o.showMarks;
        emit viewOptionsChanged();
        break;
    case ShowTrigger:
        o.showTrigger = !o.showTrigger;
        emit viewOptionsChanged();
        break;
    case BackgroundColor: {
        const nx::ColorRef c = o.backgroundColor;
        // ColorRef packs red in the low byte, then green, then blue. For example, 0x00FF8000 gives
        // red 0x00, green 0x80 and blue 0xFF.
        const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
        // A cancelled colour dialog returns an invalid colour, so the option is left as it was and
        // there is no repaint.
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
    case ExportBmp:
        exportBitmapLater();
        return;
    case ExportSession:
        exportSession();
        return;
    case CompareWith:
        showCompare();
        return;
    case OpenCapture:
        openCapture();
        return;
    case SaveCapture:
        saveCapture();
        return;
    case AutoSave:
        showAutoSave();
        return;
    case Find:
        showFind();
        return;
    case StopWhen:
        showStopWhen();
        return;
    case Print:
        print();
        return;
    case PrintPreview:
        printPreview();
        return;
    case PrintSetup:
        printSetup();
        return;
    case TriggerSetup:
        openTriggerSetup();
        return;
    case BusSetup:
        runBusSetup(*doc_, this);
        return;
    case SignalNameSetup:
        // When the names dialog reports a change, the name pane is told to repaint through the
        // same posted message the engine uses.
        if (runSignalNameSetup(this))
            sink_.post(kMsgRepaintNames, 0, 0);
        return;
    case NewMark:
        if (view_->measure().NewMark()) {
            emit view_->marksChanged();
            view_->viewport()->update();
        }
        return;
    case DeleteMark:
        // The mark menu acts on the mark last hit in the view.
        if (view_->measure().DeleteMark(view_->hitMark())) {
            emit view_->marksChanged();
            emit view_->measurementTick(); // its measurements went with it
            view_->viewport()->update();
        }
        return;
    case MarkProperty:
        if (view_->measure().EditMark(view_->hitMark())) {
            emit view_->marksChanged();
            view_->viewport()->update();
        }
        return;
    case NewMeasurement:
        if (view_->measure().NewMeasurement())
            emit view_->measurementTick(); // the new line now, not at the next tick
        return;
    case SaveWorkspace:
        workspace_->saveAs(this, windowTitle());
        return;
    case LoadWorkspace:
        // The panes and checks follow only a workspace that actually loaded.
        if (workspace_->load(this, windowTitle()))
            workspaceLoaded();
        return;
    case DefaultSetup:
        if (workspace_->defaultSetup(this, windowTitle()))
            workspaceLoaded();
        return;
    case PluginManager:
        openPlugInManager();
        return;
    // The "Plug-in" entries of the view's context menu.
    case PluginI2c:
        editDecoder(nx::decoders::DecoderKind::I2c);
        return;
    case PluginUart:
        editDecoder(nx::decoders::DecoderKind::Uart);
        return;
    case PluginSpi:
        editDecoder(nx::decoders::DecoderKind::Spi);
        return;
    default:
        // Any remaining id is one CNXView::handlesCommand accepted, so the view carries it out.
        view_->OnCommand(id);
        return;
    }
    view_->viewport()->update();
}

// Signals go out in a fixed order: menu checks, then the mark list, then the measurement tick.
void DocumentWindow::workspaceLoaded()
{
    emit viewOptionsChanged();
    emit view_->marksChanged();
    // The measurement pane and the packet table now, not at the next tick.
    emit view_->measurementTick();
}

// Only the three toggle actions carry checks; an action the frame doesn't have is skipped.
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
    // The opcode is narrowed to 16 bits for the engine command, and the voltage and flag ride
    // along in the same command.
    EngineCommand c = EngineCommand::make(static_cast<std::uint16_t>(opcode), parameter);
    c.value = volts;
    c.flag = flag;
    doc_->queueDeviceCommand(c);
}

void DocumentWindow::openTriggerSetup()
{
    nx::dialogs::CDlgTrigSetup dlg(*doc_, window());
    dlg.exec();
}

// Takes a snapshot of the device settings and run state for the control window; a nonzero
// singleCapture becomes true.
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
