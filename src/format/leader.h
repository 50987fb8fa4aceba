// The leader of a line: the old indentation and the action-diagram drawing
// in front of its text.
#ifndef XBFMT_FORMAT_LEADER_H_
#define XBFMT_FORMAT_LEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_scan.h"
#include "base/chars.h"
#include "format/diagram_glyphs.h"
#include "format/structure_keywords.h"

namespace leader {

// What a byte can be in a drawing, as flags.
enum LeaderRole : uint8_t {
  kBlank = 1,      // white space
  kVertical = 2,   // a block's vertical line, or the continuation mark's
  kPairFirst = 4,  // the first byte of a keyword's glyph pair
  kArrowHead = 8,  // the head of an EXIT, LOOP or RETURN arrow
};

// The glyph pairs, arrow heads and vertical lines, taken from the structure
// keyword table: whatever the diagram draws, and only that, is a leader.
struct LeaderGlyphs {
  std::array<uint8_t, 256> role{};
  // Keyword glyph pairs: both bytes drawn (the SQL keywords draw blanks).
  std::array<std::array<unsigned char, 2>, kStructureKeywordCount> pairs{};
  int pairCount = 0;
  // The double line that follows an arrow head and makes its extensions.
  unsigned char arrowLine = 0;
};

constexpr LeaderGlyphs MakeLeaderGlyphs() {
  LeaderGlyphs glyphs;
  for (int c = 0; c < 256; ++c)
    if (IsWhiteSpace(static_cast<unsigned char>(c))) glyphs.role[static_cast<size_t>(c)] = kBlank;
  auto mark = [&glyphs](unsigned char c, LeaderRole role) {
    glyphs.role[c] = static_cast<uint8_t>(glyphs.role[c] | role);
  };
  mark(static_cast<unsigned char>(diagram::kContinuationGlyph), kVertical);
  for (const StructureKeyword& entry : kBuiltInStructureKeywords) {
    const auto first = static_cast<unsigned char>(entry.glyphs[0]);
    const auto second = static_cast<unsigned char>(entry.glyphs[1]);
    if (entry.vertical != ' ') mark(static_cast<unsigned char>(entry.vertical), kVertical);
    if (first == 0 || first == ' ') continue;
    if (first < 0x80) {  // an arrow: an ASCII head and a run of one line glyph
      mark(first, kArrowHead);
      glyphs.arrowLine = second;
    } else if (entry.glyphs[2] == '\0') {
      bool known = false;
      for (int k = 0; k < glyphs.pairCount; ++k)
        known = known || (glyphs.pairs[static_cast<size_t>(k)][0] == first &&
                          glyphs.pairs[static_cast<size_t>(k)][1] == second);
      if (!known) glyphs.pairs[static_cast<size_t>(glyphs.pairCount++)] = {first, second};
      mark(first, kPairFirst);
    }
  }
  return glyphs;
}

// One copy in each unit that reads it (an inline variable here meets a fault of
// the mingw linker with link-time optimisation).
constexpr LeaderGlyphs kGlyphs = MakeLeaderGlyphs();
static_assert(kGlyphs.arrowLine == static_cast<unsigned char>(diagram::kArrowExtension[0]),
              "the arrow extensions continue the arrow heads' line");

// SkipLeader past the blanks: from the first byte at `from`, a piece of drawing.
size_t SkipDrawing(std::string_view line, size_t from);

}  // namespace leader

// Offset of the line's text: past the white space and the pieces of drawing
// that the action diagram writes, and nothing else. A vertical glyph counts
// when a blank or the end of the line follows it; a keyword's glyph pair, or
// an arrow head with its run of double lines, when a word begins right after
// it. Any other byte, high bytes included, is text. Inline: the usual leader
// is blanks alone, or nothing. kPadded: bytescan::kPadding bytes after the
// line can be read.
template <bool kPadded = false>
[[gnu::always_inline]] inline size_t SkipLeader(std::string_view line) {
  // A padded line has a first byte to look at even when it is empty.
  if (!kPadded && line.empty()) return 0;
  const uint8_t role = leader::kGlyphs.role[static_cast<unsigned char>(line.data()[0])];
  if (role == 0 || line.empty()) return 0;
  size_t i = 0;
  if (role & leader::kBlank) {
    i = bytescan::FirstNotBlank<kPadded>(line.data(), line.size());
    if (i == line.size() || leader::kGlyphs.role[static_cast<unsigned char>(line[i])] == 0)
      return i;
  }
  return leader::SkipDrawing(line, i);
}

#endif  // XBFMT_FORMAT_LEADER_H_
