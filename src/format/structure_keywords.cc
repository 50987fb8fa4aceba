/*
 * Keeps a writable copy of the built-in keyword table and restores it on request.
 */
#include "format/structure_keywords.h"

#include <cstring>

namespace {

constexpr const StructureKeyword (&kBuiltIn)[kStructureKeywordCount] = kBuiltInStructureKeywords;

}  // namespace

// Arrays cannot be copy-initialised, so entries are listed singly; one left out would start
// zeroed.
StructureKeyword StructureKeywords[kStructureKeywordCount] = {
    kBuiltIn[0],  kBuiltIn[1],  kBuiltIn[2],  kBuiltIn[3],  kBuiltIn[4],  kBuiltIn[5],
    kBuiltIn[6],  kBuiltIn[7],  kBuiltIn[8],  kBuiltIn[9],  kBuiltIn[10], kBuiltIn[11],
    kBuiltIn[12], kBuiltIn[13], kBuiltIn[14], kBuiltIn[15], kBuiltIn[16], kBuiltIn[17],
    kBuiltIn[18], kBuiltIn[19], kBuiltIn[20], kBuiltIn[21], kBuiltIn[22], kBuiltIn[23],
    kBuiltIn[24], kBuiltIn[25], kBuiltIn[26], kBuiltIn[27], kBuiltIn[28], kBuiltIn[29],
    kBuiltIn[30], kBuiltIn[31],
};

// kBuiltIn is a reference to the array, so sizeof spans all 32 entries.
void ResetStructureKeywords() { std::memcpy(StructureKeywords, kBuiltIn, sizeof kBuiltIn); }
