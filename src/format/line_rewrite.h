// The rewrites of a code line's text as a whole: the passes one after
// another (the reference), and a single pass over the line that gives the
// same text and the same warnings for the lines it takes.
#ifndef XBFMT_FORMAT_LINE_REWRITE_H_
#define XBFMT_FORMAT_LINE_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/rewrites.h"
#include "format/settings.h"
#include "format/text_classes.h"

// The enabled rewrites of a code line, in their fixed order, each over the
// whole line and each with the line-start guard (RewriteKeepingLineStart).
// Keywords used as variables are appended to `assigned`, in order.
// `before` and `scratch` are the caller's, kept across lines.
void RewriteByPasses(std::string& text, const rewrite::LineContext& context,
                     const FormatSettings& settings, const SpacingSet& spaceBefore,
                     const SpacingSet& spaceAfter, std::string& before, std::string& scratch,
                     std::vector<const char*>& assigned);

// The same rewrites in one pass: the line is split once into tokens,
// numbers, strings, the blanks and operators between them and the comment;
// each token's new text (expansion, case, compression, and the warnings the
// case search gives) is looked up once in a table of the tokens seen so far;
// the pieces between tokens and numbers are squeezed and spaced in place; a
// short line seen before in the same context comes whole from a table of
// lines. The line-start guard is checked on the texts the passes would have
// made, as far as they decide it; where it would keep a start, or where a
// line holds what the single pass does not follow (a date literal, a leader,
// a very long line), Rewrite declines and the caller runs the passes.
class OnePassRewriter {
 public:
  OnePassRewriter(const FormatSettings& settings, const SpacingSet& spaceBefore,
                  const SpacingSet& spaceAfter);
  ~OnePassRewriter();
  OnePassRewriter(const OnePassRewriter&) = delete;
  OnePassRewriter& operator=(const OnePassRewriter&) = delete;

  // False when the settings hold something the single pass does not follow
  // (case entries of other characters than a token's and digits, spacing
  // sets with a token's characters, quotes, '&' or '{'): every line then
  // takes the passes.
  bool usable() const { return usable_; }

  // Rewrites `text` (not empty, no comment line) as RewriteByPasses would
  // and appends the same warnings to `assigned`; false, with `text` and
  // `assigned` untouched, when the line must take the passes.
  bool Rewrite(std::string& text, const rewrite::LineContext& context,
               std::vector<const char*>& assigned);
  // The same from `line` into `result`, which may be another string (its
  // text then replaced) or the one `line` views; `result` is untouched when
  // false is returned. `line` must stay put meanwhile.
  bool Rewrite(std::string_view line, std::string& result, const rewrite::LineContext& context,
               std::vector<const char*>& assigned);
  // The same, with `result` set to view the new text: `line` itself, or the
  // rewriter's own storage until its next Rewrite.
  bool Rewrite(std::string_view line, std::string_view& result, const rewrite::LineContext& context,
               std::vector<const char*>& assigned);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool usable_ = false;
};

// A single-pass rewriter kept from one text to the next: it is made once,
// and its tables stay warm (what it writes never depends on what it saw
// before). It is made for the settings it is first asked for and made anew
// for another settings object; the settings must not change meanwhile. One
// formatter at a time may use it.
class RewriterKeep {
 public:
  OnePassRewriter& For(const FormatSettings& settings, const SpacingSet& spaceBefore,
                       const SpacingSet& spaceAfter);

 private:
  const FormatSettings* settings_ = nullptr;
  const KeywordTables* words_ = nullptr;
  std::unique_ptr<OnePassRewriter> rewriter_;
};

#endif  // XBFMT_FORMAT_LINE_REWRITE_H_
