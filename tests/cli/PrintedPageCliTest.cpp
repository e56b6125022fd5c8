// nxcli render --out x.pdf: the printed page with real text, small.
#include <QDate>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the command through the shell with popen and returns all it wrote to standard output; if
// popen fails the result is empty, so the find checks below fail instead of crashing.
std::string output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        // Reads in 4096 byte chunks until fread returns 0 at end of stream; n is set by the
        // condition before each use.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The page at the default size and at a wide one: shapes stay few however
// many columns the crossings of a busy bus row take.
TEST(PrintedPageCli, APdfOfA2KCaptureIsTextAndShapesUnder120KB)
{
    struct Size {
        int width, height;
    };
    // Each size renders its own PDF; SCOPED_TRACE tags any failure with the size it came from.
    for (const Size size : {Size{1000, 600}, Size{1600, 800}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // mkdtemp rewrites the six X's in place, so the template must be a writable array; a fresh
        // directory per size keeps the two runs apart.
        char tmpl[] = "/tmp/nxpdfXXXXXX";
        const std::string dir = ::mkdtemp(tmpl);
        const std::string pdf = dir + "/page.pdf";
        // The program path and the PDF path are single-quoted for the shell, and stderr is dropped
        // so only the exit status and the file are checked.
        const int raw = std::system(("NXCLI_VIRTUAL_CLOCK=1 '" + std::string(NXCLI_PATH) +
                                     "' --demo render --depth 2K --width " + std::to_string(size.width) +
                                     " --height " + std::to_string(size.height) + " --name A0=SCL --out '" + pdf +
                                     "' 2>/dev/null")
                                        .c_str());
        // std::system gives a wait status: WIFEXITED rules out death by a signal before
        // WEXITSTATUS is read.
        ASSERT_TRUE(WIFEXITED(raw));
        ASSERT_EQ(WEXITSTATUS(raw), 0);
        EXPECT_LT(std::filesystem::file_size(pdf), 120u * 1024u);
        // GTEST_SKIP returns from the whole test, so when poppler-utils are absent the second size
        // is never rendered.
        if (std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "poppler-utils are not installed";
        const std::string info = output("pdfinfo '" + pdf + "'");
        // Both sizes must give the same landscape A4 page, 842 x 595 points, whatever pixel size
        // was asked for.
        EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info; // landscape
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        const std::string text = output("pdftotext '" + pdf + "' -");
        // The page is expected to show the date in ISO form, so the expected word is built from
        // today's date.
        const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        for (const std::string& word : {std::string("Velmora7316L"), today, std::string("SCL"), std::string("A1"),
                                        std::string("B9"), std::string("Bus1"), std::string("T+0.00ns"),
                                        std::string("-200.00us"), std::string("+150.00us"), std::string("M2")})
            EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
        // Removes the directory only after every check for this size has run.
        std::filesystem::remove_all(dir);
    }
}

} // namespace
