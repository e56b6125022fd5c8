// NX: the logic analyzer program.
#include "access_notice.h"
#include "devlist_dialog.h"
#include "folders.h"
#include "main_frame.h"
#include "nx_app.h"

#include <nx/script/ScriptTrust.h>
#include <nx/sim/simulated_backend.h>
#include <nx/usb/usb_backend.h>

#include <QFile>
#include <QFileInfo>

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace nx::shell;
    std::vector<std::string> args(argv + 1, argv + argc);
    const StartOptions options = parseStartOptions(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "NX: %s\n\n%s", options.error.c_str(), startUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(startUsage(), stdout);
        return 0;
    }
    const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!platformChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fputs("NX: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it inside a desktop session, or under a virtual display:\n"
                   "    xvfb-run -a NX --demo\n"
                   "For work without a display use the command-line tool nxcli.\n",
                   stderr);
        return 1;
    }

    int qargc = 1;
    QApplication app(qargc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ridiz Azudovez Iredudezuzoz A102"));
    QCoreApplication::setApplicationName(QStringLiteral("NX"));
    // Python decoders run only when this user added them on this machine.
    nx::script::runTrustedScriptsOnly();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.ridizazudovez.NX"));

    // The simulated instrument stands in for the USB driver in demo mode;
    // otherwise instruments are found on the USB bus by the ids listed in
    // the program folder.
    if (options.demoInstruments > 0)
        nx::sim::installSimulator(static_cast<std::size_t>(options.demoInstruments), nullptr, options.demoScene);
    else
        nx::usb::installUsbBackend(QFile::encodeName(ProgramFolder()).toStdString());

    const std::vector<std::uint16_t> found = scanDevices();
    const std::optional<std::uint16_t> selected =
        selectDevice(found, [&found] { return CDlgDevList::choose(found); });
    if (!selected)
        return 0;

    CMainFrame frame(*selected);
    new AccessNotice(frame.statusBar());
    // Without a window manager "maximised" means nothing: start at screen size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame.resize(screen->availableSize());
    frame.showMaximized();
    frame.newDocument();
    // A file named on the command line (a double click in the file manager)
    // opens once the window is up, as the File menu would open it.
    if (!options.file.empty()) {
        // Made absolute, so that Recent Captures can find it from anywhere.
        const QString file = QFileInfo(QFile::decodeName(options.file.c_str())).absoluteFilePath();
        QTimer::singleShot(0, &frame, [&frame, file] { frame.openFile(file); });
    }
    return app.exec();
}
