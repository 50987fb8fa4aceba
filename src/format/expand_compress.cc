// Keyword expansion and compression against the ExpandWords table: an
// abbreviation (four or more letters) is written out as far as its candidates
// agree, or a keyword is cut to the shortest abbreviation, not below four
// characters, that tells it apart from its table neighbours.
#include <cstring>

#include "format/classify.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"
#include "format/text_classes.h"

namespace {

using rewrite::At;
using rewrite::FoldUpper;

constexpr size_t kMinAbbreviation = 4;

// Token characters but '#': those of the leading word a keyword can match.
constexpr rewrite::ByteSet kWordChars =
    rewrite::ByteSet::Of([](unsigned char c) { return rewrite::IsTokenChar(c) && c != '#'; });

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
size_t CompressedLength(const KeywordTables& words, int head, size_t length) {
  size_t count = kMinAbbreviation;
  const char* word = words.ExpandWords[head];
  while (count < length) {
    if (head > 0 && SamePrefix(words.ExpandWords[head - 1], word, count)) {
      ++count;
    } else if (head + 1 < words.ExpandWordCount && SamePrefix(words.ExpandWords[head + 1], word, count)) {
      ++count;
    } else {
      break;
    }
  }
  return count;
}

}  // namespace

size_t KeywordRunLength(std::string_view line, size_t r) {
  size_t length = 0;
  while (r + length < line.size() && kWordChars[At(line, r + length)]) ++length;
  return length;
}

bool RewriteKeywordToken(const KeywordTables& words, std::string_view in, size_t r, size_t length,
                         ExpandMode mode, const char*& text, size_t& count) {
  if (length < kMinAbbreviation) return false;
  const int found = words.FindExpandWord(in, r, length);
  if (found < 0) return false;
  int head = found;
  while (head > 0 && SamePrefix(words.ExpandWords[head - 1], words.ExpandWords[found], length)) --head;
  if (mode == ExpandMode::Expand) {
    text = words.ExpandWords[head];
    count = ExpansionLength(words, head, length);
    return true;
  }
  // A match is followed by a delimiter, so it ends where the token does:
  // the first `count` characters stand for the whole token.
  count = CompressedLength(words, head, length);
  text = in.data() + r;
  return count < length;
}

// With no other entry in the run the abbreviation is unique and expands to the
// whole word; otherwise only as far as every candidate agrees.
size_t ExpansionLength(const KeywordTables& words, int head, size_t length) {
  const char* word = words.ExpandWords[head];
  size_t shared = std::strlen(word);
  for (int i = head + 1; i < words.ExpandWordCount && SamePrefix(words.ExpandWords[i], word, length); ++i) {
    size_t common = CommonPrefix(word, words.ExpandWords[i]);
    if (common < shared) shared = common;
  }
  return shared;
}

bool ExpandCompressKeywords(std::string& line, ExpandMode mode, const KeywordTables& words,
                            std::string& out, size_t from) {
  // `out`: the line as rewritten, once a token changes.
  const size_t size = line.size();
  rewrite::ReserveScratch(out, size + 1, FatalSite::BufferStart);
  const std::string_view in(line);
  bool changed = false;
  size_t copied = 0;  // in[0, copied) is accounted for in `out`
  size_t r = from;
  while (r < size) {
    unsigned char c = At(in, r);
    if (rewrite::IsTokenChar(c)) {
      // The token's leading run of letters, '.' and '_', then the rest of it.
      const size_t length = KeywordRunLength(in, r);
      size_t end = r + length;
      while (end < size && rewrite::IsTokenChar(At(in, end))) ++end;
      const char* text = nullptr;
      size_t count = 0;
      if (RewriteKeywordToken(words, in, r, length, mode, text, count)) {
        if (!changed) out.clear();
        changed = true;
        out.append(in, copied, r - copied);
        out.append(text, count);
        copied = end;
      }
      r = end;
    } else if (rewrite::IsQuote(c)) {
      r = rewrite::SkipString(in, r);
    } else if (rewrite::StartsComment(in, r)) {
      break;
    } else {
      // Other characters stay as they are.
      ++r;
      while (r < size && !rewrite::kTokenScanStops[At(in, r)]) ++r;
    }
  }
  if (!changed) return false;
  out.append(in, copied, size - copied);
  if (out == in) return false;
  line.swap(out);
  return true;
}
