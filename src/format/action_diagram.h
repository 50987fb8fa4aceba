// Action-diagram output: box-drawing glyphs down the left margin that show
// each open block, instead of plain indentation.
#ifndef XBFMT_FORMAT_ACTION_DIAGRAM_H_
#define XBFMT_FORMAT_ACTION_DIAGRAM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/byte_scan.h"
#include "base/line_io.h"
#include "format/diagram_glyphs.h"
#include "format/settings.h"
#include "format/state.h"

namespace diagram {

// What an entry's keyword line is to the drawing beyond its action: EXIT and
// LOOP point at the innermost loop, RETURN at the left edge (their columns
// stay), and a procedure line (a dialect's ENDPROC too) starts the columns
// afresh.
enum KeywordRole : uint8_t { kRolePlain, kRoleToLoop, kRoleReturn, kRoleProcedure };
inline constexpr std::array<uint8_t, kMaxStructureKeywords> kKeywordRoles = [] {
  std::array<uint8_t, kMaxStructureKeywords> roles{};
  roles[kKeywordExit] = roles[kKeywordLoop] = kRoleToLoop;
  roles[kKeywordReturn] = kRoleReturn;
  roles[kKeywordFunction] = roles[kKeywordProcedure] = roles[kKeywordEndProcedure] = kRoleProcedure;
  return roles;
}();

}  // namespace diagram

// What a keyword line (entry `entry` of the table) does to the diagram's
// open blocks before it is drawn: a procedure or class line starts them
// afresh, a closing keyword closes the innermost, an opening one opens one.
// `depth` is the drawn depth, kept in step. True when the keyword's own
// column is on the stack. Inline: the drawing of every keyword line and the
// chunked loop's foresight run it.
[[gnu::always_inline]] inline bool MoveDiagramColumns(const StructureKeyword& entry,
                                                      const LineState& line, RunState& run,
                                                      int& depth) {
  const uint8_t role = diagram::kKeywordRoles[static_cast<size_t>(line.cls.KeywordIndex)];
  if (role == diagram::kRoleToLoop || role == diagram::kRoleReturn) {
    // Their columns stay.
  } else if (role == diagram::kRoleProcedure) {
    run.ResetDiagram(run.classGlyphs);
    depth = run.glyphDepth;
  } else if (line.rule == RuleClassOpen) {
    run.ResetDiagram();
    depth = 0;
  } else if (line.rule == RuleClassClose && run.classGlyphs > 0) {
    // The blocks left open inside the class close with it.
    run.ResetDiagram(run.classGlyphs);
    depth = run.glyphDepth;
    run.classGlyphs = 0;
  }

  // A keyword that opens or divides a block without a column of its own
  // stands in the column after the 64th, with every drawn column to its left.
  bool ownColumnOnStack = run.glyphOverflow == 0 || entry.action == NoChange;
  if (entry.action == ChangeBefore) {
    if (run.glyphOverflow > 0) {
      --run.glyphOverflow;
    } else if (depth > 0) {
      run.glyphs.set(--depth, 0);
    }
  } else if (entry.action == ChangeAfter && entry.amount > 0) {
    if (depth < kGlyphStackSize) {
      run.glyphs.set(depth++, entry.vertical);
      ownColumnOnStack = true;
    } else {
      if (run.glyphOverflow < INT32_MAX) ++run.glyphOverflow;
      ownColumnOnStack = false;
    }
  }
  return ownColumnOnStack;
}

namespace diagram {

// The continuation mark with room for one eight-byte store.
inline constexpr std::array<char, 8> kContinuationStore = [] {
  std::array<char, 8> bytes{};
  for (size_t k = 0; k < kContinuationMark.size(); ++k) bytes[k] = kContinuationMark[k];
  return bytes;
}();
static_assert(kContinuationMark.size() <= 8 && kMargin.size() == 2);

// Whether a line of table entry `index` (or none: -1) has the margin in
// front: procedure lines, a dialect's ENDPROC and RETURN lines start at the
// left edge; procedure lines inside a class after its columns.
enum MarginRule : uint8_t { kMarginAlways, kMarginInClass, kMarginNever };
inline constexpr std::array<uint8_t, kMaxStructureKeywords + 1> kMarginRules = [] {
  std::array<uint8_t, kMaxStructureKeywords + 1> rules{};
  rules[kKeywordFunction + 1] = rules[kKeywordProcedure + 1] = kMarginInClass;
  rules[kKeywordEndProcedure + 1] = kMarginInClass;
  rules[kKeywordReturn + 1] = kMarginNever;
  return rules;
}();
inline bool HasLeadingMargin(int index, const RunState& run) {
  const auto at = static_cast<size_t>(index + 1);
  const uint8_t rule = at < kMarginRules.size() ? kMarginRules[at] : uint8_t{kMarginAlways};
  return rule == kMarginAlways || (rule == kMarginInClass && run.classGlyphs > 0);
}

// The drawn depth, within 0..kGlyphStackSize.
inline int DrawnDepth(const RunState& run) {
  const int depth = run.glyphDepth;
  return depth < 0 ? 0 : depth > kGlyphStackSize ? kGlyphStackSize : depth;
}

// The pieces of a drawn line between its margins.
struct Drawing {
  std::string_view columns;     // within RunState::glyphs: whole blocks can be read
  const char* glyphs = nullptr; // eight bytes can be read there
  size_t glyphSize = 0;
  size_t arrowBytes = 0;        // of the arrow run, whole blocks readable
  bool leadingMargin = true;
  bool trailingMargin = false;
};

// The extensions of an arrow that crosses up to every column, as one text.
inline constexpr std::array<char, kGlyphStackSize * kArrowExtension.size()> kArrowRun = [] {
  std::array<char, kGlyphStackSize * kArrowExtension.size()> run{};
  for (size_t k = 0; k < run.size(); ++k) run[k] = kArrowExtension[k % kArrowExtension.size()];
  return run;
}();

// The line goes out in one piece: margin, columns, glyphs, arrow, margin,
// continuation mark, text, line end. Each piece is stored with whole blocks
// or words that may reach past its end (into the room OutputFile::Reserve
// leaves), the next piece overwriting what lies beyond. `padded`:
// bytescan::kPadding bytes after the text can be read.
[[gnu::always_inline]] inline void PutLine(const Drawing& drawing, bool continuation,
                                           std::string_view text, bool padded,
                                           OutputFile& output) {
  const size_t size = (drawing.leadingMargin ? kMargin.size() : 0) + drawing.columns.size() +
                      drawing.glyphSize + drawing.arrowBytes +
                      (drawing.trailingMargin ? kMargin.size() : 0) +
                      (continuation ? kContinuationMark.size() : 0) + text.size() +
                      output.lineEnd().size();
  if (char* at = output.Reserve(size)) {
    using bytescan::CopyPadded;
    if (drawing.leadingMargin) {
      std::memcpy(at, kMargin.data(), 2);
      at += 2;
    }
    at = CopyPadded(at, drawing.columns.data(), drawing.columns.size());
    if (drawing.glyphSize > 0) {
      std::memcpy(at, drawing.glyphs, 8);
      at += drawing.glyphSize;
    }
    at = CopyPadded(at, kArrowRun.data(), drawing.arrowBytes);
    if (drawing.trailingMargin) {
      std::memcpy(at, kMargin.data(), 2);
      at += 2;
    }
    if (continuation) {
      std::memcpy(at, kContinuationStore.data(), 8);
      at += kContinuationMark.size();
    }
    at = padded ? CopyPadded(at, text.data(), text.size())
                : bytescan::CopyShort(at, text.data(), text.size());
    output.Commit(output.AppendLineEnd(at));
    return;
  }
  if (drawing.leadingMargin) output.Put(kMargin);
  output.Put(drawing.columns);
  output.Put(std::string_view(drawing.glyphs, drawing.glyphSize));
  output.Put(std::string_view(kArrowRun.data(), drawing.arrowBytes));
  if (drawing.trailingMargin) output.Put(kMargin);
  if (continuation) output.Put(kContinuationMark);
  output.Put(text);
  output.EndLine();
}

}  // namespace diagram

// Writes one line of class `line.cls` with its drawing, updating the open
// blocks in `run`. `padded`: bytescan::kPadding bytes after the text can be
// read.
void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run,
                            bool padded = false);
// The same for a keyword line.
void WriteDiagramKeywordLine(std::string_view text, OutputFile& output,
                             const FormatSettings& settings, const LineState& line, RunState& run,
                             bool padded);

// WriteActionDiagramLine, inline for the usual line, which is no keyword
// line: its columns between two margins.
[[gnu::always_inline]] inline void WriteDiagramLineInline(std::string_view text,
                                                          OutputFile& output,
                                                          const FormatSettings& settings,
                                                          const LineState& line, RunState& run,
                                                          bool padded) {
  const int index = line.cls.KeywordIndex;
  if (line.cls.Has(KeywordLine) && index >= 0 && index < kMaxStructureKeywords) {
    WriteDiagramKeywordLine(text, output, settings, line, run, padded);
    return;
  }
  const int depth = diagram::DrawnDepth(run);
  run.glyphDepth = static_cast<int8_t>(depth);
  diagram::Drawing drawing;
  drawing.columns = run.glyphs.first(depth);
  drawing.leadingMargin = diagram::HasLeadingMargin(index, run);
  drawing.trailingMargin = true;
  diagram::PutLine(drawing, line.inContinuation, text, padded, output);
}

#endif  // XBFMT_FORMAT_ACTION_DIAGRAM_H_
