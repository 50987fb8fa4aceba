#include "format/leader.h"

#include "base/chars.h"

namespace leader {
namespace {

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

size_t SkipDrawing(std::string_view line, size_t from) {
  size_t i = from;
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

}  // namespace leader
