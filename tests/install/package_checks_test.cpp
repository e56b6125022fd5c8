// What a Debian user expects of the package: Debian's own checker passes
// it, the manual pages cover the programs' --help, and the bash completion
// completes nxcli's commands, options and values.
#include "shell_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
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

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The commands and the options `nxcli --help` names.
struct HelpNames {
    std::set<std::string> commands;
    std::set<std::string> options;
};

HelpNames namesInHelp(const std::string& help)
{
    HelpNames names;
    bool inCommands = false;
    for (const std::string& line : lines(help)) {
        if (!line.empty() && line[0] != ' ')
            inCommands = line == "Commands:";
        else if (inCommands && line.size() > 2 && line.compare(0, 2, "  ") == 0 && std::isalpha(static_cast<unsigned char>(line[2])))
            names.commands.insert(line.substr(2, line.find(' ', 2) - 2));
        if (line.compare(0, 4, "  --") == 0) {
            // Every option of the line's left column: "--width W --height H".
            const std::string column = line.substr(0, line.find("   ", 2));
            for (std::size_t at = column.find("--"); at != std::string::npos; at = column.find("--", at + 2)) {
                std::size_t end = at + 2;
                while (end < column.size() && (std::isalnum(static_cast<unsigned char>(column[end])) || column[end] == '-'))
                    ++end;
                names.options.insert(column.substr(at, end - at));
                at = end - 2;
            }
        }
    }
    return names;
}

// A manual page's text with the roff font changes and escaped hyphens undone.
std::string plainManualText(const fs::path& page)
{
    std::string roff = run("gzip -dc " + quoted(page)).output;
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] == '\\' && i + 1 < roff.size()) {
            if (roff[i + 1] == '-') {
                text += '-';
                ++i;
                continue;
            }
            if (roff[i + 1] == 'f' && i + 2 < roff.size()) {
                i += 2;
                continue;
            }
            if (roff[i + 1] == ',' || roff[i + 1] == '/' || roff[i + 1] == '&') {
                ++i;
                continue;
            }
        }
        text += roff[i];
    }
    return text;
}

// Debian's checker on the package cpack makes (about 8 s to make, 7 s to check).
TEST(DebianPackageChecker, ReportsNoErrorOrWarning)
{
    if (!have("dpkg-deb") || !have("lintian"))
        GTEST_SKIP() << "dpkg-deb (dpkg) or lintian missing";
    const fs::path dir = fs::temp_directory_path() / ("nx-deb-lintian-" + std::to_string(getpid()));
    std::string log;
    const fs::path deb = nx::test::makeDebianPackage(dir, log);
    ASSERT_FALSE(deb.empty()) << log;

    const Outcome r = run("lintian --tag-display-limit 0 " + quoted(deb));
    for (const std::string& line : lines(r.output))
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    EXPECT_NE(r.status, 2) << r.output; // lintian itself failed
    fs::remove_all(dir);
}

// The install tree: the same files the package carries.
class InstalledExtras : public nx::test::InstallTree {
protected:
    static fs::path root() { return *prefix_; }
    static fs::path nxcli() { return root() / "bin/nxcli"; }

    // The words the completion offers for the command line `words`, the
    // last word being the one typed; run with the installed completion file
    // and nxcli, in the install tree.
    static std::vector<std::string> complete(const std::vector<std::string>& words)
    {
        std::string array;
        for (const std::string& w : words)
            array += " " + quoted(fs::path(w));
        const std::string script =
            "PATH=" + quoted(nxcli().parent_path()) + ":$PATH; cd " + quoted(root()) + "; source "
            + quoted(root() / "share/bash-completion/completions/nxcli")
            + "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size() - 1)
            + "; _nxcli; printf '%s\\n' \"${COMPREPLY[@]}\"";
        const Outcome r = run("bash --norc --noprofile -c " + quoted(fs::path(script)));
        std::vector<std::string> offered;
        for (const std::string& line : lines(r.output))
            if (!line.empty())
                offered.push_back(line);
        return offered;
    }
};

TEST_F(InstalledExtras, LanguageFilesAreInTheProgramFolderOnly)
{
    EXPECT_TRUE(fs::is_regular_file(root() / "lib/velmora7316l/language/Deutsch.lug"));
    for (const auto& e : fs::directory_iterator(root() / "bin"))
        EXPECT_FALSE(fs::is_directory(fs::symlink_status(e.path()))) << e.path();
}

TEST_F(InstalledExtras, ManualPageNamesEveryCommandOptionAndExitStatusOfTheHelp)
{
    const Outcome help = run(quoted(nxcli()) + " --help");
    ASSERT_EQ(help.status, 0) << help.output;
    const HelpNames names = namesInHelp(help.output);
    // The parse of the help found what it is meant to find.
    for (const char* command : {"scan", "frame", "capture", "render", "measure", "workspace", "decode"})
        EXPECT_TRUE(names.commands.count(command)) << command;
    for (const char* option : {"--demo", "--rate", "--depth", "--out", "--width", "--height", "--decoder"})
        EXPECT_TRUE(names.options.count(option)) << option;

    const fs::path page = root() / "share/man/man1/nxcli.1.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    const std::string text = plainManualText(page);
    EXPECT_NE(text.find(".TH NXCLI \"1\""), std::string::npos) << text.substr(0, 400);
    // Each command starts a line of the page.
    const std::vector<std::string> pageLines = lines(text);
    for (const std::string& command : names.commands)
        EXPECT_TRUE(std::any_of(pageLines.begin(), pageLines.end(), [&](const std::string& l) {
            return l == command || l.rfind(command + " ", 0) == 0;
        })) << command;
    for (const std::string& option : names.options)
        EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_NE(text.find("Exit status: 0 on success, 1 on a bad command line, 2 when no instrument is"),
              std::string::npos);
}

TEST_F(InstalledExtras, ProgramManualPageHasItsOptionsAndFiles)
{
    const fs::path page = root() / "share/man/man1/NX.1.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    const std::string text = plainManualText(page);
    for (const char* expected : {"--demo", "--demo-scene", "--help", ".SH FILES", "Default.wnx", "Velmora7316L/"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(InstalledExtras, BashCompletesCommandsOptionsAndValues)
{
    if (!have("bash"))
        GTEST_SKIP() << "bash missing";
    using Words = std::vector<std::string>;
    const struct {
        Words line;
        Words offered;
    } cases[] = {
        {{"nxcli", "ca"}, {"capture"}},
        {{"nxcli", "--demo", "me"}, {"measure"}},
        {{"nxcli", "workspace", "r"}, {"resave"}},
        {{"nxcli", "capture", "--de"}, {"--demo", "--demo-scene", "--depth", "--device"}},
        {{"nxcli", "capture", "--ou"}, {"--out", "--out-dir"}},
        // measure writes no file and decode takes no marks.
        {{"nxcli", "measure", "--ou"}, {}},
        {{"nxcli", "decode", "--m"}, {}},
        {{"nxcli", "decode", "--i"}, {"--i2c", "--in"}},
        {{"nxcli", "decode", "--wo"}, {"--workspace"}},
        {{"nxcli", "capture", "--depth", "6"}, {"64M"}},
        {{"nxcli", "capture", "--depth=1"}, {"10K", "100K", "1M", "10M"}},
        {{"nxcli", "render", "--rate", "CLKB R"}, {"CLKB\\ Rise", "CLKB\\ R\\ or\\ F"}},
        {{"nxcli", "--demo", "--demo-scene", "p"}, {"protocols"}},
        {{"nxcli", "capture", "--out", "sh"}, {"share"}},
        // A value of an option without a fixed list is not guessed.
        {{"nxcli", "capture", "--pre", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& w : c.line)
            line += w + " ";
        EXPECT_EQ(complete(c.line), c.offered) << line;
    }
}

} // namespace
