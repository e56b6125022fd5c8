// Fuzz target: the language-file reader. The input is the file's bytes
// (UTF-16 with a byte-order mark, or UTF-8).
#include "nx/language/LanguageReader.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const nx::language::LanguageTable table = nx::language::parseLanguage(bytes);
    const QString name = nx::language::languageNameOf(table);
    if (name.size() > nx::language::kNameUnits)
        std::abort();
    for (long long id : {0LL, 12LL, 8888LL, -1LL, LLONG_MAX, LLONG_MIN})
        (void)table.findNumeric(id);
    const QStringList lines = nx::language::readSection(nx::language::decodeLanguageText(bytes), QStringLiteral("App"));
    for (const QString& line : lines)
        if (line.size() > nx::language::kLineUnits)
            std::abort();
    return 0;
}
