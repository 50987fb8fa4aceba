// Test helpers for the rewrites: a fixture that resets the process-wide
// records, and a capture of what is written to MessageStream.
#ifndef XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_
#define XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/test_support.h"
#include "format/classify.h"
#include "format/line_output.h"
#include "format/keyword_file.h"

namespace rewrite_test {

using frontend_test::MessageCapture;

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultOptions();
    ClearKeywordTables();
    LineClass = LineClassRecord{};
    InContinuation = false;
    LineCount = 0;
  }
  void TearDown() override {
    ClearKeywordTables();
    SetDefaultOptions();
    InContinuation = false;
  }
  static void SetSet(char (&field)[20], const char* chars) {
    std::strncpy(field, chars, sizeof field - 1);
    field[sizeof field - 1] = '\0';
  }
};

}  // namespace rewrite_test

#endif  // XBFMT_FORMAT_REWRITE_TEST_SUPPORT_H_
