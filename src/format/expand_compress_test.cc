#include <gtest/gtest.h>

#include <string>

#include "format/format_test_support.h"
#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {


class ExpandCompressTest : public rewrite_test::RewriteTest {
 protected:
  void SetUp() override {
    RewriteTest::SetUp();
    Options.ExpandKeywords = 1;
    Options.CompressKeywords = 1;
    LoadKeywordText("APPEND\nDELETE\nDELETED\nRECALL\nREPLACE\nREPLICATE\n");
  }
  std::string Run(std::string line, ExpandMode mode) {
    ExpandCompressKeywords(line, mode);
    return line;
  }
};

struct Case {
  const char* in;
  const char* out;
};

TEST_F(ExpandCompressTest, ExpandExamples) {
  const Case cases[] = {
      {"appe x", "APPEND x"},
      {"dele FOR x", "DELETE FOR x"},
      {"repl ALL a WITH 1", "REPL ALL a WITH 1"},  // REPLACE and REPLICATE agree on four
      {"repla a WITH 1", "REPLACE a WITH 1"},
      {"DELE()", "DELETE()"},
      {"rec ALL", "rec ALL"},
      {"repl2 = 1", "repl2 = 1"},
      {"m.repl = 1", "m.repl = 1"},
      {"appe.", "appe."},
      {"#repl x", "#repl x"},
      {"? 'repl'", "? 'repl'"},
      {"dele && repl", "DELETE && repl"},
      {"repl= 1", "repl= 1"},
      {"repl = 1", "REPL = 1"},
      {"appe,appe;appe\tappe", "APPEND,APPEND;APPEND\tAPPEND"},
      {"? \"appe", "? \"appe"},
      {"x appe", "x APPEND"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.in, ExpandMode::Expand), c.out) << c.in;
}

TEST_F(ExpandCompressTest, CompressExamples) {
  const Case cases[] = {
      {"APPEND BLANK", "APPE BLANK"},
      {"RECALL ALL", "RECA ALL"},
      {"REPLACE a WITH 1", "REPLA a WITH 1"},
      {"replace a", "repla a"},
      {"REPLICATE('x',3)", "REPLI('x',3)"},
      {"DELETE", "DELETE"},
      {"DELETED()", "DELETED()"},
      {"REPL x", "REPL x"},
      {"? 'REPLACE' && REPLACE", "? 'REPLACE' && REPLACE"},
      {"REPLACE;", "REPLA;"},
      {"x=REPLACE", "x=REPLA"},
      {"REPLACE=1", "REPLACE=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.in, ExpandMode::Compress), c.out) << c.in;
}

TEST_F(ExpandCompressTest, ExpandThenCaseThenCompress) {
  Options.CapKeywords = 1;
  std::string line = "repla a WITH 1; dele";
  ExpandCompressKeywords(line, ExpandMode::Expand);
  ConvertKeywordCase(line);
  ExpandCompressKeywords(line, ExpandMode::Compress);
  EXPECT_EQ(line, "REPLA a WITH 1; DELETE");
}

TEST_F(ExpandCompressTest, ExpansionLengthOfARun) {
  // Table: APPEND 0, DELETE 1, DELETED 2, RECALL 3, REPLACE 4, REPLICATE 5.
  EXPECT_EQ(ExpansionLength(0, 4), 6u);  // unique
  EXPECT_EQ(ExpansionLength(1, 4), 6u);  // DELETE/DELETED share six
  EXPECT_EQ(ExpansionLength(2, 4), 7u);  // nothing after it agrees
  EXPECT_EQ(ExpansionLength(4, 4), 4u);
  EXPECT_EQ(ExpansionLength(4, 5), 7u);
}

TEST_F(ExpandCompressTest, DuplicateWordsExpandToFirstAndNeverCompress) {
  LoadKeywordText("Locate\nLOCATE\nSkip\n");
  EXPECT_EQ(Run("loca x", ExpandMode::Expand), "Locate x");
  EXPECT_EQ(Run("LOCATE x", ExpandMode::Compress), "LOCATE x");
  EXPECT_EQ(Run("SKIP x", ExpandMode::Compress), "SKIP x");  // four letters: never shorter
}

TEST_F(ExpandCompressTest, TableEdgesHaveOneNeighbour) {
  LoadKeywordText("ACCEPT\nACTIVATE\nZAPPING\nZOOM WINDOW\n");
  // ACCEPT is first: only ACTIVATE after it, which differs at three.
  EXPECT_EQ(Run("ACCEPT x", ExpandMode::Compress), "ACCE x");
  EXPECT_EQ(Run("ZAPPING", ExpandMode::Compress), "ZAPP");
}

TEST_F(ExpandCompressTest, MultiWordEntryExpandsOnItsFirstWordAlone) {
  // The token is "zoom"; the whole entry replaces it and the line's own
  // second word stays: such entries belong in the file marked case-only.
  LoadKeywordText("ZOOM WINDOW\n");
  EXPECT_EQ(Run("zoom window w1", ExpandMode::Expand), "ZOOM WINDOW window w1");
  EXPECT_EQ(Run("ZOOM WINDOW w1", ExpandMode::Compress), "ZOOM WINDOW w1");
}

TEST_F(ExpandCompressTest, EmptyTableOrNoMatchLeavesLine) {
  ClearKeywordTables();
  EXPECT_EQ(Run("repla a WITH 1", ExpandMode::Expand), "repla a WITH 1");
  EXPECT_EQ(Run("REPLACE a WITH 1", ExpandMode::Compress), "REPLACE a WITH 1");
}

TEST_F(ExpandCompressTest, NeverWarns) {
  LoadKeywordText("NAME\nNAMES\n");
  const auto capture = CaptureWarnings();
  EXPECT_EQ(Run("name = 1", ExpandMode::Expand), "NAME = 1");
  EXPECT_EQ(capture.Text(), "");
}

TEST_F(ExpandCompressTest, ExpansionGrowsLongLinesWithoutCutting) {
  LoadKeywordText("REPLICATE\n");
  std::string abbreviated, full, compressed;
  for (int i = 0; i < 300; ++i) {
    abbreviated += "repli ";
    full += "REPLICATE ";
    compressed += "REPL ";
  }
  EXPECT_EQ(Run(abbreviated, ExpandMode::Expand), full);
  EXPECT_EQ(Run(full, ExpandMode::Compress), compressed);
}

}  // namespace

namespace {

// Where expanding or compressing the leading word would change how the next
// run reads the line, that word stays as it was and the rest is rewritten.
TEST(ExpandCompressGuardTest, TheLeadingWordStaysWhenItsReadingWouldChange) {
  FormatSettings settings;
  settings.ExpandKeywords = 1;
  settings.words = LoadKeywordText("ENDFORMS\nREPLACE\n", settings);
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      // ENDFO is ENDFOR; ENDFORMS would be no keyword at all.
      {"FOR i = 1 TO 3\nENDFO repla x\n", "FOR i = 1 TO 3\nENDFO REPLACE x\n"},
      // A leading word that keeps its reading is expanded as any other.
      {"repla x WITH 1\n", "REPLACE x WITH 1\n"},
  };
  for (const auto& c : cases) format_test::Verify(c.out, c.in, settings);
}

}  // namespace
