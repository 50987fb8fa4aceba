// Test helpers of the front end: a scratch directory and whole-file reads.
#ifndef XBFMT_FRONTEND_TEST_SUPPORT_H_
#define XBFMT_FRONTEND_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace frontend_test {

inline std::string ReadFile(const std::string& path) {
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

}  // namespace frontend_test

#endif  // XBFMT_FRONTEND_TEST_SUPPORT_H_
