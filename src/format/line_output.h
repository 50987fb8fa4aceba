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
    WriteActionDiagramLine(text, output, settings, line, run, padded);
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

// The indentation of the usual code line, made once from the settings: the
// unit repeated over one block, for the lines whose indentation fits in it
// (a store of one block stays within the padding OutputFile::Reserve allows).
struct IndentFill {
  static constexpr size_t kBytes = bytescan::kBlockSize;
  char bytes[kBytes] = {};
  size_t unitSize = 0;
  size_t maxTimes = 0;  // levels that fit in the block

  explicit IndentFill(const FormatSettings& settings) {
    const std::string_view unit = IndentUnitText(settings.IndentUnit);
    unitSize = unit.size();
    maxTimes = unitSize == 0 ? kMaxIndentLevel : kBytes / unitSize;
    for (size_t at = 0; unitSize > 0 && at + unitSize <= kBytes; at += unitSize)
      std::memcpy(bytes + at, unit.data(), unitSize);
  }
};

// WriteIndentedLine for a code line outside a TEXT block, without the action
// diagram, whose text lies in a padded buffer (bytescan::kPadding bytes after
// it can be read): the usual line, indented by up to `fill.maxTimes` units
// and no continuation unit, goes out with a few whole-block copies. Returns
// false when the text is known to hold no '&' (the copy saw none).
[[gnu::always_inline]] inline bool WritePaddedCodeLine(std::string_view text, int level,
                                                       OutputFile& output, bool inSelect,
                                                       const FormatSettings& settings,
                                                       const IndentFill& fill,
                                                       const LineState& line, RunState& run) {
  if (!(line.inContinuation && !inSelect && !text.empty())) {
    const size_t times = text.empty() ? 0 : static_cast<size_t>(level);
    if (times <= fill.maxTimes) {
      const size_t indent = times * fill.unitSize;
      const OutputFile::ShortLineEnd lineEnd = output.shortLineEnd();
      if (char* at = output.Reserve(indent + text.size() + lineEnd.size)) {
        std::memcpy(at, fill.bytes, IndentFill::kBytes);
        bool ampersand = false;
        at = bytescan::CopyPaddedSeeing(at + indent, text.data(), text.size(), '&', ampersand);
        std::memcpy(at, lineEnd.bytes, 2);
        output.Commit(at + lineEnd.size);
        return ampersand;
      }
    }
  }
  WriteIndentedLine(text, level, output, false, inSelect, settings, line, run);
  return true;
}

#endif  // XBFMT_FORMAT_LINE_OUTPUT_H_
