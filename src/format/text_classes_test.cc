#include "format/text_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "format/classify.h"

namespace {

// The whole comparison, without the shortcuts.
bool ReadAlike(std::string_view before, std::string_view after) {
  size_t common = 0;
  while (common < before.size() && common < after.size() && before[common] == after[common]) {
    ++common;
  }
  const size_t word = LeadingWordLength(before, 4);
  if (common >= std::max<size_t>(word + 1, 10)) return true;
  return SkipLeader(after) == SkipLeader(before) &&
         FindStructureKeyword(after) == FindStructureKeyword(before) &&
         IsCommentLine(after) == IsCommentLine(before);
}

// Rewrites that change a line here and there, near its start or past a long
// first word, must be judged as the full comparison judges them.
TEST(TextClassesTest, KeepsLineStartAgreesWithTheFullComparison) {
  const std::string starts[] = {
      "DO WHILE x", "do case",  "ELSEIF a",  "NOTE x", "NOTE&&",     "* c",
      "&& c",       "v\xCD x",  "RETURN -1", "IF(a)",  "ENDIFx",     "PROCEDURE_LONGNAME x",
      "x = 1",      "SELECT 1", "WHILE.T.",  "ENDDO1", "GROUP BY a", "  IF",
      "\xDA IF",    "xIF a",    "I F a"};
  const std::string pieces[] = {"",  " ", "\t", "x",    "X", "(", "-",   "&&",
                                "=", "_", ".",  "\xCD", "v", "1", "IF ", "case "};
  unsigned seed = 99;
  auto next = [&seed](size_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (const std::string& start : starts) {
    for (int round = 0; round < 400; ++round) {
      std::string before = start + (next(2) ? std::string(next(12), 'a') + " tail" : "");
      std::string after = before;
      const size_t at = next(after.size() + 1);
      const size_t cut = next(3);
      after.erase(at, cut);
      after.insert(std::min(at, after.size()), pieces[next(std::size(pieces))]);
      EXPECT_EQ(rewrite::KeepsLineStart(before, after), ReadAlike(before, after))
          << "[" << before << "] [" << after << "]";
    }
  }
}

}  // namespace
