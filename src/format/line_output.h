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

// The text of an indentation unit, up to its first zero byte; for a unit of
// up to seven characters (all there are) the length comes from one word.
template <size_t N>
[[gnu::always_inline]] inline std::string_view IndentUnitText(const char (&unit)[N]) {
  if constexpr (N >= 8) {
    const uint64_t word = bytescan::Load64(unit);
    const uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
    if (zeros != 0) return std::string_view(unit, static_cast<size_t>(__builtin_ctzll(zeros)) / 8);
  }
  return std::string_view(unit, strnlen(unit, N));
}

// Writes `text` at `level`: IndentUnit level times (and ContinuationUnit once
// after a Continued line outside SELECT), the text, and the line end. A
// verbatim line is written as it stands. Under /G the line goes to the action
// diagram instead. Inline, as it runs for every line; the whole line goes to
// the output in one step. `padded`: bytescan::kPadding bytes after the text
// can be read, which lets the usual line (a few one-byte units, no
// continuation unit) be copied in whole blocks.
[[gnu::always_inline]] inline void WriteIndentedLine(std::string_view text, int level,
                                                     OutputFile& output, bool verbatim,
                                                     bool inSelect, const FormatSettings& settings,
                                                     const LineState& line, RunState& run,
                                                     bool padded = false) {
  if (settings.ActionDiagram && !verbatim) {
    WriteActionDiagramLine(text, output, settings, line, run);
    return;
  }
  if (padded) {
    const bool indented = !text.empty() && !verbatim;
    const size_t times = indented && level > 0 ? static_cast<size_t>(level) : 0;
    if ((!indented || !line.inContinuation || inSelect) &&
        (times == 0 || (settings.IndentUnit[0] != '\0' && settings.IndentUnit[1] == '\0')) &&
        times <= OutputFile::kShortFill) {
      output.PutPaddedLine(settings.IndentUnit[0], times, text);
      return;
    }
  }
  std::string_view unit;
  size_t times = 0;
  std::string_view continuation;
  if (!text.empty() && !verbatim) {
    if (level > 0) {
      unit = IndentUnitText(settings.IndentUnit);
      times = static_cast<size_t>(level);
    }
    if (line.inContinuation && !inSelect) continuation = IndentUnitText(settings.ContinuationUnit);
  }
  output.PutLine(unit, times, continuation, text);
}

#endif  // XBFMT_FORMAT_LINE_OUTPUT_H_
