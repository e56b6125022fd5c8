/*
 * Exercises ExportData on a CNXDoc. A freshly initialised document with the default bus and no
 * samples writes only the three header lines, starting with 2MS/s and trigger sample 1024. A path
 * in a missing directory fails with the system's error text.
 */
#include "nx/acquisition/CNXDoc.h"
#include "nx/files/ExportData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(ExportData, DocumentWithoutSamplesWritesTheHeaderLines)
{
    CNXDoc doc;
    doc.initialiseSettings(0);
    doc.addDefaultBus();
    const auto path = std::filesystem::temp_directory_path() / "nx_export_empty.csv";
    std::string err;
    ASSERT_TRUE(ExportData(doc, path, &err)) << err;
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    std::filesystem::remove(path);
    const std::string text = s.str();
    EXPECT_EQ(text.rfind("Sample Rate,Trigger Sample\r\n2MS/s,1024\r\nSample Number,Bus1,A0,A1,", 0), 0u);
    // Three newlines mean the header lines and no sample lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(ExportData, UncreatableFileGivesTheSystemText)
{
    CNXDoc doc;
    std::string err;
    EXPECT_FALSE(ExportData(doc, "/nonexistent-dir/x.csv", &err));
    EXPECT_EQ(err, "No such file or directory");
}
