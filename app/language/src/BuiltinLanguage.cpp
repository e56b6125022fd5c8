/*
 * Wraps the byte array linked into the program as a QByteArray without copying it; the array has
 * static storage, so it outlives every result.
 */
#include "nx/language/BuiltinLanguage.h"

#include <cstddef>

// Generated at build time from resources/English.txt.
extern const unsigned char nxBuiltinLanguage[];
extern const std::size_t nxBuiltinLanguageSize;

namespace nx::language {

QByteArray builtinLanguageBytes()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(nxBuiltinLanguage),
                                   static_cast<qsizetype>(nxBuiltinLanguageSize));
}

} // namespace nx::language
