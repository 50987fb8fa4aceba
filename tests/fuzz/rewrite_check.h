// Fuzz check of the whole per-file rewrite on in-memory text. The input's
// first line holds the option words (separated by spaces), so every
// combination of rewrites, /G, /C, /F, /M settings and prefixes is reached;
// the rest is the source text. Every invariant of tests/invariants.h is
// checked on each input. Directives do not run (they would read files), and
// /O= is taken out (it would create one).
#ifndef XBFMT_TESTS_FUZZ_REWRITE_CHECK_H_
#define XBFMT_TESTS_FUZZ_REWRITE_CHECK_H_

#include <string>
#include <vector>

#include "../invariants.h"
#include "fuzz_support.h"

namespace fuzz {

inline std::string CheckRewriteInput(const uint8_t* data, size_t size) {
  QuietMessages();
  ResetRunState();
  const std::string_view input = AsText(data, size);
  const size_t newline = input.find('\n');
  const std::string_view wordLine =
      newline == std::string_view::npos ? input : input.substr(0, newline);
  const std::string text(newline == std::string_view::npos ? std::string_view()
                                                           : input.substr(newline + 1));
  std::vector<std::string> words;
  size_t i = 0;
  while (i < wordLine.size() && words.size() < 11) {
    while (i < wordLine.size() && wordLine[i] == ' ') ++i;
    const size_t start = i;
    while (i < wordLine.size() && wordLine[i] != ' ') ++i;
    if (i == start) break;
    std::string word(wordLine.substr(start, i - start));
    // No /O= output file; a dialect's name keeps its letters.
    if ((word[0] == '/' || word[0] == '-') && word.rfind("--dialect=", 0) != 0) {
      std::string kept;
      for (char c : word)
        if (c != 'O' && c != 'o') kept += c;
      word = kept;
    }
    words.push_back(word);
  }
  // A file separator (0x1C) on a line of its own splits the source into two
  // files of one run: the second is checked after the first.
  const size_t split = text.find("\n\x1C\n");
  std::string failure =
      split == std::string::npos
          ? invariants::CheckAll(text, words, -1)
          : invariants::CheckAfterFile(text.substr(0, split + 1), text.substr(split + 3), words);
  ResetRunState();
  if (!failure.empty()) failure += "; source " + Show(text);
  return failure;
}

}  // namespace fuzz

#endif  // XBFMT_TESTS_FUZZ_REWRITE_CHECK_H_
