// The optional rewrites of a code line's text. Each works on the text after
// its leader, in place, and may grow it (the string grows; nothing is cut).
// The formatter calls them in this order: expansion, case, compression,
// squeezing, operator spacing before then after, comment alignment. Each
// takes a scratch string of the caller's for the line it builds, so the
// steady state allocates nothing.
#ifndef XBFMT_FORMAT_REWRITES_H_
#define XBFMT_FORMAT_REWRITES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/keyword_file.h"
#include "format/settings.h"
#include "format/state.h"
#include "format/text_classes.h"

enum class ExpandMode { Expand, Compress };

// The rewrites below that take `from` keep line[0, from) as it is and
// rewrite the rest as a line of its own. They do not look at how the next
// run reads the line's start: RewriteKeepingLineStart does. Each returns true
// when it changed the line; `scratch` then holds the line as it was.

// /X and /U.
bool ExpandCompressKeywords(std::string& line, ExpandMode mode, const KeywordTables& words,
                            std::string& scratch, size_t from = 0);
// The length of the run of letters, '.' and '_' at line[r]: the part of a
// token the keyword tables are searched for.
size_t KeywordRunLength(std::string_view line, size_t r);
// The new text of the token at line[r], whose keyword run is `length` long:
// set in `text` and `count`, true when the token is replaced (by an
// expansion, perhaps equal to itself, or a compression).
bool RewriteKeywordToken(const KeywordTables& words, std::string_view line, size_t r,
                         size_t length, ExpandMode mode, const char*& text, size_t& count);
// Characters of ExpandWords[head], the first of the entries that begin with
// the same `length` characters, that an abbreviation of that length expands
// to.
size_t ExpansionLength(const KeywordTables& words, int head, size_t length);
// /K with /V. Keywords found followed by '=' are appended to `assigned`.
void ConvertKeywordCase(std::string& line, const FormatSettings& settings,
                        const KeywordTables& words, std::vector<const char*>* assigned);
// /K for the token at line[p]: the position after it.
size_t ConvertTokenCase(std::string& line, size_t p, const FormatSettings& settings,
                        const KeywordTables& words, std::vector<const char*>* assigned);
// /D. Whether the last blank of a run stays between the last character kept
// (`prev`) and the one after the run (`next`); -1 for the start or the end.
// `slashComments`: "//" and "/*" begin comments (Harbour), so a blank keeps
// a '/' apart from a '/' or '*' after it.
constexpr bool SqueezeKeepsBlank(int prev, int next, bool slashComments = false) {
  constexpr int kNone = -1;
  if (slashComments && prev == '/' && (next == '/' || next == '*')) return true;
  // ".)]'&*": characters after which a blank keeps a following word apart.
  auto closing = [](int c) {
    return c == '.' || c == ')' || c == ']' || c == '\'' || c == '&' || c == '*';
  };
  auto alnum = [](int c) { return c >= 0 && rewrite::IsAlnum(static_cast<unsigned char>(c)); };
  auto op = [](int c) { return c >= 0 && rewrite::IsOperatorChar(static_cast<unsigned char>(c)); };
  if (alnum(prev) && alnum(next)) return true;
  if (prev >= 0 && rewrite::IsQuote(static_cast<unsigned char>(prev)) && alnum(next)) return true;
  if (closing(prev) && next != kNone && !op(next)) return true;
  switch (next) {
    case '"':
    case '\'':
      return alnum(prev);
    case '(':
    case '_':
      return prev == '.' || alnum(prev);
    case '&':
      return true;
    case '.':
      return !op(prev) && prev != ',' && prev != '(';
    default:
      return false;
  }
}
bool SqueezeLine(std::string& line, std::string& scratch, size_t from = 0,
                 bool slashComments = false);

// The characters of an /A or /B set as tables: the set's characters, and those
// a spacing pass must look at (the set's, '&' and the quotes).
struct SpacingSet {
  bool any = false;
  bool inSet[256] = {};
  bool special[256] = {};
};
SpacingSet MakeSpacingSet(const char* set, size_t size);
// Whether a spacing pass puts a space before (/B) or after (/A) the set's
// character `ch`, whose neighbours in the line are `prev` and `next` (-1: the
// line ends there; for /B the start of the text spaced counts as a blank,
// for /A as no character). UnlessKeyLine: a space goes in unless the line
// mentions KEY (IsKeyLine).
enum class SpaceVerdict : uint8_t { No, Yes, UnlessKeyLine };
SpaceVerdict SpaceBeforeVerdict(unsigned char ch, int prev, int next);
SpaceVerdict SpaceAfterVerdict(unsigned char ch, int prev, int next);
// True when the line holds the letters KEY in any case, anywhere.
bool IsKeyLine(std::string_view line);
// /A (before false) and /B (before true).
bool SpaceOperatorPass(std::string& line, const SpacingSet& set, bool before,
                       std::string& scratch, size_t from = 0);

// The context in which the next run reads the line now being formatted.
inline rewrite::LineContext ContextOf(const LineState& state, const FormatSettings& settings) {
  return {!state.inContinuation, !state.statementGoesOn, state.cls.Has(Continued),
          settings.ActionDiagram != 0, settings.dialect};
}

// Applies `apply(text, from)`, a rewrite above, to `text`. Where the next run
// would read the rewritten line's start otherwise than the line's (another
// structure keyword or none, a comment, a leader, a command), the start is
// kept and only the rest is rewritten: the keyword and the single blank
// after it (`squeezesBlanks`: the last of the blanks) for squeezing and
// spacing, the leading token for /X and /U. Should even that change the
// reading, the line stays as it was. `apply` returns what the rewrite does
// and leaves the old text in `scratch`, the rewrite's own; `before` is the
// caller's. A line the rewrite leaves alone costs no copy.
template <class Apply>
void RewriteKeepingLineStart(std::string& text, const rewrite::LineContext& context,
                             rewrite::LeadKept kept, bool squeezesBlanks, std::string& before,
                             std::string& scratch, Apply&& apply) {
  if (!apply(text, 0)) return;
  if (rewrite::KeepsLineStart(scratch, text, context)) return;
  before.assign(scratch);
  text.assign(before);
  const size_t lead = rewrite::LeadLength(before, context, kept);
  if (lead == 0 || lead >= text.size()) return;
  size_t from = lead;
  while (from < text.size() && rewrite::IsWhiteSpace(rewrite::At(text, from))) ++from;
  const bool keyword =
      kept == rewrite::LeadKept::KeywordAndBlank && rewrite::ReadLineStart(before, context).keyword >= 0;
  if (squeezesBlanks && keyword && from > lead + 1) {
    text.erase(lead, from - lead - 1);  // the one blank that stays: the run's last
    from = lead + 1;
  }
  // The blanks taken out above are a change too: the reading is checked
  // whether or not the rest changes.
  apply(text, from);
  if (!rewrite::KeepsLineStart(before, text, context)) text.assign(before);
}

// /M: moves the && comment to the running comment column `cursor` for a line
// written at `level`, and moves the column on.
void AlignInlineComment(std::string& line, int level, const FormatSettings& settings,
                        const LineState& state, uint8_t& cursor, std::string& scratch);

#endif  // XBFMT_FORMAT_REWRITES_H_
