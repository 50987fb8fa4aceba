// Fuzz check of the keyword file loader on arbitrary contents, and of the
// searches and rewrites that use its tables. The tables must come out sorted,
// with tables.ExpandWords a subset of tables.CapWords of words of four or more characters;
// every match a search reports must be a real match; case conversion must
// keep the line's length and its letters apart from their case.
//
// Input: one byte of switches, one byte that splits the rest into the keyword
// file's contents and lines of text to search and rewrite.
#ifndef XBFMT_TESTS_FUZZ_KEYWORD_CHECK_H_
#define XBFMT_TESTS_FUZZ_KEYWORD_CHECK_H_

#include <cstring>
#include <string>

#include "../invariants.h"
#include "base/file_search.h"
#include "fuzz_support.h"
#include "format/rewrites.h"

namespace fuzz {

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && invariants::StartsWithNoCase(a, b);
}

inline std::string CheckKeywordText(const uint8_t* data, size_t size) {
  QuietMessages();
  ResetRunState();
  if (size < 2) return "";
  FormatSettings settings;
  const uint8_t switches = data[0];
  const std::string_view rest = AsText(data + 2, size - 2);
  const size_t split = rest.size() * data[1] / 256;
  const std::string_view contents = rest.substr(0, split);
  const std::string_view probes = rest.substr(split);

  settings.KeywordsUpper = switches & 1;
  settings.KeywordsLower = (switches >> 1) & 1;
  settings.ExpandKeywords = (switches >> 2) & 1;
  settings.CompressKeywords = (switches >> 3) & 1;
  settings.TokensUpper = (switches >> 4) & 1;
  settings.TokensLower = (switches >> 5) & 1;
  settings.CapKeywords = 1;
  const std::shared_ptr<KeywordTables> loaded = LoadKeywordText(contents, settings);
  const KeywordTables& tables = *loaded;
  std::string scratch;

  std::string failure;
  auto fail = [&failure](const std::string& what) {
    if (failure.empty()) failure = what;
  };
  // A line longer than 1,022 characters is read as several.
  size_t lines = 0;
  for (size_t start = 0; start <= contents.size();) {
    size_t end = contents.find('\n', start);
    if (end == std::string_view::npos) end = contents.size();
    lines += (end - start) / 1022 + 1;
    start = end + 1;
  }
  if (tables.CapWordCount > lines) fail("more words than lines");
  for (uint16_t k = 0; k < tables.CapWordCount; ++k) {
    const std::string_view word = tables.CapWords[k];
    if (word.empty()) fail("an empty word in CapWords");
    if (k > 0 && CompareNames(tables.CapWords[k - 1], word) > 0) fail("CapWords is not sorted");
    for (char c : word) {
      if (settings.KeywordsUpper && c >= 'a' && c <= 'z') fail("a lower-case letter under /KU");
      if (!settings.KeywordsUpper && settings.KeywordsLower && c >= 'A' && c <= 'Z')
        fail("an upper-case letter under /KL");
    }
  }
  if (!settings.ExpandKeywords && !settings.CompressKeywords && tables.ExpandWordCount != 0)
    fail("ExpandWords filled without /X or /U");
  if (tables.ExpandWordCount > tables.CapWordCount) fail("ExpandWords larger than CapWords");
  for (uint16_t k = 0; k < tables.ExpandWordCount; ++k) {
    if (std::strlen(tables.ExpandWords[k]) < 4) fail("a word of fewer than 4 characters in ExpandWords");
    if (k > 0 && CompareNames(tables.ExpandWords[k - 1], tables.ExpandWords[k]) > 0)
      fail("ExpandWords is not sorted");
    bool shared = false;
    for (uint16_t c = 0; c < tables.CapWordCount && !shared; ++c) shared = tables.CapWords[c] == tables.ExpandWords[k];
    if (!shared) fail("an ExpandWords entry that is not a CapWords text");
  }

  // The searches and rewrites over each probe line.
  size_t start = 0;
  int probed = 0;
  while (start < probes.size() && probed < 64) {
    size_t end = probes.find('\n', start);
    if (end == std::string_view::npos) end = probes.size();
    std::string line(probes.substr(start, end - start));
    start = end + 1;
    ++probed;
    for (size_t pos = 0; pos < line.size(); ++pos) {
      const int found = tables.FindCapWord(line, pos, nullptr);
      if (found >= tables.CapWordCount) fail("FindCapWord returned an index past the table");
      if (found >= 0) {
        const std::string_view word = tables.CapWords[found];
        if (!EqualNoCase(std::string_view(line).substr(pos, word.size()), word) ||
            !IsWordDelimiter(line, pos + word.size()))
          fail("FindCapWord matched " + Show(word) + " at " + std::to_string(pos) + " of " +
               Show(line));
      }
      // Expansion looks up whole tokens (letters, '.' and '_') of four or
      // more characters.
      auto isToken = [&line](size_t at) {
        const char c = line[at];
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_';
      };
      if (isToken(pos) && (pos == 0 || !isToken(pos - 1))) {
        size_t length = 0;
        while (pos + length < line.size() && isToken(pos + length)) ++length;
        if (length >= 4) {
          const int e = tables.FindExpandWord(line, pos, length);
          if (e >= tables.ExpandWordCount) fail("FindExpandWord returned an index past the table");
          if (e >= 0) {
            const std::string_view word = tables.ExpandWords[e];
            if (word.size() < length || !IsWordDelimiter(line, pos + length) ||
                !invariants::StartsWithNoCase(word, std::string_view(line).substr(pos, length)))
              fail("FindExpandWord matched " + Show(word) + " for " +
                   Show(std::string_view(line).substr(pos, length)));
          }
        }
      }
    }
    std::string converted = line;
    ConvertKeywordCase(converted, settings, tables, nullptr);
    if (!EqualNoCase(converted, line))
      fail("case conversion changed more than letter case: " + Show(line) + " became " +
           Show(converted));
    std::string expanded = line;
    ExpandCompressKeywords(expanded, ExpandMode::Expand, tables, scratch);
    std::string compressed = line;
    ExpandCompressKeywords(compressed, ExpandMode::Compress, tables, scratch);
  }
  if (!failure.empty()) failure += "; keyword file " + Show(contents, 400);
  ResetRunState();
  return failure;
}

}  // namespace fuzz

#endif  // XBFMT_TESTS_FUZZ_KEYWORD_CHECK_H_
