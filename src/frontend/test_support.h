// Test helpers of the front end: a scratch directory, whole-file reads and a
// capture of what is written to MessageStream.
#ifndef XBFMT_FRONTEND_TEST_SUPPORT_H_
#define XBFMT_FRONTEND_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <unistd.h>

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/messages.h"

namespace frontend_test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The same for a path object, whose own text is not a std::string on
// Windows.
template <class Path>
  requires std::same_as<Path, std::filesystem::path>
inline std::string ReadFile(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file under tests/golden of the checkout.
inline std::string Golden(const std::string& name) {
  return ReadFile(std::string(XBFMT_SOURCE_DIR) + "/tests/golden/" + name);
}

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/xbfmt_front_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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

#endif  // XBFMT_FRONTEND_TEST_SUPPORT_H_
