// Small text and path helpers: trimming, case folding, name comparison and
// the parts of a path. Bytes are bytes: only a to z and A to Z fold.
#ifndef XBFMT_BASE_TEXT_H_
#define XBFMT_BASE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/chars.h"

// Length of `text` without its trailing white space. Inline: the formatter
// trims every line with it.
inline size_t TrimmedLength(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsWhiteSpace(static_cast<unsigned char>(text[n - 1]))) --n;
  return n;
}

// Removes trailing spaces, tabs, LF, VT, FF and CR in place.
std::string& TrimTrailingSpace(std::string& line);

// The text with a to z folded onto A to Z.
std::string UpperCase(std::string_view text);

// Sorting comparison: a-z folded onto A-Z, unsigned bytes.
int CompareNames(std::string_view a, std::string_view b);

// Both '/' and '\' separate the components of a path.
constexpr bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the last component of `path` begins: just past its last separator.
size_t NameStart(std::string_view path);

// `path` with the extension of its last component (its last '.' and what
// follows) replaced by `extension`; appended when it has none.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

#endif  // XBFMT_BASE_TEXT_H_
