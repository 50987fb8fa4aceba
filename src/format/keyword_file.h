// The keyword file beside the program and the two sorted word tables built
// from it.
#ifndef XBFMT_FORMAT_KEYWORD_FILE_H_
#define XBFMT_FORMAT_KEYWORD_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

// Sorted case-insensitively; ExpandWords entries point at the same texts as
// their CapWords entries.
extern const char** CapWords;
extern uint16_t CapWordCount;
extern const char** ExpandWords;
extern uint16_t ExpandWordCount;

// Characters that may follow a matched keyword (the end of the text too).
bool IsWordDelimiter(std::string_view text, size_t pos);

// Loads the keyword file: programPath with its extension replaced by ".WRD"
// (the file name's letter case ignored). False, with a message, when it
// cannot be opened.
bool LoadKeywordFile(const std::string& programPath);

// Loads the tables from the keyword file's contents (no file system); used by
// LoadKeywordFile and by tests.
void LoadKeywordText(std::string_view contents);

// Frees both tables (tests).
void ClearKeywordTables();

// Index of the CapWords entry matching the token at `pos` of `line`, or -1.
// May warn "used as a variable" on MessageStream.
int FindCapWord(std::string_view line, size_t pos);

// Index of the ExpandWords entry matching the token of length `length` at
// `pos`, or -1.
int FindExpandWord(std::string_view line, size_t pos, size_t length);

#endif  // XBFMT_FORMAT_KEYWORD_FILE_H_
