#include "format/classify.h"

#include <array>
#include <cstring>

#include "base/chars.h"
#include "format/structure_keywords.h"

namespace {

// IsCommentLine, in this unit inline: ClassifyLine asks it of every line.
inline bool IsComment(std::string_view text) {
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

}  // namespace

bool IsCommentLine(std::string_view text) { return IsComment(text); }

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

// The assignment operators that make a leading word a variable: "=" alone
// (not "==", a comparison) and these two-character ones.
constexpr std::string_view kCompoundAssignments[] = {":=", "+=", "-=", "*=", "/="};

}  // namespace

bool FollowedByAssignment(std::string_view text, size_t wordEnd) {
  size_t at = wordEnd;
  while (at < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size()) return false;
  if (text[at] == '=') return at + 1 >= text.size() || text[at + 1] != '=';
  const std::string_view rest = text.substr(at, 2);
  for (std::string_view op : kCompoundAssignments)
    if (rest == op) return true;
  return false;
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

namespace {

// Facts about the names, worked out at compile time: they never change, only
// the amounts do.
struct NameIndex {
  // For each pair of first letters (A-Z, folded), the entries whose names
  // begin with them: the first one and how many (none for most pairs).
  uint8_t pairStart[26][26];
  uint8_t pairCount[26][26];
  uint8_t nameLength[kStructureKeywordCount];
};

constexpr NameIndex MakeNameIndex() {
  NameIndex result{};
  for (int k = 0; k < kStructureKeywordCount; ++k) {
    const char* name = kBuiltInStructureKeywords[k].name;
    const unsigned first = static_cast<unsigned>(name[0] - 'A');
    const unsigned second = static_cast<unsigned>(name[1] - 'A');
    if (result.pairCount[first][second]++ == 0)
      result.pairStart[first][second] = static_cast<uint8_t>(k);
    uint8_t length = 0;
    while (name[length] != '\0') ++length;
    result.nameLength[k] = length;
  }
  return result;
}

constexpr NameIndex kNames = MakeNameIndex();

// The index depends on these: every name starts with two letters A-Z, and
// the entries that share them stand together.
constexpr bool NamesFitTheIndex() {
  for (int k = 0; k < kStructureKeywordCount; ++k) {
    const char* name = kBuiltInStructureKeywords[k].name;
    if (name[0] < 'A' || name[0] > 'Z' || name[1] < 'A' || name[1] > 'Z') return false;
    const int start = kNames.pairStart[name[0] - 'A'][name[1] - 'A'];
    const int count = kNames.pairCount[name[0] - 'A'][name[1] - 'A'];
    if (k < start || k >= start + count) return false;
  }
  return true;
}
static_assert(NamesFitTheIndex());

// The letter's position in A-Z after folding, or 26 or more for any other byte.
constexpr unsigned LetterPosition(char c) {
  return static_cast<unsigned>(FoldUpper(static_cast<unsigned char>(c))) - 'A';
}

// The characters of a leading word (see LeadingWordLength).
constexpr bool IsWordCharacter(unsigned char c) { return IsLetter(c) || c == '.' || c == '_'; }

// The characters after which a keyword's word has ended: a blank, '!', '('.
constexpr bool EndsKeywordWord(unsigned char c) {
  return c == ' ' || c == '\t' || c == '!' || c == '(';
}

// Whether `text`, whose first two letters agree with entry `index`'s name,
// begins with that keyword. The first n characters of text and name must
// agree, n being the entry's compared length or the leading word's length
// (at least 4) if that is shorter: an abbreviation. The end of text or name
// counts as a character of its own. After them the text ends or goes on with
// a character that ends a keyword, or, after an abbreviation, with a letter or
// digit; but not with an assignment (see FollowedByAssignment): that is a
// variable of the keyword's name. The word's length is found while comparing:
// past the fourth character, the first one outside the word ends the
// comparison.
bool BeginsWithKeyword(std::string_view text, int index) {
  const StructureKeyword& entry = kBuiltInStructureKeywords[index];
  const size_t length = entry.length;
  const size_t nameLength = kNames.nameLength[index];
  size_t n = length;
  for (size_t k = 2; k < length; ++k) {
    const bool textEnded = k >= text.size();
    if (k >= 4 && (textEnded || !IsWordCharacter(static_cast<unsigned char>(text[k])))) {
      n = k;
      break;
    }
    const bool nameEnded = k >= nameLength;
    if (textEnded || nameEnded) return textEnded && nameEnded;
    if (FoldUpper(static_cast<unsigned char>(text[k])) != static_cast<unsigned char>(entry.name[k]))
      return false;
  }
  if (n >= text.size()) return true;  // the text ends with the keyword
  const unsigned char next = static_cast<unsigned char>(text[n]);
  if (EndsKeywordWord(next)) return !FollowedByAssignment(text, n);
  return n < length && (IsLetter(next) || IsDigit(next));
}

}  // namespace

int FindStructureKeyword(std::string_view text) {
  // Every name starts with two letters, so only the entries that share the
  // text's first two letters can match; most texts are ruled out by that one
  // look. Of those the first in table order wins.
  if (text.size() < 2) return -1;
  const unsigned first = LetterPosition(text[0]);
  const unsigned second = LetterPosition(text[1]);
  if (first >= 26 || second >= 26) return -1;
  const int start = kNames.pairStart[first][second];
  const int end = start + kNames.pairCount[first][second];
  for (int index = start; index < end; ++index)
    if (BeginsWithKeyword(text, index)) return index;
  return -1;
}

void ClassifyLine(std::string_view text, LineClassRecord& lineClass, bool inTextBlock,
                  bool inContinuation) {
  lineClass.flags = 0;
  lineClass.KeywordIndex = 0;
  const bool backslash = !text.empty() && text[0] == '\\';
  const bool comment = IsComment(text);
  if (backslash) lineClass.Set(BackslashLine);
  if (comment) lineClass.Set(CommentLine);
  if (comment && text.size() >= 2 && text[1] == '#') lineClass.Set(DirectiveLine);
  if (!comment && !backslash && !inContinuation) {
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
