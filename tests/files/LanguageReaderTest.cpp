// Reading the "[App]" section: keys and texts, limits, and files that are
// malformed, cut short or far too large.
#include "language_fixture.h"

#include <nx/language/LanguageReader.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace nx::language;
using nx::language::test::lug;

TEST(LanguageReader, SplitsAtTheFirstEqualsAndTheFirstKeyWins)
{
    const LanguageTable t = parseLanguage(lug({"[Other]", "80000=Not this", "[App]", "8888=Deutsch",
                                               "80000=Sichern", "80000=Speichern", "80003=CSV#Ctrl+V",
                                               "10019=a=b", "80002=--", "", "  1108 = Bezeichnung  ",
                                               "[Next]", "10000=Not this either"}));
    EXPECT_EQ(t.text(80000), QStringLiteral("Sichern"));
    EXPECT_EQ(t.text(80003), QStringLiteral("CSV#Ctrl+V")); // '#' is a menu matter
    EXPECT_EQ(t.text(10019), QStringLiteral("a=b"));
    EXPECT_EQ(t.text(80002), QStringLiteral("--"));
    EXPECT_EQ(t.text(1108), QStringLiteral("Bezeichnung"));
    EXPECT_FALSE(t.find(10000).has_value());
    EXPECT_EQ(t.text(10000), QString()); // a missing key gives the empty text
    EXPECT_EQ(languageNameOf(t), QStringLiteral("Deutsch"));
    EXPECT_EQ(t.keys().size(), 7);
}

TEST(LanguageReader, SectionNameAndEncodingsAreTolerant)
{
    EXPECT_EQ(parseLanguage(lug({"[app]", "5=Edit"})).text(5), QStringLiteral("Edit"));
    // No byte-order mark: UTF-8, with or without its own mark.
    EXPECT_EQ(parseLanguage(QByteArray("[App]\n5=Bearbeiten \xC3\xA4\n")).text(5), QStringLiteral("Bearbeiten ä"));
    EXPECT_EQ(parseLanguage(QByteArray("\xEF\xBB\xBF[App]\r\n5=x")).text(5), QStringLiteral("x"));
    // Big-endian UTF-16.
    QByteArray be("\xFE\xFF", 2);
    for (char c : QByteArray("[App]\r\n5=y")) {
        be.append('\0');
        be.append(c);
    }
    EXPECT_EQ(parseLanguage(be).text(5), QStringLiteral("y"));
    // Numeric lookup reads keys as numbers; exact lookup does not.
    const LanguageTable t = parseLanguage(lug({"[App]", "01108=Name"}));
    EXPECT_FALSE(t.find(1108).has_value());
    EXPECT_EQ(t.findNumeric(1108).value_or(QString()), QStringLiteral("Name"));
}

TEST(LanguageReader, LineAndSectionLimits)
{
    // A line keeps 799 code units.
    const QString longText(1000, QLatin1Char('x'));
    LanguageTable t = parseLanguage(lug({"[App]", "5=" + longText}));
    EXPECT_EQ(t.text(5).size(), 799 - 2);

    // The section buffer holds 18000 code units, each line taking one more
    // than its length: 1799 lines of 9 units ("10000=abc") fill 17990 + 1.
    QStringList lines{"[App]"};
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("%1=abc").arg(10000 + i);
    t = parseLanguage(lug(lines));
    EXPECT_EQ(t.keys().size(), 1799);
    EXPECT_EQ(t.text(11798), QStringLiteral("abc"));
    EXPECT_FALSE(t.find(11799).has_value());

    // The language name is at most 259 units.
    t = parseLanguage(lug({"[App]", "8888=" + QString(400, QLatin1Char('n'))}));
    EXPECT_EQ(languageNameOf(t).size(), 259);
}

TEST(LanguageReader, MalformedTruncatedAndOversizedFilesNeverCrash)
{
    const QByteArray good = lug({"[App]", "8888=Deutsch", "80000=Sichern", "10021=Verbunden"});
    // Cut at every length, including in the middle of a code unit.
    for (qsizetype n = 0; n <= good.size(); ++n) {
        const LanguageTable t = parseLanguage(good.left(n));
        if (n == good.size())
            EXPECT_EQ(t.text(10021), QStringLiteral("Verbunden"));
    }
    EXPECT_TRUE(parseLanguage(QByteArray()).isEmpty());
    EXPECT_TRUE(parseLanguage(QByteArray("\xFF", 1)).isEmpty());
    EXPECT_TRUE(parseLanguage(lug({"no section", "5=x"})).isEmpty());
    EXPECT_EQ(parseLanguage(lug({"[App]", "=", "5", "=x", "5=ok"})).text(5), QStringLiteral("ok"));

    // Random bytes, with and without a byte-order mark.
    std::mt19937 rng(19);
    for (int round = 0; round < 2000; ++round) {
        QByteArray b(static_cast<qsizetype>(rng() % 300), '\0');
        for (char& c : b)
            c = static_cast<char>(rng());
        if (round % 2 == 0)
            b.prepend(lug({"[App]"}));
        parseLanguage(b);
    }

    // A file far beyond any language file is read only up to the limit.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.lug"));
    QByteArray huge = lug({"[App]", "5=first"});
    huge.append(QByteArray(kMaxFileBytes * 2, 'a'));
    nx::language::test::writeFile(path, huge);
    const QByteArray read = readLanguageFile(path);
    EXPECT_EQ(read.size(), kMaxFileBytes);
    EXPECT_EQ(parseLanguage(read).text(5).left(5), QStringLiteral("first"));
    EXPECT_TRUE(readLanguageFile(dir.filePath(QStringLiteral("missing.lug"))).isEmpty());
}
