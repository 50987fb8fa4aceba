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
#include "format/dialect.h"
#include "format/structure_keywords.h"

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

inline unsigned char At(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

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
constexpr bool IsOperatorChar(unsigned char c) {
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


// Position just past the string whose opening quote stands at `open`: past
// the next quote of the same kind, or the end of the text when it is never
// closed.
inline size_t SkipString(std::string_view text, size_t open) {
  size_t close = text.find(text[open], open + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// Past the date or date-time literal that opens at `open` ('{'), or 0 when
// none does: "{^...}" whatever it holds, or a "{...}" of digits, blanks and
// the separators "/-.:" that holds one date separator ('/', '-' or '.') at
// least twice, or no digit at all ("{01/01/95}", "{}", "{  /  /  }"). An
// array or code block ("{-1}", "{ 1 }", "{|x| x/2}") is none.
inline size_t DateLiteralEnd(std::string_view text, size_t open) {
  if (open + 1 >= text.size()) return 0;
  if (text[open + 1] == '^') {
    const size_t close = text.find('}', open + 2);
    return close == std::string_view::npos ? 0 : close + 1;
  }
  int slashes = 0, dashes = 0, periods = 0;
  bool digits = false;
  for (size_t i = open + 1; i < text.size(); ++i) {
    const unsigned char c = At(text, i);
    if (c == '}') {
      return (!digits || slashes >= 2 || dashes >= 2 || periods >= 2) ? i + 1 : 0;
    }
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '/') {
      ++slashes;
    } else if (c == '-') {
      ++dashes;
    } else if (c == '.') {
      ++periods;
    } else if (c != ':' && !IsWhiteSpace(c)) {
      return 0;
    }
  }
  return 0;
}

inline bool StartsComment(std::string_view text, size_t pos) {
  return pos + 1 < text.size() && text[pos] == '&' && text[pos + 1] == '&';
}

// What the reading of a line's start depends on besides its text.
struct LineContext {
  bool keywordsRead = true;    // not a continuation line: keywords are looked for
  bool statementStart = true;  // the line before was not Continued (nor in a SELECT)
  bool continued = false;      // the line itself is Continued
  bool actionDiagram = false;  // /G: every SELECT is withdrawn
  Dialect dialect = Dialect::Classic;  // whose keyword rows are read too
};

// How the next run reads a line's start: its leader, whether it is a
// comment, the structure keyword it is taken for in its context (a
// withdrawn SELECT is none), and whether it is an operating-system command.
struct LineStart {
  size_t leader;
  bool comment;
  int keyword;
  bool command;
  // The dialect's row the start begins with, where the keyword leaves the
  // rows to be tried (the row's entry, -1: none, and its rule).
  int dialectEntry = -1;
  uint8_t dialectRule = 0;
  bool operator==(const LineStart&) const = default;
};

inline LineStart ReadLineStart(std::string_view text, const LineContext& context) {
  LineStart start{SkipLeader(text), IsCommentLine(text), -1, false};
  if (context.keywordsRead) {
    start.keyword = FindStructureKeyword(text);
    if (context.dialect != Dialect::Classic &&
        (start.keyword < 0 || DialectExtends(context.dialect, start.keyword))) {
      const DialectMatch match = FindDialectKeyword(text.substr(start.leader), context.dialect);
      start.dialectEntry = match.entry;
      start.dialectRule = match.rule;
    }
    if (start.keyword == kKeywordSelect && (!context.continued || context.actionDiagram))
      start.keyword = -1;
  }
  start.command = context.statementStart && IsRunCommand(text);
  return start;
}

// KeepsLineStart's quick look: Same or Differs when the leaders or the first
// characters decide, Read when both starts must be read.
//
// KeepsLineStart: true when `after`, a rewrite of the line text `before`, is
// read at its start as `before` was, in the line's context. A rewrite that would change this
// must not go through as it is, so that a second run indents the file the
// same way and loses nothing ("RETURN -1" squeezed to "RETURN-1" would no
// longer be read as RETURN; "v \xCDx" squeezed to "v\xCDx" would lose "v\xCD").
enum class StartCheck { Same, Differs, Read };
inline StartCheck QuickStartCheck(std::string_view before, std::string_view after,
                                  Dialect dialect = Dialect::Classic) {
  // The reading depends only on the leading word, the blanks after it and
  // the three characters after those (an assignment), and at most a keyword's
  // length (char name[10]) of characters: when both texts agree that far,
  // and neither begins with a leader, they read alike. A dialect's rows read
  // further (a second word, or the rest of the line).
  const size_t leader = SkipLeader(before);
  if (leader != SkipLeader(after)) return StartCheck::Differs;
  if (leader == 0 && dialect == Dialect::Classic) {
    size_t word = LeadingWordLength(before, 4);
    while (word < before.size() && IsWhiteSpace(At(before, word))) ++word;
    const size_t needed = word + 3 > 10 ? word + 3 : 10;
    if (before.size() >= needed && after.size() >= needed &&
        before.compare(0, needed, after, 0, needed) == 0)
      return StartCheck::Same;
  }
  return StartCheck::Read;
}

inline bool KeepsLineStart(std::string_view before, std::string_view after,
                           const LineContext& context) {
  switch (QuickStartCheck(before, after, context.dialect)) {
    case StartCheck::Same:
      return true;
    case StartCheck::Differs:
      return false;
    case StartCheck::Read:
      break;
  }
  return ReadLineStart(before, context) == ReadLineStart(after, context);
}

// Where the rest of a line begins that a rewrite may change when its whole
// line may not: after the leading keyword and the blanks after it (after the
// leading word, when the line begins with no keyword), or after the leading
// token for the keyword rewrites. 0 when there is no such start.
enum class LeadKept { KeywordAndBlank, Token };

inline size_t LeadLength(std::string_view text, const LineContext& context, LeadKept kept) {
  size_t end = 0;
  if (kept == LeadKept::Token) {
    while (end < text.size() && IsTokenChar(At(text, end))) ++end;
    return end;
  }
  const int keyword = ReadLineStart(text, context).keyword;
  end = keyword >= 0 ? KeywordExtent(text, keyword) : LeadingWordLength(text, 0);
  return end;
}

// Gives a scratch buffer room for `size` bytes; running out of memory is fatal.
// The rare growth, out of line so the check inlines into every pass.
void GrowScratch(std::string& buffer, size_t size, FatalSite site);
inline void ReserveScratch(std::string& buffer, size_t size, FatalSite site) {
  if (buffer.capacity() < size) GrowScratch(buffer, size, site);
}

}  // namespace rewrite

#endif  // XBFMT_FORMAT_TEXT_CLASSES_H_
