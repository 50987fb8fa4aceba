// Test helpers of the command line: a capture of what is written to
// MessageStream, beside the shared file helpers.
#ifndef XBFMT_CLI_TEST_SUPPORT_H_
#define XBFMT_CLI_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/messages.h"
#include "support/test_files.h"

namespace frontend_test {

using test_support::Golden;
using test_support::ReadFile;
using TempDir = test_support::ScratchDir;

// Sends MessageStream to a temporary file for the lifetime of the object.
class MessageCapture {
 public:
  MessageCapture() : file_(std::tmpfile()), saved_(MessageStream) {
    EXPECT_NE(file_, nullptr);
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
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fseek(file_, 0, SEEK_END);
    return text;
  }
  // Forgets everything written so far.
  void Clear() {
    if (!file_) return;
    std::fflush(file_);
    std::rewind(file_);
    EXPECT_EQ(::ftruncate(::fileno(file_), 0), 0);
  }

 private:
  FILE* file_;
  FILE* saved_;
};

}  // namespace frontend_test

#endif  // XBFMT_CLI_TEST_SUPPORT_H_
