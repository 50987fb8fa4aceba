// The built-in table of block keywords: how each changes the indentation
// level and which glyphs the action diagram draws for it.
#ifndef XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_
#define XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_

#include <array>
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

  constexpr bool operator==(const StructureKeyword&) const = default;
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

// The built-in table, in ascending order of name; recognition depends on that
// order. Glyph bytes are code page 437 box-drawing characters. Only the
// amounts of a settings' copy ever change, so recognition can be prepared
// from this one at compile time.
inline constexpr StructureKeyword kBuiltInStructureKeywords[kStructureKeywordCount] = {
    {"CASE", ChangeThisLine, -1, 4, "\xC6\xCD", ' '},
    {"DO CASE", ChangeAfter, 1, 7, "\xD5\xCD", '\xB3'},
    {"DO WHILE", ChangeAfter, 1, 8, "\xC9\xCD", '\xBA'},
    {"ELSE", ChangeThisLine, -1, 4, "\xC3\xC4", ' '},
    {"ELSEIF", ChangeThisLine, -1, 6, "\xC3\xC4", ' '},
    {"END", ChangeBefore, -1, 4, "\xC0\xC4", ' '},
    {"ENDCASE", ChangeBefore, -1, 7, "\xD4\xCD", ' '},
    {"ENDDO", ChangeBefore, -1, 5, "\xC8\xCD", ' '},
    {"ENDFOR", ChangeBefore, -1, 6, "\xD3\xC4", ' '},
    {"ENDIF", ChangeBefore, -1, 5, "\xC0\xC4", ' '},
    {"ENDSCAN", ChangeBefore, -1, 7, "\xC8\xCD", ' '},
    {"ENDTEXT", ChangeBefore, -1, 7, "\xC0\xC4", ' '},
    {"EXIT", NoChange, 0, 4, "v\xCD\xCD\xCD\xCD\xCD", ' '},
    {"FOR", ChangeAfter, 1, 3, "\xD6\xC4", '\xBA'},
    {"FROM", ChangeThisLine, -1, 4, "  ", ' '},
    {"FUNCTION", ChangeAfter, 0, 8, "", ' '},
    {"GROUP BY", ChangeThisLine, -1, 8, "  ", ' '},
    {"HAVING", ChangeThisLine, -1, 6, "  ", ' '},
    {"IF", ChangeAfter, 1, 2, "\xDA\xC4", '\xB3'},
    {"INTO", ChangeThisLine, -1, 4, "  ", ' '},
    {"LOOP", NoChange, 0, 4, "^\xCD\xCD\xCD\xCD\xCD", ' '},
    {"NEXT", ChangeBefore, -1, 4, "\xD3\xC4", ' '},
    {"ORDER BY", ChangeThisLine, -1, 8, "  ", ' '},
    {"OTHERWISE", ChangeThisLine, -1, 9, "\xC6\xCD", ' '},
    {"PROCEDURE", ChangeAfter, 0, 9, "", ' '},
    {"RETURN", NoChange, 0, 6, "<\xCD\xCD\xCD", ' '},
    {"SCAN", ChangeAfter, 1, 4, "\xC9\xCD", '\xBA'},
    {"SELECT", ChangeAfter, 2, 6, "  ", ' '},
    {"TEXT", ChangeAfter, 1, 4, "\xDA\xC4", '\xB3'},
    {"UNION", ChangeBefore, -2, 5, "  ", ' '},
    {"WHERE", ChangeThisLine, -1, 5, "  ", ' '},
    {"WHILE", ChangeAfter, 1, 5, "\xC9\xCD", '\xBA'},
};

// A table as settings hold it: the built-in one with the amounts /C and /F
// set.
using StructureKeywordTable = std::array<StructureKeyword, kStructureKeywordCount>;

constexpr StructureKeywordTable BuiltInStructureKeywordTable() {
  StructureKeywordTable table{};
  for (int k = 0; k < kStructureKeywordCount; ++k) table[static_cast<size_t>(k)] = kBuiltInStructureKeywords[k];
  return table;
}

#endif  // XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_
