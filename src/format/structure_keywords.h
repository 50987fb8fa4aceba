// The built-in table of block keywords: how each changes the indentation
// level and which glyphs the action diagram draws for it.
#ifndef XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_
#define XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_

#include <array>
#include <cstdint>
#include <iterator>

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
  kKeywordElse = 3,
  kKeywordEndCase = 6,
  kKeywordEndIf = 9,
  kKeywordEndText = 11,
  kKeywordExit = 12,
  kKeywordFunction = 15,
  kKeywordIf = 18,
  kKeywordLoop = 20,
  kKeywordOtherwise = 23,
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

// Entries that only a dialect's keywords use, after the built-in ones.
enum DialectEntryIndex : int {
  kKeywordEndProcedure = kStructureKeywordCount,  // ENDPROC, ENDFUNC
};
constexpr int kDialectEntryCount = 1;
constexpr int kMaxStructureKeywords = kStructureKeywordCount + kDialectEntryCount;

inline constexpr StructureKeyword kDialectEntries[kDialectEntryCount] = {
    {"ENDPROC", NoChange, 0, 7, "", ' '},
};

// A table as settings hold it: the built-in one with the amounts /C and /F
// set, then the dialects' own entries.
using StructureKeywordTable = std::array<StructureKeyword, kMaxStructureKeywords>;

constexpr StructureKeywordTable BuiltInStructureKeywordTable() {
  StructureKeywordTable table{};
  for (int k = 0; k < kStructureKeywordCount; ++k) table[static_cast<size_t>(k)] = kBuiltInStructureKeywords[k];
  for (int k = 0; k < kDialectEntryCount; ++k)
    table[static_cast<size_t>(kStructureKeywordCount + k)] = kDialectEntries[k];
  return table;
}

// The block structure a text is read with: the built-in keywords alone, or
// with the rows of a dialect added.
enum class Dialect : uint8_t { Classic, Vfp, Harbour };

// What a dialect row does beyond the level action and glyphs of its entry.
enum DialectRule : uint8_t {
  RulePlain = 0,
  RuleClassOpen,     // opens a class; procedures inside stand at its body's level
  RuleClassClose,    // back to the class line's level
  RuleEndProcedure,  // back to the procedure line's level
  RuleMethod,        // a procedure outside a class declaration, a plain line inside
};

// What may follow a dialect row's last word.
enum DialectTail : uint8_t {
  TailWord = 0,  // the end of the text or a character that ends a word
  TailAlone,     // nothing but blanks and a comment
  TailBlank,     // a blank and anything
};

constexpr uint8_t kInVfp = 1 << static_cast<int>(Dialect::Vfp);
constexpr uint8_t kInHarbour = 1 << static_cast<int>(Dialect::Harbour);

// A keyword that a dialect adds. Its words match as the built-in names do,
// each also abbreviated to four letters or more, with blanks between them;
// the line then acts as the entry (built-in or dialect) at `entry`, whose
// amount /C and /F set.
struct DialectKeyword {
  uint8_t dialects;  // kInVfp, kInHarbour
  char words[20];    // upper case, one space between words
  int8_t entry;
  uint8_t rule;      // a DialectRule
  uint8_t tail;      // a DialectTail
};

// In the order they are tried: the first row that matches wins. A built-in
// keyword, abbreviations included, is found before these rows; only EXIT
// goes on to them, for EXIT PROCEDURE.
inline constexpr DialectKeyword kDialectKeywords[] = {
    {kInVfp, "DEFINE CLASS", kKeywordIf, RuleClassOpen, TailWord},
    {kInVfp, "ENDDEFINE", kKeywordEndIf, RuleClassClose, TailWord},
    {kInVfp, "PROTECTED PROCEDURE", kKeywordProcedure, RulePlain, TailWord},
    {kInVfp, "PROTECTED FUNCTION", kKeywordFunction, RulePlain, TailWord},
    {kInVfp, "HIDDEN PROCEDURE", kKeywordProcedure, RulePlain, TailWord},
    {kInVfp, "HIDDEN FUNCTION", kKeywordFunction, RulePlain, TailWord},
    {kInVfp, "ENDPROC", kKeywordEndProcedure, RuleEndProcedure, TailWord},
    {kInVfp, "ENDFUNC", kKeywordEndProcedure, RuleEndProcedure, TailWord},
    {kInVfp, "WITH", kKeywordIf, RulePlain, TailWord},
    {kInHarbour, "STATIC PROCEDURE", kKeywordProcedure, RulePlain, TailWord},
    {kInHarbour, "STATIC FUNCTION", kKeywordFunction, RulePlain, TailWord},
    {kInHarbour, "INIT PROCEDURE", kKeywordProcedure, RulePlain, TailWord},
    {kInHarbour, "INIT FUNCTION", kKeywordFunction, RulePlain, TailWord},
    {kInHarbour, "EXIT PROCEDURE", kKeywordProcedure, RulePlain, TailWord},
    {kInHarbour, "EXIT FUNCTION", kKeywordFunction, RulePlain, TailWord},
    {kInHarbour, "METHOD", kKeywordFunction, RuleMethod, TailWord},
    {kInHarbour, "CREATE CLASS", kKeywordIf, RuleClassOpen, TailWord},
    {kInHarbour, "CLASS", kKeywordIf, RuleClassOpen, TailWord},
    {kInHarbour, "ENDCLASS", kKeywordEndIf, RuleClassClose, TailWord},
    {kInHarbour, "END CLASS", kKeywordEndIf, RuleClassClose, TailWord},
    {kInHarbour, "BEGIN SEQUENCE", kKeywordIf, RulePlain, TailWord},
    {kInHarbour, "RECOVER", kKeywordElse, RulePlain, TailWord},
    {kInHarbour, "ALWAYS", kKeywordElse, RulePlain, TailAlone},
    {kInHarbour, "ENDSEQUENCE", kKeywordEndIf, RulePlain, TailWord},
    {kInHarbour, "SWITCH", kKeywordDoCase, RulePlain, TailWord},
    {kInHarbour, "DEFAULT", kKeywordOtherwise, RulePlain, TailAlone},
    {kInHarbour, "ENDSWITCH", kKeywordEndCase, RulePlain, TailWord},
    {kInHarbour, "END SWITCH", kKeywordEndCase, RulePlain, TailWord},
    {kInHarbour, "END CASE", kKeywordEndCase, RulePlain, TailWord},
    {kInHarbour, "WITH OBJECT", kKeywordIf, RulePlain, TailWord},
    {kInVfp | kInHarbour, "ENDWITH", kKeywordEndIf, RulePlain, TailWord},
    {kInVfp | kInHarbour, "TRY", kKeywordIf, RulePlain, TailAlone},
    {kInVfp | kInHarbour, "CATCH", kKeywordElse, RulePlain, TailWord},
    {kInVfp | kInHarbour, "FINALLY", kKeywordElse, RulePlain, TailAlone},
    {kInVfp | kInHarbour, "ENDTRY", kKeywordEndIf, RulePlain, TailWord},
    {kInHarbour, "END", kKeywordEndIf, RulePlain, TailBlank},
};
constexpr int kDialectKeywordCount = static_cast<int>(std::size(kDialectKeywords));

#endif  // XBFMT_FORMAT_STRUCTURE_KEYWORDS_H_
