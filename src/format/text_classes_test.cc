/*
 * Checks rewrite::KeepsLineStart against a slower reference that classifies both texts in full.
 * Pseudo-random edits turn each sample line into a before and after pair, and both judges must
 * give the same answer for each pair under each context. A failure prints the pair in brackets.
 */
#include "format/text_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "format/classify.h"
#include "format/structure_keywords.h"

namespace {

// The whole comparison, without the shortcut.
bool ReadAlike(std::string_view before, std::string_view after, const rewrite::LineContext& c) {
  auto keyword = [&c](std::string_view text) {
    // With keywords unread, both texts yield -1, so a keyword difference cannot make them differ.
    if (!c.keywordsRead) return -1;
    const int k = FindStructureKeyword(text);
    // SELECT counts as a structure keyword only on a continued line outside an action diagram;
    // otherwise it compares equal to no keyword.
    return k == kKeywordSelect && (!c.continued || c.actionDiagram) ? -1 : k;
  };
  auto command = [&c](std::string_view text) { return c.statementStart && IsRunCommand(text); };
  return SkipLeader(after) == SkipLeader(before) && keyword(after) == keyword(before) &&
         IsCommentLine(after) == IsCommentLine(before) && command(after) == command(before);
}

// Rewrites that change a line here and there, near its start or past a long
// first word, must be judged as the full comparison judges them.
TEST(TextClassesTest, KeepsLineStartAgreesWithTheFullComparison) {
  const std::string starts[] = {
      "DO WHILE x", "do case",    "ELSEIF a",  "NOTE x", "NOTE&&",     "* c",
      "&& c",       "v\xCD x",    "RETURN -1", "IF(a)",  "ENDIFx",     "PROCEDURE_LONGNAME x",
      "x = 1",      "SELECT 1",   "WHILE.T.",  "ENDDO1", "GROUP BY a", "  IF",
      "\xDA IF",    "xIF a",      "I F a",     "sele x", "RUN del x",  "! dir",
      "for = 1",    "text  := 1", "while==x",  "v\xCDx", "\xC9\xCDIF", "case **= 2",
      "exit %=1"};
  const std::string pieces[] = {"",    " ",     "\t",   "x", "X",  "(",    "-", "&&",
                                "=",   "==",    ":",    "_", ".",  "\xCD", "v", "1",
                                "IF ", "case ", "run ", "*", "**", "%",    "^"};
  const rewrite::LineContext contexts[] = {
      {}, {false, false, false, false}, {true, false, true, false}, {true, true, true, false},
      {true, true, true, true}};
  unsigned seed = 99;
  auto next = [&seed](size_t range) {
    // The fixed seed and wrapping unsigned arithmetic repeat the same edits on each run, so a
    // failure can be reproduced.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the higher ones are used.
    return (seed >> 16) % range;
  };
  for (const std::string& start : starts) {
    for (int round = 0; round < 400; ++round) {
      std::string before = start + (next(2) ? std::string(next(12), 'a') + " tail" : "");
      std::string after = before;
      // The end of the text is a valid position too: nothing is erased there and the piece is
      // appended.
      const size_t at = next(after.size() + 1);
      const size_t cut = next(3);
      after.erase(at, cut);
      after.insert(std::min(at, after.size()), pieces[next(std::size(pieces))]);
      for (const rewrite::LineContext& context : contexts)
        EXPECT_EQ(rewrite::KeepsLineStart(before, after, context), ReadAlike(before, after, context))
            << "[" << before << "] [" << after << "]";
    }
  }
}

}  // namespace
