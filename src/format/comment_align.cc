// Inline comment alignment: the && comment moves to a running column,
// `cursor`, which steps right when code pushes a comment further out and
// falls back to the base column when the code becomes short again. The gap is
// filled with tabs up to the running column and with spaces beyond it.
#include "base/text.h"
#include "format/classify.h"
#include "format/rewrites.h"
#include "format/text_classes.h"

namespace {

// Where the scan for the comment must look.
constexpr rewrite::ByteSet kCommentScanStops = rewrite::ByteSet::Of(
    [](unsigned char c) { return c == '"' || c == '\'' || c == '[' || c == '&'; });

// Position of the first "&&" outside quoted and bracketed strings, or npos.
// An "&&" inside a string is part of the string: moving it would change the
// string's text. ("&&" cannot stand inside an array subscript, so brackets
// that hold one are a string.)
size_t FindComment(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"' || c == '\'' || c == '[') {
      size_t close = line.find(c == '[' ? ']' : c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 1;
    } else if (rewrite::StartsComment(line, i)) {
      return i;
    } else {
      ++i;
      while (i < line.size() && !kCommentScanStops[static_cast<unsigned char>(line[i])]) ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void AlignInlineComment(std::string& line, int level, const FormatSettings& settings,
                        const LineState& state, uint8_t& cursorState, std::string& before) {
  size_t amp = FindComment(line);
  if (amp == std::string::npos) return;
  // The line as it came (SaveBuffer): its comment, from `amp` on, goes back
  // after the fill, and the whole of it is kept should the fill change how
  // the line's start is read.
  rewrite::ReserveScratch(before, line.size() + 1, FatalSite::SaveBuffer);
  before.assign(line);
  const uint8_t cursorBefore = cursorState;
  const size_t codeEnd = TrimmedLength(std::string_view(line).substr(0, amp));
  line.resize(codeEnd);

  // A tab size or step of 0 has no meaning here; 1 keeps the arithmetic sound.
  const long tabSize = settings.TabSize == 0 ? 1 : settings.TabSize;
  const long step = settings.CommentStep == 0 ? 1 : settings.CommentStep;
  const long base = settings.CommentColumn;

  long col = static_cast<long>(level < 0 ? 0 : level) * tabSize;
  if (state.inContinuation) col += settings.ContinuationWidth;
  if (line.find('\t') == std::string::npos) {
    col += static_cast<long>(line.size());
  } else {
    for (char c : line) col = c == '\t' ? col + tabSize - col % tabSize : col + 1;
  }

  const long floor = base > col ? base : col;
  if (static_cast<long>(cursorState) - floor > settings.CommentResetGap &&
      !state.cls.Has(CommentLine)) {
    cursorState = settings.CommentColumn;
  }
  const long cursor = cursorState;
  long target = cursor;
  if (col + 2 > target) target += (col + 2 - target + step - 1) / step * step;

  // Tabs while the next tab stop is not past the cursor, then spaces (a
  // space never reaches a tab stop that is not past the cursor): counted
  // first, appended at once.
  size_t tabs = 0, spaces = 0;
  auto more = [&] { return col < target || col % step != base % step; };
  for (long next = col + tabSize - col % tabSize; more() && next <= cursor;
       next = col + tabSize - col % tabSize) {
    ++tabs;
    col = next;
  }
  for (; more(); ++col) ++spaces;
  line.append(tabs, '\t');
  line.append(spaces, ' ');
  cursorState = static_cast<uint8_t>(col % 256);
  line.append(before, amp, std::string::npos);
  // Blanks put between a leading word and its comment can make a keyword of
  // it ("ELSE&&" is no ELSE, "ELSE<tab>&&" is): then the line stays as it
  // was, so that the next run indents it as this one did. (A comment alone on
  // its line only gains a leader, which the next run strips.)
  if (codeEnd > 0 && !rewrite::KeepsLineStart(before, line, ContextOf(state, settings))) {
    line.assign(before);
    cursorState = cursorBefore;
  }
}
