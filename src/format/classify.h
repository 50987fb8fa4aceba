// Line classification: strip the old indentation and action-diagram glyphs,
// then tell what kind of line the text is.
#ifndef XBFMT_FORMAT_CLASSIFY_H_
#define XBFMT_FORMAT_CLASSIFY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/leader.h"

enum LineFlag : uint8_t {
  KeywordLine = 1,     // begins with a structure keyword
  CommentLine = 2,     // a comment line (IsCommentLine)
  InlineComment = 4,   // holds "&&"
  BackslashLine = 8,   // begins with a backslash
  Continued = 16,      // last significant character before "&&" is ';'
  DirectiveLine = 32,  // a comment line whose second character is '#'
};

struct LineClassRecord {
  uint8_t flags = 0;
  int8_t KeywordIndex = 0;  // valid when KeywordLine; -1 when withdrawn
  bool Has(LineFlag flag) const { return (flags & flag) != 0; }
  void Set(LineFlag flag) { flags = static_cast<uint8_t>(flags | flag); }
  void Clear(LineFlag flag) { flags = static_cast<uint8_t>(flags & ~flag); }
};

bool IsCommentLine(std::string_view text);

// Length of the run of letters, '.' and '_' at the start of `text`, but at
// least `minimum` (the end of the text counts while below the minimum).
uint16_t LeadingWordLength(std::string_view text, size_t minimum);

// Index into the structure keyword table of the keyword that begins `text`, or -1.
// A keyword's word must end there: not before '_', nor before an assignment.
int FindStructureKeyword(std::string_view text);

// True when the first character after `wordEnd` that is not white space
// begins an assignment: '=' but not "==", or ":=", "+=", "-=", "*=", "/=".
// A leading word so followed is a variable, whatever its name.
bool FollowedByAssignment(std::string_view text, size_t wordEnd);

// True when `text`, a statement's start, is an operating-system command:
// "!" or the word RUN (not assigned to), then the command's own text.
bool IsRunCommand(std::string_view text);

// Number of characters of `text` that structure keyword `index`, found at
// its start, takes: its whole name, or the abbreviation.
size_t KeywordExtent(std::string_view text, int index);

// Fills `lineClass` for `text`. `inContinuation`: the line before was
// Continued outside a SELECT statement (no keyword is looked for then).
void ClassifyLine(std::string_view text, LineClassRecord& lineClass, bool inTextBlock,
                  bool inContinuation);

#endif  // XBFMT_FORMAT_CLASSIFY_H_
