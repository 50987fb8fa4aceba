// Operator spacing: a space before (or after) each character of the pass's
// set, unless a blank is already there, the character is half of a
// two-character operator or of an arrow, or of an empty pair "()", or it is a
// plus or minus sign in a line that mentions KEY (key labels such as ALT+F1).
#include <cstring>

#include "cli/options.h"
#include "format/rewrites.h"
#include "format/text_classes.h"

namespace {

using rewrite::At;
using rewrite::IsOperatorChar;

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

// Any white-space byte counts as a blank already there, as it does for
// squeezing: were a CR, VT or FF inside a line not counted, it would get a
// space beside it, and the next run with /D would squeeze the pair down to
// that space, changing the line again.
bool IsBlank(unsigned char c) { return rewrite::IsWhiteSpace(c); }

// Whether the line mentions KEY, looked up when first asked: only a plus or
// minus sign that would get a space needs to know.
class KeyLine {
 public:
  explicit KeyLine(std::string_view line) : line_(line) {}
  bool operator()() {
    if (known_ < 0) known_ = IsKeyLine(line_) ? 1 : 0;
    return known_ == 1;
  }

 private:
  std::string_view line_;
  int known_ = -1;
};

bool SpaceBefore(std::string_view line, size_t r, KeyLine& keyLine) {
  unsigned char ch = At(line, r);
  unsigned char prev = r > 0 ? At(line, r - 1) : ' ';
  if (IsBlank(prev)) return false;
  if ((ch == '+' || ch == '-') && keyLine()) return false;
  if (ch == ')' && prev == '(') return false;
  if (IsOperatorChar(ch) && IsOperatorChar(prev)) return false;
  if (ch == '-' && r + 1 < line.size() && line[r + 1] == '>') return false;
  return true;
}

bool SpaceAfter(std::string_view line, size_t r, KeyLine& keyLine) {
  unsigned char ch = At(line, r);
  if (r + 1 >= line.size()) return false;
  unsigned char next = At(line, r + 1);
  if (IsBlank(next)) return false;
  if ((ch == '+' || ch == '-') && keyLine()) return false;
  if (ch == '(' && next == ')') return false;
  if (IsOperatorChar(ch) && IsOperatorChar(next)) return false;
  if (ch == '>' && r > 0 && line[r - 1] == '-') return false;
  return true;
}

// A pass's set as tables of 256 flags: the set's characters, and those that
// need a look (the set's, '&' and the quotes; runs of other characters are
// copied in one piece). The set ends at its NUL, so a NUL byte of the line is
// never in it. Rebuilt only when the set changes.
struct CharTables {
  char source[sizeof Options.SpaceBefore];
  bool valid = false;
  bool any = false;
  bool inSet[256];
  bool special[256];
};

const CharTables& TablesFor(const char* set, bool before) {
  static CharTables cache[2];
  CharTables& t = cache[before ? 1 : 0];
  if (t.valid && std::memcmp(t.source, set, sizeof t.source) == 0) return t;
  std::memcpy(t.source, set, sizeof t.source);
  t.valid = true;
  t.any = false;
  std::memset(t.inSet, 0, sizeof t.inSet);
  for (size_t i = 0; i < sizeof t.source && set[i] != '\0'; ++i) {
    t.inSet[static_cast<unsigned char>(set[i])] = true;
    t.any = true;
  }
  for (int c = 0; c < 256; ++c) t.special[c] = t.inSet[c] || c == '&' || c == '"' || c == '\'';
  return t;
}

}  // namespace

void SpaceOperatorPass(std::string& line, bool before) {
  const char* set = before ? Options.SpaceBefore : Options.SpaceAfter;
  const CharTables& tables = TablesFor(set, before);
  if (!tables.any) return;
  const bool* inSet = tables.inSet;
  const bool* special = tables.special;
  static std::string out;  // NewLine: the spaced line, once a space goes in
  const size_t size = line.size();
  rewrite::ReserveScratch(out, 2 * size + 1, "NewLine", 1712);
  const std::string_view in(line);
  KeyLine keyLine(in);
  bool changed = false;
  size_t copied = 0;  // in[0, copied) is accounted for in `out`
  auto spaceAt = [&](size_t at) {
    if (!changed) out.clear();
    changed = true;
    out.append(in, copied, at - copied);
    out.push_back(' ');
    copied = at;
  };
  size_t r = 0;
  while (r < size) {
    unsigned char c = At(in, r);
    if (inSet[c]) {
      if (before && SpaceBefore(in, r, keyLine)) spaceAt(r);
      if (!before && SpaceAfter(in, r, keyLine)) spaceAt(r + 1);
      ++r;
    } else if (rewrite::StartsComment(in, r)) {
      break;
    } else if (rewrite::IsQuote(c)) {
      r = rewrite::SkipString(in, r);
    } else {
      ++r;
      while (r < size && !special[At(in, r)]) ++r;
    }
  }
  if (!changed) return;
  out.append(in, copied, size - copied);
  if (out.size() >= 2 * size + 1) FailAssertion("(CopyDest-NewLine) < NewLineSize", 1809);
  if (!rewrite::KeepsLineStart(in, out)) return;
  line.assign(out);
}
