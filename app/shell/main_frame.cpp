/*
 * Builds the main window: a tabbed document area, docked panes, a menu bar made from the built-in
 * menu tree, a toolbar, and a status bar with connection, state, progress and clock panes. Each
 * leaf menu item triggers onCommand. onCommand carries out frame commands itself and passes the
 * rest to the active document. refreshChecks then reads pane visibility, the look and the document
 * to set the check marks. Connection-state messages arrive as a custom event that drives the
 * status panes and the progress timer. Each new document is wired to the panes, and activeDocument
 * falls back to the first tab when none is active.
 */
#include "main_frame.h"

#include "app_look.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "folders.h"
#include "menu_tree.h"
#include "recent_captures.h"
#include "status_icons.h"
#include "status_texts.h"
#include "win_message.h"

#include <nx/decoders/LongDecodeIndicator.h>
#include <nx/language/LanguageManager.h>
#include <nx/measure/COutputWnd.h>
#include <nx/namepane/CFileView.h>
#include <nx/view/CNXView.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

using namespace nx::shell;

namespace {
// The window title; showFileState puts the shown file's name in front of it.
const char* const kTitle = "Velmora7316L Ver 1.0.4";
// The state pane while the view shows a capture file.
constexpr int kShowingFileText = 10201;

// Commands this build carries out; the rest of the menu is present but
// disabled, so item positions stay what the language keys expect.
bool isFrameCommand(int id)
{
    using namespace nx::cmd;
    if (id == ShowHistory)
        return true;
    // LanguageDefault is not listed here; buildMenus enables that item itself.
    return id == AppExit || id == ViewToolbar || id == ViewStatusBar || id == ControlWindow ||
           id == ShowMeasure || id == ShowPackets || id == ShowStatistics || id == HelpContents || id == About || isLookId(id);
}
} // namespace

// The look is applied before any widget is built. Panes are built before menus, and menus before
// the toolbar, which reuses their actions. refreshChecks runs once all of these exist. language_
// stays null until startLanguage at the end.
CMainFrame::CMainFrame(std::uint16_t selectedDevice, QWidget* parent)
    : QMainWindow(parent), selectedDevice_(selectedDevice), mdi_(new QMdiArea(this))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    // The look persists under the ApplicationLook key that setLook writes; a stored id that is not
    // a look falls back to kDefaultLook.
    look_ = QSettings().value(QStringLiteral("ApplicationLook"), kDefaultLook).toInt();
    if (!isLookId(look_))
        look_ = kDefaultLook;
    // The look is applied only when the application object is a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyLook(*app, look_);

    setAcceptDrops(true);
    // Documents show as tabs with no close buttons; they are deleted in closeEvent and in the
    // destructor.
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(false);
    mdi_->setDocumentMode(true);
    setCentralWidget(mdi_);
    // Activating a tab points the panes and menus at that document.
    connect(mdi_, &QMdiArea::subWindowActivated, this, &CMainFrame::onSubWindowActivated);

    // buildToolbar looks up the actions that buildMenus registers, and refreshChecks reads the
    // panes made by buildPanes, so these calls keep this order.
    buildPanes();
    buildMenus();
    buildToolbar();
    buildStatusBar();
    refreshChecks();

    dateTimer_ = new QTimer(this);
    connect(dateTimer_, &QTimer::timeout, this, &CMainFrame::updateDateTime);
    // The clock pane shows minutes, so a 500 ms refresh changes it within half a second of the
    // minute turning.
    dateTimer_->start(500);
    // Not started here: onConnectionState runs it every 20 ms only while the run state reports 1,
    // and stops it otherwise.
    progressTimer_ = new QTimer(this);
    connect(progressTimer_, &QTimer::timeout, this, &CMainFrame::updateProgress);
    // Before this line language_ is null; refreshChecks and showFileState test for that.
    startLanguage();
}

CMainFrame::~CMainFrame()
{
    // The panes and the document area are destroyed after this frame's own
    // members: they must not call back into it while they go.
    disconnect(properties_, nullptr, this, nullptr);
    disconnect(output_, nullptr, this, nullptr);
    disconnect(packets_, nullptr, this, nullptr);
    disconnect(history_, nullptr, this, nullptr);
    disconnect(stats_, nullptr, this, nullptr);
    // With the document area disconnected, deleting the sub-windows below sends no
    // subWindowActivated into this frame.
    disconnect(mdi_, nullptr, this, nullptr);
    // Documents stop their worker threads before the panes they post to go.
    for (QMdiSubWindow* w : mdi_->subWindowList())
        delete w;
}

void CMainFrame::buildPanes()
{
    fileView_ = new QDockWidget(QString(), this);
    fileView_->setObjectName(QStringLiteral("pane133"));
    auto* pane = new CFileView(fileView_);
    // The row menu's commands that a document carries out ("Show Property").
    pane->setCommandRoute({[this](int id) {
                               DocumentWindow* doc = activeDocument();
                               return doc != nullptr && doc->commandEnabled(id);
                           },
                           [this](int id) { onCommand(id); },
                           [this](int id) {
                               DocumentWindow* doc = activeDocument();
                               return doc != nullptr && doc->view()->commandChecked(id);
                           }});
    fileView_->setWidget(pane);
    addDockWidget(Qt::LeftDockWidgetArea, fileView_);

    output_ = new QDockWidget(QString(), this);
    // QMainWindow state saving identifies docks and toolbars by their object names.
    output_->setObjectName(QStringLiteral("pane149"));
    output_->setWidget(new COutputWnd(output_));
    addDockWidget(Qt::BottomDockWidgetArea, output_);

    properties_ = new QDockWidget(QStringLiteral("Control"), this);
    properties_->setObjectName(QStringLiteral("pane150"));
    control_ = new CDlgCtrl(properties_);
    properties_->setWidget(control_);
    addDockWidget(Qt::RightDockWidgetArea, properties_);
    buildPacketPane();
    buildHistoryPane();
    buildStatsPane();
    initialPaneSizes();

    // Hiding or showing these docks by any means, including their own close buttons, updates the
    // menu checks.
    connect(properties_, &QDockWidget::visibilityChanged, this, &CMainFrame::refreshChecks);
    connect(output_, &QDockWidget::visibilityChanged, this, &CMainFrame::refreshChecks);
}

// The panes start at their standard sizes; the user may make them smaller
// or larger afterwards.
void CMainFrame::initialPaneSizes()
{
    // 200 and 235 pixels of width for the left and right docks, and 100 pixels of height for the
    // bottom one.
    resizeDocks({fileView_, properties_}, {200, 235}, Qt::Horizontal);
    resizeDocks({output_}, {100}, Qt::Vertical);
}

void CMainFrame::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Sizes given before the first layout are only hints: give them again
    // once the window has its real size.
    if (!shownOnce_) {
        shownOnce_ = true;
        initialPaneSizes();
    }
}

// Recursively turns a menu tree node into a QMenu. A node with children becomes a submenu. A leaf
// becomes an action whose text before a tab is its label and after it the shortcut, so
// "Open\tCtrl+O" gives the label Open and the shortcut Ctrl+O.
QMenu* CMainFrame::buildMenu(const MenuNode& node, QWidget* parent)
{
    auto* menu = new QMenu(node.text, parent);
    for (const MenuNode& child : node.items) {
        if (child.isSeparator()) {
            menu->addSeparator();
        } else if (!child.items.empty()) {
            menu->addMenu(buildMenu(child, menu));
        } else {
            const QStringList parts = child.text.split(QLatin1Char('\t'));
            QAction* a = menu->addAction(parts.first());
            if (parts.size() > 1)
                a->setShortcut(QKeySequence(parts[1]));
            const int id = child.id;
            // The command id is stored on the action and in actions_, which action() searches; a
            // repeated id keeps only the last action in the map.
            a->setData(id);
            a->setEnabled(isFrameCommand(id) || DocumentWindow::handles(id));
            connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
            actions_[id] = a;
        }
    }
    return menu;
}

void CMainFrame::buildMenus()
{
    for (const MenuNode& top : builtinMenuTree())
        menuBar()->addMenu(buildMenu(top, menuBar()));
    using namespace nx::cmd;
    // Items that show a state are made checkable; refreshChecks sets their marks.
    for (int id : {ViewToolbar, ViewStatusBar, ControlWindow, ShowMeasure, ShowPackets, ShowStatistics, ShowGrid, ShowMark, ShowTrigger,
                   LookDefault, LookSky, LookBlue, LookAqua, LookBlack, LookSilver, LanguageDefault}) {
        if (QAction* a = action(id))
            a->setCheckable(true);
    }
    if (QAction* a = action(ShowHistory))
        a->setCheckable(true);
    // The default language starts checked and enabled, even though isFrameCommand does not list
    // it.
    if (QAction* a = action(LanguageDefault)) {
        a->setChecked(true);
        a->setEnabled(true);
    }
    // The menu holding the first scroll-to-mark item is kept in scrollToMark_; it stays unset when
    // the tree has no such item.
    if (QAction* a = action(ScrollMark1))
        scrollToMark_ = qobject_cast<QMenu*>(a->parent());
    installRecentCaptureMenu(*this);
}

void CMainFrame::buildToolbar()
{
    using namespace nx::cmd;
    toolbar_ = addToolBar(QStringLiteral("Standard"));
    toolbar_->setObjectName(QStringLiteral("toolbar128"));
    toolbar_->setIconSize(QSize(24, 24));
    QStyle* s = style();
    // Buttons reuse the menu actions, so they share the actions' enabled state and triggers; an id
    // with no action is skipped.
    const struct {
        int id;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {SaveWorkspace, QStyle::SP_DialogSaveButton}, {LoadWorkspace, QStyle::SP_DialogOpenButton},
        {Print, QStyle::SP_FileIcon},                 {ScrollFirst, QStyle::SP_MediaSkipBackward},
        {ScrollTrigger, QStyle::SP_MediaPlay},        {ScrollLast, QStyle::SP_MediaSkipForward},
        {ZoomIn, QStyle::SP_ArrowUp},                 {ZoomOut, QStyle::SP_ArrowDown},
        {ZoomAll, QStyle::SP_BrowserReload},          {About, QStyle::SP_MessageBoxInformation},
    };
    for (const auto& b : buttons) {
        QAction* a = action(b.id);
        if (!a)
            continue;
        a->setIcon(s->standardIcon(b.icon));
        toolbar_->addAction(a);
        // Separators follow Print, ScrollLast and ZoomAll, splitting the buttons into groups.
        if (b.id == Print || b.id == ScrollLast || b.id == ZoomAll)
            toolbar_->addSeparator();
    }
}

void CMainFrame::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    iconPane_ = new QLabel(bar);
    connPane_ = new QLabel(bar);
    connPane_->setFixedWidth(100);
    statePane_ = new QLabel(bar);
    statePane_->setFixedWidth(60);
    progress_ = new QProgressBar(bar);
    progress_->setFixedWidth(300);
    progress_->setTextVisible(false);
    // The same 0..50 range that onConnectionState sets again; the bar stays hidden until a
    // connection message reports a run.
    progress_->setRange(0, 50);
    progress_->setValue(1);
    auto* filler = new QLabel(bar);
    datePane_ = new QLabel(bar);
    // 100 pixels, or what the date text needs in the font in use.
    datePane_->setFixedWidth(
        std::max(100, datePane_->fontMetrics().horizontalAdvance(QStringLiteral("00-00-0000  00:00")) + 8));
    bar->addWidget(iconPane_);
    bar->addWidget(connPane_);
    bar->addWidget(statePane_);
    bar->addWidget(progress_);
    // Stretch factor 1 gives the filler all the spare width, so the fixed-width panes stay packed
    // at the left.
    bar->addWidget(filler, 1);
    // A user's decoder working through a capture: how far, and Cancel.
    bar->addPermanentWidget(new nx::decoders::LongDecodeIndicator(bar));
    bar->addPermanentWidget(datePane_);

    // Until the first connection message, the panes show the absent icon and a search text.
    iconPane_->setPixmap(absentIcon());
    connPane_->setText(QStringLiteral("Searching device..."));
    progress_->setEnabled(true);
    progress_->setVisible(false);
    updateDateTime();
}

// nullptr for an id with no menu action.
QAction* CMainFrame::action(int id) const
{
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Reads the current state and does not track it, so it may run any number of times; it runs after
// commands and on dock visibility changes.
void CMainFrame::refreshChecks()
{
    using namespace nx::cmd;
    if (QAction* a = action(ControlWindow))
        a->setChecked(properties_->isVisible());
    if (QAction* a = action(ShowMeasure))
        a->setChecked(output_->isVisible());
    if (QAction* a = action(ShowPackets))
        a->setChecked(packets_->isVisible());
    if (QAction* a = action(ShowHistory))
        a->setChecked(history_->isVisible());
    if (QAction* a = action(ShowStatistics))
        a->setChecked(stats_->isVisible());
    // toolbar_ is tested because a dock's visibilityChanged can call this before buildToolbar has
    // run.
    if (QAction* a = action(ViewToolbar))
        a->setChecked(toolbar_ && toolbar_->isVisible());
    if (QAction* a = action(ViewStatusBar))
        a->setChecked(statusBar()->isVisible());
    for (int id : {LookDefault, LookSky, LookBlue, LookAqua, LookBlack, LookSilver})
        if (QAction* a = action(id))
            a->setChecked(id == look_);
    if (language_)
        refreshLanguageChecks();
    // The active document then sets the checks of its own view commands.
    if (DocumentWindow* doc = activeDocument())
        doc->refreshChecks(*this);
}

// The look applies to the whole application, is stored for the next start, and moves the look
// check mark.
void CMainFrame::setLook(int id)
{
    look_ = id;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyLook(*app, id);
    QSettings().setValue(QStringLiteral("ApplicationLook"), id);
    refreshChecks();
    update();
}

void CMainFrame::onCommand(int id)
{
    using namespace nx::cmd;
    switch (id) {
    case AppExit:
        close();
        return;
    case ViewToolbar:
        toolbar_->setVisible(!toolbar_->isVisible());
        break;
    case ViewStatusBar:
        statusBar()->setVisible(!statusBar()->isVisible());
        break;
    case ControlWindow:
        properties_->setVisible(!properties_->isVisible());
        break;
    case ShowMeasure:
        output_->setVisible(!output_->isVisible());
        break;
    case ShowPackets:
        packets_->setVisible(!packets_->isVisible());
        break;
    case ShowHistory:
        history_->setVisible(!history_->isVisible());
        break;
    case ShowStatistics:
        stats_->setVisible(!stats_->isVisible());
        break;
    case HelpContents: {
        // The user guide the build writes from the documentation, in the
        // desktop's browser.
        const QString guide = ProgramFolder() + QStringLiteral("/help/index.html");
        // Two cases get distinct warnings: the guide file is missing, or no browser opened it.
        if (!QFile::exists(guide))
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("The user guide is not installed: %1 is missing.").arg(guide));
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("No web browser could be started to show the user guide %1.")
                                     .arg(guide));
        break;
    }
    case About:
        QMessageBox::about(this, QStringLiteral("About NX"), QStringLiteral("Logic Analyzer, Version 1.0.3"));
        break;
    default:
        // A language command maps to an index counted from LanguageFirst, and LanguageDefault maps
        // to −1; LanguageFirst + 2 gives 2.
        if (isLanguageCommand(id)) {
            applyLanguage(id == LanguageDefault ? -1 : id - LanguageFirst);
            return;
        }
        // setLook runs refreshChecks itself, which is why this returns early.
        if (isLookId(id)) {
            setLook(id);
            return;
        }
        // Any other command goes to the active document, and is dropped when there is no document.
        if (DocumentWindow* doc = activeDocument())
            doc->command(id);
        break;
    }
    refreshChecks();
}

bool CMainFrame::event(QEvent* e)
{
    // Connection messages come as a custom event type: wParam non-zero means connected, and lParam
    // carries the run state. They are consumed here and not passed on.
    if (e->type() == static_cast<QEvent::Type>(kMsgConnectionState)) {
        auto* m = static_cast<WinMessageEvent*>(e);
        onConnectionState(m->wParam != 0, m->lParam);
        followRunState();
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::onConnectionState(bool connected, std::intptr_t runState)
{
    if (connected) {
        iconPane_->setPixmap(connectedIcon());
        connectedShown_ = true;
        connPane_->setText(language_->LanguageText(10021));
        // Only the low 16 bits count, so 0x10001 reads as 1. In that case the bar resumes from the
        // last fetched value and is polled every 20 ms. Any other value ends up hiding it.
        if ((runState & 0xFFFF) == 1) {
            progress_->setEnabled(true);
            progress_->setRange(0, 50);
            progress_->setValue(progressValue_);
            progress_->setVisible(true);
            setStateText(language_->LanguageText(10022));
            progressTimer_->start(20);
            return;
        }
        setStateText(language_->LanguageText(10001));
    } else {
        iconPane_->setPixmap(absentIcon());
        connectedShown_ = false;
        connPane_->setText(language_->LanguageText(10023));
        setStateText(QString());
    }
    progress_->setEnabled(false);
    progress_->setVisible(false);
    progressTimer_->stop();
}

void CMainFrame::setStateText(const QString& text)
{
    // The text is kept so that showFileState can restore it once no file is shown.
    stateText_ = text;
    showFileState();
}

// A run start has cleared the capture the views showed, and a run stop may
// leave a file shown: the views, the measurement pane, the packet table and
// the title follow at once (the views would otherwise show the old capture
// until the next one comes).
void CMainFrame::followRunState()
{
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (auto* doc = qobject_cast<DocumentWindow*>(w)) {
            doc->view()->viewport()->update();
            // Emitting measurementTick by hand makes the output pane refresh from this view's
            // measure now.
            emit doc->view()->measurementTick();
            doc->updateShownFile();
        }
    }
    showFileState();
}

// While the active view shows a capture file: its name in the title, and
// the state pane says so (the full path in its tip).
void CMainFrame::showFileState()
{
    DocumentWindow* doc = activeDocument();
    const QString file = doc != nullptr ? doc->shownFile() : QString();
    const QString title = QString::fromLatin1(kTitle);
    // With no file shown, the plain title and the connection state text come back.
    if (file.isEmpty()) {
        setWindowTitle(title);
        statePane_->setText(stateText_);
        statePane_->setToolTip(QString());
        return;
    }
    // A shown file /home/u/run1 gives the title "run1 - " followed by kTitle.
    setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(file).fileName(), title));
    QString text = language_ ? language_->LanguageText(kShowingFileText) : QString();
    // Shows "File" when the language has no such text or has not started yet.
    statePane_->setText(text.isEmpty() ? QStringLiteral("File") : text);
    statePane_->setToolTip(QDir::toNativeSeparators(file));
}

void CMainFrame::updateProgress()
{
    DocumentWindow* doc = activeDocument();
    if (!doc)
        return;
    // The value is kept so that a later connection message resumes the bar from it, not from zero.
    progressValue_ = fetchProgress(doc->wordsReceived(), doc->depth());
    progress_->setValue(progressValue_);
}

void CMainFrame::updateDateTime()
{
    datePane_->setText(formatStatusDateTime(QDateTime::currentDateTime()));
}

QString CMainFrame::connectionText() const { return connPane_->text(); }
QString CMainFrame::captureStateText() const { return statePane_->text(); }
QString CMainFrame::dateTimeText() const { return datePane_->text(); }
// isVisibleTo the frame reports the bar's own visibility even while the frame itself is hidden.
bool CMainFrame::progressVisible() const { return progress_->isVisibleTo(const_cast<CMainFrame*>(this)); }
int CMainFrame::progressValue() const { return progress_->value(); }

DocumentWindow* CMainFrame::newDocument()
{
    auto* w = new DocumentWindow(selectedDevice_, *this);
    mdi_->addSubWindow(w);
    // The control, name and output panes are pointed at the new document at once, without waiting
    // for an activation signal.
    w->showMaximized();
    control_->registerView(w);
    w->start();
    if (auto* pane = qobject_cast<CFileView*>(fileView_->widget())) {
        pane->setPaneView(w->view());
        pane->setDecoderLines(w->decoderLines());
    }
    // The Language submenu and the texts once more, now that a document exists.
    if (!firstDocumentOpened_) {
        firstDocumentOpened_ = true;
        buildLanguageMenu();
        applyLanguage(language_->currentLanguage());
    }
    CNXView* view = w->view();
    COutputWnd* output = outputWnd();
    // Each view refreshes the output pane on its own ticks. Mark changes rebuild the
    // scroll-to-mark menu only when they come from the active view, so a background tab leaves the
    // menu alone.
    connect(view, &CNXView::measurementTick, output, [output, view] { output->refresh(view->measure()); });
    connect(view, &CNXView::marksChanged, this, [this, view] {
        if (activeDocument() != nullptr && activeDocument()->view() == view)
            rebuildScrollToMarkMenu();
    });
    output->registerMeasure(&view->measure(), view);
    // Option and file changes from a background document are ignored here; the frame reads that
    // document's state when it becomes active.
    connect(w, &DocumentWindow::viewOptionsChanged, this, [this, w] {
        if (activeDocument() == w)
            refreshChecks();
    });
    connect(w, &DocumentWindow::shownFileChanged, this, [this, w] {
        if (activeDocument() == w)
            showFileState();
    });
    followPackets(w);
    followHistory(w);
    followStats(w);
    // The mark menu is rebuilt now, so it lists this document's marks from the start.
    rebuildScrollToMarkMenu();
    return w;
}

DocumentWindow* CMainFrame::activeDocument() const
{
    // When no sub-window is active, the first tab is used, so commands still reach a document;
    // nullptr only when there are no documents.
    if (auto* w = qobject_cast<DocumentWindow*>(mdi_->activeSubWindow()))
        return w;
    const auto all = mdi_->subWindowList();
    return all.isEmpty() ? nullptr : qobject_cast<DocumentWindow*>(all.first());
}

void CMainFrame::onSubWindowActivated(QMdiSubWindow* w)
{
    // QMdiArea passes null when activation is lost; then only the checks and the file state are
    // refreshed.
    if (auto* doc = qobject_cast<DocumentWindow*>(w)) {
        control_->registerView(doc);
        if (auto* pane = qobject_cast<CFileView*>(fileView_->widget())) {
            pane->setPaneView(doc->view());
            pane->setDecoderLines(doc->decoderLines());
        }
        outputWnd()->registerMeasure(&doc->view()->measure(), doc->view());
        rebuildScrollToMarkMenu();
        showActivePackets(true);
        showActiveHistory();
        showActiveStats();
    }
    refreshChecks();
    showFileState();
}

void CMainFrame::openFile(const QString& path)
{
    // Does nothing when there is no document.
    if (DocumentWindow* doc = activeDocument())
        doc->openFile(path);
}

namespace {

// The one local file a drag carries, when it is of a kind the program opens.
QString droppedFile(const QMimeData* data)
{
    // Exactly one URL: a drag of two files is refused as a whole.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return DocumentWindow::opensAsFile(path) ? path : QString();
}

} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    // QDragEnterEvent is a QDragMoveEvent, so entering and moving use one test and the cursor
    // shows acceptance at once.
    dragMoveEvent(e);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* e)
{
    // Refused while no document exists, since openFile would have nowhere to open the file.
    if (activeDocument() != nullptr && !droppedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    const QString path = droppedFile(e->mimeData());
    // Both are checked again at drop time, since the last move may have been accepted under
    // another state.
    if (path.isEmpty() || activeDocument() == nullptr) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // After the drag has ended: opening may show a message box.
    QTimer::singleShot(0, this, [this, path] { openFile(path); });
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Documents are deleted first, so their worker threads stop while the panes still exist; the
    // close is then always accepted.
    for (QMdiSubWindow* w : mdi_->subWindowList())
        delete w;
    saveLanguage();
    e->accept();
}
