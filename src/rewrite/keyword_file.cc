// The keyword file and the two word tables built from it. Every word text is
// stored once, in one block of NUL-terminated strings; CapWords and
// ExpandWords point into that block, so a case change made at load time shows
// in both tables.
#include "rewrite/keyword_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "frontend/fffnext.h"
#include "frontend/file_selection.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "indent/line_io.h"
#include "indent/line_output.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "rewrite/text_classes.h"

const char** CapWords = nullptr;
uint16_t CapWordCount = 0;
const char** ExpandWords = nullptr;
uint16_t ExpandWordCount = 0;

namespace {

using rewrite::FoldLower;
using rewrite::FoldUpper;

// A keyword file line longer than this is taken as several lines.
constexpr size_t kPieceLength = 1022;
constexpr size_t kMaxWords = std::numeric_limits<uint16_t>::max();

std::string WordTexts;  // the words, each followed by a NUL
std::vector<const char*> CapTable;
std::vector<const char*> ExpandTable;
// The lengths of the table entries, index for index, so that a search does
// not measure a word at every probe.
std::vector<uint32_t> CapLengths;
std::vector<uint32_t> ExpandLengths;

bool EntryLess(const char* a, const char* b) { return CompareNames(a, b) < 0; }

// The exact binary search both finds use: the first probe that compares
// equal decides. `compare` gets the index of the probed entry.
template <class Compare>
int SearchTable(uint16_t count, Compare compare) {
  size_t lo = 0;
  size_t n = count;
  while (n > 0) {
    size_t probe = lo + n / 2;
    int c = compare(probe);
    if (c == 0) return static_cast<int>(probe);
    if (c < 0) {
      n = n / 2;
    } else {
      lo = probe + 1;
      n = n - n / 2 - 1;
    }
  }
  return -1;
}

// Compares `count` bytes of the text at `pos` with the entry, ignoring case;
// the end of the text sorts before any character. Returns <0, 0 or >0.
int ComparePrefix(std::string_view text, size_t pos, const char* entry, size_t count) {
  const size_t available = pos < text.size() ? text.size() - pos : 0;
  const size_t n = count < available ? count : available;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data() + pos);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(entry);
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = rewrite::kFold.upper[t[i]];
    unsigned char b = rewrite::kFold.upper[e[i]];
    if (a != b) return a < b ? -1 : 1;
  }
  return n < count ? -1 : 0;  // the text ended first
}

// Builds the tables from the words in WordTexts. `expandable` tells, word by
// word in file order, whether the word also goes into ExpandWords.
void BuildTables(const std::vector<bool>& expandable, bool buildExpand) {
  try {
    if (buildExpand) ExpandTable.reserve(expandable.size());
  } catch (const std::bad_alloc&) {
    FailAssertion("ExpandWords", 1445);
  }
  try {
    CapTable.reserve(expandable.size());
  } catch (const std::bad_alloc&) {
    FailAssertion("CapWords", 1447);
  }
  const char* text = WordTexts.data();
  for (bool expand : expandable) {
    CapTable.push_back(text);
    if (expand) ExpandTable.push_back(text);
    text += std::strlen(text) + 1;
  }
  // Equal words keep their file order, so a search's result does not depend
  // on the sort's whims.
  std::stable_sort(CapTable.begin(), CapTable.end(), EntryLess);
  std::stable_sort(ExpandTable.begin(), ExpandTable.end(), EntryLess);
  try {
    CapLengths.reserve(CapTable.size());
    ExpandLengths.reserve(ExpandTable.size());
  } catch (const std::bad_alloc&) {
    FailAssertion("CapWords", 1447);
  }
  for (const char* word : CapTable) CapLengths.push_back(static_cast<uint32_t>(std::strlen(word)));
  for (const char* word : ExpandTable) {
    ExpandLengths.push_back(static_cast<uint32_t>(std::strlen(word)));
  }
  CapWords = CapTable.data();
  CapWordCount = static_cast<uint16_t>(CapTable.size());
  ExpandWords = ExpandTable.data();
  ExpandWordCount = static_cast<uint16_t>(ExpandTable.size());
}

// Reads the keyword file's lines from `source` into the tables. False on a
// read error (the tables are then left empty).
bool LoadFrom(platform::ByteSource& source, const std::string& fileName) {
  ClearKeywordTables();
  const bool buildExpand = Options.ExpandKeywords || Options.CompressKeywords;
  std::vector<bool> expandable;
  bool tooMany = false;
  {
    static std::string piece;
    rewrite::ReserveScratch(piece, kPieceLength + 2, "s", 1433);
    LineReader reader(source);
    while (reader.ReadPiece(piece, kPieceLength)) {
      // The words are NUL-terminated texts: a NUL byte ends the line here.
      size_t nul = piece.find('\0');
      if (nul != std::string::npos) piece.resize(nul);
      if (!piece.empty() && piece[0] == '*') continue;
      TrimTrailingSpace(piece);
      size_t start = 0;
      if (start < piece.size() && piece[start] == '@') ++start;
      bool caseOnly = false;
      if (start < piece.size() && piece[start] == '!') {
        ++start;
        caseOnly = true;
      }
      size_t length = piece.size() - start;
      if (length == 0) continue;
      if (expandable.size() == kMaxWords) {
        tooMany = true;
        continue;
      }
      try {
        WordTexts.append(piece, start, length);
        WordTexts.push_back('\0');
        expandable.push_back(buildExpand && !caseOnly && length >= 4);
      } catch (const std::bad_alloc&) {
        FailAssertion("CapWords[CapWordCount]", 1465);
      }
    }
    if (reader.failed()) {
      ClearKeywordTables();
      return false;
    }
  }
  if (tooMany) {
    std::fprintf(MessageStream, "\nKey word file %s holds more than %u words; the rest are ignored.",
                 fileName.c_str(), static_cast<unsigned>(kMaxWords));
  }
  if (Options.KeywordsUpper) {
    for (char& c : WordTexts) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  } else if (Options.KeywordsLower) {
    for (char& c : WordTexts) c = static_cast<char>(FoldLower(static_cast<unsigned char>(c)));
  }
  BuildTables(expandable, buildExpand);
  return true;
}

// The program path with its extension replaced by ".WRD". Only a period in
// the last path component, and not its first character, starts an extension.
std::string KeywordFileName(const std::string& programPath) {
  size_t nameStart = programPath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = programPath.rfind('.');
  size_t end = programPath.size();
  if (dot != std::string::npos && dot > nameStart) end = dot;
  return programPath.substr(0, end) + ".WRD";
}

}  // namespace

bool IsWordDelimiter(std::string_view text, size_t pos) {
  if (pos >= text.size()) return true;
  switch (text[pos]) {
    case ' ': case '\t': case '(': case ')': case ',': case ';':
      return true;
    default:
      return false;
  }
}

void ClearKeywordTables() {
  std::string().swap(WordTexts);
  std::vector<const char*>().swap(CapTable);
  std::vector<const char*>().swap(ExpandTable);
  std::vector<uint32_t>().swap(CapLengths);
  std::vector<uint32_t>().swap(ExpandLengths);
  CapWords = nullptr;
  CapWordCount = 0;
  ExpandWords = nullptr;
  ExpandWordCount = 0;
}

void LoadKeywordText(std::string_view contents) {
  platform::StringSource source(contents.data(), contents.size());
  LoadFrom(source, "(text)");
}

bool LoadKeywordFile(const std::string& programPath) {
  std::string fileName = KeywordFileName(programPath);
  std::string actual;
  platform::FileReader file;
  if (platform::FindPathNoCase(fileName, actual) && file.Open(actual) && file.IsRegular() &&
      LoadFrom(file, actual)) {
    file.Close();
    return true;
  }
  std::fprintf(MessageStream, "Cannot open key word input file %s.\n",
               (actual.empty() ? fileName : actual).c_str());
  return false;
}

int FindCapWord(std::string_view line, size_t pos) {
  return SearchTable(CapWordCount, [&](size_t index) {
    const char* entry = CapWords[index];
    size_t len = CapLengths[index];
    int c = ComparePrefix(line, pos, entry, len);
    if (c != 0) return c;
    // Equal up to the entry's end: a following '=' means the keyword is being
    // assigned to. The test runs on every probe that gets this far.
    size_t q = pos + len;
    while (q < line.size() && rewrite::IsWhiteSpace(static_cast<unsigned char>(line[q]))) ++q;
    if (q < line.size() && line[q] == '=' && entry[0] != '_') {
      std::fprintf(MessageStream, "\nKeyword %s used as a variable on line %li.", entry,
                   static_cast<long>(LineCount));
    }
    return IsWordDelimiter(line, pos + len) ? 0 : 1;
  });
}

int FindExpandWord(std::string_view line, size_t pos, size_t length) {
  return SearchTable(ExpandWordCount, [&](size_t index) {
    const char* entry = ExpandWords[index];
    size_t m = std::min<size_t>(ExpandLengths[index], length);
    int c = ComparePrefix(line, pos, entry, m);
    if (c != 0) return c;
    return IsWordDelimiter(line, pos + m) ? 0 : 1;
  });
}
