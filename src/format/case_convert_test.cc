/*
 * Checks ConvertKeywordCase on whole lines: table keywords take the table's spelling, while other
 * tokens follow the TokensUpper and TokensLower options. A test loads its keywords, sets options
 * and compares the converted copy that the fixture's Convert returns. Options and table last
 * through a test, so the order of these steps decides what a later check sees.
 */
#include <gtest/gtest.h>

#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {


class CaseConvertTest : public rewrite_test::RewriteTest {
 protected:
  std::string Convert(std::string line) {
    ConvertKeywordCase(line);
    return line;
  }
};

TEST_F(CaseConvertTest, TableSpellingInEachKeywordForm) {
  LoadKeywordText("Replace\n");
  EXPECT_EQ(Convert("replace all amount with 0"), "Replace all amount with 0");
  Options.KeywordsUpper = 1;
  // The table is loaded again because KeywordsUpper acts on the entries at loading; conversion
  // copies an entry as it stands. The token options are read on each call and need no reload.
  LoadKeywordText("Replace\n");
  EXPECT_EQ(Convert("replace all amount with 0"), "REPLACE all amount with 0");
  Options.TokensUpper = 1;
  EXPECT_EQ(Convert("replace all amount with 0"), "REPLACE ALL AMOUNT WITH 0");
  Options.KeywordsUpper = 0;
  Options.KeywordsLower = 1;
  Options.TokensUpper = 0;
  Options.TokensLower = 1;
  LoadKeywordText("Replace\n");
  EXPECT_EQ(Convert("REPLACE All Amount WITH 0"), "replace all amount with 0");
}

TEST_F(CaseConvertTest, StringsCommentsAndDelimiters) {
  LoadKeywordText("USE\nSAY\n");
  Options.TokensUpper = 1;
  // Keywords and other tokens both end in upper case here, so the cases show which parts of a line
  // are reached, not which rule changed them.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"? 'use the file'", "? 'use the file'"},
      {"? \"use\" + use", "? \"use\" + USE"},
      {"? [use the file]", "? [USE THE FILE]"},  // brackets are no string here
      {"use x && use the file", "USE X && use the file"},
      {"? 'a && b' + use", "? 'a && b' + USE"},  // && inside quotes ends nothing
      {"use, use. use+", "USE, USE. USE+"},      // only the first matches; all go upper
      {"? 'abc use", "? 'abc use"},              // unterminated string runs to the end
      {"m.use = customer.use", "M.USE = CUSTOMER.USE"},
      {"? customer->use", "? CUSTOMER->USE"},
      {"x1use 2say", "X1USE 2SAY"},  // a digit ends a token; letters after it start one
      {"a&b", "A&B"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.in;
}

TEST_F(CaseConvertTest, KeywordsInsideLongerTokensAreNeverSeen) {
  LoadKeywordText("Use\n");
  EXPECT_EQ(Convert("m.use customer.use x_use use"), "m.use customer.use x_use Use");
  EXPECT_EQ(Convert("customer->use"), "customer->Use");
  EXPECT_EQ(Convert("use,x"), "Use,x");
}

TEST_F(CaseConvertTest, AssignmentToKeywordWarnsWithLineNumber) {
  Options.KeywordsUpper = 1;
  Options.TokensLower = 1;
  LoadKeywordText("Name\n");
  LineCount = 42;
  const auto capture = CaptureWarnings();
  EXPECT_EQ(Convert("name = 1"), "NAME = 1");
  EXPECT_EQ(Convert("Name=1"), "name=1");  // warns, but takes only the token rule
  EXPECT_EQ(capture.Text(),
            "\nKeyword NAME used as a variable on line 42."
            "\nKeyword NAME used as a variable on line 42.");
}

TEST_F(CaseConvertTest, MultiWordEntriesAndEmptyTable) {
  LoadKeywordText("Do While\n");
  EXPECT_EQ(Convert("DO WHILE .T."), "Do While .T.");
  // Two blanks break the match, because an entry must match over its whole length, its single
  // blank included.
  EXPECT_EQ(Convert("DO  WHILE .T."), "DO  WHILE .T.");
  ClearKeywordTables();
  Options.TokensLower = 1;
  EXPECT_EQ(Convert("USE Customer"), "use customer");
  Options.TokensLower = 0;
  EXPECT_EQ(Convert("USE Customer"), "USE Customer");
}

TEST_F(CaseConvertTest, NeverMakesAnArrowHeadOfTheFirstLetter) {
  Options.TokensLower = 1;
  EXPECT_EQ(Convert("V\xCDX"), "V\xCDx");  // "v\xCDx" would lose "v\xCD" to the next run
  // The blank after the double line keeps SkipLeader from finding an arrow, so the first letter is
  // not put back.
  EXPECT_EQ(Convert("V\xCD X"), "v\xCD x");  // an arrow only before a word
  EXPECT_EQ(Convert("V X"), "v x");
}

TEST_F(CaseConvertTest, HighBytesAndDigitsNeverChange) {
  Options.TokensUpper = 1;
  EXPECT_EQ(Convert("caf\x82 x9y \xE1"), "CAF\x82 X9Y \xE1");
  // The zero byte does not end the scan, which goes by the string's size, so the b behind it is
  // converted too.
  std::string withNul("a\0b", 3);
  EXPECT_EQ(Convert(withNul), std::string("A\0B", 3));
}

}  // namespace
