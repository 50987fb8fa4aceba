// What the formatting of one line depends on besides its text: the state of
// the line (its class, the continuation before it, its number) and the state
// that carries from line to line and, for the action diagram, from file to
// file.
#ifndef XBFMT_FORMAT_STATE_H_
#define XBFMT_FORMAT_STATE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/classify.h"

struct LineState {
  LineClassRecord cls;
  // The previous line was Continued outside a SELECT statement.
  bool inContinuation = false;
  // The previous line was Continued, inside a SELECT statement too: this one
  // goes on with its statement.
  bool statementGoesOn = false;
  // Line number in the current file, dropped lines not counted.
  int64_t number = 0;
  // The DialectRule of a dialect's keyword line; RulePlain for every other.
  uint8_t rule = 0;
};

constexpr int kGlyphStackSize = 64;

// The action diagram's columns: for each open block (outermost first) its
// vertical glyph and the filler after it, ready to be written as one piece.
class GlyphColumns {
 public:
  static constexpr std::string_view kFiller = "   ";
  static constexpr size_t kWidth = 1 + kFiller.size();

  constexpr GlyphColumns() {
    for (size_t column = 0; column < kGlyphStackSize; ++column)
      std::copy(kFiller.begin(), kFiller.end(), row_.begin() + column * kWidth + 1);
  }
  char glyph(int k) const { return row_[static_cast<size_t>(k) * kWidth]; }
  void set(int k, char glyph) { row_[static_cast<size_t>(k) * kWidth] = glyph; }
  // Columns 0..count-1 as one text.
  std::string_view first(int count) const {
    return std::string_view(row_.data(), static_cast<size_t>(count) * kWidth);
  }

 private:
  std::array<char, kGlyphStackSize * kWidth> row_{};
};

// What carries from line to line: the diagram's open blocks (for the whole
// run) and the running comment column (reset for each file).
struct RunState {
  GlyphColumns glyphs;
  int8_t glyphDepth = 0;
  // Blocks opened while every column was in use: counted, so that their
  // closing keywords are matched, but given no column of their own.
  int32_t glyphOverflow = 0;
  uint8_t commentCursor = 0;
  // The open blocks up to and including an open class's entry: a procedure
  // line keeps them. 0 outside a class.
  int8_t classGlyphs = 0;

  // Empties the diagram's stack down to its first `keep` entries (a
  // PROCEDURE or FUNCTION line).
  void ResetDiagram(int keep = 0) {
    for (int k = keep; k < kGlyphStackSize; ++k) glyphs.set(k, 0);
    glyphDepth = static_cast<int8_t>(keep);
    glyphOverflow = 0;
  }
};

#endif  // XBFMT_FORMAT_STATE_H_
