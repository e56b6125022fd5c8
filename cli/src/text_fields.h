#pragma once
// Small pieces of command-line text handling shared by the option parsers.
#include <string>
#include <vector>

namespace nx::cli {

// `s` in lower case (ASCII).
std::string lower(std::string s);
// The fields of `s` between separators; always at least one (maybe empty).
std::vector<std::string> split(const std::string& s, char sep);
// A whole decimal number within lo..hi; false for anything else.
bool parseInt(const std::string& text, long long lo, long long hi, long long& out);

} // namespace nx::cli
