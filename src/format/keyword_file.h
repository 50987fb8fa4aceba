// The keyword file and the two sorted word tables built from it.
#ifndef XBFMT_FORMAT_KEYWORD_FILE_H_
#define XBFMT_FORMAT_KEYWORD_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

struct FormatSettings;

// Characters that may follow a matched keyword (the end of the text too).
bool IsWordDelimiter(std::string_view text, size_t pos);

// The word tables of one keyword file. Every word text is stored once, in one
// block of NUL-terminated strings; CapWords and ExpandWords point into that
// block, sorted case-insensitively.
class KeywordTables {
 public:
  static constexpr size_t kMaxWords = UINT16_MAX;

  KeywordTables() = default;
  KeywordTables(const KeywordTables&) = delete;
  KeywordTables& operator=(const KeywordTables&) = delete;

  // Reads the keyword file's lines from `source`, as `settings` ask: the
  // expansion table only for /X or /U, the words in upper or lower case for
  // /KU and /KL. False on a read error (the tables are then empty).
  bool Load(platform::ByteSource& source, const FormatSettings& settings);
  // The file held more than kMaxWords words; the rest were ignored.
  bool tooMany() const { return tooMany_; }

  // Index of the CapWords entry matching the token at `pos` of `line`, or -1.
  // Each probe that finds an entry followed by '=' (the keyword assigned to,
  // as a variable) appends the entry to `assigned`, in the order probed.
  int FindCapWord(std::string_view line, size_t pos, std::vector<const char*>* assigned) const;
  // Index of the ExpandWords entry matching the token of length `length` at
  // `pos`, or -1.
  int FindExpandWord(std::string_view line, size_t pos, size_t length) const;

  const char* const* CapWords = nullptr;
  uint16_t CapWordCount = 0;
  const char* const* ExpandWords = nullptr;
  uint16_t ExpandWordCount = 0;

  struct SearchIndex;

 private:
  void Clear();
  void BuildTables(const std::vector<bool>& expandable, bool buildExpand);

  std::string wordTexts_;    // the words, each followed by a NUL
  std::string foldedTexts_;  // wordTexts_ in upper case, byte for byte
  std::vector<const char*> capTable_;
  std::vector<const char*> expandTable_;
  std::shared_ptr<SearchIndex> capIndex_;
  std::shared_ptr<SearchIndex> expandIndex_;
  bool tooMany_ = false;
};

// The keyword file's name: programPath with its extension replaced by ".WRD".
std::string KeywordFileName(const std::string& programPath);

// Loads the keyword file beside the program (the file name's letter case
// ignored). Null when it cannot be opened or read; `shownName` receives the
// name to report in either case.
std::shared_ptr<KeywordTables> LoadKeywordFile(const std::string& programPath,
                                               const FormatSettings& settings,
                                               std::string& shownName);

// Builds the tables from the keyword file's contents (no file system).
std::shared_ptr<KeywordTables> LoadKeywordText(std::string_view contents,
                                               const FormatSettings& settings);

#endif  // XBFMT_FORMAT_KEYWORD_FILE_H_
