// Everything that decides how a text is formatted: the switches, the
// structure keyword table with the amounts they set, and the loaded keyword
// tables. Built once before the first file, then only read.
#ifndef XBFMT_FORMAT_SETTINGS_H_
#define XBFMT_FORMAT_SETTINGS_H_

#include <cstdint>
#include <memory>

#include "format/structure_keywords.h"

class KeywordTables;

// Flags are 0 or 1; numbers are unsigned bytes.
struct FormatSettings {
  uint8_t CapKeywords = 0;
  uint8_t KeywordsUpper = 0;
  uint8_t KeywordsLower = 0;
  uint8_t IndentProcs = 0;
  uint8_t RemoveDocHeaders = 0;
  uint8_t SpaceOperators = 0;
  uint8_t TokensUpper = 0;
  uint8_t TokensLower = 0;
  uint8_t ActionDiagram = 0;
  uint8_t AlignComments = 0;
  uint8_t TabSize = 4;
  uint8_t CommentColumn = 33;  // the parser leaves it one less: a 0-based column
  uint8_t CommentStep = 8;
  uint8_t CommentResetGap = 16;
  uint8_t ContinuationWidth = 3;
  uint8_t ExpandKeywords = 0;
  uint8_t CompressKeywords = 0;
  uint8_t SqueezeSpaces = 0;
  uint8_t RunDirectives = 1;
  uint8_t StripListings = 1;
  char DirectivePrefix[3] = {'*', '|', '\0'};
  char SpaceAfter[20] = {};
  char SpaceBefore[20] = {};
  char IndentUnit[10] = {'\t'};
  char ContinuationUnit[10] = {' ', ' ', ' '};
  // The block structure the text is read with (--dialect=).
  Dialect dialect = Dialect::Classic;

  // The built-in table with the amounts /C and /F set.
  StructureKeywordTable keywords = BuiltInStructureKeywordTable();
  // The keyword file's tables; null when no switch asked for them or the
  // file could not be read.
  std::shared_ptr<const KeywordTables> words;

  bool operator==(const FormatSettings&) const = default;

  // Any rewrite of a code line's text is on.
  bool AnyRewrite() const {
    return ExpandKeywords || CapKeywords || CompressKeywords || SqueezeSpaces || SpaceOperators ||
           AlignComments;
  }
};

#endif  // XBFMT_FORMAT_SETTINGS_H_
