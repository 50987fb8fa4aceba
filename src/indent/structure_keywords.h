// The built-in table of block keywords: how each changes the indentation
// level and which glyphs the action diagram draws for it.
#ifndef XBFMT_INDENT_STRUCTURE_KEYWORDS_H_
#define XBFMT_INDENT_STRUCTURE_KEYWORDS_H_

#include <cstdint>

enum StructureAction : int16_t {
  NoChange = 0,        // no level change
  ChangeBefore = 1,    // added before the line is written
  ChangeAfter = 2,     // added after the line is written
  ChangeThisLine = 3,  // added before the line, subtracted after it
};

struct StructureKeyword {
  char name[10];     // upper case; two-word keywords hold one space
  int16_t action;    // a StructureAction
  int16_t amount;    // levels added to IndentLevel
  uint8_t length;    // characters compared when a line is recognised
  char glyphs[7];    // action-diagram mark of the keyword's line (CP437)
  char vertical;     // glyph drawn down the block the keyword opens
};

constexpr int kStructureKeywordCount = 32;

// Indexes that other units treat specially.
enum StructureKeywordIndex : int {
  kKeywordCase = 0,
  kKeywordDoCase = 1,
  kKeywordEndCase = 6,
  kKeywordEndText = 11,
  kKeywordExit = 12,
  kKeywordFunction = 15,
  kKeywordLoop = 20,
  kKeywordProcedure = 24,
  kKeywordReturn = 25,
  kKeywordSelect = 27,
  kKeywordText = 28,
};

// In ascending order of name; recognition depends on that order.
extern StructureKeyword StructureKeywords[kStructureKeywordCount];

// Puts the amounts back to the built-in values (undoing /C and /F); for tests
// and for a fresh parse.
void ResetStructureKeywords();

#endif  // XBFMT_INDENT_STRUCTURE_KEYWORDS_H_
