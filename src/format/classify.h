// Line classification: strip the old indentation and action-diagram glyphs,
// then tell what kind of line the text is.
#ifndef XBFMT_FORMAT_CLASSIFY_H_
#define XBFMT_FORMAT_CLASSIFY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_scan.h"
#include "base/chars.h"
#include "format/keyword_match.h"
#include "format/leader.h"
#include "format/structure_keywords.h"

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

inline bool IsCommentLine(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '*') return true;
  if (text.size() >= 2 && text[0] == '&' && text[1] == '&') return true;
  return text.size() >= 5 && FoldUpper(static_cast<unsigned char>(text[0])) == 'N' &&
         FoldUpper(static_cast<unsigned char>(text[1])) == 'O' &&
         FoldUpper(static_cast<unsigned char>(text[2])) == 'T' &&
         FoldUpper(static_cast<unsigned char>(text[3])) == 'E' &&
         IsWhiteSpace(static_cast<unsigned char>(text[4]));
}

// Length of the run of letters, '.' and '_' at the start of `text`, but at
// least `minimum` (the end of the text counts while below the minimum).
uint16_t LeadingWordLength(std::string_view text, size_t minimum);

// Index into the structure keyword table of the keyword that begins `text`, or -1.
// A keyword's word must end there: not before '_', nor before an assignment.
[[gnu::always_inline]] inline int FindStructureKeyword(std::string_view text) {
  return keyword_match::Find(text, bytescan::BlockAt(text.data(), text.size(), 0));
}

// FollowedByAssignment(text, wordEnd): see keyword_match.h.

// True when `text`, a statement's start, is an operating-system command:
// "!" or the word RUN (not assigned to), then the command's own text.
bool IsRunCommand(std::string_view text);

// Number of characters of `text` that structure keyword `index`, found at
// its start, takes: its whole name, or the abbreviation.
size_t KeywordExtent(std::string_view text, int index);

// Whether `c` as a text's first byte may make it a comment line or a
// backslash line.
inline constexpr std::array<bool, 256> kMayBeginCommentOrBackslash = [] {
  std::array<bool, 256> may{};
  for (unsigned char c : {'*', '&', '\\', 'N', 'n'}) may[c] = true;
  return may;
}();
constexpr bool MayBeginCommentOrBackslash(char c) {
  return kMayBeginCommentOrBackslash[static_cast<unsigned char>(c)];
}

// ClassifyLine's first part: what the text's start makes it (a comment,
// directive or backslash line, a keyword line); the other flags are clear.
template <bool kPadded = false>
[[gnu::always_inline]] inline void ClassifyLineStart(std::string_view text,
                                                     LineClassRecord& lineClass,
                                                     bool inContinuation) {
  uint8_t flags = 0;
  int index = 0;
  bool backslash = false;
  bool comment = false;
  // Most lines begin with a byte that begins neither a comment nor a
  // backslash line: one look tells.
  if (!text.empty() && MayBeginCommentOrBackslash(text[0])) {
    backslash = text[0] == '\\';
    comment = IsCommentLine(text);
  }
  if (backslash) flags |= BackslashLine;
  if (comment) flags |= CommentLine;
  if (comment && text.size() >= 2 && text[1] == '#') flags |= DirectiveLine;
  if (!comment && !backslash && !inContinuation) {
    const bytescan::Block first = kPadded ? bytescan::LoadBlock(text.data())
                                          : bytescan::BlockAt(text.data(), text.size(), 0);
    index = keyword_match::Find(text, first);
    if (index >= 0) {
      flags |= KeywordLine;
    } else {
      index = 0;
    }
  }
  lineClass.flags = flags;
  lineClass.KeywordIndex = static_cast<int8_t>(index);
}

// The search of ClassifyLineEnd in a line that has code (or is a "&&"
// comment line: `comment`). `mayHoldAmpersand` false: the caller knows that
// the text holds no '&' and ends in no white space (a trimmed line's end).
template <bool kPadded = false>
[[gnu::always_inline]] inline void ClassifyCodeEnd(std::string_view text,
                                                   LineClassRecord& lineClass, bool comment,
                                                   bool mayHoldAmpersand = true) {
  // The code part ends at the first "&&"; its last significant character is
  // found by walking back from there.
  size_t codeEnd = text.size();
  if (mayHoldAmpersand) {
    codeEnd = kPadded ? bytescan::FindPairPadded(text.data(), text.size(), '&')
                      : bytescan::FindPair(text.data(), text.size(), '&');
    if (codeEnd < text.size()) lineClass.Set(InlineComment);
    // No byte above ' ' is white space: the usual code ends in text.
    while (codeEnd > 0 && static_cast<unsigned char>(text[codeEnd - 1]) <= ' ' &&
           IsWhiteSpace(static_cast<unsigned char>(text[codeEnd - 1])))
      --codeEnd;
  }
  if (codeEnd > 0 && text[codeEnd - 1] == ';' && !comment) lineClass.Set(Continued);
}

// ClassifyLine's second part, after the first: whether the code ends in a
// comment ("&&") and in ';'. Outside a TEXT block, for the lines with code
// and the "&&" comment lines.
template <bool kPadded = false>
[[gnu::always_inline]] inline void ClassifyLineEnd(std::string_view text,
                                                   LineClassRecord& lineClass, bool inTextBlock) {
  const bool comment = lineClass.Has(CommentLine);
  if (inTextBlock || lineClass.Has(BackslashLine) || (comment && text[0] != '&')) return;
  ClassifyCodeEnd<kPadded>(text, lineClass, comment);
}

// Fills `lineClass` for `text`. `inContinuation`: the line before was
// Continued outside a SELECT statement (no keyword is looked for then).
// Inline: the line loop runs it for every line. kPadded:
// bytescan::kPadding bytes after the text can be read, and the scans load
// whole blocks.
template <bool kPadded = false>
[[gnu::always_inline]] inline void ClassifyLine(std::string_view text, LineClassRecord& lineClass,
                                                bool inTextBlock, bool inContinuation) {
  ClassifyLineStart<kPadded>(text, lineClass, inContinuation);
  ClassifyLineEnd<kPadded>(text, lineClass, inTextBlock);
}

#endif  // XBFMT_FORMAT_CLASSIFY_H_
