// Character classes and small helpers shared by the line rewrites. Classes
// are fixed byte sets, never taken from a locale; bytes of 128 and above are
// in no class.
#ifndef XBFMT_FORMAT_TEXT_CLASSES_H_
#define XBFMT_FORMAT_TEXT_CLASSES_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/chars.h"
#include "base/fatal.h"
#include "format/classify.h"

namespace rewrite {

using ::FoldUpper;
using ::IsDigit;
using ::IsLetter;
using ::IsWhiteSpace;

// A set of bytes as a table of 256 flags, for the scanning loops: one look-up
// per byte instead of a chain of comparisons.
struct ByteSet {
  bool has[256] = {};
  template <class Predicate>
  static constexpr ByteSet Of(Predicate predicate) {
    ByteSet set;
    for (int c = 0; c < 256; ++c) set.has[c] = predicate(static_cast<unsigned char>(c));
    return set;
  }
  constexpr bool operator[](unsigned char c) const { return has[c]; }
};

constexpr bool IsAlnum(unsigned char c) { return IsLetter(c) || IsDigit(c); }
constexpr bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }

// Letters, '.', '_' and '#': the characters a keyword token is made of.
inline constexpr ByteSet kTokenChars =
    ByteSet::Of([](unsigned char c) { return IsLetter(c) || c == '.' || c == '_' || c == '#'; });
constexpr bool IsTokenChar(unsigned char c) { return kTokenChars[c]; }

// The characters a keyword scan must stop at: a token, a string, a comment.
inline constexpr ByteSet kTokenScanStops =
    ByteSet::Of([](unsigned char c) { return IsTokenChar(c) || IsQuote(c) || c == '&'; });

// "!<>=*%/+-$": two neighbours from this set form one operator.
inline bool IsOperatorChar(unsigned char c) {
  switch (c) {
    case '!': case '<': case '>': case '=': case '*':
    case '%': case '/': case '+': case '-': case '$':
      return true;
    default:
      return false;
  }
}


// FoldUpper as a table, for the comparisons of the keyword searches.
struct FoldTable {
  unsigned char upper[256];
  constexpr FoldTable() : upper() {
    for (int c = 0; c < 256; ++c) upper[c] = FoldUpper(static_cast<unsigned char>(c));
  }
};
inline constexpr FoldTable kFold{};
constexpr unsigned char FoldLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

inline unsigned char At(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Position just past the string whose opening quote stands at `open`: past
// the next quote of the same kind, or the end of the text when it is never
// closed.
inline size_t SkipString(std::string_view text, size_t open) {
  size_t close = text.find(text[open], open + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

inline bool StartsComment(std::string_view text, size_t pos) {
  return pos + 1 < text.size() && text[pos] == '&' && text[pos + 1] == '&';
}

// True when `after`, a rewrite of the line text `before`, is read at its start
// as `before` was: the same structure keyword (or none), a comment line only
// if `before` was one ("NOTE&&" is code, "NOTE<tab>&&" a comment), and
// nothing that the next run would strip as a leader. A rewrite that would change this leaves
// the line as it was, so that a second run indents the file the same way
// and loses nothing ("RETURN -1" squeezed to "RETURN-1" would no longer be
// read as RETURN; "v \xCD" squeezed to "v\xCD" would lose its "v").
inline bool KeepsLineStart(std::string_view before, std::string_view after) {
  // The reading depends only on the leading run of letters, the character
  // after it and at most a keyword's length (char name[10]) of characters:
  // when both texts agree that far, they read alike.
  const size_t word = LeadingWordLength(before, 4);
  const size_t needed = word + 1 > 10 ? word + 1 : 10;
  if (before.size() >= needed && after.size() >= needed &&
      before.compare(0, needed, after, 0, needed) == 0) {
    return true;
  }
  if (SkipLeader(after) != SkipLeader(before) || IsCommentLine(after) != IsCommentLine(before)) {
    return false;
  }
  return FindStructureKeyword(after) == FindStructureKeyword(before);
}

// Gives a scratch buffer room for `size` bytes; running out of memory is fatal.
// The rare growth, out of line so the check inlines into every pass.
void GrowScratch(std::string& buffer, size_t size, FatalSite site);
inline void ReserveScratch(std::string& buffer, size_t size, FatalSite site) {
  if (buffer.capacity() < size) GrowScratch(buffer, size, site);
}

}  // namespace rewrite

#endif  // XBFMT_FORMAT_TEXT_CLASSES_H_
