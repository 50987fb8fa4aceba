// Test helpers for the rewrites: a fixture that resets the process-wide
// records, and a capture of what is written to MessageStream.
#ifndef XBFMT_REWRITE_REWRITE_TEST_SUPPORT_H_
#define XBFMT_REWRITE_REWRITE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/messages.h"
#include "frontend/options.h"
#include "indent/classify.h"
#include "indent/line_output.h"
#include "rewrite/keyword_file.h"

namespace rewrite_test {

// Sends MessageStream to a temporary file for the lifetime of the object.
class MessageCapture {
 public:
  MessageCapture() : file_(std::tmpfile()), saved_(MessageStream) {
    if (file_) SetMessageStream(file_);
  }
  ~MessageCapture() {
    SetMessageStream(saved_);
    if (file_) std::fclose(file_);
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // Everything written so far.
  std::string Text() {
    std::string text;
    if (!file_) return text;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  FILE* file_;
  FILE* saved_;
};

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

#endif  // XBFMT_REWRITE_REWRITE_TEST_SUPPORT_H_
