// Test helpers for file selection: a scratch directory tree to search.
#ifndef XBFMT_CLI_SELECTION_TEST_SUPPORT_H_
#define XBFMT_CLI_SELECTION_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/test_support.h"

namespace selection_test {

// A fresh scratch directory (removed again with everything in it) with
// helpers to build and inspect a tree inside it.
class ScratchDir : public frontend_test::TempDir {
 public:
  std::string operator/(const std::string& relative) const { return File(relative); }

  void Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = *this / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    EXPECT_TRUE(out.good()) << file;
  }
  std::string Read(const std::string& relative) const { return frontend_test::ReadFile(*this / relative); }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return ::lstat((*this / relative).c_str(), &st) == 0;
  }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(*this / relative); }
  void Symlink(const std::string& target, const std::string& relative) const {
    EXPECT_EQ(::symlink(target.c_str(), (*this / relative).c_str()), 0) << relative;
  }
  // Names in a directory of the tree, sorted by their bytes.
  std::vector<std::string> List(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(relative.empty() ? path() : *this / relative))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Makes `dir` the current directory for the life of the object.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace selection_test

#endif  // XBFMT_CLI_SELECTION_TEST_SUPPORT_H_
