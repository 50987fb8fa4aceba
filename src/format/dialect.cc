#include "format/dialect.h"

#include <span>

#include "base/byte_scan.h"
#include "base/chars.h"
#include "format/keyword_match.h"

namespace {

constexpr bool IsWordByte(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
constexpr bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

unsigned char At(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && IsBlank(At(text, i))) ++i;
  return i;
}

bool StartsComment(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return false;
  const char a = text[i], b = text[i + 1];
  return (a == '/' && (b == '/' || b == '*')) || (a == '&' && b == '&');
}

// The length of the word of the text at `at`: a run of letters, digits and
// '_'.
size_t WordLength(std::string_view text, size_t at) {
  size_t n = 0;
  while (at + n < text.size() && IsWordByte(At(text, at + n))) ++n;
  return n;
}

// Whether the text's word at `at`, `n` long, is the row's word
// `word[0, length)` or, from four letters on, an abbreviation of it.
bool IsRowWord(std::string_view text, size_t at, size_t n, const char* word, size_t length) {
  if (n == 0 || n > length || (n < length && n < 4)) return false;
  for (size_t k = 0; k < n; ++k)
    if (FoldUpper(At(text, at + k)) != static_cast<unsigned char>(word[k])) return false;
  return true;
}

constexpr size_t FirstWordLength(const char* words) {
  size_t length = 0;
  while (words[length] != '\0' && words[length] != ' ') ++length;
  return length;
}

// Whether `text`, whose first word is `firstWord` long, begins with the
// row's words: each word of the text is the row's word or an abbreviation
// of it (IsRowWord).
bool Matches(std::string_view text, size_t firstWord, const DialectKeyword& row) {
  size_t at = 0;
  const char* word = row.words;
  while (true) {
    const size_t length = FirstWordLength(word);
    const size_t n = at == 0 ? firstWord : WordLength(text, at);
    if (!IsRowWord(text, at, n, word, length)) return false;
    at += n;
    if (word[length] == '\0') break;
    word += length + 1;
    const size_t next = SkipBlanks(text, at);
    if (next == at) return false;
    at = next;
  }
  const size_t rest = SkipBlanks(text, at);
  switch (row.tail) {
    case TailAlone:
      return rest == text.size() || StartsComment(text, rest);
    case TailBlank:
      return rest > at && rest < text.size() && !StartsAssignment(text, rest);
    default:
      if (at == text.size()) return true;
      if (!IsBlank(At(text, at)) && text[at] != '(' && text[at] != '!' && !StartsComment(text, at))
        return false;
      return !StartsAssignment(text, rest);
  }
}

constexpr bool FirstWordIs(const char* words, const char* name) {
  size_t k = 0;
  while (name[k] != '\0' && words[k] == name[k]) ++k;
  return name[k] == '\0' && (words[k] == ' ' || words[k] == '\0');
}

// For each dialect, the built-in entries that one of its rows begins with.
struct Extensions {
  bool of[3][kStructureKeywordCount] = {};
};
constexpr Extensions kExtensions = [] {
  Extensions result{};
  for (int d = 0; d < 3; ++d)
    for (const DialectKeyword& row : kDialectKeywords)
      if (row.dialects & (1 << d))
        for (int k = 0; k < kStructureKeywordCount; ++k)
          if (FirstWordIs(row.words, kBuiltInStructureKeywords[k].name) &&
              kBuiltInStructureKeywords[k].name[0] != '\0')
            result.of[d][k] = true;
  return result;
}();

// For each dialect and first letter, the places of its rows in
// kDialectKeywords, in the table's order (which decides between two rows
// that match).
struct RowsByLetter {
  uint8_t count[3][26] = {};
  uint8_t rows[3][26][kDialectKeywordCount] = {};
  uint8_t firstWord[kDialectKeywordCount] = {};  // the length of each row's first word
};
constexpr RowsByLetter kRowsByLetter = [] {
  RowsByLetter result{};
  for (int r = 0; r < kDialectKeywordCount; ++r)
    result.firstWord[r] = static_cast<uint8_t>(FirstWordLength(kDialectKeywords[r].words));
  for (int d = 0; d < 3; ++d)
    for (int r = 0; r < kDialectKeywordCount; ++r)
      if (kDialectKeywords[r].dialects & (1 << d)) {
        const int letter = kDialectKeywords[r].words[0] - 'A';
        result.rows[d][letter][result.count[d][letter]++] = static_cast<uint8_t>(r);
      }
  return result;
}();

// The rows of `dialect` that may begin `text` (by its first letter, which
// the caller has checked is one).
std::span<const uint8_t> RowsFor(std::string_view text, Dialect dialect) {
  const int d = static_cast<int>(dialect);
  const int letter = FoldUpper(At(text, 0)) - 'A';
  return {kRowsByLetter.rows[d][letter], kRowsByLetter.count[d][letter]};
}

}  // namespace

DialectMatch FindDialectKeyword(std::string_view text, Dialect dialect) {
  DialectMatch match;
  if (text.empty() || !IsLetter(At(text, 0))) return match;
  const std::span<const uint8_t> rows = RowsFor(text, dialect);
  if (rows.empty()) return match;  // most lines
  const size_t firstWord = WordLength(text, 0);
  for (const uint8_t r : rows) {
    const DialectKeyword& row = kDialectKeywords[r];
    if (!IsRowWord(text, 0, firstWord, row.words, kRowsByLetter.firstWord[r])) continue;
    if (Matches(text, firstWord, row)) {
      match.entry = row.entry;
      match.rule = row.rule;
      return match;
    }
  }
  return match;
}

bool MayBeginDialectRow(std::string_view text, Dialect dialect) {
  if (text.empty() || !IsLetter(At(text, 0))) return false;
  const std::span<const uint8_t> rows = RowsFor(text, dialect);
  if (rows.empty()) return false;
  const size_t n = WordLength(text, 0);
  for (const uint8_t r : rows) {
    const DialectKeyword& row = kDialectKeywords[r];
    if (IsRowWord(text, 0, n, row.words, kRowsByLetter.firstWord[r])) return true;
  }
  return false;
}

bool DialectExtends(Dialect dialect, int index) {
  return index >= 0 && index < kStructureKeywordCount &&
         kExtensions.of[static_cast<int>(dialect)][index];
}

size_t FindTrailingComment(std::string_view text, bool& openBlock) {
  openBlock = false;
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i + 1 < n) {
    // The next quote or slash, sixteen bytes at a time.
    const bytescan::Block block = bytescan::BlockAt(p, n, i);
    const uint32_t stops = bytescan::EqualMask(block, '"') | bytescan::EqualMask(block, '\'') |
                           bytescan::EqualMask(block, '/');
    if (stops == 0) {
      i += bytescan::kBlockSize;
      continue;
    }
    i += bytescan::LowestBit(stops);
    if (i + 1 >= n) break;  // a last byte begins no comment
    const char c = p[i];
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, i + 1);
      if (close == text.npos) return text.npos;
      i = close + 1;
    } else if (p[i + 1] == '/') {
      return i;
    } else if (p[i + 1] == '*') {
      openBlock = text.find("*/", i + 2) == text.npos;
      return i;
    } else {
      ++i;
    }
  }
  return text.npos;
}

bool IsDumpPragma(std::string_view text, bool begin) {
  // "#pragma", blanks, then BEGINDUMP or ENDDUMP in any case.
  constexpr std::string_view kPragma = "#PRAGMA";
  if (text.size() < kPragma.size()) return false;
  for (size_t k = 0; k < kPragma.size(); ++k)
    if (FoldUpper(At(text, k)) != static_cast<unsigned char>(kPragma[k])) return false;
  const size_t at = SkipBlanks(text, kPragma.size());
  if (at == kPragma.size()) return false;
  const std::string_view word = begin ? "BEGINDUMP" : "ENDDUMP";
  if (text.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (FoldUpper(At(text, at + k)) != static_cast<unsigned char>(word[k])) return false;
  return at + word.size() == text.size() || !IsWordByte(At(text, at + word.size()));
}
