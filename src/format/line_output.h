// Indentation state shared across units, and the one writer of output lines.
#ifndef XBFMT_FORMAT_LINE_OUTPUT_H_
#define XBFMT_FORMAT_LINE_OUTPUT_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "cli/options.h"
#include "format/action_diagram.h"
#include "base/line_io.h"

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

// The text of an indentation unit. The units are read afresh for every line
// (they change between runs); the usual ones, a tab or a single space, cost
// no length scan.
template <size_t N>
std::string_view IndentUnitText(const char (&unit)[N]) {
  if (unit[0] == '\0') return std::string_view(unit, 0);
  if (unit[1] == '\0') return std::string_view(unit, 1);
  return std::string_view(unit, strnlen(unit, N));
}

// Writes `text` at `level`: IndentUnit level times (and ContinuationUnit once
// after a Continued line outside SELECT), the text, and the line end. A
// verbatim line is written as it stands. Under /G the line goes to the action
// diagram instead. Inline, as it runs for every line.
inline void WriteIndentedLine(std::string_view text, int level, OutputFile& output, bool verbatim,
                              bool inSelect) {
  if (Options.ActionDiagram && !verbatim) {
    WriteActionDiagramLine(text, output);
    return;
  }
  if (!text.empty() && !verbatim) {
    if (level > 0)
      output.PutRepeated(IndentUnitText(Options.IndentUnit), static_cast<size_t>(level));
    if (InContinuation && !inSelect) output.Put(IndentUnitText(Options.ContinuationUnit));
  }
  output.Put(text);
  output.EndLine();
}

#endif  // XBFMT_FORMAT_LINE_OUTPUT_H_
