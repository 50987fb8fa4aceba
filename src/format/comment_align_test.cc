#include <gtest/gtest.h>

#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {

class CommentAlignTest : public rewrite_test::RewriteTest {
 protected:
  void SetUp() override {
    RewriteTest::SetUp();
    Options.AlignComments = 1;
    // The base column as the option parser leaves it: n2 (33) less one.
    Options.CommentColumn = 32;
    CommentCursor = Options.CommentColumn;
  }
  // Aligns `line` at `level`; a line that begins with && is a comment line.
  std::string Align(std::string line, int level = 1) {
    LineClass = LineClassRecord{};
    LineClass.Set(InlineComment);
    if (line.rfind("&&", 0) == 0) LineClass.Set(CommentLine);
    AlignInlineComment(line, level);
    return line;
  }
  static std::string Tabs(int n) { return std::string(n, '\t'); }
};

TEST_F(CommentAlignTest, DefaultsAreTheDocumentedOnes) {
  EXPECT_EQ(Options.TabSize, 4);
  EXPECT_EQ(Options.CommentStep, 8);
  EXPECT_EQ(Options.CommentResetGap, 16);
  EXPECT_EQ(Options.ContinuationWidth, 3);
}

TEST_F(CommentAlignTest, WorkedTable) {
  EXPECT_EQ(Align("USE customer && open"), "USE customer" + Tabs(4) + "&& open");
  EXPECT_EQ(CommentCursor, 32);

  const std::string replace = "REPLACE ALL customer.balance WITH customer.balance * 1.1";
  ASSERT_EQ(replace.size(), 56u);
  EXPECT_EQ(Align(replace + "\t&& raise"), replace + "    && raise");
  EXPECT_EQ(CommentCursor, 64);

  EXPECT_EQ(Align("&& note"), Tabs(15) + "&& note");
  EXPECT_EQ(CommentCursor, 64);

  EXPECT_EQ(Align("x = x + 1 && count"), "x = x + 1" + Tabs(5) + "&& count");
  EXPECT_EQ(CommentCursor, 32);
}

TEST_F(CommentAlignTest, GapOfExactlyResetGapDoesNotFallBack) {
  CommentCursor = 48;
  EXPECT_EQ(Align("x = x + 1 && count"), "x = x + 1" + Tabs(9) + "&& count");
  EXPECT_EQ(CommentCursor, 48);
}

TEST_F(CommentAlignTest, CodeCloserThanTwoColumnsPushesOneStep) {
  // Level 0: col equals the code's length.
  // Col 31: a tab to the cursor's column 32, then spaces to 40.
  EXPECT_EQ(Align(std::string(31, 'a') + " && c", 0), std::string(31, 'a') + "\t        && c");
  EXPECT_EQ(CommentCursor, 40);
  CommentCursor = 32;
  EXPECT_EQ(Align(std::string(30, 'a') + "&& c", 0), std::string(30, 'a') + "\t&& c");
  EXPECT_EQ(CommentCursor, 32);
}

TEST_F(CommentAlignTest, TabsInCodeAndContinuationCount) {
  // "a\tb": the tab at column 5 (level 1) reaches 8, b ends at 9; the tabs
  // of the fill then go 12 ... 32.
  EXPECT_EQ(Align("a\tb && c"), "a\tb" + Tabs(6) + "&& c");
  InContinuation = true;
  // 4 + 3 = 7, plus 3 characters: 10; tab stops 12 ... 32.
  EXPECT_EQ(Align("abc && c"), "abc" + Tabs(6) + "&& c");
}

TEST_F(CommentAlignTest, AmpersandsInsideStringsAreNoComment) {
  // Moving them would change the string's text.
  const std::string unchanged[] = {"? 'a && b'", "? \"a && b\"", "? [a && b]", "? 'a && b",
                                   "? [never closed && x"};
  for (const std::string& line : unchanged) {
    EXPECT_EQ(Align(line, 0), line);
    EXPECT_EQ(CommentCursor, 32);
  }
  EXPECT_EQ(Align("? 'a && b', x[1] && c", 0), "? 'a && b', x[1]" + Tabs(4) + "&& c");
  EXPECT_EQ(Align("? \"it's\" && c", 0), "? \"it's\"" + Tabs(6) + "&& c");
}

TEST_F(CommentAlignTest, CommentLineNeverResets) {
  CommentCursor = 200;
  EXPECT_EQ(Align("&& far", 0), Tabs(50) + "&& far");
  EXPECT_EQ(CommentCursor, 200);
}

TEST_F(CommentAlignTest, AlignedCodeStaysAsItIs) {
  const std::string lines[] = {"USE customer && open", "x = x + 1 && count", "&& alone",
                               std::string(40, 'z') + " && long", "y = 2 && short"};
  for (const std::string& line : lines) {
    CommentCursor = 32;
    std::string once = Align(line);
    uint8_t cursor = CommentCursor;
    CommentCursor = 32;
    EXPECT_EQ(Align(once), once) << line;
    EXPECT_EQ(CommentCursor, cursor);
  }
  // Spaces on the target column are replaced by the fill.
  CommentCursor = 32;
  EXPECT_EQ(Align("USE customer" + std::string(16, ' ') + "&& open"),
            "USE customer" + Tabs(4) + "&& open");
}

TEST_F(CommentAlignTest, ColumnAbove255IsStoredModulo256) {
  std::string code(300, 'a');
  EXPECT_EQ(Align(code + " && c", 0), code + std::string(4, ' ') + "&& c");
  EXPECT_EQ(CommentCursor, 304 - 256);
}

TEST_F(CommentAlignTest, ZeroTabSizeOrStepActLikeOne) {
  Options.TabSize = 0;
  Options.CommentStep = 0;
  Options.CommentColumn = 10;
  CommentCursor = 10;
  // Every tab stop is one column on: the fill is tabs up to the cursor.
  EXPECT_EQ(Align("ab && c", 2), "ab" + Tabs(6) + "&& c");
  EXPECT_EQ(CommentCursor, 10);
  EXPECT_EQ(Align(std::string(12, 'x') + " && c", 0), std::string(12, 'x') + "  && c");
  EXPECT_EQ(CommentCursor, 14);
}

TEST_F(CommentAlignTest, DeepLevelsAndLongFillNeverCut) {
  std::string line = "x && c";
  AlignInlineComment(line, 1023);
  // 4092 + 1 = 4093: the target is 4096, reached by spaces (4096 > cursor).
  EXPECT_EQ(line, "x   && c");
  EXPECT_EQ(CommentCursor, 4096 % 256);
}

}  // namespace
