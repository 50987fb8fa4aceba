// Indentation state shared across units, and the one writer of output lines.
#ifndef XBFMT_INDENT_LINE_OUTPUT_H_
#define XBFMT_INDENT_LINE_OUTPUT_H_

#include <cstdint>
#include <string_view>

#include "indent/line_io.h"

constexpr int kMaxIndentLevel = 1023;

// The previous line was Continued outside a SELECT statement.
extern bool InContinuation;
// Line number of the current file, not counting dropped lines.
extern int32_t LineCount;

// Adds `change` to `level` and keeps the result within 0..kMaxIndentLevel.
inline int16_t ClampLevel(int level, int change) {
  const int result = level + change;
  if (result <= 0) return 0;
  if (result >= kMaxIndentLevel) return kMaxIndentLevel;
  return static_cast<int16_t>(result);
}

// Writes `text` at `level`: IndentUnit level times (and ContinuationUnit once
// after a Continued line outside SELECT), the text, and the line end. A
// verbatim line is written as it stands. Under /G the line goes to the action
// diagram instead.
void WriteIndentedLine(std::string_view text, int level, OutputFile& output, bool verbatim,
                       bool inSelect);

#endif  // XBFMT_INDENT_LINE_OUTPUT_H_
