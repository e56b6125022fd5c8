// The search for language files, their names in the Language submenu, the
// choice kept in lan.set and the built-in file written to the temporary folder.
#include "language_fixture.h"

#include <nx/language/BuiltinLanguage.h>
#include <nx/language/LanguageFiles.h>
#include <nx/language/LanguageManager.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nx::language;
using nx::language::test::lug;
using nx::language::test::writeFile;

namespace {

// Builds a temporary tree with .lug files at three depths under program/language, plus a data
// folder. The manager takes the program folder, the folder that receives default.lug and the
// folder that holds lan.set.
class LanguageFolderTest : public ::testing::Test {
protected:
    QString program() const { return dir.path() + QStringLiteral("/program"); }
    QString appData() const { return dir.path() + QStringLiteral("/data"); }
    QString lang(const QString& rel) const { return program() + QStringLiteral("/language/") + rel; }
    LanguageManager manager() const
    {
        return LanguageManager({program(), dir.path(), appData()});
    }
    // notes.LUG tests an upper-case extension, which is found. notes.lug.txt and readme.txt must
    // not be taken. x/sub.lug has an empty 8888 entry.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(appData());
        writeFile(lang("de.lug"), lug({"[App]", "8888=Deutsch", "80000=Sichern", "10021=Verbunden"}));
        writeFile(lang("fr.lug"), lug({"[App]", "80000=Enregistrer"}));
        writeFile(lang("x/sub.lug"), lug({"[App]", "8888=", "10021=Sub"}));
        writeFile(lang("x/y/deep.lug"), lug({"[App]", "8888=Tief"}));
        writeFile(lang("notes.LUG"), lug({"[App]", "8888=Notes"}));
        writeFile(lang("notes.lug.txt"), lug({"[App]", "8888=Not a language"}));
        writeFile(lang("readme.txt"), "not a language file");
    }
    void writeSetting(const QByteArray& bytes) const { writeFile(appData() + QStringLiteral("/lan.set"), bytes); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LanguageFolderTest, FoundBreadthFirstInNameOrderWithTheirNames)
{
    LanguageManager m = manager();
    bool warned = false;
    m.FindLanguageFiles([&warned](const QString&) { warned = true; });
    EXPECT_FALSE(warned);
    // Breadth first: the top folder's files in name order, then x, then x/y.
    EXPECT_EQ(m.foundFiles(), (QStringList{"de.lug", "fr.lug", "notes.LUG", "x/sub.lug", "x/y/deep.lug"}));
    // -1 is English. A file without key 8888, or with an empty one, is named by its relative path
    // without the extension. An index past the end gives the last file's name.
    EXPECT_EQ(m.LanguageName(-1), QStringLiteral("English"));
    EXPECT_EQ(m.LanguageName(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(m.LanguageName(1), QStringLiteral("fr"));      // no key 8888
    EXPECT_EQ(m.LanguageName(3), QStringLiteral("x/sub"));   // key 8888 empty
    EXPECT_EQ(m.LanguageName(4), QStringLiteral("Tief"));
    EXPECT_EQ(m.LanguageName(99), QStringLiteral("Tief"));   // beyond: the last
}

TEST_F(LanguageFolderTest, NoFolderOrNoFilesMeansEnglishOnly)
{
    LanguageManager m({dir.path() + QStringLiteral("/nowhere"), dir.path(), appData()});
    m.FindLanguageFiles();
    EXPECT_TRUE(m.foundFiles().isEmpty());
    // A saved index of 2 with no files found falls back to -1. Loading then gives the English
    // texts.
    writeSetting(QByteArray("\x02\0\0\0", 4));
    m.ReadLanguageSetting();
    EXPECT_EQ(m.currentLanguage(), -1);
    m.LoadLanguage();
    EXPECT_EQ(m.LanguageText(10023), QStringLiteral("Searching device..."));
}

TEST_F(LanguageFolderTest, TooManyWaitingFoldersStopTheSearchAndKeepWhatWasFound)
{
    // One folder more than kFolderRing is created, enough to fill the ring and stop the search
    // with the message below.
    for (int i = 0; i < kFolderRing + 1; ++i)
        QDir().mkpath(lang(QStringLiteral("many/f%1").arg(i, 4, 10, QLatin1Char('0'))));
    LanguageManager m = manager();
    QString message;
    m.FindLanguageFiles([&message](const QString& text) { message = text; });
    EXPECT_EQ(message, QStringLiteral("Too more folders in the same path!"));
    // The top folder's files were found before the ring filled up.
    EXPECT_TRUE(m.foundFiles().contains(QStringLiteral("de.lug")));

    // Exactly as many folders as the ring holds is fine.
    QDir(lang(QStringLiteral("many/f4160"))).removeRecursively();
    QDir(lang(QStringLiteral("x"))).removeRecursively();
    // The search starts at many/ itself, after one numbered folder and x were removed.
    const FoundLanguageFiles found = findLanguageFiles(program() + QStringLiteral("/language/many/"));
    EXPECT_FALSE(found.ringFull);
}

TEST_F(LanguageFolderTest, AFolderLinkBackUpTheTreeIsSearchedOnce)
{
    // x/loop points back at the language folder. The search still ends, the ring does not fill and
    // the same 5 files are found once each.
    ASSERT_TRUE(QFile::link(program() + QStringLiteral("/language"), lang(QStringLiteral("x/loop"))));
    const FoundLanguageFiles found = findLanguageFiles(program() + QStringLiteral("/language"));
    EXPECT_FALSE(found.ringFull);
    EXPECT_EQ(found.files.size(), 5);
}

TEST_F(LanguageFolderTest, TheChoiceSurvivesARestartThroughLanSet)
{
    {
        LanguageManager m = manager();
        m.FindLanguageFiles();
        m.ReadLanguageSetting(); // no lan.set yet
        EXPECT_EQ(m.currentLanguage(), -1);
        m.setCurrentLanguage(3);
        ASSERT_TRUE(m.WriteLanguageSetting());
    }
    QFile f(appData() + QStringLiteral("/lan.set"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Index 3 is stored as four bytes, lowest first.
    EXPECT_EQ(f.readAll(), QByteArray("\x03\0\0\0", 4));
    f.close();

    LanguageManager again = manager();
    again.FindLanguageFiles();
    again.ReadLanguageSetting();
    EXPECT_EQ(again.currentLanguage(), 3);
    again.LoadLanguage();
    EXPECT_EQ(again.LanguageText(10021), QStringLiteral("Sub"));
    EXPECT_EQ(again.LanguageText(10023), QString()); // missing in that file: empty
}

TEST_F(LanguageFolderTest, SavedValuesOutOfRangeOrUnreadable)
{
    const struct {
        QByteArray bytes;
        int expected;
    } cases[] = {
        {QByteArray("\xFF\xFF\xFF\xFF", 4), -1},
        {QByteArray("\xFB\xFF\xFF\xFF", 4), -1}, // -5: English
        {QByteArray("\x07\0\0\0", 4), 4},        // beyond the files: the last one
        {QByteArray("\x00\0\0\x80", 4), -1},     // most negative
        {QByteArray("\x01\0", 2), -1},           // cut short
        {QByteArray("\x01\0\0\0\x09", 5), 1},    // longer: the first four bytes
    };
    // A fresh manager is built and its files are found before reading, because an index past the
    // end is clamped to the last of the 5 files.
    for (const auto& c : cases) {
        writeSetting(c.bytes);
        LanguageManager m = manager();
        m.FindLanguageFiles();
        m.ReadLanguageSetting();
        EXPECT_EQ(m.currentLanguage(), c.expected) << c.bytes.toHex().toStdString();
    }
}

TEST_F(LanguageFolderTest, WritingLanSetReportsTheSystemError)
{
    // The third folder does not exist, so lan.set cannot be written and the error text is filled
    // in.
    LanguageManager m({program(), dir.path(), dir.path() + QStringLiteral("/no/such/folder")});
    QString error;
    EXPECT_FALSE(m.WriteLanguageSetting(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LanguageFolderTest, BuiltinFileIsWrittenWholeOverWhatWasThere)
{
    const QString path = dir.path() + QStringLiteral("/default.lug");
    // The old contents are longer than nothing, so an exact match after extraction shows that no
    // tail of them survives.
    writeFile(path, "old contents that are longer than nothing");
    // A link planted under the name is replaced, not written through.
    const QString victim = dir.path() + QStringLiteral("/victim");
    writeFile(victim, "keep");
    LanguageManager m = manager();
    ASSERT_TRUE(m.ExtractBuiltinLanguage());
    EXPECT_EQ(m.builtinPath(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), builtinLanguageBytes());
    f.close();

    QFile::remove(path);
    // default.lug becomes a link to victim. Extraction must replace the link, leaving victim
    // reading "keep" and the path a plain file.
    ASSERT_TRUE(QFile::link(victim, path));
    ASSERT_TRUE(m.ExtractBuiltinLanguage());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());

    // With the second folder missing, extraction fails and no built-in path is recorded.
    LanguageManager unwritable({program(), dir.path() + QStringLiteral("/missing"), appData()});
    EXPECT_FALSE(unwritable.ExtractBuiltinLanguage());
    EXPECT_TRUE(unwritable.builtinPath().isEmpty());
}
