// The optional rewrites of a code line's text. Each works on the text after
// its leader, in place, and may grow it (the string grows; nothing is cut).
// The driver calls them in this order: expansion, case, compression,
// squeezing, operator spacing before then after, comment alignment.
#ifndef XBFMT_FORMAT_REWRITES_H_
#define XBFMT_FORMAT_REWRITES_H_

#include <cstddef>
#include <string>

enum class ExpandMode { Expand, Compress };

// /X and /U.
void ExpandCompressKeywords(std::string& line, ExpandMode mode);
// Characters of ExpandWords[head], the first of the entries that begin with
// the same `length` characters, that an abbreviation of that length expands
// to.
size_t ExpansionLength(int head, size_t length);
// /K with /V.
void ConvertKeywordCase(std::string& line);
// /D.
void SqueezeLine(std::string& line);
// /A (before false) and /B (before true).
void SpaceOperatorPass(std::string& line, bool before);
// /M: moves the && comment to the running comment column for a line written
// at `level`; updates Options.CommentCursor.
void AlignInlineComment(std::string& line, int level);

#endif  // XBFMT_FORMAT_REWRITES_H_
