#include "commands.h"
#include "session.h"

#include <nx/surface.h>
#include <nx/view/document_source.h>
#include <nx/view/frame.h>
#include <nx/view/reducing_preparer.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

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

    nx::view::DocumentFrameSource source(doc, &preparer);
    nx::view::FrameInput input;
    input.source = &source;
    input.firstVisibleRow = doc.firstVisibleRow;
    input.options = session.viewOptions();
    input.marks = &session.measure().marks();
    nx::Surface surface(options.width, options.height);
    nx::view::paintFrame(surface, nx::view::Rect{0, 0, options.width, options.height}, input);

    QImageWriter writer(QString::fromStdString(options.out), "png");
    if (!writer.write(*surface.image()))
        return report(kFileError, "Cann't save file: " + writer.errorString().toStdString());
    return kOk;
}

} // namespace nx::cli
