// `cmake --install` of the existing build into a temporary prefix, and the
// Debian package made from it: every file where the program looks for it,
// the desktop files valid, and the installed programs running.
#include "shell_run.h"

#include <nx/usb/usb_ids.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using nx::test::have;
using nx::test::InstallTree;
using nx::test::Outcome;
using nx::test::quoted;
using nx::test::readText;
using nx::test::run;

// Checks each installed file against the prefix. The install log is printed with any failure, to
// show what the install did.
TEST_F(InstallTree, EveryFileIsWhereTheProgramAndTheDesktopLookForIt)
{
    const fs::path& p = *prefix_;
    const char* files[] = {
        "lib/velmora7316l/NX", "lib/velmora7316l/nxcli", "lib/velmora7316l/libQZNXHard.so",
        "lib/velmora7316l/libQZDisplayDll.so", "lib/velmora7316l/libnxdriver.so",
        "lib/velmora7316l/libnxsurface.so", "lib/velmora7316l/usb-ids.conf",
        "share/applications/com.ridizazudovez.NX.desktop",
        "share/icons/hicolor/scalable/apps/com.ridizazudovez.NX.svg",
        "share/metainfo/com.ridizazudovez.NX.metainfo.xml",
        "lib/udev/rules.d/60-velmora7316l.rules"};
    // is_regular_file fails for a path that is missing or a directory.
    for (const char* f : files)
        EXPECT_TRUE(fs::is_regular_file(p / f)) << f << "\n" << *log_;
    // Outcome-time files of the program folder, when the build made them.
    const fs::path build = NX_BUILD_DIR;
    // These three are checked only when the build put them in its bin folder.
    for (const char* f : {"Factory.wnx", "language", "libQZPlugIn.so"})
        if (fs::exists(build / "bin" / f))
            EXPECT_TRUE(fs::exists(programDir() / f)) << f;
    // The programs in bin are links into the program folder.
    for (const char* program : {"NX", "nxcli"}) {
        // Each program in bin must be a link. canonical resolves both sides, so the link has to
        // end at the very file in the program folder.
        ASSERT_TRUE(fs::is_symlink(p / "bin" / program)) << program;
        EXPECT_EQ(fs::canonical(p / "bin" / program), fs::canonical(programDir() / program));
    }
}

// Help > Content opens help/index.html in the program folder: the guide is
// there with every page, picture and style sheet its pages point at, and no
// link leads out of it.
TEST_F(InstallTree, UserGuideIsInstalledWhole)
{
    const fs::path help = programDir() / "help";
    ASSERT_TRUE(fs::is_regular_file(help / "index.html")) << *log_;
    std::vector<std::string> pages = {"index.html"};
    // Indexing instead of iterators, because push_back inside the loop adds pages to crawl and
    // could invalidate iterators.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string page = readText(help / pages[i]);
        EXPECT_NE(page.find("<title>"), std::string::npos) << pages[i];
        for (const char* attribute : {"href=\"", "src=\""}) {
            // Reads each href and src value up to its closing quote.
            for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
                const std::size_t start = at + std::string(attribute).size();
                std::string target = page.substr(start, page.find('"', start) - start);
                // Links with a scheme leave the guide and anchors starting with '#' stay on the
                // page, so neither names a file to check.
                if (target.find("://") != std::string::npos || target.rfind('#', 0) == 0)
                    continue;
                // Drops the fragment, so "decoders.html#top" is checked as decoders.html.
                target = target.substr(0, target.find('#'));
                EXPECT_TRUE(fs::is_regular_file(help / target)) << pages[i] << " -> " << target;
                // A link may not point at a .md source file.
                EXPECT_EQ(target.find(".md"), std::string::npos) << pages[i] << " -> " << target;
                // Only .html targets not yet listed are queued, so each page is read once and
                // links that loop back end the crawl.
                if (target.size() > 5 && target.substr(target.size() - 5) == ".html" &&
                    std::find(pages.begin(), pages.end(), target) == pages.end())
                    pages.push_back(target);
            }
        }
    }
    // The README and every document of docs/ the guide is made of.
    for (const char* page : {"simulated-instrument.html", "decoders.html", "drawing-library.html"})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    // The index page must carry the setup section.
    EXPECT_NE(readText(help / "index.html").find("Set up on a fresh Debian 12 machine"), std::string::npos);
}

TEST_F(InstallTree, DesktopEntryAndMetainfoValidate)
{
    // Skipped, not failed, where the validators are not installed.
    if (!have("desktop-file-validate") || !have("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) missing";
    const Outcome desktop = run("desktop-file-validate "
                            + quoted(*prefix_ / "share/applications/com.ridizazudovez.NX.desktop"));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    // Empty output means desktop-file-validate reported no hints either.
    EXPECT_EQ(desktop.output, "") << desktop.output;
    const Outcome meta = run("appstreamcli validate --no-net "
                         + quoted(*prefix_ / "share/metainfo/com.ridizazudovez.NX.metainfo.xml"));
    EXPECT_EQ(meta.status, 0) << meta.output;
    // appstreamcli marks warnings with W: and errors with E:; neither may appear.
    EXPECT_EQ(meta.output.find("W:"), std::string::npos) << meta.output;
    EXPECT_EQ(meta.output.find("E:"), std::string::npos) << meta.output;
}

TEST_F(InstallTree, UdevRuleCoversEveryIdOfTheInstalledList)
{
    const auto ids = nx::usb::readIdFile(programDir() / "usb-ids.conf");
    // A non-empty list guarantees the loop below checks at least one rule line.
    ASSERT_FALSE(ids.ids.empty());
    const std::string rule = readText(*prefix_ / "lib/udev/rules.d/60-velmora7316l.rules");
    for (const auto& id : ids.ids) {
        char line[160];
        // %04x writes each id as four lower-case hex digits: vendor 0x4b4 becomes 04b4.
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\"",
                      id.vendor, id.product);
        EXPECT_NE(rule.find(line), std::string::npos) << rule;
    }
    // The uaccess tag must be present in the rule file.
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
}

TEST_F(InstallTree, InstalledCommandLineToolRunsThroughItsLink)
{
    // --demo scans the simulated instrument, which reports exactly one line.
    const Outcome scan = run(quoted(*prefix_ / "bin/nxcli") + " --demo scan");
    EXPECT_EQ(scan.status, 0) << scan.output;
    EXPECT_EQ(scan.output, "0 d7316-0 firmware 1.2.3\n");
    // Without --demo it looks on the USB bus and finds no instrument here.
    const Outcome real = run(quoted(*prefix_ / "bin/nxcli") + " scan");
    // With no instrument on the bus the tool exits with status 2.
    EXPECT_EQ(real.status, 2) << real.output;
    EXPECT_NE(real.output.find("no instrument found"), std::string::npos) << real.output;
}

TEST(DebianPackage, DeclaresItsDependenciesAndRunsWhenUnpacked)
{
    if (!have("dpkg-deb") || !have("dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps (dpkg-dev) missing";
    const fs::path dir = fs::temp_directory_path() / ("nx-deb-" + std::to_string(getpid()));
    std::string log;
    // An empty path means the package was not made. The log then explains why.
    const fs::path deb = nx::test::makeDebianPackage(dir, log);
    ASSERT_FALSE(deb.empty()) << log;

    // Names are matched as substrings, so version constraints in Depends do not matter.
    const Outcome depends = run("dpkg-deb -f " + quoted(deb) + " Depends");
    for (const char* package : {"libusb-1.0-0", "libqt6widgets6", "libqt6gui6", "libc6",
                                "qt6-qpa-plugins", "fonts-liberation"})
        EXPECT_NE(depends.output.find(package), std::string::npos) << package << ": " << depends.output;
    const Outcome contents = run("dpkg-deb -c " + quoted(deb));
    // dpkg-deb -c shows a link as "path -> target", so the first entry requires a relative link
    // from bin into the program folder.
    for (const char* path : {"./usr/bin/NX -> ../lib/velmora7316l/NX", "./usr/lib/velmora7316l/NX",
                             "./usr/lib/udev/rules.d/60-velmora7316l.rules",
                             "./usr/share/applications/com.ridizazudovez.NX.desktop",
                             "./usr/lib/velmora7316l/help/index.html",
                             "./usr/lib/velmora7316l/language/Deutsch.lug",
                             "./usr/share/man/man1/NX.1.gz", "./usr/share/man/man1/nxcli.1.gz",
                             "./usr/share/bash-completion/completions/nxcli",
                             "./usr/share/doc/velmora7316l/copyright",
                             "./usr/share/doc/velmora7316l/changelog.gz"})
        EXPECT_NE(contents.output.find(path), std::string::npos) << path << "\n" << contents.output;

    const fs::path root = dir / "root";
    // The package is only unpacked, not installed, so the relative link must resolve inside the
    // extracted tree for nxcli to run.
    ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(root)).status, 0);
    const Outcome scan = run(quoted(root / "usr/bin/nxcli") + " --demo scan");
    EXPECT_EQ(scan.status, 0) << scan.output;
    EXPECT_EQ(scan.output, "0 d7316-0 firmware 1.2.3\n");
    fs::remove_all(dir);
}

} // namespace
