// Space squeezing: each run of blanks in the code part is cut to its last
// character, and that one goes too unless it is needed to keep the
// characters on either side apart. Strings and the && comment are copied as
// they stand. The line never grows.
#include "rewrite/rewrites.h"
#include "rewrite/text_classes.h"

namespace {

using rewrite::At;
using rewrite::IsAlnum;
using rewrite::IsOperatorChar;
using rewrite::IsQuote;

constexpr int kNone = -1;  // no character: the start or the end of the line

// ".)]'&*": characters after which a blank keeps a following word apart.
bool IsClosing(int c) {
  return c == '.' || c == ')' || c == ']' || c == '\'' || c == '&' || c == '*';
}

bool IsAlnumChar(int c) { return c >= 0 && IsAlnum(static_cast<unsigned char>(c)); }
bool IsOperator(int c) { return c >= 0 && IsOperatorChar(static_cast<unsigned char>(c)); }

// Whether a blank stays between the last character written (prev) and the
// character after it in the input (next). Neither is white space.
bool BlankStays(int prev, int next) {
  if (IsAlnumChar(prev) && IsAlnumChar(next)) return true;
  if (prev >= 0 && IsQuote(static_cast<unsigned char>(prev)) && IsAlnumChar(next)) return true;
  if (IsClosing(prev) && next != kNone && !IsOperator(next)) return true;
  switch (next) {
    case '"':
    case '\'':
      return IsAlnumChar(prev);
    case '(':
    case '_':
      return prev == '.' || IsAlnumChar(prev);
    case '&':
      return true;
    case '.':
      return !IsOperator(prev) && prev != ',' && prev != '(';
    default:
      return false;
  }
}

}  // namespace

void SqueezeLine(std::string& line) {
  static std::string out;  // NewLine
  const size_t size = line.size();
  rewrite::ReserveScratch(out, size + 1, "NewLine", 1889);
  out.clear();
  int prev = kNone;
  size_t i = 0;
  while (i < size) {
    unsigned char c = At(line, i);
    if (IsQuote(c)) {
      size_t end = rewrite::SkipString(line, i);
      out.append(line, i, end - i);
      prev = At(line, end - 1);
      i = end;
    } else if (rewrite::StartsComment(line, i)) {
      out.append(line, i, size - i);
      i = size;
    } else if (rewrite::IsWhiteSpace(c)) {
      int next = i + 1 < size ? At(line, i + 1) : kNone;
      if (next != kNone && rewrite::IsWhiteSpace(static_cast<unsigned char>(next))) {
        // Only the last blank of a run can stay.
      } else if (BlankStays(prev, next)) {
        out.push_back(static_cast<char>(c));
        prev = c;
      }
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
      prev = c;
      ++i;
    }
  }
  if (out.size() >= size + 1) FailAssertion("(CopyDest-NewLine) < NewLineSize", 1991);
  // Blanks are only ever taken out: the same size means the same line.
  if (out.size() == size || !rewrite::KeepsLineStart(line, out)) return;
  line.assign(out);
}
