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
      // A keyword that closes the class's own column (an END, or one that
      // closes another block) ends the class: no procedure line brings the
      // closed columns back.
      if (depth < run.classGlyphs) run.classGlyphs = 0;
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
// bytescan::kPadding bytes after the text can be read. Returns false when the
// text is known to hold no '&' (the copy of a padded text saw none).
[[gnu::always_inline]] inline bool PutLine(const Drawing& drawing, bool continuation,
                                           std::string_view text, bool padded,
                                           OutputFile& output) {
  const OutputFile::ShortLineEnd lineEnd = output.shortLineEnd();
  const size_t size = (drawing.leadingMargin ? kMargin.size() : 0) + drawing.columns.size() +
                      drawing.glyphSize + drawing.arrowBytes +
                      (drawing.trailingMargin ? kMargin.size() : 0) +
                      (continuation ? kContinuationMark.size() : 0) + text.size() +
                      lineEnd.size;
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
    bool ampersand = true;
    at = padded ? bytescan::CopyPaddedSeeing(at, text.data(), text.size(), '&', ampersand)
                : bytescan::CopyShort(at, text.data(), text.size());
    std::memcpy(at, lineEnd.bytes, 2);
    output.Commit(at + lineEnd.size);
    return ampersand;
  }
  if (drawing.leadingMargin) output.Put(kMargin);
  output.Put(drawing.columns);
  if (drawing.glyphSize > 0) output.Put(std::string_view(drawing.glyphs, drawing.glyphSize));
  output.Put(std::string_view(kArrowRun.data(), drawing.arrowBytes));
  if (drawing.trailingMargin) output.Put(kMargin);
  if (continuation) output.Put(kContinuationMark);
  output.Put(text);
  output.EndLine();
  return true;
}

static_assert(offsetof(StructureKeyword, vertical) ==
                  offsetof(StructureKeyword, glyphs) + sizeof StructureKeyword::glyphs,
              "eight bytes can be read at an entry's glyphs");

// The vertical glyph of the loop blocks (DO WHILE, FOR, SCAN, WHILE).
inline constexpr char kLoopVertical = '\xBA';

// The vertical glyphs and column fillers of entries 0..count-1.
inline std::string_view Columns(const GlyphColumns& columns, int count) {
  // Never a null view: the bytes are copied from it even when there are none.
  if (count <= 0) return columns.first(0);
  return columns.first(count > kGlyphStackSize ? kGlyphStackSize : count);
}

// The length of each entry's glyphs (they never change).
inline constexpr std::array<uint8_t, kMaxStructureKeywords> kGlyphLength = [] {
  constexpr StructureKeywordTable kTable = BuiltInStructureKeywordTable();
  std::array<uint8_t, kMaxStructureKeywords> lengths{};
  for (int k = 0; k < kMaxStructureKeywords; ++k) {
    const char* glyphs = kTable[static_cast<size_t>(k)].glyphs;
    uint8_t n = 0;
    while (n < sizeof kTable[static_cast<size_t>(k)].glyphs && glyphs[n] != '\0') ++n;
    lengths[static_cast<size_t>(k)] = n;
  }
  return lengths;
}();

// Number of open blocks inside the innermost loop: the loop is the highest
// entry from depth-1 down to 1 that holds the loop glyph, else entry 0.
inline int BlocksInsideInnermostLoop(const GlyphColumns& columns, int depth) {
  int loop = 0;
  for (int k = depth - 1; k >= 1; --k) {
    if (columns.glyph(k) == kLoopVertical) {
      loop = k;
      break;
    }
  }
  int inside = depth - 1 - loop;
  return inside < 0 ? 0 : inside;
}

// Blocks opened while all 64 entries are in use are only counted in
// run.glyphOverflow: they get no column of their own, so everything inside them
// is drawn in the column just right of the 64th block, and their closing
// keywords take the count down again before any drawn block is closed. The
// depth therefore never leaves 0..kGlyphStackSize and the drawing is right
// again once the deep blocks have closed.
[[gnu::always_inline]] inline bool WriteDiagramKeywordLine(std::string_view text,
                                                           OutputFile& output,
                                                           const FormatSettings& settings,
                                                           const LineState& line, RunState& run,
                                                           bool padded) {
  int depth = DrawnDepth(run);
  const int index = line.cls.KeywordIndex;
  Drawing drawing;
  drawing.leadingMargin = HasLeadingMargin(index, run);

  const StructureKeyword& entry = settings.keywords[static_cast<size_t>(index)];
  const uint8_t role = kKeywordRoles[static_cast<size_t>(index)];
  const bool procedureLine = role == kRoleProcedure;
  // EXIT, LOOP and RETURN change no column: they point at the innermost
  // drawn loop, or the left edge.
  int skip = 0;
  if (role == kRoleToLoop) {
    skip = BlocksInsideInnermostLoop(run.glyphs, depth);
  } else if (role == kRoleReturn) {
    skip = depth;
  }
  const bool ownColumnOnStack = MoveDiagramColumns(entry, line, run, depth);

  depth -= skip;
  // A closing keyword draws every block that still encloses it; any other
  // keyword all but the block in whose column its glyphs stand.
  // A procedure line that opens no column stands right of every column.
  const bool opens = entry.action == ChangeAfter && entry.amount > 0;
  const bool drawAll =
      entry.action == ChangeBefore || !ownColumnOnStack || (procedureLine && !opens);
  drawing.columns = Columns(run.glyphs, drawAll ? depth : depth - 1);
  drawing.glyphs = entry.glyphs;  // the glyphs and the vertical: eight bytes
  drawing.glyphSize = kGlyphLength[static_cast<size_t>(index)];
  if (line.rule == RuleClassOpen && opens && ownColumnOnStack)
    run.classGlyphs = static_cast<int8_t>(depth);
  const int arrows = skip > 0 ? skip : 0;
  drawing.arrowBytes = static_cast<size_t>(arrows) * kArrowExtension.size();
  depth += arrows;
  run.glyphDepth = static_cast<int8_t>(depth);
  return PutLine(drawing, line.inContinuation, text, padded, output);
}

}  // namespace diagram

// Writes one line of class `line.cls` with its drawing, updating the open
// blocks in `run`. `padded`: bytescan::kPadding bytes after the text can be
// read.
void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run,
                            bool padded = false);

// WriteActionDiagramLine inline, for the line loop under /G. The usual line
// is no keyword line: its columns between two margins. Returns false when
// the text is known to hold no '&'.
[[gnu::always_inline]] inline bool WriteDiagramLineInline(std::string_view text,
                                                          OutputFile& output,
                                                          const FormatSettings& settings,
                                                          const LineState& line, RunState& run,
                                                          bool padded) {
  const int index = line.cls.KeywordIndex;
  if (line.cls.Has(KeywordLine) && index >= 0 && index < kMaxStructureKeywords) {
    return diagram::WriteDiagramKeywordLine(text, output, settings, line, run, padded);
  }
  const int depth = diagram::DrawnDepth(run);
  run.glyphDepth = static_cast<int8_t>(depth);
  diagram::Drawing drawing;
  drawing.columns = run.glyphs.first(depth);
  drawing.leadingMargin = diagram::HasLeadingMargin(index, run);
  drawing.trailingMargin = true;
  return diagram::PutLine(drawing, line.inContinuation, text, padded, output);
}

#endif  // XBFMT_FORMAT_ACTION_DIAGRAM_H_
