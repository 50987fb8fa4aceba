#include "format/action_diagram.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/byte_scan.h"
#include "format/classify.h"
#include "format/diagram_glyphs.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"

namespace {

static_assert(offsetof(StructureKeyword, vertical) ==
                  offsetof(StructureKeyword, glyphs) + sizeof StructureKeyword::glyphs,
              "eight bytes can be read at an entry's glyphs");

using diagram::kArrowExtension;
// The vertical glyph of the loop blocks (DO WHILE, FOR, SCAN, WHILE).
constexpr char kLoopVertical = '\xBA';

// The vertical glyphs and column fillers of entries 0..count-1.
std::string_view Columns(const GlyphColumns& columns, int count) {
  if (count <= 0) return {};
  return columns.first(count > kGlyphStackSize ? kGlyphStackSize : count);
}

// The length of each entry's glyphs (they never change).
constexpr std::array<uint8_t, kMaxStructureKeywords> kGlyphLength = [] {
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
int BlocksInsideInnermostLoop(const GlyphColumns& columns, int depth) {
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

}  // namespace

// Blocks opened while all 64 entries are in use are only counted in
// run.glyphOverflow: they get no column of their own, so everything inside them
// is drawn in the column just right of the 64th block, and their closing
// keywords take the count down again before any drawn block is closed. The
// depth therefore never leaves 0..kGlyphStackSize and the drawing is right
// again once the deep blocks have closed.
void WriteDiagramKeywordLine(std::string_view text, OutputFile& output,
                             const FormatSettings& settings, const LineState& line, RunState& run,
                             bool padded) {
  int depth = diagram::DrawnDepth(run);
  const int index = line.cls.KeywordIndex;
  diagram::Drawing drawing;
  drawing.leadingMargin = diagram::HasLeadingMargin(index, run);

  const StructureKeyword& entry = settings.keywords[static_cast<size_t>(index)];
  const uint8_t role = diagram::kKeywordRoles[static_cast<size_t>(index)];
  const bool procedureLine = role == diagram::kRoleProcedure;
  // EXIT, LOOP and RETURN change no column: they point at the innermost
  // drawn loop, or the left edge.
  int skip = 0;
  if (role == diagram::kRoleToLoop) {
    skip = BlocksInsideInnermostLoop(run.glyphs, depth);
  } else if (role == diagram::kRoleReturn) {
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
  diagram::PutLine(drawing, line.inContinuation, text, padded, output);
}

void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run,
                            bool padded) {
  WriteDiagramLineInline(text, output, settings, line, run, padded);
}
