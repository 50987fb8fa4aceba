// Test helpers for the line passes: the settings, line and run state that a
// pass is given, held by the fixture under the names the passes use.
#ifndef XBFMT_FORMAT_FORMAT_TEST_SUPPORT_H_
#define XBFMT_FORMAT_FORMAT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "format/classify.h"
#include "format/formatter.h"
#include "format/settings.h"
#include "format/state.h"
#include "platform/file.h"

namespace format_test {

// Serves its text in pieces of `piece` bytes and sets `stop` once
// `stopAfter` pieces are out; counts its reads.
class StoppingSource : public platform::ByteSource {
 public:
  StoppingSource(std::string text, size_t piece, int stopAfter, StopFlag& stop)
      : text_(std::move(text)), piece_(piece), stopAfter_(stopAfter), stop_(stop) {}
  long Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, piece_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    if (++reads == stopAfter_) stop_ = 1;
    return static_cast<long>(n);
  }
  int reads = 0;

 private:
  std::string text_;
  size_t piece_;
  int stopAfter_;
  StopFlag& stop_;
  size_t at_ = 0;
};

inline std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

// The source of the worked example, with old indentation of every kind.
inline const std::string kWorkedExample = Join({
    "PROCEDURE Main",
    "  IF x > 1",
    "\t    DO WHILE .T.",
    "y = y + ;",
    "         1",
    "\t\t\tEXIT",
    "   ENDDO",
    "ELSE",
    "DO CASE",
    "      CASE y = 1",
    "z = 2",
    "OTHERWISE",
    "z = 3",
    "ENDCASE",
    "ENDIF   ",
    "RETURN",
});

// Checks that `input` formats to `expected` under `settings`, and that
// formatting `expected` again changes nothing.
inline void Verify(const std::string& expected, const std::string& input,
                   const FormatSettings& settings = {}) {
  EXPECT_EQ(FormatText(input, settings), expected) << "input:\n" << input;
  EXPECT_EQ(FormatText(expected, settings), expected) << "formatted again:\n" << expected;
}

class FormatStateTest : public ::testing::Test {
 protected:
  // The line state the pass sees: the fixture's class and continuation.
  LineState State() const {
    LineState state;
    state.cls = LineClass;
    state.inContinuation = InContinuation;
    return state;
  }
  // The diagram's glyph stack, entry by entry.
  std::string Stack() const {
    std::string stack;
    for (int k = 0; k < kGlyphStackSize; ++k) stack += Run.glyphs.glyph(k);
    return stack;
  }

  FormatSettings Options;
  RunState Run;
  LineClassRecord LineClass;
  bool InContinuation = false;
};

}  // namespace format_test

#endif  // XBFMT_FORMAT_FORMAT_TEST_SUPPORT_H_
