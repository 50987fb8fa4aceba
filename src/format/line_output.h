// The one writer of output lines: indentation, or the action diagram.
#ifndef XBFMT_FORMAT_LINE_OUTPUT_H_
#define XBFMT_FORMAT_LINE_OUTPUT_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/line_io.h"
#include "format/action_diagram.h"
#include "format/settings.h"
#include "format/state.h"

constexpr int kMaxIndentLevel = 1023;

// Adds `change` to `level` and keeps the result within 0..kMaxIndentLevel.
inline int16_t ClampLevel(int level, int change) {
  const int result = level + change;
  if (result <= 0) return 0;
  if (result >= kMaxIndentLevel) return kMaxIndentLevel;
  return static_cast<int16_t>(result);
}

// The text of an indentation unit; the usual ones, a tab or a single space,
// cost no length scan.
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
[[gnu::always_inline]] inline void WriteIndentedLine(std::string_view text, int level, OutputFile& output, bool verbatim,
                              bool inSelect, const FormatSettings& settings, const LineState& line,
                              RunState& run) {
  if (settings.ActionDiagram && !verbatim) {
    WriteActionDiagramLine(text, output, settings, line, run);
    return;
  }
  if (!text.empty() && !verbatim) {
    if (level > 0)
      output.PutRepeated(IndentUnitText(settings.IndentUnit), static_cast<size_t>(level));
    if (line.inContinuation && !inSelect) output.Put(IndentUnitText(settings.ContinuationUnit));
  }
  output.Put(text);
  output.EndLine();
}

#endif  // XBFMT_FORMAT_LINE_OUTPUT_H_
