// Fuzz check of the option parser: arbitrary command-line words and an
// arbitrary environment variable. The parser must never end the run, never
// read or write outside its fields, keep every field within its documented
// shape, and give the same result when the same words are read again.
//
// Input: the command-line words separated by '\n', then optionally a NUL
// byte and the value of the environment variable (named after the program).
#ifndef XBFMT_TESTS_FUZZ_OPTIONS_CHECK_H_
#define XBFMT_TESTS_FUZZ_OPTIONS_CHECK_H_

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/option_words.h"
#include "fuzz_support.h"

namespace fuzz {

// A /O= message file may be created by a word: it is confined to one scratch
// directory, emptied after each input.
inline const std::string& OptionsScratchDir() {
  // Never destroyed: the exit handler that removes the directory needs it.
  static const std::string* const dir = [] {
    // run_fuzzers.sh names a directory it removes itself (libFuzzer may end
    // without running exit handlers).
    std::string base = "/tmp";
    if (const char* given = std::getenv("XBFMT_FUZZ_SCRATCH")) base = given;
    std::string pattern = base + "/xbfmt_options_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made) {
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(OptionsScratchDir(), ignored);
      });
    }
    return new std::string(made ? made : "/tmp/xbfmt_options_fuzz");
  }();
  return *dir;
}

// Keeps a /O= file inside the scratch directory: the first "O=" of the
// switch words gets the scratch directory put in front of its name, whose
// separators, dots and control bytes become '_'; every later 'O' becomes 'G'
// (a second message file would stay open until the end of the run, by
// design, and a fuzzer's run does not end).
inline void ConfineMessageFile(std::string& word, bool& seenO) {
  if (word.empty() || (word[0] != '/' && word[0] != '-')) return;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != 'O' && word[i] != 'o') continue;
    if (seenO) {
      word[i] = 'G';
      continue;
    }
    seenO = true;
    if (i + 1 < word.size() && word[i + 1] == '=') {
      std::string name = word.substr(i + 2);
      for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == '.' || c == ':' || c == ' ' || u < 32 || u >= 127) c = '_';
      }
      word = word.substr(0, i + 2) + OptionsScratchDir() + "/" + name;
      return;
    }
  }
}

inline std::string CheckOptionWords(const uint8_t* data, size_t size) {
  QuietMessages();
  const std::string scratch = OptionsScratchDir();
  std::error_code ignored;

  std::string_view input = AsText(data, size);
  std::string_view commandLine = input;
  std::string environment;
  bool hasEnvironment = false;
  if (const size_t nul = input.find('\0'); nul != std::string_view::npos) {
    commandLine = input.substr(0, nul);
    environment = std::string(input.substr(nul + 1));
    hasEnvironment = true;
  }

  bool seenO = false;
  std::vector<std::string> words;
  words.push_back("/opt/xbfmt/xbfmt");  // ProgramName "xbfmt"; no keyword file there
  size_t start = 0;
  while (start <= commandLine.size() && words.size() < 20) {
    size_t end = commandLine.find('\n', start);
    if (end == std::string_view::npos) end = commandLine.size();
    words.emplace_back(commandLine.substr(start, end - start));
    ConfineMessageFile(words.back(), seenO);
    start = end + 1;
  }
  if (hasEnvironment) {
    // The variable's words are cut at spaces by the parser; confine each.
    std::string confined;
    size_t i = 0;
    while (i < environment.size()) {
      size_t end = environment.find(' ', i);
      if (end == std::string::npos) end = environment.size();
      std::string word = environment.substr(i, end - i);
      ConfineMessageFile(word, seenO);
      confined += word;
      if (end < environment.size()) confined += ' ';
      i = end + 1;
    }
    // setenv takes a C string: the value ends at its first NUL.
    setenv("xbfmt", confined.c_str(), 1);
  } else {
    unsetenv("xbfmt");
  }

  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  const int argCount = static_cast<int>(words.size());

  std::string failure;
  auto fail = [&failure](const std::string& what) {
    if (failure.empty()) failure = what;
  };

  ResetRunState();
  FileSpecs fileSpec;
  const OptionsVerdict verdict = ParseOptionWords(argCount, args.data(), fileSpec);
  const FormatSettings first = Settings;
  QuietMessages();

  if (verdict == OptionsVerdict::Accepted) {
    if (fileSpec.empty() && Options.mode != RunMode::Stdin)
      fail("accepted without a file specification");
    if (Settings.DirectivePrefix[0] != '*' || Settings.DirectivePrefix[2] != '\0')
      fail("DirectivePrefix lost its shape: " + Show(std::string_view(Settings.DirectivePrefix, 3)));
    if (Settings.SpaceAfter[19] != '\0' || Settings.SpaceBefore[19] != '\0')
      fail("a /A or /B set has no terminating zero");
    if (Settings.IndentUnit[9] != '\0' || Settings.ContinuationUnit[9] != '\0')
      fail("an indentation unit has no terminator");
    if (Settings.AlignComments && (Settings.TabSize == 0 || Settings.CommentStep == 0))
      fail("comment alignment accepted with a zero tab size or step");
    if (Settings.ActionDiagram && Settings.ContinuationWidth != 5)
      fail("/G without a continuation width of 5");
    if (!Settings.CapKeywords && !Settings.ExpandKeywords && !Settings.CompressKeywords &&
        Settings.words)
      fail("word tables filled although no keyword option is on");
  }

  // The same words again, from the defaults: the same verdict and fields.
  ResetRunState();
  FileSpecs fileSpecAgain;
  const OptionsVerdict again = ParseOptionWords(argCount, args.data(), fileSpecAgain);
  QuietMessages();
  if (again != verdict) fail("a second parse of the same words gave another verdict");
  if (again == OptionsVerdict::Accepted && verdict == OptionsVerdict::Accepted) {
    FormatSettings again = Settings;
    again.words = first.words;  // the keyword file is loaded afresh each time
    if (!(again == first)) fail("a second parse of the same words gave other settings");
    if (fileSpec != fileSpecAgain) fail("a second parse gave another file specification");
  }

  ResetRunState();
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  if (!failure.empty()) {
    std::string shown;
    for (size_t k = 1; k < words.size(); ++k) shown += " " + Show(words[k]);
    failure += "; words:" + shown;
    if (hasEnvironment) failure += "; environment " + Show(environment);
  }
  return failure;
}

}  // namespace fuzz

#endif  // XBFMT_TESTS_FUZZ_OPTIONS_CHECK_H_
