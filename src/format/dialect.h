// What a dialect adds to the reading of a line: its keyword rows and, for
// Harbour, the "//" and "/* */" comments and the preprocessor lines.
#ifndef XBFMT_FORMAT_DIALECT_H_
#define XBFMT_FORMAT_DIALECT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/structure_keywords.h"

struct DialectMatch {
  int entry = -1;          // index into the settings' table, or -1: no row matched
  uint8_t rule = RulePlain;
};

// The first row of `dialect` that begins `text`.
DialectMatch FindDialectKeyword(std::string_view text, Dialect dialect);

// Whether the leading word of `text` is the first word of a row of
// `dialect`, or an abbreviation of one (the rest of the row unread).
bool MayBeginDialectRow(std::string_view text, Dialect dialect);

// Whether a row of `dialect` begins with the built-in keyword at `index`
// (EXIT, for EXIT PROCEDURE): a line found as that keyword is tried against
// the rows too.
bool DialectExtends(Dialect dialect, int index);

// Where the Harbour comment of a code line starts ("//" or "/*" outside
// quotes), or npos. `openBlock` tells whether a "/*" there is not closed on
// the line.
size_t FindTrailingComment(std::string_view text, bool& openBlock);

// Whether `text` holds the "*/" that ends a block comment.
inline bool EndsBlockComment(std::string_view text) { return text.find("*/") != text.npos; }

// Whether `text` (a line's text, leader stripped) is the "#pragma" line that
// begins (`begin` true) or ends a section of C code.
bool IsDumpPragma(std::string_view text, bool begin);

#endif  // XBFMT_FORMAT_DIALECT_H_
