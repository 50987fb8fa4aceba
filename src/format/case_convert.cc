// Keyword case conversion: listed keywords take their table spelling, other
// tokens optionally go to upper or lower case. The line keeps its length.
#include <cstring>

#include "format/classify.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"
#include "format/text_classes.h"

using rewrite::At;
using rewrite::IsTokenChar;

size_t ConvertTokenCase(std::string& line, size_t p, const FormatSettings& settings,
                        const KeywordTables& words, std::vector<const char*>* assigned) {
  const int index = words.FindCapWord(line, p, assigned);
  if (index >= 0) {
    // The entry matched its whole length at p, so it fits exactly.
    const char* word = words.CapWords[index];
    const size_t length = std::strlen(word);
    std::memcpy(line.data() + p, word, length);
    return p + length;
  }
  const size_t size = line.size();
  const size_t start = p;
  while (p < size && IsTokenChar(At(line, p))) ++p;
  if (settings.TokensUpper) {
    for (size_t i = start; i < p; ++i) line[i] = static_cast<char>(rewrite::FoldUpper(At(line, i)));
  } else if (settings.TokensLower) {
    for (size_t i = start; i < p; ++i) line[i] = static_cast<char>(rewrite::FoldLower(At(line, i)));
  }
  return p;
}

namespace {

// Converts the line; stops at the inline comment.
void Convert(std::string& line, const FormatSettings& settings, const KeywordTables& words,
             std::vector<const char*>* assigned) {
  const size_t size = line.size();
  size_t p = 0;
  while (p < size) {
    unsigned char c = At(line, p);
    if (IsTokenChar(c)) {
      p = ConvertTokenCase(line, p, settings, words, assigned);
    } else if (rewrite::IsQuote(c)) {
      p = rewrite::SkipString(line, p);
    } else if (rewrite::StartsComment(line, p)) {
      return;
    } else {
      ++p;
      while (p < size && !rewrite::kTokenScanStops[At(line, p)]) ++p;
    }
  }
}

}  // namespace

void ConvertKeywordCase(std::string& line, const FormatSettings& settings,
                        const KeywordTables& words, std::vector<const char*>* assigned) {
  if (line.empty()) return;
  const char first = line[0];
  Convert(line, settings, words, assigned);
  // "V" before a double line would become the arrow head "v", which the next
  // run strips as a leader.
  if (SkipLeader(line) != 0) line[0] = first;
}
