#include "format/classify.h"

#include <array>
#include <cstring>

#include "base/chars.h"
#include "format/structure_keywords.h"

uint16_t LeadingWordLength(std::string_view text, size_t minimum) {
  // Below the minimum every character counts, the end of the text too; from
  // there the run of letters, '.' and '_' goes on. Saturates rather than wraps.
  size_t count = minimum < UINT16_MAX ? minimum : UINT16_MAX;
  while (count < text.size() && count < UINT16_MAX) {
    unsigned char c = static_cast<unsigned char>(text[count]);
    if (!IsLetter(c) && c != '.' && c != '_') break;
    ++count;
  }
  return static_cast<uint16_t>(count);
}

namespace {

// The commands whose text goes to the operating system as written: a mark
// that stands alone, and words that a blank, '/' (RUN/N) or the end follows.
constexpr std::string_view kRunMarks = "!";
constexpr std::string_view kRunWords[] = {"RUN"};

}  // namespace

bool IsRunCommand(std::string_view text) {
  if (text.empty()) return false;
  if (kRunMarks.find(text[0]) != std::string_view::npos) return true;
  for (std::string_view word : kRunWords) {
    if (text.size() < word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i)
      same = FoldUpper(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(word[i]);
    if (!same) continue;
    if (text.size() == word.size()) return true;
    const auto next = static_cast<unsigned char>(text[word.size()]);
    if ((IsWhiteSpace(next) || next == '/') && !FollowedByAssignment(text, word.size()))
      return true;
  }
  return false;
}

size_t KeywordExtent(std::string_view text, int index) {
  const size_t word = LeadingWordLength(text, 4);
  const size_t length = kBuiltInStructureKeywords[index].length;
  const size_t n = word < length ? word : length;
  return n < text.size() ? n : text.size();
}

