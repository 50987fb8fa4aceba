// Placeholders for the line rewrites and the keyword file until they are
// built; each leaves the line unchanged.
#include <string>

#include "rewrite/keyword_file.h"
#include "rewrite/rewrites.h"

const char** CapWords = nullptr;
uint16_t CapWordCount = 0;
const char** ExpandWords = nullptr;
uint16_t ExpandWordCount = 0;

bool IsWordDelimiter(std::string_view, size_t) { return false; }
bool LoadKeywordFile(const std::string&) { return false; }
void LoadKeywordText(std::string_view) {}
void ClearKeywordTables() {}
int FindCapWord(std::string_view, size_t) { return -1; }
int FindExpandWord(std::string_view, size_t, size_t) { return -1; }
void ExpandCompressKeywords(std::string&, ExpandMode) {}
void ConvertKeywordCase(std::string&) {}
void SqueezeLine(std::string&) {}
void SpaceOperatorPass(std::string&, bool) {}
void AlignInlineComment(std::string&, int) {}
