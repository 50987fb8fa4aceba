#include "indent/classify.h"

#include <array>
#include <cstring>

#include "frontend/chars.h"
#include "indent/line_output.h"
#include "indent/structure_keywords.h"

LineClassRecord LineClass;

namespace {

// The double horizontal line that follows the arrow heads of EXIT, LOOP and
// RETURN in an action diagram.
constexpr unsigned char kArrowLine = 0xCD;

// Compares the first `n` characters of `text` with `name`, folding the text's
// letters; the first `from` of them are known to agree. The end of either
// counts as lower than any byte; both ending at the same place is equality.
// Result < 0, 0 or > 0 as the text sorts.
int CompareKeyword(std::string_view text, const char* name, size_t nameLength, size_t from,
                   size_t n) {
  for (size_t k = from; k < n; ++k) {
    bool textEnded = k >= text.size();
    bool nameEnded = k >= nameLength;
    if (textEnded || nameEnded) {
      if (textEnded && nameEnded) return 0;
      return textEnded ? -1 : 1;
    }
    unsigned char t = FoldUpper(static_cast<unsigned char>(text[k]));
    unsigned char m = static_cast<unsigned char>(name[k]);
    if (t != m) return t < m ? -1 : 1;
  }
  return 0;
}

}  // namespace

size_t SkipLeader(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsWhiteSpace(c) || c > 0xA9) {
      ++i;
    } else if ((c == '<' || c == '^' || c == 'v') && i + 1 < line.size() &&
               static_cast<unsigned char>(line[i + 1]) == kArrowLine) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

bool IsCommentLine(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '*') return true;
  if (text.size() >= 2 && text[0] == '&' && text[1] == '&') return true;
  if (text.size() >= 5 && FoldUpper(static_cast<unsigned char>(text[0])) == 'N' &&
      FoldUpper(static_cast<unsigned char>(text[1])) == 'O' &&
      FoldUpper(static_cast<unsigned char>(text[2])) == 'T' &&
      FoldUpper(static_cast<unsigned char>(text[3])) == 'E' &&
      IsWhiteSpace(static_cast<unsigned char>(text[4])))
    return true;
  return false;
}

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

// Facts about the names, worked out once: they never change, only the
// amounts do.
struct NameIndex {
  // For each byte, the first entry whose name begins with it or a greater one.
  std::array<uint8_t, 256> firstAtOrAfter{};
  std::array<uint8_t, kStructureKeywordCount> nameLength{};
};

const NameIndex& Names() {
  static const NameIndex names = [] {
    NameIndex result;
    for (int k = 0; k < kStructureKeywordCount; ++k)
      result.nameLength[static_cast<size_t>(k)] =
          static_cast<uint8_t>(std::strlen(StructureKeywords[k].name));
    int index = 0;
    for (int c = 0; c < 256; ++c) {
      while (index < kStructureKeywordCount &&
             static_cast<unsigned char>(StructureKeywords[index].name[0]) < c)
        ++index;
      result.firstAtOrAfter[static_cast<size_t>(c)] = static_cast<uint8_t>(index);
    }
    return result;
  }();
  return names;
}

}  // namespace

int FindStructureKeyword(std::string_view text) {
  // Every name has two characters or more and at least two are compared, so
  // a shorter text sorts before every entry, and a text sorts after every
  // entry with smaller first characters and before every entry with greater
  // ones: only the entries that share its first letter need a look, and their
  // second characters decide most comparisons without the full one.
  if (text.size() < 2) return -1;
  const unsigned char first = FoldUpper(static_cast<unsigned char>(text[0]));
  const unsigned char second = FoldUpper(static_cast<unsigned char>(text[1]));
  const NameIndex& names = Names();
  const int start = names.firstAtOrAfter[first];
  if (start == kStructureKeywordCount ||
      static_cast<unsigned char>(StructureKeywords[start].name[0]) != first)
    return -1;
  size_t w = 0;  // the leading word's length (at least 4), found when first needed
  for (int index = start; index < kStructureKeywordCount; ++index) {
    const StructureKeyword& entry = StructureKeywords[index];
    if (static_cast<unsigned char>(entry.name[0]) != first) return -1;
    const unsigned char nameSecond = static_cast<unsigned char>(entry.name[1]);
    if (nameSecond < second) continue;
    if (nameSecond > second) return -1;
    if (w == 0) w = LeadingWordLength(text, 4);
    size_t n = w < entry.length ? w : entry.length;
    int order =
        CompareKeyword(text, entry.name, names.nameLength[static_cast<size_t>(index)], 2, n);
    if (order < 0) return -1;  // the table is sorted: no later entry can match
    if (order > 0) continue;
    if (n >= text.size()) return index;  // the text ends with the keyword
    unsigned char next = static_cast<unsigned char>(text[n]);
    if (next == ' ' || next == '\t' || next == '!' || next == '(' || next == '_') return index;
    if (entry.length > w && (IsLetter(next) || IsDigit(next))) return index;
  }
  return -1;
}

void ClassifyLine(std::string_view text, LineClassRecord& lineClass, bool inTextBlock) {
  lineClass.flags = 0;
  lineClass.KeywordIndex = 0;
  const bool backslash = !text.empty() && text[0] == '\\';
  const bool comment = IsCommentLine(text);
  if (backslash) lineClass.Set(BackslashLine);
  if (comment) lineClass.Set(CommentLine);
  if (comment && text.size() >= 2 && text[1] == '#') lineClass.Set(DirectiveLine);
  if (!comment && !backslash && !InContinuation) {
    int index = FindStructureKeyword(text);
    if (index >= 0) {
      lineClass.Set(KeywordLine);
      lineClass.KeywordIndex = static_cast<int8_t>(index);
    }
  }
  if (inTextBlock || backslash) return;
  if (comment && text[0] != '&') return;
  // The code part ends at the first "&&"; its last significant character is
  // found by walking back from there.
  size_t codeEnd = text.size();
  for (size_t from = 0; from + 1 < text.size();) {
    const void* found = std::memchr(text.data() + from, '&', text.size() - 1 - from);
    if (!found) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    if (text[at + 1] == '&') {
      lineClass.Set(InlineComment);
      codeEnd = at;
      break;
    }
    from = at + 1;
  }
  while (codeEnd > 0 && IsWhiteSpace(static_cast<unsigned char>(text[codeEnd - 1]))) --codeEnd;
  if (codeEnd > 0 && text[codeEnd - 1] == ';' && !comment) lineClass.Set(Continued);
}
