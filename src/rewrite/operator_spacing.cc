// Operator spacing: a space before (or after) each character of the pass's
// set, unless a blank is already there, the character is half of a
// two-character operator or of an arrow, or of an empty pair "()", or it is a
// plus or minus sign in a line that mentions KEY (key labels such as ALT+F1).
#include <cstring>

#include "frontend/options.h"
#include "rewrite/rewrites.h"
#include "rewrite/text_classes.h"

namespace {

using rewrite::At;
using rewrite::IsOperatorChar;

bool InSet(const char* set, size_t setSize, unsigned char c) {
  return std::memchr(set, c, setSize) != nullptr;
}

// True when the line holds the letters KEY in any case, anywhere.
bool IsKeyLine(std::string_view line) {
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if (rewrite::FoldUpper(At(line, i)) == 'K' && rewrite::FoldUpper(At(line, i + 1)) == 'E' &&
        rewrite::FoldUpper(At(line, i + 2)) == 'Y') {
      return true;
    }
  }
  return false;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

bool SpaceBefore(std::string_view line, size_t r, bool keyLine) {
  unsigned char ch = At(line, r);
  unsigned char prev = r > 0 ? At(line, r - 1) : ' ';
  if (IsBlank(prev)) return false;
  if (keyLine && (ch == '+' || ch == '-')) return false;
  if (ch == ')' && prev == '(') return false;
  if (IsOperatorChar(ch) && IsOperatorChar(prev)) return false;
  if (ch == '-' && r + 1 < line.size() && line[r + 1] == '>') return false;
  return true;
}

bool SpaceAfter(std::string_view line, size_t r, bool keyLine) {
  unsigned char ch = At(line, r);
  if (r + 1 >= line.size()) return false;
  unsigned char next = At(line, r + 1);
  if (IsBlank(next)) return false;
  if (keyLine && (ch == '+' || ch == '-')) return false;
  if (ch == '(' && next == ')') return false;
  if (IsOperatorChar(ch) && IsOperatorChar(next)) return false;
  if (ch == '>' && r > 0 && line[r - 1] == '-') return false;
  return true;
}

}  // namespace

void SpaceOperatorPass(std::string& line, bool before) {
  const char* set = before ? Options.SpaceBefore : Options.SpaceAfter;
  const void* setEnd = std::memchr(set, '\0', sizeof Options.SpaceBefore);
  const size_t setSize =
      setEnd ? static_cast<size_t>(static_cast<const char*>(setEnd) - set) : sizeof Options.SpaceBefore;
  if (setSize == 0) return;
  static std::string out;  // NewLine
  const size_t size = line.size();
  rewrite::ReserveScratch(out, 2 * size + 1, "NewLine", 1712);
  out.clear();
  const bool keyLine = IsKeyLine(line);
  size_t r = 0;
  while (r < size) {
    unsigned char c = At(line, r);
    if (InSet(set, setSize, c)) {
      if (before && SpaceBefore(line, r, keyLine)) out.push_back(' ');
      out.push_back(static_cast<char>(c));
      if (!before && SpaceAfter(line, r, keyLine)) out.push_back(' ');
      ++r;
    } else if (rewrite::StartsComment(line, r)) {
      out.append(line, r, size - r);
      break;
    } else if (rewrite::IsQuote(c)) {
      size_t end = rewrite::SkipString(line, r);
      out.append(line, r, end - r);
      r = end;
    } else {
      out.push_back(static_cast<char>(c));
      ++r;
    }
  }
  if (out.size() >= 2 * size + 1) FailAssertion("(CopyDest-NewLine) < NewLineSize", 1809);
  line.assign(out);
}
