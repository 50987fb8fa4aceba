/*
 * Checks trimming and name order with bytes for which signed characters, or folding to lower case,
 * would give another result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

namespace {

TEST(TrimTrailingSpaceTest, RemovesOnlyTheSixWhiteSpaceBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"x = 1 \t\r\n", "x = 1"},
      {" \t\v\f\r\n", ""},
      {"", ""},
      {"  lead", "  lead"},
      {"a\xFF", "a\xFF"},           // bytes above 127 are never white space
      {"a\xA0 ", "a\xA0"},
      {std::string("a\0 ", 3), std::string("a\0", 2)},  // NUL is kept
  };
  for (auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(TrimTrailingSpace(s), c.out);
  }
}

TEST(CompareNamesTest, SortsByUpperCaseByteOrder) {
  std::vector<std::string> names = {"B.PRG", "a_b.prg", "A1.PRG", "ab.PRG", "A.PRG"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  // '_' is 95, after 'B' (66) but before 'b' (98): ab.PRG ahead of a_b.prg shows that letters fold
  // to upper case before they are compared.
  EXPECT_EQ(names, (std::vector<std::string>{"A.PRG", "A1.PRG", "ab.PRG", "a_b.prg", "B.PRG"}));
  EXPECT_EQ(CompareNames("abc", "ABC"), 0);
  EXPECT_LT(CompareNames("AB", "ABC"), 0);
  EXPECT_GT(CompareNames("\xE9", "Z"), 0);  // unsigned bytes
}

}  // namespace
