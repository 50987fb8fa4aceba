// Test helpers for the rewrites: a fixture that holds the settings and line
// state a rewrite is given, calls under the rewrites' plain names, and the
// warnings they give.
#ifndef XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_
#define XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/classify.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"
#include "format/settings.h"
#include "format/state.h"

namespace rewrite_test {

class RewriteTest : public ::testing::Test {
 protected:
  static void SetSet(char (&field)[20], const char* chars) {
    std::strncpy(field, chars, sizeof field - 1);
    field[sizeof field - 1] = '\0';
  }

  // The keyword tables from `text`, as the current settings ask.
  void LoadKeywordText(std::string_view text) {
    Options.words = ::LoadKeywordText(text, Options);
  }
  void ClearKeywordTables() { Options.words.reset(); }
  // The keyword file beside `programPath`; `shownName` gets the name a
  // message would give.
  bool LoadKeywordFile(const std::string& programPath) {
    Options.words = ::LoadKeywordFile(programPath, Options, shownName);
    return Options.words != nullptr;
  }
  const KeywordTables& Tables() {
    if (!Options.words) Options.words = std::make_shared<KeywordTables>();
    return *Options.words;
  }
  // The keyword searches, with the warnings written as a run writes them.
  int FindCapWord(std::string_view line, size_t pos) {
    std::vector<const char*> assigned;
    const int index = Tables().FindCapWord(line, pos, &assigned);
    Warn(assigned);
    return index;
  }
  int FindExpandWord(std::string_view line, size_t pos, size_t length) {
    return Tables().FindExpandWord(line, pos, length);
  }
  void ConvertKeywordCase(std::string& line) {
    std::vector<const char*> assigned;
    ::ConvertKeywordCase(line, Options, Tables(), &assigned);
    Warn(assigned);
  }
  void ExpandCompressKeywords(std::string& line, ExpandMode mode) {
    ::ExpandCompressKeywords(line, mode, Tables(), scratch_);
  }
  size_t ExpansionLength(int head, size_t length) {
    return ::ExpansionLength(Tables(), head, length);
  }
  void SqueezeLine(std::string& line) { ::SqueezeLine(line, scratch_); }
  // One spacing pass as the formatter makes it, with the line-start guard.
  void SpaceOperatorPass(std::string& line, bool before) {
    const char* set = before ? Options.SpaceBefore : Options.SpaceAfter;
    const SpacingSet spacing = MakeSpacingSet(set, sizeof Options.SpaceBefore);
    RewriteKeepingLineStart(line, Context, rewrite::LeadKept::KeywordAndBlank, false, before_,
                            scratch_, [&](std::string& t, size_t from) {
                              return ::SpaceOperatorPass(t, spacing, before, scratch_, from);
                            });
  }
  void AlignInlineComment(std::string& line, int level) {
    LineState state;
    state.cls = LineClass;
    state.inContinuation = InContinuation;
    ::AlignInlineComment(line, level, Options, state, CommentCursor, scratch_);
  }
  std::vector<std::string> Caps() {
    return std::vector<std::string>(CapWords(), CapWords() + CapWordCount());
  }
  std::vector<std::string> Expands() {
    return std::vector<std::string>(ExpandWords(), ExpandWords() + ExpandWordCount());
  }
  const char* const* CapWords() { return Tables().CapWords; }
  uint16_t CapWordCount() { return Tables().CapWordCount; }
  const char* const* ExpandWords() { return Tables().ExpandWords; }
  uint16_t ExpandWordCount() { return Tables().ExpandWordCount; }

  // The warnings written from here on, as a run writes them.
  class WarningCapture {
   public:
    explicit WarningCapture(const std::string& warnings)
        : warnings_(warnings), from_(warnings.size()) {}
    std::string Text() const { return warnings_.substr(from_); }

   private:
    const std::string& warnings_;
    size_t from_;
  };
  WarningCapture CaptureWarnings() const { return WarningCapture(warnings_); }

  FormatSettings Options;
  LineClassRecord LineClass;
  bool InContinuation = false;
  int64_t LineCount = 0;
  uint8_t CommentCursor = 0;
  std::string shownName;
  rewrite::LineContext Context;

 private:
  std::string before_;
  void Warn(const std::vector<const char*>& assigned) {
    for (const char* keyword : assigned) {
      warnings_ += "\nKeyword ";
      warnings_ += keyword;
      warnings_ += " used as a variable on line " + std::to_string(LineCount) + ".";
    }
  }
  std::string warnings_;
  std::string scratch_;
};

}  // namespace rewrite_test

#endif  // XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_
