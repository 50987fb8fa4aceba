// Recognition of the structure keyword at the start of a text, by the
// structure keyword table compiled into an index of its names.
#ifndef XBFMT_FORMAT_KEYWORD_MATCH_H_
#define XBFMT_FORMAT_KEYWORD_MATCH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_scan.h"
#include "base/chars.h"
#include "format/structure_keywords.h"

// Whether text[at] begins an assignment: '=' but not "==", or ":=" and
// Clipper's compound assignments "+=", "-=", "*=", "/=", "%=", "^=", "**=".
inline bool StartsAssignment(std::string_view text, size_t at) {
  if (at >= text.size()) return false;
  const char c = text[at];
  const bool equalsNext = at + 1 < text.size() && text[at + 1] == '=';
  if (c == '=') return !equalsNext;
  if (equalsNext)
    return c == ':' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '^';
  return c == '*' && at + 2 < text.size() && text[at + 1] == '*' && text[at + 2] == '=';
}

// True when the first character after `wordEnd` that is not white space
// begins an assignment (StartsAssignment). A leading word so followed is a
// variable, whatever its name.
inline bool FollowedByAssignment(std::string_view text, size_t wordEnd) {
  size_t at = wordEnd;
  while (at < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[at]))) ++at;
  return StartsAssignment(text, at);
}

namespace keyword_match {

// Facts about the names, worked out at compile time: they never change, only
// the amounts do. The first two letters and the fourth character pick the
// entries to try; a name is then matched eight bytes at a time past its first
// two letters: bytes 2 to 9 of text and name as little-endian words (byte k
// at bits 8(k-2)).
struct Entry {
  uint64_t name;       // the name's bytes 2..9, zero past its end
  uint64_t fold;       // 0xDF under a letter (folds a-z onto A-Z), 0xFF under a blank
  uint64_t nameBytes;  // 0xFF under each byte of the name
  uint64_t compared;   // 0xFF under each byte compared (bytes 2 to length - 1)
  uint8_t length;      // characters compared
  // Where a text that matches all `length` characters ends its leading word
  // within them: at the name's blank from the fifth character on, if any.
  uint8_t matchEnd;
};

// Position 26 stands for every byte that is no letter (and for the end of
// the text), and begins no name.
constexpr unsigned kNoLetter = 26;
constexpr unsigned kClasses = kNoLetter + 1;
// The rows of the tables below are kRow wide (a shift, not a multiply, finds one).
constexpr unsigned kRow = 32;

// The entries that may match texts of one pair of first letters and one
// class of fourth character, in table order. An entry that compares four
// characters or more needs the text's fourth to be its own: a letter, or the
// end of a three-letter name, which is no letter. The shorter ones are in
// every class of their pair.
constexpr int kMaxCandidates = 2;
struct Candidates {
  uint8_t count;
  uint8_t index[kMaxCandidates];
  uint8_t unused;  // four bytes a list
};

struct NameIndex {
  // Each byte's letter position in A-Z after folding, or kNoLetter.
  uint8_t letter[256];
  // For each pair of first letters (A-Z, folded), its group of candidate
  // lists, 1 up; 0 for the pairs that begin no name (most).
  uint8_t group[kClasses][kRow];
  Candidates candidates[kStructureKeywordCount + 1][kRow];
  Entry entries[kStructureKeywordCount];
  // LowBytes(k) for k = 0..8.
  uint64_t lowBytes[9];
  bool fits;  // every list has room for its entries
};

// The low `bytes` bytes of a word set (0 to 8 of them).
constexpr uint64_t LowBytes(size_t bytes) {
  return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
}

constexpr NameIndex MakeNameIndex() {
  NameIndex result{};
  result.fits = true;
  for (unsigned c = 0; c < 256; ++c)
    result.letter[c] = static_cast<uint8_t>(IsLetter(static_cast<unsigned char>(c))
                                                ? FoldUpper(static_cast<unsigned char>(c)) - 'A'
                                                : kNoLetter);
  for (size_t k = 0; k <= 8; ++k) result.lowBytes[k] = LowBytes(k);
  uint8_t groups = 0;
  for (int k = 0; k < kStructureKeywordCount; ++k) {
    const StructureKeyword& keyword = kBuiltInStructureKeywords[k];
    uint8_t& group = result.group[keyword.name[0] - 'A'][keyword.name[1] - 'A'];
    if (group == 0) group = ++groups;
    const auto fourth = static_cast<unsigned char>(keyword.name[3]);
    for (unsigned c = 0; c < kClasses; ++c) {
      if (keyword.length >= 4 && c != result.letter[fourth]) continue;
      Candidates& list = result.candidates[group][c];
      if (list.count == kMaxCandidates) {
        result.fits = false;
        continue;
      }
      list.index[list.count++] = static_cast<uint8_t>(k);
    }
    Entry& entry = result.entries[k];
    for (size_t at = 2; at < 10 && at < sizeof keyword.name && keyword.name[at] != '\0'; ++at) {
      const auto c = static_cast<unsigned char>(keyword.name[at]);
      const unsigned shift = static_cast<unsigned>(8 * (at - 2));
      entry.name |= uint64_t{c} << shift;
      entry.fold |= uint64_t{IsLetter(c) ? 0xDFu : 0xFFu} << shift;
      entry.nameBytes |= uint64_t{0xFF} << shift;
    }
    entry.compared = LowBytes(keyword.length >= 2 ? keyword.length - 2u : 0u);
    entry.length = keyword.length;
    entry.matchEnd = keyword.length;
    for (size_t at = keyword.length; at > 4; --at)
      if (keyword.name[at - 1] == ' ') entry.matchEnd = static_cast<uint8_t>(at - 1);
  }
  return result;
}

inline constexpr NameIndex kNames = MakeNameIndex();

// The index depends on these: every name starts with two letters A-Z, its
// fourth character is a letter or its end, and what is compared after the
// first two fits in one word: names of upper-case letters and blanks,
// compared over 2 to 10 characters, of which only the first nine can be the
// name's.
constexpr bool NamesFitTheIndex() {
  if (!kNames.fits) return false;
  for (int k = 0; k < kStructureKeywordCount; ++k) {
    const StructureKeyword& keyword = kBuiltInStructureKeywords[k];
    const char* name = keyword.name;
    if (name[0] < 'A' || name[0] > 'Z' || name[1] < 'A' || name[1] > 'Z') return false;
    if (name[2] == '\0' ? name[3] != '\0' : (name[3] != '\0' && (name[3] < 'A' || name[3] > 'Z')))
      return false;
    if (keyword.length < 2 || keyword.length > 10) return false;
    for (char c : keyword.name)
      if (c != '\0' && c != ' ' && (c < 'A' || c > 'Z')) return false;
  }
  return true;
}
static_assert(NamesFitTheIndex());

// The characters after which a keyword's word has ended: a blank, '!', '('.
constexpr bool EndsKeywordWord(unsigned char c) {
  return c == ' ' || c == '\t' || c == '!' || c == '(';
}

// Whether the text goes on after a match of entry `index` over its first n
// characters as a keyword does.
[[gnu::always_inline]] inline bool EndsAsKeyword(std::string_view text, size_t n, size_t length) {
  if (n >= text.size()) return true;  // the text ends with the keyword
  const unsigned char next = static_cast<unsigned char>(text[n]);
  if (EndsKeywordWord(next)) {
    // A letter after the blank (the usual line) begins no assignment.
    if (n + 1 < text.size() && IsLetter(static_cast<unsigned char>(text[n + 1]))) return true;
    return !FollowedByAssignment(text, n);
  }
  return n < length && (IsLetter(next) || IsDigit(next));
}

// An entry matches when the first n characters of text and name agree, n
// being the entry's compared length or the leading word's length (at least
// 4) if that is shorter: an abbreviation. The end of text or name counts as
// a character of its own. After them the text ends or goes on with a
// character that ends a keyword, or, after an abbreviation, with a letter or
// digit; but not with an assignment (see FollowedByAssignment): that is a
// variable of the keyword's name. Only the entries that the text's first two
// letters and fourth character pick are tried, in table order (see
// Candidates); most texts are ruled out by the first two. `first` is the
// text's first block: bytescan::BlockAt(text.data(), text.size(), 0), or a
// whole block whose bytes past the text's end may be anything.
[[gnu::always_inline]] inline int Find(std::string_view text, bytescan::Block first) {
  if (text.size() < 2) return -1;
  const uint8_t group = kNames.group[kNames.letter[static_cast<unsigned char>(text[0])]]
                                    [kNames.letter[static_cast<unsigned char>(text[1])]];
  if (group == 0) return -1;
  const unsigned fourth =
      text.size() > 3 ? kNames.letter[static_cast<unsigned char>(text[3])] : kNoLetter;
  const Candidates& list = kNames.candidates[group][fourth];
  if (list.count == 0) return -1;
  const uint64_t textBytes = bytescan::Bytes2To9(first);
  // 0xFF under each byte of the text.
  const uint64_t present = kNames.lowBytes[text.size() - 2 < 8 ? text.size() - 2 : 8];
  size_t wordEnd = 0;  // not known yet
  for (int k = 0; k < list.count; ++k) {
    const int index = list.index[k];
    const Entry& entry = kNames.entries[index];
    // Bytes that differ, a text or name ending where the other does not included.
    const uint64_t differ =
        ((((textBytes & entry.fold) ^ entry.name) & present) | (present ^ entry.nameBytes)) &
        entry.compared;
    // The whole name: the leading word ends where the name's first word
    // does (a letter is a word's, a blank is not).
    if (differ == 0) {
      if (EndsAsKeyword(text, entry.matchEnd, entry.length)) return index;
      continue;
    }
    if (wordEnd == 0) {
      // Where the leading word ends, at 4 or after: the first byte from the
      // fifth on that is no letter, '.' or '_', or the text's end. Only the
      // first ten characters can count.
      const size_t blockBytes =
          text.size() < bytescan::kBlockSize ? text.size() : bytescan::kBlockSize;
      const uint32_t notWord = (~bytescan::WordMask(first) | (0xFFFFu << blockBytes)) & 0xFFF0;
      wordEnd = notWord != 0 ? bytescan::LowestBit(notWord) : 16;
    }
    // An abbreviation: the name's first characters, as far as the word goes.
    if ((differ & kNames.lowBytes[wordEnd - 2 < 8 ? wordEnd - 2 : 8]) != 0) continue;
    const size_t n = entry.length < wordEnd ? entry.length : wordEnd;
    if (EndsAsKeyword(text, n, entry.length)) return index;
  }
  return -1;
}

}  // namespace keyword_match

#endif  // XBFMT_FORMAT_KEYWORD_MATCH_H_
