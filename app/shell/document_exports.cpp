// The document window's exports and printing: CSV/TXT data files, the
// bitmap of the main window, and the printed page.
#include "background_export.h"
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/files/BitmapExport.h>
#include <nx/files/ExportData.h>
#include <nx/namepane/CFileView.h>
#include <nx/print/page.h>
#include <nx/surface_ratio.h>
#include <nx/view/CNXView.h>

#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

namespace nx::shell {

QString DocumentWindow::askSavePath(const QString& extension)
{
    // "Data File(*.EXT)", also matching the lower-case extension: Linux
    // file names are case-sensitive.
    QFileDialog dialog(this, QStringLiteral("Save file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Data File(*.%1 *.%2)").arg(extension, extension.toLower()),
                           QStringLiteral("All Files(*.*)")});
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void DocumentWindow::showSaveError(const QString& systemError)
{
    QMessageBox::warning(this, windowTitle(),
                         QString::fromStdString(nx::files::saveErrorMessage(systemError.toStdString())));
}

void DocumentWindow::exportData(bool csv)
{
    if (export_ && export_->running())
        return; // one export at a time
    const QString path = askSavePath(csv ? QStringLiteral("CSV") : QStringLiteral("TXT"));
    if (path.isEmpty())
        return;
    exportDataTo(path);
}

void DocumentWindow::exportDataTo(const QString& path)
{
    export_ = std::make_unique<BackgroundExport>(
        nx::files::takeDataExportSnapshot(*doc_), path, this,
        [this](nx::files::ExportOutcome outcome, const QString& error) {
            if (outcome == nx::files::ExportOutcome::Failed)
                showSaveError(error);
            emit dataExportFinished(static_cast<int>(outcome));
        });
}

void DocumentWindow::exportBitmapLater()
{
    // Give the menu time to close and the screen time to repaint before it
    // is copied.
    if (!bitmapTimer_) {
        bitmapTimer_ = new QTimer(this);
        bitmapTimer_->setSingleShot(true);
        connect(bitmapTimer_, &QTimer::timeout, this, [this] {
            const QImage shot = grabMainWindow();
            if (shot.isNull())
                return;
            const QString path = askSavePath(QStringLiteral("BMP"));
            if (!path.isEmpty())
                exportBitmapTo(shot, path);
        });
    }
    bitmapTimer_->start(1000);
}

QImage DocumentWindow::grabMainWindow() const
{
    QScreen* screen = frame_.screen();
    if (!screen)
        return {};
    // The window's rectangle on the screen, clipped to the screen.
    const QRect win = frame_.frameGeometry();
    const QRect desk = screen->geometry();
    const int left = std::max(win.left(), desk.left());
    const int top = std::max(win.top(), desk.top());
    const int right = std::min(win.left() + win.width(), desk.left() + desk.width());
    const int bottom = std::min(win.top() + win.height(), desk.top() + desk.height());
    if (right <= left || bottom <= top)
        return {};
    QPixmap shot = screen->grabWindow(0, left - desk.left(), top - desk.top(), right - left, bottom - top);
    QSize logical(right - left, bottom - top);
    // Where the screen cannot be read (no X server, some Wayland sessions),
    // the window's own rendering stands in.
    if (shot.isNull()) {
        shot = frame_.grab();
        logical = frame_.size();
    }
    // On a high-density screen the shot has device pixels: the file keeps
    // the window's logical size, as on any other screen.
    return nx::atLogicalSize(shot.toImage(), logical.width(), logical.height());
}

bool DocumentWindow::exportBitmapTo(const QImage& image, const QString& path)
{
    QScreen* screen = frame_.screen();
    const int depth = screen ? screen->depth() : 32;
    std::string error;
    if (nx::files::ExportBitmap(image, depth, path.toStdString(), &error))
        return true;
    showSaveError(QString::fromStdString(error));
    return false;
}

namespace {

// What the printed page shows: today's date, the name pane's rows when the
// pane shows this view, and the view's frame.
nx::print::PageContent pageContent(CNXView* view, QDockWidget* namePane)
{
    nx::print::PageContent content;
    content.date = QDate::currentDate();
    auto* pane = qobject_cast<CFileView*>(namePane->widget());
    if (pane && pane->paneView() == view)
        content.names = [pane](nx::Surface& s, const nx::Rect& r) { pane->printRows(s, r); };
    content.frame = [view](nx::Surface& s, const nx::Rect& r) {
        view->renderFrame(s, nx::view::Rect{r.left, r.top, r.right, r.bottom});
    };
    return content;
}

} // namespace

QImage DocumentWindow::composedPage() const
{
    const QSize client = view_->viewport()->size();
    return nx::print::composePageImage(client.width(), client.height(), pageContent(view_, frame_.namePane()));
}

// Printing and Print Preview draw the page as shapes and text.
void DocumentWindow::printTo(QPrinter& printer)
{
    const QSize client = view_->viewport()->size();
    const nx::print::PageContent content = pageContent(view_, frame_.namePane());
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    nx::print::printPage(painter, {0, 0, area.width(), area.height()}, client.width(), client.height(), content);
}

QPrinter& DocumentWindow::printer()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void DocumentWindow::print()
{
    QPrintDialog dialog(&printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer());
}

void DocumentWindow::printPreview()
{
    QPrintPreviewDialog preview(&printer(), this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printTo(*p); });
    preview.exec();
}

void DocumentWindow::printSetup()
{
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

} // namespace nx::shell
