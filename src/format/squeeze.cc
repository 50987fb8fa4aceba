// Space squeezing: each run of blanks in the code part is cut to its last
// character, and that one goes too unless it is needed to keep the
// characters on either side apart. Strings and the && comment are copied as
// they stand. The line never grows.
#include "format/rewrites.h"
#include "format/text_classes.h"

namespace {

using rewrite::At;
using rewrite::IsQuote;

// The characters the squeezing loop stops at; runs of others stay as they are.
constexpr rewrite::ByteSet kLooked = rewrite::ByteSet::Of(
    [](unsigned char c) { return IsQuote(c) || c == '&' || c == '{' || rewrite::IsWhiteSpace(c); });

constexpr int kNone = -1;  // no character: the start or the end of the line

}  // namespace

bool SqueezeLine(std::string& line, std::string& out, size_t from, bool slashComments) {
  // `out`: the squeezed line, once a blank goes.
  const size_t size = line.size();
  rewrite::ReserveScratch(out, size + 1, FatalSite::SqueezeLine);
  const std::string_view in(line);
  bool dropped = false;
  size_t copied = 0;  // in[0, copied) is accounted for in `out`
  int prev = kNone;   // the last character kept
  size_t i = from;
  while (i < size) {
    unsigned char c = At(in, i);
    size_t literalEnd = 0;
    if (IsQuote(c)) {
      i = rewrite::SkipString(in, i);
      prev = At(in, i - 1);
    } else if (c == '{' && (literalEnd = rewrite::DateLiteralEnd(in, i)) != 0) {
      i = literalEnd;  // a date literal keeps its blanks
      prev = '}';
    } else if (rewrite::StartsComment(in, i)) {
      break;
    } else if (rewrite::IsWhiteSpace(c)) {
      int next = i + 1 < size ? At(in, i + 1) : kNone;
      // Only the last blank of a run can stay.
      bool stays = !(next != kNone && rewrite::IsWhiteSpace(static_cast<unsigned char>(next))) &&
                   SqueezeKeepsBlank(prev, next, slashComments);
      if (stays) {
        prev = c;
      } else {
        if (!dropped) out.clear();
        dropped = true;
        out.append(in, copied, i - copied);
        copied = i + 1;
      }
      ++i;
    } else {
      ++i;
      while (i < size && !kLooked[At(in, i)]) ++i;
      prev = At(in, i - 1);
    }
  }
  if (!dropped) return false;
  out.append(in, copied, size - copied);
  line.swap(out);
  return true;
}
