// The program's own file types as an installed desktop meets them: the MIME
// description valid by shared-mime-info's own schema, a saved capture and a
// saved workspace known by their names and by their content alone, and NX
// offered as the program that opens both. The databases are refreshed the
// way the Debian triggers of shared-mime-info and desktop-file-utils do it.
#include "shell_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using nx::test::have;
using nx::test::Outcome;
using nx::test::quoted;
using nx::test::readText;
using nx::test::run;

constexpr const char* kCaptureType = "application/x-velmora7316l-capture";
constexpr const char* kWorkspaceType = "application/x-velmora7316l-workspace";
constexpr const char* kSystemTypes = "/usr/share/mime/packages/freedesktop.org.xml";

// The types a MIME description declares, in order.
std::vector<std::string> declaredTypes(const std::string& xml)
{
    std::vector<std::string> types;
    const std::string key = "<mime-type type=\"";
    for (std::size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        types.push_back(xml.substr(start, xml.find('"', start) - start));
    }
    return types;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class FileTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new fs::path(fs::temp_directory_path() / ("nx-file-types-" + std::to_string(getpid())));
        fs::remove_all(*root_);
        fs::create_directories(*root_ / "home");
        fs::create_directories(*root_ / "config");
        fs::create_directories(*root_ / "files");
        const Outcome r = run(std::string(NX_CMAKE) + " --install " + quoted(NX_BUILD_DIR) + " --prefix " +
                              quoted(prefix()));
        installed_ = r.status == 0;
        log_ = new std::string(r.output);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*root_);
        delete root_;
        delete log_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *log_; }

    static fs::path prefix() { return *root_ / "usr"; }
    static fs::path description() { return prefix() / "share/mime/packages/com.ridizazudovez.NX.xml"; }
    static fs::path file(const char* name) { return *root_ / "files" / name; }
    // A command run as on a desktop that has only the system's and the
    // installed program's data, with the program's folder on the PATH.
    static std::string onDesktop(const std::string& command)
    {
        return "env XDG_DATA_DIRS=" + quoted(prefix() / "share") + ":/usr/share XDG_DATA_HOME=" +
               quoted(*root_ / "home") + " XDG_CONFIG_HOME=" + quoted(*root_ / "config") + " PATH=" +
               quoted(prefix() / "bin") + ":\"$PATH\" " + command;
    }
    // What the Debian triggers run when a package puts files in these folders.
    static void refreshDatabases()
    {
        const Outcome mime = run("update-mime-database " + quoted(prefix() / "share/mime"));
        ASSERT_EQ(mime.status, 0) << mime.output;
        const Outcome apps = run("update-desktop-database " + quoted(prefix() / "share/applications"));
        ASSERT_EQ(apps.status, 0) << apps.output;
    }

    static inline fs::path* root_ = nullptr;
    static inline std::string* log_ = nullptr;
    static inline bool installed_ = false;
};

} // namespace

// Validated against the schema that Debian's shared-mime-info carries in its
// own description (the document type of freedesktop.org.xml); a description
// without a comment shows that the check is real.
TEST_F(FileTypes, DescriptionFollowsTheSharedMimeInfoSchema)
{
    if (!have("xmllint") || !fs::exists(kSystemTypes))
        GTEST_SKIP() << "xmllint (libxml2-utils) or shared-mime-info missing";
    const std::string system = readText(kSystemTypes);
    const std::size_t open = system.find("<!DOCTYPE mime-info [");
    const std::size_t close = system.find("\n]>", open);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::size_t body = system.find('[', open) + 1;
    std::ofstream(*root_ / "mime-info.dtd") << system.substr(body, close - body);

    const Outcome valid = run("xmllint --noout --dtdvalid " + quoted(*root_ / "mime-info.dtd") + " " +
                              quoted(description()));
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "") << valid.output;

    const std::string xml = readText(description());
    EXPECT_EQ(declaredTypes(xml), (std::vector<std::string>{kCaptureType, kWorkspaceType}));
    EXPECT_EQ(count(xml, "<icon name=\"com.ridizazudovez.NX\"/>"), 2u);
    EXPECT_EQ(count(xml, "<comment>"), 2u);
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/icons/hicolor/scalable/apps/com.ridizazudovez.NX.svg"));

    std::string broken = xml;
    broken.erase(broken.find("<comment>"), broken.find("</comment>") + 10 - broken.find("<comment>"));
    std::ofstream(*root_ / "broken.xml") << broken;
    EXPECT_NE(run("xmllint --noout --dtdvalid " + quoted(*root_ / "mime-info.dtd") + " " +
                  quoted(*root_ / "broken.xml"))
                  .status,
              0);
}

// The desktop entry and the metainfo name exactly the types the description
// declares, and the entry hands the file to the program.
TEST_F(FileTypes, DesktopEntryAndMetainfoNameTheDeclaredTypes)
{
    const std::vector<std::string> types = declaredTypes(readText(description()));
    ASSERT_EQ(types.size(), 2u);
    const std::string entry = readText(prefix() / "share/applications/com.ridizazudovez.NX.desktop");
    EXPECT_NE(entry.find("\nExec=NX %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=" + types[0] + ";" + types[1] + ";\n"), std::string::npos) << entry;
    const std::string meta = readText(prefix() / "share/metainfo/com.ridizazudovez.NX.metainfo.xml");
    for (const std::string& t : types)
        EXPECT_EQ(count(meta, "<mediatype>" + t + "</mediatype>"), 1u) << meta;
}

// A capture saved by the command-line tool (as Save Capture writes it) and a
// workspace saved as Save WorkSpace writes it, recognised by GIO (what the
// file managers ask) by name, and by content under names that say nothing.
TEST_F(FileTypes, SavedCaptureAndWorkspaceAreKnownByNameAndByContent)
{
    if (!have("update-mime-database") || !have("update-desktop-database") || !have("gio"))
        GTEST_SKIP() << "shared-mime-info, desktop-file-utils or gio (libglib2.0-bin) missing";
    refreshDatabases();
    const fs::path nxcli = prefix() / "bin/nxcli";
    const Outcome capture = run(quoted(nxcli) + " --demo capture --out " + quoted(file("saved.nxc")));
    ASSERT_EQ(capture.status, 0) << capture.output;
    const Outcome workspace = run(quoted(nxcli) + " workspace resave " +
                                  quoted(prefix() / "lib/velmora7316l/Factory.wnx") + " " +
                                  quoted(file("saved.wnx")));
    ASSERT_EQ(workspace.status, 0) << workspace.output;
    fs::copy_file(file("saved.nxc"), file("capture-without-a-suffix"));
    fs::copy_file(file("saved.wnx"), file("workspace-without-a-suffix"));
    fs::copy_file(file("saved.nxc"), file("capture.bin"));
    std::ofstream(file("named.nxc")) << "only the name says what this is\n";
    std::ofstream(file("named.wnx")) << "only the name says what this is\n";
    std::ofstream(file("notes.txt")) << "NXCAPTU is not the whole mark\n";
    std::ofstream(file("ascii-header")) << "NX7316L Ver 1.0.3 in single bytes\n";

    struct Case {
        const char* name;
        const char* type; // nullptr: not one of ours
    };
    const Case cases[] = {
        {"saved.nxc", kCaptureType},
        {"saved.wnx", kWorkspaceType},
        {"capture-without-a-suffix", kCaptureType},
        {"workspace-without-a-suffix", kWorkspaceType},
        {"capture.bin", kCaptureType},
        {"named.nxc", kCaptureType},
        {"named.wnx", kWorkspaceType},
        {"notes.txt", nullptr},
        {"ascii-header", nullptr},
    };
    for (const Case& c : cases) {
        const Outcome info = run(onDesktop("gio info -a standard::content-type " + quoted(file(c.name))));
        ASSERT_EQ(info.status, 0) << info.output;
        const std::size_t at = info.output.find("standard::content-type: ");
        ASSERT_NE(at, std::string::npos) << info.output;
        const std::string type = info.output.substr(at + 24, info.output.find('\n', at) - at - 24);
        if (c.type != nullptr)
            EXPECT_EQ(type, c.type) << c.name;
        else
            EXPECT_EQ(type.find("velmora7316l"), std::string::npos) << c.name << ": " << type;
    }
}

// After installing, the desktop offers NX as the program for both types.
TEST_F(FileTypes, NXIsTheDefaultProgramForBoth)
{
    if (!have("update-mime-database") || !have("update-desktop-database") || !have("gio"))
        GTEST_SKIP() << "shared-mime-info, desktop-file-utils or gio (libglib2.0-bin) missing";
    refreshDatabases();
    for (const char* type : {kCaptureType, kWorkspaceType}) {
        const Outcome mime = run(onDesktop(std::string("gio mime ") + type));
        EXPECT_EQ(mime.status, 0) << mime.output;
        // "Default application for “TYPE”: ID", the quotes as the locale has them.
        const std::string first = mime.output.substr(0, mime.output.find('\n'));
        EXPECT_EQ(first.rfind("Default application for ", 0), 0u) << mime.output;
        EXPECT_NE(first.find(type), std::string::npos) << mime.output;
        EXPECT_TRUE(first.ends_with(": com.ridizazudovez.NX.desktop")) << mime.output;
    }
}
