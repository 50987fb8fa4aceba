/*
 * Holds the keyword table twice: a constant master and the writable StructureKeywords that the
 * rest of the program reads. ResetStructureKeywords copies the master over the writable table. A
 * row's position is part of its meaning, because the rows must stay sorted by name and must also
 * match StructureKeywordIndex, where SELECT is 27. Amounts work in pairs: IF at level 0 puts its
 * body at 1, and ENDIF takes the 1 off before its own line is written.
 */
#include "indent/structure_keywords.h"

#include <cstring>

namespace {

// The built-in table. Glyph bytes are code page 437 box-drawing characters.
constexpr StructureKeyword kBuiltIn[kStructureKeywordCount] = {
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

}  // namespace

// C++ cannot initialise an array from another array, so the rows are copied one by one. A new
// keyword needs a row in both lists, a higher count and shifted indexes; a row left out here would
// be zero-filled until the next reset.
StructureKeyword StructureKeywords[kStructureKeywordCount] = {
    kBuiltIn[0],  kBuiltIn[1],  kBuiltIn[2],  kBuiltIn[3],  kBuiltIn[4],  kBuiltIn[5],
    kBuiltIn[6],  kBuiltIn[7],  kBuiltIn[8],  kBuiltIn[9],  kBuiltIn[10], kBuiltIn[11],
    kBuiltIn[12], kBuiltIn[13], kBuiltIn[14], kBuiltIn[15], kBuiltIn[16], kBuiltIn[17],
    kBuiltIn[18], kBuiltIn[19], kBuiltIn[20], kBuiltIn[21], kBuiltIn[22], kBuiltIn[23],
    kBuiltIn[24], kBuiltIn[25], kBuiltIn[26], kBuiltIn[27], kBuiltIn[28], kBuiltIn[29],
    kBuiltIn[30], kBuiltIn[31],
};

// Copies whole rows, so names, actions and glyphs go back along with the amounts.
void ResetStructureKeywords() { std::memcpy(StructureKeywords, kBuiltIn, sizeof kBuiltIn); }
