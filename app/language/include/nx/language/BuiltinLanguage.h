#pragma once
// The built-in English language file, carried in the program byte for byte.
#include <QByteArray>

namespace nx::language {

// The whole file: UTF-16LE with a byte-order mark, CR LF line ends.
QByteArray builtinLanguageBytes();

} // namespace nx::language
