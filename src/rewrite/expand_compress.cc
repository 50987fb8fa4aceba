// Keyword expansion and compression against the ExpandWords table: an
// abbreviation (four or more letters) is written out as far as its candidates
// agree, or a keyword is cut to the shortest abbreviation, not below four
// characters, that tells it apart from its table neighbours.
#include <cstring>

#include "indent/classify.h"
#include "rewrite/keyword_file.h"
#include "rewrite/rewrites.h"
#include "rewrite/text_classes.h"

namespace {

using rewrite::At;
using rewrite::FoldUpper;

constexpr size_t kMinAbbreviation = 4;

// Characters that the copy loop must look at: a token, a string, a comment.
bool IsSpecial(unsigned char c) { return rewrite::IsTokenChar(c) || rewrite::IsQuote(c) || c == '&'; }

// True when the first `n` characters of a and b agree, ignoring case; the end
// of a word counts as a character of its own.
bool SamePrefix(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldUpper(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return false;
    if (x == '\0') return true;
  }
  return true;
}

// Length of the common prefix of a and b, ignoring case (identical words
// share their whole length).
size_t CommonPrefix(const char* a, const char* b) {
  size_t i = 0;
  while (a[i] != '\0' && FoldUpper(static_cast<unsigned char>(a[i])) ==
                             FoldUpper(static_cast<unsigned char>(b[i]))) {
    ++i;
  }
  return i;
}

// Number of characters a keyword at the head of its run keeps when
// compressed: the smallest count from four on at which it differs from both
// neighbours; `length` or more means it cannot be shortened.
size_t CompressedLength(int head, size_t length) {
  size_t count = kMinAbbreviation;
  const char* word = ExpandWords[head];
  while (count < length) {
    if (head > 0 && SamePrefix(ExpandWords[head - 1], word, count)) {
      ++count;
    } else if (head + 1 < ExpandWordCount && SamePrefix(ExpandWords[head + 1], word, count)) {
      ++count;
    } else {
      break;
    }
  }
  return count;
}

}  // namespace

// With no other entry in the run the abbreviation is unique and expands to the
// whole word; otherwise only as far as every candidate agrees.
size_t ExpansionLength(int head, size_t length) {
  const char* word = ExpandWords[head];
  size_t shared = std::strlen(word);
  for (int i = head + 1; i < ExpandWordCount && SamePrefix(ExpandWords[i], word, length); ++i) {
    size_t common = CommonPrefix(word, ExpandWords[i]);
    if (common < shared) shared = common;
  }
  return shared;
}

void ExpandCompressKeywords(std::string& line, ExpandMode mode) {
  static std::string copy;  // BufferStart
  rewrite::ReserveScratch(copy, line.size() + 1, "BufferStart", 2154);
  copy.assign(line);
  const std::string_view in(copy);
  const size_t size = in.size();
  line.clear();
  size_t r = 0;
  while (r < size) {
    unsigned char c = At(in, r);
    if (rewrite::IsTokenChar(c)) {
      size_t end = r + 1;
      while (end < size && rewrite::IsTokenChar(At(in, end))) ++end;
      // A match is followed by a delimiter, so it ends where the token does.
      size_t length = LeadingWordLength(in.substr(r), 0);
      int found = length >= kMinAbbreviation ? FindExpandWord(in, r, length) : -1;
      if (found >= 0) {
        int head = found;
        while (head > 0 && SamePrefix(ExpandWords[head - 1], ExpandWords[found], length)) --head;
        if (mode == ExpandMode::Expand) {
          line.append(ExpandWords[head], ExpansionLength(head, length));
          r = end;
          continue;
        }
        size_t count = CompressedLength(head, length);
        if (count < length) {
          line.append(in, r, count);
          r = end;
          continue;
        }
      }
      line.append(in, r, end - r);
      r = end;
    } else if (rewrite::IsQuote(c)) {
      size_t end = rewrite::SkipString(in, r);
      line.append(in, r, end - r);
      r = end;
    } else if (rewrite::StartsComment(in, r)) {
      line.append(in, r, size - r);
      break;
    } else {
      // A run of other characters is copied as one piece.
      size_t end = r + 1;
      while (end < size && !IsSpecial(At(in, end))) ++end;
      line.append(in, r, end - r);
      r = end;
    }
  }
  if (line != in && !rewrite::KeepsLineStart(in, line)) line.assign(in);
}
