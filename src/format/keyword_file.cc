// The keyword file and the two word tables built from it. A case change made
// at load time shows in both tables, as they share the word texts.
#include "format/keyword_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/fatal.h"
#include "base/line_io.h"
#include "base/text.h"
#include "format/settings.h"
#include "format/text_classes.h"
#include "platform/platform.h"

namespace {

using rewrite::FoldLower;
using rewrite::FoldUpper;

// A keyword file line longer than this is taken as several lines.
constexpr size_t kPieceLength = 1022;

bool EntryLess(const char* a, const char* b) { return CompareNames(a, b) < 0; }

// Where a binary search over a table stands: `n` entries left from `lo`.
struct SearchState {
  uint32_t lo = 0;
  uint32_t n = 0;
};

// A table entry as the searches compare it: its upper-case copy and length.
struct EntryKey {
  const unsigned char* folded;
  uint32_t length;
};

// What a search needs of one table. Every probe of an entry is decided by
// the first two bytes alone unless the entry has the text's first byte and
// is one byte long or has its second byte too; so the search, for a given
// pair of first bytes, always walks the same way until it meets such an
// entry. That state is worked out once per pair, and a search resumes from
// it: the same probes, hence the same result and the same warnings, without
// the walk.
}  // namespace

struct KeywordTables::SearchIndex {
  std::vector<EntryKey> keys;  // index for index with the table
  // For each first byte (upper case), its row of 256 start states in
  // `starts`, or kNoRow when no entry begins with it (nothing can match).
  static constexpr uint16_t kNoRow = 0xFFFF;
  uint16_t rowOf[256];
  SearchIndex() { std::fill(std::begin(rowOf), std::end(rowOf), kNoRow); }
  // Row entries by the text's second byte in upper case; a text of one byte
  // uses 0, which like the end of the text sorts before every entry byte.
  std::vector<SearchState> starts;
};

namespace {

using SearchIndex = KeywordTables::SearchIndex;

// Runs the binary search both finds use from `state` until a probe compares
// equal or nothing is left; the probe that compared equal is then at
// lo + n / 2. `compare` gets the index of the probed entry.
template <class Compare>
SearchState Narrow(SearchState state, Compare compare) {
  while (state.n > 0) {
    uint32_t probe = state.lo + state.n / 2;
    int c = compare(probe);
    if (c == 0) break;
    if (c < 0) {
      state.n = state.n / 2;
    } else {
      state.lo = probe + 1;
      state.n = state.n - state.n / 2 - 1;
    }
  }
  return state;
}

int FoundIndex(SearchState state) {
  return state.n > 0 ? static_cast<int>(state.lo + state.n / 2) : -1;
}

// Resumes the search from `state` for a text that begins with the `known`
// bytes of `prefix` (in upper case), up to the first probe those bytes do not
// decide.
SearchState StartFor(const std::vector<EntryKey>& keys, SearchState state,
                     const unsigned char* prefix, size_t known) {
  return Narrow(state, [&](uint32_t index) {
    const EntryKey& e = keys[index];
    for (size_t i = 0; i < known; ++i) {
      if (i == e.length) return 0;  // the entry ends where the text agrees
      if (e.folded[i] != prefix[i]) return prefix[i] < e.folded[i] ? -1 : 1;
    }
    return 0;
  });
}

void BuildIndex(const std::vector<const char*>& table, const std::string& wordTexts,
                const std::string& foldedTexts, SearchIndex& index) {
  index = SearchIndex{};
  bool begins[256] = {};
  // The pairs of first bytes that begin entries.
  std::vector<bool> pairs(256 * 256);
  try {
    index.keys.reserve(table.size());
    for (const char* word : table) {
      const unsigned char* folded =
          reinterpret_cast<const unsigned char*>(foldedTexts.data() + (word - wordTexts.data()));
      const uint32_t length = static_cast<uint32_t>(std::strlen(word));
      index.keys.push_back({folded, length});
      begins[folded[0]] = true;
      if (length >= 2) pairs[folded[0] * 256u + folded[1]] = true;
    }
    const SearchState all{0, static_cast<uint32_t>(index.keys.size())};
    uint16_t rows = 0;
    unsigned char prefix[2];
    for (int first = 0; first < 256; ++first) {
      if (!begins[first]) continue;
      index.rowOf[first] = rows++;
      prefix[0] = static_cast<unsigned char>(first);
      // The walk for the first byte is shared by all its second bytes, and
      // second bytes between two that entries have compare alike with every
      // entry: they share one state.
      const SearchState one = StartFor(index.keys, all, prefix, 1);
      for (int second = 0; second < 256; ++second) {
        prefix[1] = static_cast<unsigned char>(second);
        const bool sameAsBefore =
            second > 0 && !pairs[first * 256u + second] && !pairs[first * 256u + second - 1];
        index.starts.push_back(sameAsBefore ? index.starts.back()
                                            : StartFor(index.keys, one, prefix, 2));
      }
    }
  } catch (const std::bad_alloc&) {
    Fail(FatalSite::CapWords);
  }
}

// Where a search for the text at `pos` begins: the precomputed state for its
// first two bytes, an empty state when no entry shares its first byte, or
// the whole table for a text that has ended.
SearchState StartState(const SearchIndex& index, std::string_view text, size_t pos) {
  if (pos >= text.size()) return {0, static_cast<uint32_t>(index.keys.size())};
  const uint16_t row = index.rowOf[rewrite::kFold.upper[static_cast<unsigned char>(text[pos])]];
  if (row == SearchIndex::kNoRow) return {};
  const unsigned char second =
      pos + 1 < text.size() ? rewrite::kFold.upper[static_cast<unsigned char>(text[pos + 1])] : 0;
  return index.starts[size_t{row} * 256 + second];
}

// Compares `count` bytes of the text at `pos` with the upper-case entry,
// ignoring case; the end of the text sorts before any character. Returns <0,
// 0 or >0.
int ComparePrefix(std::string_view text, size_t pos, const unsigned char* folded, size_t count) {
  const size_t available = pos < text.size() ? text.size() - pos : 0;
  const size_t n = count < available ? count : available;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data() + pos);
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = rewrite::kFold.upper[t[i]];
    if (a != folded[i]) return a < folded[i] ? -1 : 1;
  }
  return n < count ? -1 : 0;  // the text ended first
}

}  // namespace

// Only a period in the last path component, and not its first character,
// starts an extension.
std::string KeywordFileName(const std::string& programPath) {
  size_t nameStart = programPath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = programPath.rfind('.');
  size_t end = programPath.size();
  if (dot != std::string::npos && dot > nameStart) end = dot;
  return programPath.substr(0, end) + ".WRD";
}

bool IsWordDelimiter(std::string_view text, size_t pos) {
  if (pos >= text.size()) return true;
  switch (text[pos]) {
    case ' ': case '\t': case '(': case ')': case ',': case ';':
      return true;
    default:
      return false;
  }
}

// Builds the tables from the words in wordTexts_. `expandable` tells, word by
// word in file order, whether the word also goes into ExpandWords.
void KeywordTables::BuildTables(const std::vector<bool>& expandable, bool buildExpand) {
  try {
    if (buildExpand) expandTable_.reserve(expandable.size());
  } catch (const std::bad_alloc&) {
    Fail(FatalSite::ExpandWords);
  }
  try {
    capTable_.reserve(expandable.size());
  } catch (const std::bad_alloc&) {
    Fail(FatalSite::CapWords);
  }
  const char* text = wordTexts_.data();
  for (bool expand : expandable) {
    capTable_.push_back(text);
    if (expand) expandTable_.push_back(text);
    text += std::strlen(text) + 1;
  }
  // Equal words keep their file order, so a search's result does not depend
  // on the sort's whims.
  std::stable_sort(capTable_.begin(), capTable_.end(), EntryLess);
  std::stable_sort(expandTable_.begin(), expandTable_.end(), EntryLess);
  foldedTexts_ = wordTexts_;
  for (char& c : foldedTexts_) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  capIndex_ = std::make_shared<SearchIndex>();
  expandIndex_ = std::make_shared<SearchIndex>();
  BuildIndex(capTable_, wordTexts_, foldedTexts_, *capIndex_);
  BuildIndex(expandTable_, wordTexts_, foldedTexts_, *expandIndex_);
  CapWords = capTable_.data();
  CapWordCount = static_cast<uint16_t>(capTable_.size());
  ExpandWords = expandTable_.data();
  ExpandWordCount = static_cast<uint16_t>(expandTable_.size());
}

void KeywordTables::Clear() {
  std::string().swap(wordTexts_);
  std::vector<const char*>().swap(capTable_);
  std::vector<const char*>().swap(expandTable_);
  std::string().swap(foldedTexts_);
  capIndex_.reset();
  expandIndex_.reset();
  CapWords = nullptr;
  CapWordCount = 0;
  ExpandWords = nullptr;
  ExpandWordCount = 0;
  tooMany_ = false;
}

bool KeywordTables::Load(platform::ByteSource& source, const FormatSettings& settings) {
  Clear();
  const bool buildExpand = settings.ExpandKeywords || settings.CompressKeywords;
  std::vector<bool> expandable;
  {
    std::string piece;
    rewrite::ReserveScratch(piece, kPieceLength + 2, FatalSite::KeywordLine);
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
        tooMany_ = true;
        continue;
      }
      try {
        wordTexts_.append(piece, start, length);
        wordTexts_.push_back('\0');
        expandable.push_back(buildExpand && !caseOnly && length >= 4);
      } catch (const std::bad_alloc&) {
        Fail(FatalSite::CapWordEntry);
      }
    }
    if (reader.failed()) {
      Clear();
      return false;
    }
  }
  if (settings.KeywordsUpper) {
    for (char& c : wordTexts_) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  } else if (settings.KeywordsLower) {
    for (char& c : wordTexts_) c = static_cast<char>(FoldLower(static_cast<unsigned char>(c)));
  }
  BuildTables(expandable, buildExpand);
  return true;
}

std::shared_ptr<KeywordTables> LoadKeywordText(std::string_view contents,
                                               const FormatSettings& settings) {
  platform::StringSource source(contents.data(), contents.size());
  auto tables = std::make_shared<KeywordTables>();
  tables->Load(source, settings);
  return tables;
}

std::shared_ptr<KeywordTables> LoadKeywordFile(const std::string& programPath,
                                               const FormatSettings& settings,
                                               std::string& shownName) {
  const std::string fileName = KeywordFileName(programPath);
  std::string actual;
  platform::FileReader file;
  auto tables = std::make_shared<KeywordTables>();
  const bool found = platform::FindPathNoCase(fileName, actual);
  shownName = actual.empty() ? fileName : actual;
  if (found && file.Open(actual) && file.IsRegular() && tables->Load(file, settings)) {
    file.Close();
    return tables;
  }
  return nullptr;
}

int KeywordTables::FindCapWord(std::string_view line, size_t pos,
                               std::vector<const char*>* assigned) const {
  if (!capIndex_) return -1;
  const SearchIndex& index = *capIndex_;
  return FoundIndex(Narrow(StartState(index, line, pos), [&](uint32_t probe) {
    const size_t len = index.keys[probe].length;
    int c = ComparePrefix(line, pos, index.keys[probe].folded, len);
    if (c != 0) return c;
    // Equal up to the entry's end: a following '=' means the keyword is being
    // assigned to. The test runs on every probe that gets this far.
    const char* entry = CapWords[probe];
    size_t q = pos + len;
    while (q < line.size() && rewrite::IsWhiteSpace(static_cast<unsigned char>(line[q]))) ++q;
    if (q < line.size() && line[q] == '=' && entry[0] != '_' && assigned)
      assigned->push_back(entry);
    return IsWordDelimiter(line, pos + len) ? 0 : 1;
  }));
}

int KeywordTables::FindExpandWord(std::string_view line, size_t pos, size_t length) const {
  if (!expandIndex_) return -1;
  const SearchIndex& index = *expandIndex_;
  // The start states assume that at least two bytes are compared.
  const SearchState start = length >= 2 ? StartState(index, line, pos)
                                        : SearchState{0, static_cast<uint32_t>(index.keys.size())};
  return FoundIndex(Narrow(start, [&](uint32_t probe) {
    size_t m = std::min<size_t>(index.keys[probe].length, length);
    int c = ComparePrefix(line, pos, index.keys[probe].folded, m);
    if (c != 0) return c;
    return IsWordDelimiter(line, pos + m) ? 0 : 1;
  }));
}
