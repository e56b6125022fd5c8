#include "commands.h"
#include "session.h"

#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/files/BitmapExport.h>
#include <nx/namepane/name_rows.h>
#include <nx/print/page.h>
#include <nx/surface.h>
#include <nx/surface_ratio.h>
#include <nx/view/document_source.h>
#include <nx/view/frame.h>
#include <nx/view/reducing_preparer.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace nx::cli {
namespace {

// Qt's remark about a missing per-user runtime folder means nothing to an
// offscreen render; everything else goes through as usual.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

bool endsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    if (s.size() < t.size())
        return false;
    return std::equal(t.rbegin(), t.rend(), s.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The printed page as a one-page PDF: the same composition as printing,
// with the view's frame and the name column, on an A4 landscape page, drawn
// as vector graphics with real text.
int writePdf(const std::string& path, CNXDoc& doc, const nx::view::FrameInput& input,
             const nx::namepane::DecoderLines& decoderLines, int width, int height)
{
    nx::print::PageContent content;
    content.date = QDate::currentDate();
    content.names = [&doc, &decoderLines](nx::Surface& s, const nx::Rect& r) {
        nx::namepane::NameRowsInput names;
        names.firstVisibleRow = doc.firstVisibleRow;
        names.decoders = &decoderLines;
        auto data = doc.lockDisplayData();
        nx::namepane::drawNameColumn(s, r, data.displayedBuses().records(), names);
    };
    content.frame = [&input](nx::Surface& s, const nx::Rect& r) {
        nx::view::paintFrame(s, nx::view::Rect{r.left, r.top, r.right, r.bottom}, input);
    };
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setResolution(300);
    QPainter painter;
    if (!painter.begin(&pdf))
        return report(kFileError, "Cann't save file: " + path);
    const QRect area = pdf.pageLayout().paintRectPixels(pdf.resolution());
    nx::print::printPage(painter, {0, 0, area.width(), area.height()}, width, height, content);
    if (!painter.end())
        return report(kFileError, "Cann't save file: " + path);
    return kOk;
}

} // namespace

int runRender(const Options& options, int argc, char** argv)
{
    // Text needs a platform for its fonts; a machine without a display has none.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);

    Session session(options);
    nx::view::ReducingPreparer preparer;
    session.doc().setDisplayPreparer(&preparer);
    Failure failure;
    if (!session.selectDevice(failure) || !session.applySettings(options.settings, failure) ||
        !session.captureOnce(options.timeout, failure))
        return report(failure.code, failure.message);

    // The view's zoom and scroll commands: zoom centres the capture, then the
    // chosen centre moves it. A workspace brings its own zoom and centre.
    CNXDoc& doc = session.doc();
    if (options.zoom || !options.workspace)
        doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, options.zoom.value_or(1.0)));
    if (options.centre)
        doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, *options.centre));
    doc.runDisplayPass();

    // The decoded bands under the decoder lines the workspace switched on,
    // and their names in the printed page's name column, as the window has them.
    nx::decoders::DecodedBands bands(doc.decoderSettings(), [] {});
    const nx::decoders::DecoderLineInfo decoderLines(doc.decoderSettings());

    nx::view::DocumentFrameSource source(doc, &preparer);
    nx::view::FrameInput input;
    input.source = &source;
    input.firstVisibleRow = doc.firstVisibleRow;
    input.options = session.viewOptions();
    input.marks = &session.measure().marks();
    input.decoded = &bands;

    // --scale N: the same logical frame on an image of N device pixels per pixel.
    QImage image;
    nx::fitRatioImage(image, options.width, options.height, options.scale.value_or(1));
    image.fill(0xFF000000u);
    nx::Surface surface(image);
    const nx::view::Rect whole{0, 0, options.width, options.height};
    nx::view::paintFrame(surface, whole, input);
    // A deep capture's frames are found on a worker while its band reads
    // "Decoding...": the window repaints when they are ready, so wait for
    // them and paint again.
    if (bands.preparing()) {
        bands.waitIdle();
        nx::view::paintFrame(surface, whole, input);
    }
    if (endsWith(options.out, ".pdf"))
        return writePdf(options.out, doc, input, decoderLines, options.width, options.height);

    if (endsWith(options.out, ".bmp")) {
        // As a 32-bit display would give it.
        std::string error;
        if (!nx::files::ExportBitmap(*surface.image(), 32, options.out, &error))
            return report(kFileError, "Cann't save file: " + error);
        return kOk;
    }

    QImageWriter writer(QString::fromStdString(options.out), "png");
    if (!writer.write(*surface.image()))
        return report(kFileError, "Cann't save file: " + writer.errorString().toStdString());
    return kOk;
}

} // namespace nx::cli
