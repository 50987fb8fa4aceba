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
#include <vector>

#include "format/keyword_file.h"
#include "format/settings.h"
#include "format/state.h"

enum class ExpandMode { Expand, Compress };

// /X and /U.
void ExpandCompressKeywords(std::string& line, ExpandMode mode, const KeywordTables& words,
                            std::string& scratch);
// Characters of ExpandWords[head], the first of the entries that begin with
// the same `length` characters, that an abbreviation of that length expands
// to.
size_t ExpansionLength(const KeywordTables& words, int head, size_t length);
// /K with /V. Keywords found followed by '=' are appended to `assigned`.
void ConvertKeywordCase(std::string& line, const FormatSettings& settings,
                        const KeywordTables& words, std::vector<const char*>* assigned);
// /D.
void SqueezeLine(std::string& line, std::string& scratch);

// The characters of an /A or /B set as tables: the set's characters, and those
// a spacing pass must look at (the set's, '&' and the quotes).
struct SpacingSet {
  bool any = false;
  bool inSet[256] = {};
  bool special[256] = {};
};
SpacingSet MakeSpacingSet(const char* set, size_t size);
// /A (before false) and /B (before true).
void SpaceOperatorPass(std::string& line, const SpacingSet& set, bool before,
                       std::string& scratch);

// /M: moves the && comment to the running comment column `cursor` for a line
// written at `level`, and moves the column on.
void AlignInlineComment(std::string& line, int level, const FormatSettings& settings,
                        const LineState& state, uint8_t& cursor, std::string& scratch);

#endif  // XBFMT_FORMAT_REWRITES_H_
