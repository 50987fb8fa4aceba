// Operator spacing: a space before (or after) each character of the pass's
// set, unless a blank is already there, the character is half of a
// two-character operator, of ":=" or of an arrow, or of an empty pair "()", or it is a
// plus or minus sign in a line that mentions KEY (key labels such as ALT+F1).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/fatal.h"
#include "format/rewrites.h"
#include "format/text_classes.h"

namespace {

using rewrite::At;
using rewrite::IsOperatorChar;

}  // namespace

bool IsKeyLine(std::string_view line) {
  // A byte with bit 5 set is 'k' for 'K' and 'k' only, and so for 'E' and 'Y'.
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if ((At(line, i) | 0x20) == 'k' && (At(line, i + 1) | 0x20) == 'e' &&
        (At(line, i + 2) | 0x20) == 'y') {
      return true;
    }
  }
  return false;
}

namespace {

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

// `from`: where the text being spaced begins (what stands before it is kept).
bool SpaceBefore(std::string_view line, size_t from, size_t r, KeyLine& keyLine) {
  const int prev = r > from ? At(line, r - 1) : ' ';
  const int next = r + 1 < line.size() ? At(line, r + 1) : -1;
  const SpaceVerdict verdict = SpaceBeforeVerdict(At(line, r), prev, next);
  return verdict == SpaceVerdict::Yes || (verdict == SpaceVerdict::UnlessKeyLine && !keyLine());
}

bool SpaceAfter(std::string_view line, size_t from, size_t r, KeyLine& keyLine) {
  const int prev = r > from ? At(line, r - 1) : -1;
  const int next = r + 1 < line.size() ? At(line, r + 1) : -1;
  const SpaceVerdict verdict = SpaceAfterVerdict(At(line, r), prev, next);
  return verdict == SpaceVerdict::Yes || (verdict == SpaceVerdict::UnlessKeyLine && !keyLine());
}

}  // namespace

// The key-line look comes last: only it costs a scan of the line, and the
// verdict does not depend on the order of the checks.
SpaceVerdict SpaceBeforeVerdict(unsigned char ch, int prev, int next) {
  if (prev >= 0 && IsBlank(static_cast<unsigned char>(prev))) return SpaceVerdict::No;
  if (ch == ')' && prev == '(') return SpaceVerdict::No;
  if (IsOperatorChar(ch) && prev >= 0 && IsOperatorChar(static_cast<unsigned char>(prev)))
    return SpaceVerdict::No;
  if (ch == '=' && prev == ':') return SpaceVerdict::No;  // Clipper's assignment ":="
  if (ch == '-' && next == '>') return SpaceVerdict::No;
  return (ch == '+' || ch == '-') ? SpaceVerdict::UnlessKeyLine : SpaceVerdict::Yes;
}

SpaceVerdict SpaceAfterVerdict(unsigned char ch, int prev, int next) {
  if (next < 0) return SpaceVerdict::No;
  if (IsBlank(static_cast<unsigned char>(next))) return SpaceVerdict::No;
  if (ch == '(' && next == ')') return SpaceVerdict::No;
  if (IsOperatorChar(ch) && IsOperatorChar(static_cast<unsigned char>(next))) return SpaceVerdict::No;
  if (ch == ':' && next == '=') return SpaceVerdict::No;
  if (ch == '>' && prev == '-') return SpaceVerdict::No;
  return (ch == '+' || ch == '-') ? SpaceVerdict::UnlessKeyLine : SpaceVerdict::Yes;
}

// The set ends at its NUL, so a NUL byte of the line is never in it.
SpacingSet MakeSpacingSet(const char* set, size_t size) {
  SpacingSet t;
  for (size_t i = 0; i < size && set[i] != '\0'; ++i) {
    t.inSet[static_cast<unsigned char>(set[i])] = true;
    t.any = true;
  }
  // Every formatter makes two: a copy and four stores, not a test a byte.
  std::copy(std::begin(t.inSet), std::end(t.inSet), std::begin(t.special));
  for (const unsigned char c : {'&', '"', '\'', '{'}) t.special[c] = true;
  return t;
}

bool SpaceOperatorPass(std::string& line, const SpacingSet& set, bool before, std::string& out,
                       size_t from) {
  if (!set.any) return false;
  const bool* inSet = set.inSet;
  const bool* special = set.special;
  // `out`: the spaced line, once a space goes in; runs of characters that
  // need no look are copied in one piece.
  const size_t size = line.size();
  rewrite::ReserveScratch(out, 2 * size + 1, FatalSite::SpacingLine);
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
  size_t r = from;
  while (r < size) {
    unsigned char c = At(in, r);
    if (inSet[c]) {
      if (before && SpaceBefore(in, from, r, keyLine)) spaceAt(r);
      if (!before && SpaceAfter(in, from, r, keyLine)) spaceAt(r + 1);
      ++r;
    } else if (rewrite::StartsComment(in, r)) {
      break;
    } else if (rewrite::IsQuote(c)) {
      r = rewrite::SkipString(in, r);
    } else if (c == '{' && rewrite::DateLiteralEnd(in, r) != 0) {
      r = rewrite::DateLiteralEnd(in, r);  // a date literal is not spaced
    } else {
      ++r;
      while (r < size && !special[At(in, r)]) ++r;
    }
  }
  if (!changed) return false;
  out.append(in, copied, size - copied);
  if (out.size() >= 2 * size + 1) Fail(FatalSite::SpacingBound);
  line.swap(out);
  return true;
}
