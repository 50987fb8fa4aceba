#include "format/action_diagram.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "format/classify.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"

char GlyphStack[kGlyphStackSize];
int8_t GlyphDepth = 0;
int32_t GlyphOverflow = 0;

namespace {

constexpr std::string_view kMargin = "  ";
constexpr std::string_view kColumnFiller = "   ";
constexpr std::string_view kArrowExtension = "\xCD\xCD\xCD\xCD";
constexpr std::string_view kContinuationMark = " \xB3   ";
// The vertical glyph of the loop blocks (DO WHILE, FOR, SCAN, WHILE).
constexpr char kLoopVertical = '\xBA';

// One row of columns, a glyph and the filler each. The filler never changes;
// WriteColumns sets the glyphs of the columns it writes.
constexpr size_t kColumnWidth = 1 + kColumnFiller.size();
constexpr size_t kRowSize = kGlyphStackSize * kColumnWidth;
constinit std::array<char, kRowSize> ColumnRow = [] {
  std::array<char, kRowSize> row{};
  for (size_t column = 0; column < kGlyphStackSize; ++column)
    std::copy(kColumnFiller.begin(), kColumnFiller.end(), row.begin() + column * kColumnWidth + 1);
  return row;
}();

// Writes the vertical glyph and the column filler of entries 0..count-1, as
// one piece.
void WriteColumns(int count, OutputFile& output) {
  if (count <= 0) return;
  if (count > kGlyphStackSize) count = kGlyphStackSize;
  for (int k = 0; k < count; ++k) ColumnRow[static_cast<size_t>(k) * kColumnWidth] = GlyphStack[k];
  output.Put(std::string_view(ColumnRow.data(), static_cast<size_t>(count) * kColumnWidth));
}

// The length of each entry's glyphs (they never change).
constexpr std::array<uint8_t, kStructureKeywordCount> kGlyphLength = [] {
  std::array<uint8_t, kStructureKeywordCount> lengths{};
  for (int k = 0; k < kStructureKeywordCount; ++k) {
    const char* glyphs = kBuiltInStructureKeywords[k].glyphs;
    uint8_t n = 0;
    while (n < sizeof kBuiltInStructureKeywords[k].glyphs && glyphs[n] != '\0') ++n;
    lengths[static_cast<size_t>(k)] = n;
  }
  return lengths;
}();

// Number of open blocks inside the innermost loop: the loop is the highest
// entry from depth-1 down to 1 that holds the loop glyph, else entry 0.
int BlocksInsideInnermostLoop(int depth) {
  int loop = 0;
  for (int k = depth - 1; k >= 1; --k) {
    if (GlyphStack[k] == kLoopVertical) {
      loop = k;
      break;
    }
  }
  int inside = depth - 1 - loop;
  return inside < 0 ? 0 : inside;
}

}  // namespace

void ResetActionDiagram() {
  for (char& c : GlyphStack) c = 0;
  GlyphDepth = 0;
  GlyphOverflow = 0;
}

// Blocks opened while all 64 entries are in use are only counted in
// GlyphOverflow: they get no column of their own, so everything inside them
// is drawn in the column just right of the 64th block, and their closing
// keywords take the count down again before any drawn block is closed. The
// depth therefore never leaves 0..kGlyphStackSize and the drawing is right
// again once the deep blocks have closed.
void WriteActionDiagramLine(std::string_view text, OutputFile& output) {
  int depth = GlyphDepth;
  if (depth < 0) depth = 0;
  if (depth > kGlyphStackSize) depth = kGlyphStackSize;

  const int index = LineClass.KeywordIndex;
  if (index != kKeywordFunction && index != kKeywordProcedure && index != kKeywordReturn) {
    output.Put(kMargin);
  }

  if (LineClass.Has(KeywordLine) && index >= 0 && index < kStructureKeywordCount) {
    const StructureKeyword& entry = StructureKeywords[index];
    int skip = 0;
    if (index == kKeywordExit || index == kKeywordLoop) {
      skip = BlocksInsideInnermostLoop(depth);
    } else if (index == kKeywordFunction || index == kKeywordProcedure) {
      ResetActionDiagram();
      depth = 0;
    } else if (index == kKeywordReturn) {
      skip = depth;
    }

    // A keyword that opens or divides a block without a column of its own
    // stands in the column after the 64th, with every drawn column to its
    // left. EXIT, LOOP and RETURN point at the innermost drawn loop.
    bool ownColumnOnStack = GlyphOverflow == 0 || entry.action == NoChange;
    if (entry.action == ChangeBefore) {
      if (GlyphOverflow > 0) {
        --GlyphOverflow;
      } else if (depth > 0) {
        GlyphStack[--depth] = 0;
      }
    } else if (entry.action == ChangeAfter && entry.amount > 0) {
      if (depth < kGlyphStackSize) {
        GlyphStack[depth++] = entry.vertical;
        ownColumnOnStack = true;
      } else {
        if (GlyphOverflow < INT32_MAX) ++GlyphOverflow;
        ownColumnOnStack = false;
      }
    }

    depth -= skip;
    // A closing keyword draws every block that still encloses it; any other
    // keyword all but the block in whose column its glyphs stand.
    const bool drawAll = entry.action == ChangeBefore || !ownColumnOnStack;
    WriteColumns(drawAll ? depth : depth - 1, output);
    output.Put(std::string_view(entry.glyphs, kGlyphLength[static_cast<size_t>(index)]));
    for (int i = 0; i < skip; ++i) {
      output.Put(kArrowExtension);
      ++depth;
    }
  } else {
    WriteColumns(depth, output);
    output.Put(kMargin);
  }

  GlyphDepth = static_cast<int8_t>(depth);
  if (InContinuation) output.Put(kContinuationMark);
  output.Put(text);
  output.EndLine();
}
