// Golden-file cases: each directory under tests/golden is run through the
// built program and its results compared byte for byte (format in
// tests/golden/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xbfmt_run.h"

namespace {

namespace fs = std::filesystem;
using xbfmt_run::ReadFile;

// XBFMT_SOURCE_DIR has to be a macro that expands to a string, set by the build.
const std::string kGoldenDir = std::string(XBFMT_SOURCE_DIR) + "/tests/golden";

// Files that steer the harness and are not copied into the run directory.
const std::set<std::string> kControlFiles = {"args",         "expected.prg", "expected.out",
                                             "expected.err", "once",         "status"};

std::vector<std::string> GoldenCases() {
  std::vector<std::string> cases;
  std::error_code error;
  // With the error_code overload a directory that can't be opened gives an empty range instead of
  // an exception, so the case list simply comes back empty.
  for (const auto& entry : fs::directory_iterator(kGoldenDir, error))
    if (entry.is_directory()) cases.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(cases.begin(), cases.end());
  return cases;
}

// Cuts at any whitespace, line ends included, and knows no quoting, so a word from an args file
// can't contain a space.
std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// A line with control bytes and bytes above 126 made visible.
std::string Visible(const std::string& line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps the kHex indexes within 0 to 15 for high bytes: 0xE4 gives 14 and 4,
  // shown as \xE4.
  for (unsigned char c : line) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      // Doubled so that a backslash followed by t in the text can't be mistaken for a tab.
      out += "\\\\";
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The marker on an unterminated last line makes "a" and "a\n" compare as different lines; without
// it Diff would find nothing to show. A carriage return stays in its line, and empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "   (no line end)");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Shows where two texts part: a little context, then the differing lines.
std::string Diff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Lines(expected), got = Lines(actual);
  size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  std::ostringstream out;
  out << "first difference at line " << first + 1 << " (expected " << want.size()
      << " lines, got " << got.size() << "):\n";
  for (size_t i = first >= 2 ? first - 2 : 0; i < first; ++i)
    out << "    " << Visible(want[i]) << "\n";
  // Lines are paired by index, not realigned, so one inserted line makes those after it show as
  // differing too. At most six positions are printed, and the shorter text just drops out.
  for (size_t i = first; i < first + 6 && (i < want.size() || i < got.size()); ++i) {
    if (i < want.size()) out << "  - " << Visible(want[i]) << "\n";
    if (i < got.size()) out << "  + " << Visible(got[i]) << "\n";
  }
  return out.str();
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, OutputMatches) {
  const fs::path caseDir = fs::path(kGoldenDir) / GetParam();
  auto has = [&](const char* name) { return fs::exists(caseDir / name); };
  ASSERT_TRUE(has("input.prg")) << caseDir;
  ASSERT_TRUE(has("expected.prg")) << caseDir;

  // The program rewrites input.prg in place, so it works on a copy and the golden directory stays
  // unchanged.
  xbfmt_run::ScratchDir run;
  for (const auto& entry : fs::directory_iterator(caseDir)) {
    const std::string name = entry.path().filename().string();
    if (kControlFiles.count(name)) continue;
    fs::copy(entry.path(), fs::path(run.path()) / name, fs::copy_options::recursive);
  }
  std::vector<std::string> words = {"input.prg"};
  if (has("args")) {
    std::vector<std::string> extra = SplitWords(ReadFile(caseDir / "args"));
    words.insert(words.end(), extra.begin(), extra.end());
  }
  const int expectedStatus = has("status") ? std::atoi(ReadFile(caseDir / "status").c_str()) : 0;
  const std::string input = ReadFile(caseDir / "input.prg");
  const std::string expected = ReadFile(caseDir / "expected.prg");

  xbfmt_run::RunResult first = xbfmt_run::Run(run.path(), words);
  EXPECT_EQ(first.status, expectedStatus) << first.out << first.err;
  const std::string output = ReadFile(run.File("input.prg"));
  // Comparing inside EXPECT_TRUE lets a failure print the short Diff instead of both whole texts.
  EXPECT_TRUE(output == expected) << Diff(expected, output);
  if (output != input) {
    EXPECT_TRUE(ReadFile(run.File("input.BAK")) == input) << "the backup is not the original";
  } else {
    EXPECT_FALSE(fs::exists(run.File("input.BAK"))) << "a file left as it was got a backup";
  }
  if (has("expected.out")) {
    const std::string wantOut = ReadFile(caseDir / "expected.out");
    EXPECT_TRUE(first.out == wantOut) << "standard output:\n" << Diff(wantOut, first.out);
  }
  // Without expected.err, standard error must be empty, whereas a missing expected.out leaves
  // standard output unchecked.
  const std::string wantErr = has("expected.err") ? ReadFile(caseDir / "expected.err") : "";
  EXPECT_TRUE(first.err == wantErr) << "standard error:\n" << Diff(wantErr, first.err);

  if (has("once")) return;
  // Runs in the same directory on the first run's output, with the same words: formatting must be
  // stable. A case whose output legitimately changes again needs the once file.
  xbfmt_run::RunResult second = xbfmt_run::Run(run.path(), words);
  EXPECT_EQ(second.status, expectedStatus);
  const std::string again = ReadFile(run.File("input.prg"));
  EXPECT_TRUE(again == output) << "a second run changed the text:\n" << Diff(output, again);
}

// GoogleTest accepts only letters, digits and underscores here and requires unique names, so
// directories such as a-b and a_b can't coexist.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTest, ::testing::ValuesIn(GoldenCases()), CaseName);
// GoogleTest otherwise reports a failure when a parameterized suite ends up with no cases, as with
// an empty GoldenCases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenTest);

}  // namespace
