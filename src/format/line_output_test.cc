/*
 * Checks how a level is clamped and how one line is written under the indentation, continuation,
 * verbatim and action diagram settings. The fixture's Write sends a line through a fresh in-memory
 * output and returns the bytes. Options and InContinuation outlive a call, so what a test sets
 * holds for its later Write calls.
 */
#include "format/line_output.h"

#include <gtest/gtest.h>

#include "format/format_test_support.h"

#include <cstring>
#include <string>

#include "format/action_diagram.h"
#include "format/classify.h"
#include "platform/file.h"

namespace {

TEST(ClampLevelTest, KeepsTheLevelWithinItsRange) {
  struct {
    // The range is 0 to 1023: 1000 + 50 stops at 1023, and 1 - 5 at 0.
    int level, change, expected;
  } cases[] = {
      {0, 1, 1},       {3, -1, 2},    {0, -1, 0},    {1, -5, 0},   {1022, 1, 1023},
      {1023, 1, 1023}, {1000, 50, 1023}, {1023, -1, 1022}, {5, 0, 5}, {0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClampLevel(c.level, c.change), c.expected) << c.level << " " << c.change;
}

class WriteIndentedLineTest : public format_test::FormatStateTest {
 protected:
  std::string Write(std::string_view text, int level, bool verbatim = false, bool inSelect = false,
                    std::string_view lineEnd = "\n") {
    std::string out;
    platform::StringSink sink(out);
    OutputFile output(sink);
    output.SetLineEnd(lineEnd);
    WriteIndentedLine(text, level, output, verbatim, inSelect, Options, State(), Run);
    // `out` is returned next, so bytes the output still holds must reach it first.
    output.Flush();
    return out;
  }
};

TEST_F(WriteIndentedLineTest, IndentsByLevelWithTheIndentUnit) {
  EXPECT_EQ(Write("x = 1", 0), "x = 1\n");
  EXPECT_EQ(Write("x = 1", 2), "\t\tx = 1\n");
  std::strcpy(Options.IndentUnit, "   ");
  EXPECT_EQ(Write("x = 1", 2), "      x = 1\n");
  // The highest level with a three-byte unit: 3069 blanks before the text.
  EXPECT_EQ(Write("x", 1023), std::string(3 * 1023, ' ') + "x\n");
}

TEST_F(WriteIndentedLineTest, EmptyLineIsABareLineEnd) {
  EXPECT_EQ(Write("", 3), "\n");
  InContinuation = true;
  EXPECT_EQ(Write("", 3), "\n");
  EXPECT_EQ(Write("", 3, false, false, "\r\n"), "\r\n");
}

TEST_F(WriteIndentedLineTest, ContinuationUnitFollowsTheIndentationOutsideSelect) {
  InContinuation = true;
  EXPECT_EQ(Write("1", 2), "\t\t   1\n");
  EXPECT_EQ(Write("1", 0), "   1\n");
  // InContinuation is still set; inSelect alone drops the unit.
  EXPECT_EQ(Write("FROM t", 1, false, true), "\tFROM t\n");
  std::strcpy(Options.ContinuationUnit, "\t\t");
  // One tab comes from the level, two from the unit.
  EXPECT_EQ(Write("1", 1), "\t\t\t1\n");
}

TEST_F(WriteIndentedLineTest, VerbatimLineIsWrittenAsItStands) {
  InContinuation = true;
  // The two blanks are the text's own; neither level 4 nor the continuation adds any.
  EXPECT_EQ(Write("  Dear Sir,", 4, true), "  Dear Sir,\n");
  Options.ActionDiagram = 1;
  EXPECT_EQ(Write("  Dear Sir,", 4, true), "  Dear Sir,\n");
}

TEST_F(WriteIndentedLineTest, KeepsEveryByteAndTheChosenLineEnd) {
  // The explicit length keeps the zero byte, where a plain literal would end after "a".
  const std::string text("a\0b\xC9\xCD\r", 6);
  EXPECT_EQ(Write(text, 1, false, false, "\r\n"), "\t" + text + "\r\n");
}

TEST_F(WriteIndentedLineTest, ActionDiagramReplacesTheIndentation) {
  Options.ActionDiagram = 1;
  // A plain line outside any block: the two margins, then the text; the level
  // plays no part.
  EXPECT_EQ(Write("x = 1", 5), "    x = 1\n");
}

}  // namespace
