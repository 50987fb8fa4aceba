#include "indent/classify.h"

#include <cstring>

#include "indent/line_output.h"
#include "indent/structure_keywords.h"

LineClassRecord LineClass;

namespace {

bool IsWhite(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char Fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The double horizontal line that follows the arrow heads of EXIT, LOOP and
// RETURN in an action diagram.
constexpr unsigned char kArrowLine = 0xCD;

// Compares the first `n` characters of `text` with `name`, folding the text's
// letters. The end of either counts as lower than any byte; both ending at
// the same place is equality. Result < 0, 0 or > 0 as the text sorts.
int CompareKeyword(std::string_view text, const char* name, size_t n) {
  size_t nameLength = std::strlen(name);
  for (size_t k = 0; k < n; ++k) {
    bool textEnded = k >= text.size();
    bool nameEnded = k >= nameLength;
    if (textEnded || nameEnded) {
      if (textEnded && nameEnded) return 0;
      return textEnded ? -1 : 1;
    }
    unsigned char t = Fold(static_cast<unsigned char>(text[k]));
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
    if (IsWhite(c) || c > 0xA9) {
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
  if (text.size() >= 5 && Fold(static_cast<unsigned char>(text[0])) == 'N' &&
      Fold(static_cast<unsigned char>(text[1])) == 'O' &&
      Fold(static_cast<unsigned char>(text[2])) == 'T' &&
      Fold(static_cast<unsigned char>(text[3])) == 'E' &&
      IsWhite(static_cast<unsigned char>(text[4])))
    return true;
  return false;
}

uint16_t LeadingWordLength(std::string_view text, size_t minimum) {
  size_t count = 0;
  for (;;) {
    if (count < minimum) {
      ++count;  // below the minimum anything counts, the end of the text too
    } else if (count < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[count]);
      if (!IsLetter(c) && c != '.' && c != '_') break;
      ++count;
    } else {
      break;
    }
    if (count == UINT16_MAX) break;  // saturate rather than wrap
  }
  return static_cast<uint16_t>(count);
}

int FindStructureKeyword(std::string_view text) {
  if (text.empty()) return -1;  // sorts before every name
  // At least two characters are compared with every entry, so an entry whose
  // first letter differs decides at once; this spares the full comparison for
  // all but the few entries that share the text's first letter.
  const unsigned char first = Fold(static_cast<unsigned char>(text[0]));
  const size_t w = LeadingWordLength(text, 4);
  for (int index = 0; index < kStructureKeywordCount; ++index) {
    const StructureKeyword& entry = StructureKeywords[index];
    const unsigned char nameFirst = static_cast<unsigned char>(entry.name[0]);
    if (nameFirst < first) continue;
    if (nameFirst > first) return -1;
    size_t n = w < entry.length ? w : entry.length;
    int order = CompareKeyword(text, entry.name, n);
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
  while (codeEnd > 0 && IsWhite(static_cast<unsigned char>(text[codeEnd - 1]))) --codeEnd;
  if (codeEnd > 0 && text[codeEnd - 1] == ';' && !comment) lineClass.Set(Continued);
}
