#include "format/leader.h"

#include <array>
#include <cstdint>

#include "base/chars.h"
#include "format/diagram_glyphs.h"
#include "format/structure_keywords.h"

namespace {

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

constexpr LeaderGlyphs kGlyphs = MakeLeaderGlyphs();
static_assert(kGlyphs.arrowLine == static_cast<unsigned char>(diagram::kArrowExtension[0]),
              "the arrow extensions continue the arrow heads' line");

bool IsGlyphPair(unsigned char first, unsigned char second) {
  for (int k = 0; k < kGlyphs.pairCount; ++k)
    if (kGlyphs.pairs[static_cast<size_t>(k)][0] == first &&
        kGlyphs.pairs[static_cast<size_t>(k)][1] == second)
      return true;
  return false;
}

// A keyword's text follows its glyphs directly, and every keyword begins
// with a letter.
bool BeginsWord(std::string_view line, size_t at) {
  return at < line.size() && IsLetter(static_cast<unsigned char>(line[at]));
}

}  // namespace

size_t SkipLeader(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    const uint8_t role = kGlyphs.role[c];
    if (role == 0) break;  // the usual case: the text begins
    if (role & kBlank) {
      ++i;
    } else if ((role & kVertical) &&
               (i + 1 == line.size() || IsWhiteSpace(static_cast<unsigned char>(line[i + 1])))) {
      ++i;
    } else if ((role & kPairFirst) && i + 1 < line.size() &&
               IsGlyphPair(c, static_cast<unsigned char>(line[i + 1])) && BeginsWord(line, i + 2)) {
      i += 2;
    } else if (role & kArrowHead) {
      // The word after the arrow may be another arrow's head ("v" is a
      // letter): the loop goes on, so the text left never begins with a
      // piece of drawing, and a second run reads it as the first did.
      size_t end = i + 1;
      while (end < line.size() && static_cast<unsigned char>(line[end]) == kGlyphs.arrowLine) ++end;
      if (end == i + 1 || !BeginsWord(line, end)) break;
      i = end;
    } else {
      break;
    }
  }
  return i;
}
