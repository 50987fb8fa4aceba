// Test helpers shared by every test: scratch directories, whole-file reads
// and writes, directory listings and generated programs.
#ifndef XBFMT_TESTS_SUPPORT_TEST_FILES_H_
#define XBFMT_TESTS_SUPPORT_TEST_FILES_H_

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <concepts>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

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

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  EXPECT_TRUE(out.good()) << path;
}

// A file under tests/golden of the checkout.
inline std::string Golden(const std::string& name) {
  return ReadFile(std::string(XBFMT_SOURCE_DIR) + "/tests/golden/" + name);
}

// The names in a directory, sorted by their bytes; none when it cannot be
// read.
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh directory under /tmp, removed again with everything in it, with
// helpers to build and inspect a tree inside it.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/xbfmt_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& relative) const { return File(relative); }

  void Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = *this / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file.string(), content);
  }
  std::string Read(const std::string& relative) const { return ReadFile(*this / relative); }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return ::lstat((*this / relative).c_str(), &st) == 0;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  void Symlink(const std::string& target, const std::string& relative) const {
    EXPECT_EQ(::symlink(target.c_str(), (*this / relative).c_str()), 0) << relative;
  }
  // Names in a directory of the tree, sorted by their bytes.
  std::vector<std::string> List(const std::string& relative = "") const {
    return Names(relative.empty() ? path() : *this / relative);
  }

 private:
  std::string path_;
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

// The count line of `name` in a run's messages: the number before "lines
// indented" after its "Processing file" line, or -1 when it has none.
inline long CountOf(const std::string& out, const std::string& name) {
  const size_t at = out.find("Processing file " + name + "...");
  if (at == std::string::npos) return -1;
  const size_t end = out.find(" lines indented.", at);
  if (end == std::string::npos) return -1;
  size_t start = end;
  while (start > at && out[start - 1] >= '0' && out[start - 1] <= '9') --start;
  return start == end ? -1 : std::stol(out.substr(start, end - start));
}

}  // namespace test_support

#endif  // XBFMT_TESTS_SUPPORT_TEST_FILES_H_
