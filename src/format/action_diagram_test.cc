/*
 * Draws lines through WriteActionDiagramLine and compares the output byte for byte with prefixes
 * built from the box-drawing constants below. Draw sets LineClass and InContinuation for each
 * line, sends it to a string sink and splits the result at newlines. The open blocks live in Run,
 * which carries over from one call to the next, so a test first opens blocks, then draws the line
 * it is about, and assigns RunState{} when it needs an empty stack again. An open block takes four
 * bytes, and text inside blocks begins 4 * depth + 4 bytes into the line.
 */
#include "format/action_diagram.h"

#include <gtest/gtest.h>

#include "format/format_test_support.h"

#include <string>
#include <vector>

#include "format/classify.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"
#include "platform/file.h"

namespace {

// Code page 437 bytes of the drawing.
const std::string kMargin = "  ";
const std::string kFiller = "   ";
const std::string kExt = "\xCD\xCD\xCD\xCD";           // arrow extension
const std::string kCont = " \xB3   ";                  // continuation mark
const std::string kDouble = "\xBA";                    // ║ loop column
const std::string kSingle = "\xB3";                    // │ IF / DO CASE column
// Six bytes: the four of a column (a glyph and kFiller) and the two that a plain line fills with
// its second margin. After kMargin the text thus starts at 8, which is 4 * 1 + 4.
const std::string kExitHead = "v\xCD\xCD\xCD\xCD\xCD";  // v═════
const std::string kLoopHead = "^\xCD\xCD\xCD\xCD\xCD";  // ^═════
const std::string kReturnHead = "<\xCD\xCD\xCD";        // <═══
const std::string kDoWhile = "\xC9\xCD";               // ╔═
const std::string kEndDo = "\xC8\xCD";                 // ╚═
const std::string kIf = "\xDA\xC4";                    // ┌─
const std::string kElse = "\xC3\xC4";                  // ├─
const std::string kEndIf = "\xC0\xC4";                 // └─
const std::string kDoCase = "\xD5\xCD";                // ╒═
const std::string kCase = "\xC6\xCD";                  // ╞═
const std::string kEndCase = "\xD4\xCD";               // ╘═

// Keyword indexes used below (the shared enum names only the special ones).
constexpr int kDoWhileIndex = 2;
constexpr int kElseIndex = 3;
constexpr int kEndDoIndex = 7;
constexpr int kEndIfIndex = 9;
constexpr int kForIndex = 13;
constexpr int kIfIndex = 18;
constexpr int kNone = -1;

struct Line {
  int keyword;        // index into StructureKeywords, or kNone
  bool continuation;  // InContinuation while the line is written
  std::string text;
};

class ActionDiagramTest : public format_test::FormatStateTest {
 protected:
  // Writes each line as the driver would, after setting its class.
  std::vector<std::string> Draw(const std::vector<Line>& lines) {
    std::string bytes;
    {
      platform::StringSink sink(bytes);
      OutputFile output(sink);
      for (const Line& line : lines) {
        LineClass = LineClassRecord{};
        if (line.keyword != kNone) {
          LineClass.Set(KeywordLine);
          LineClass.KeywordIndex = static_cast<int8_t>(line.keyword);
        }
        InContinuation = line.continuation;
        WriteActionDiagramLine(line.text, output, Options, State(), Run);
      }
    }
    std::vector<std::string> out;
    size_t start = 0;
    // Bytes after the last newline are not added to out; the check below then fails because start
    // stops short of the end. A text that itself holds a newline would come back as two lines.
    for (size_t nl; (nl = bytes.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(bytes.substr(start, nl - start));
    }
    EXPECT_EQ(start, bytes.size()) << "every line ends in a newline";
    return out;
  }

  std::string DrawOne(int keyword, const std::string& text, bool continuation = false) {
    auto lines = Draw({{keyword, continuation, text}});
    return lines.empty() ? std::string() : lines[0];
  }

  void Open(const std::vector<int>& keywords) {
    for (int k : keywords) DrawOne(k, "x");
  }
};

// The example with its source lines and what goes before each text.
struct ExampleRow {
  Line line;
  std::string prefix;
};

// The EXIT row shows the widths: with DO WHILE and IF open its prefix is 2 + 6 + 4 = 12 bytes. The
// ENDIF row has 2 + 4 + 2 = 8, since a closer stands in the column of its opener.
std::vector<ExampleRow> WorkedExample() {
  // Built row by row: a braced list of these rows trips a false
  // maybe-uninitialized warning in optimised builds.
  std::vector<ExampleRow> rows;
  auto add = [&rows](int keyword, bool continuation, const char* text, std::string prefix) {
    rows.push_back({{keyword, continuation, text}, std::move(prefix)});
  };
  add(kKeywordProcedure, false, "PROCEDURE Main", "");
  add(kNone, false, "x = 1", kMargin + kMargin);
  add(kDoWhileIndex, false, "DO WHILE x < 10", kMargin + kDoWhile);
  add(kIfIndex, false, "IF x = 5", kMargin + kDouble + kFiller + kIf);
  add(kKeywordExit, false, "EXIT", kMargin + kExitHead + kExt);
  add(kEndIfIndex, false, "ENDIF", kMargin + kDouble + kFiller + kEndIf);
  add(kNone, false, "y = y + ;", kMargin + kDouble + kFiller + kMargin);
  // The continuation mark comes after the whole prefix of a plain line, so this text moves five
  // bytes further right.
  add(kNone, true, "1", kMargin + kDouble + kFiller + kMargin + kCont);
  add(kNone, false, "", kMargin + kDouble + kFiller + kMargin);
  add(kKeywordLoop, false, "LOOP", kMargin + kLoopHead);
  add(kEndDoIndex, false, "ENDDO", kMargin + kEndDo);
  add(kKeywordDoCase, false, "DO CASE", kMargin + kDoCase);
  add(kKeywordCase, false, "CASE x = 1", kMargin + kCase);
  add(kNone, false, "z = 2", kMargin + kSingle + kFiller + kMargin);
  add(kKeywordEndCase, false, "ENDCASE", kMargin + kEndCase);
  add(kKeywordReturn, false, "RETURN", kReturnHead);
  return rows;
}

void ExpectWorkedExample(const std::vector<std::string>& drawn) {
  auto rows = WorkedExample();
  ASSERT_EQ(drawn.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(drawn[i], rows[i].prefix + rows[i].line.text) << "line " << i << ": "
                                                            << rows[i].line.text;
  }
}

std::vector<Line> LinesOf(const std::vector<ExampleRow>& rows) {
  std::vector<Line> lines;
  for (const auto& row : rows) lines.push_back(row.line);
  return lines;
}

TEST_F(ActionDiagramTest, WorkedExampleByteForByte) {
  ExpectWorkedExample(Draw(LinesOf(WorkedExample())));
  EXPECT_EQ(Run.glyphDepth, 0);
}

TEST_F(ActionDiagramTest, DoubledCaseAmountsDrawTheSame) {
  // The size of the amount must not reach the drawing: with 4 and -4, DO CASE still opens one
  // column and ENDCASE closes one.
  Options.keywords[kKeywordDoCase].amount = 4;
  Options.keywords[kKeywordEndCase].amount = -4;
  ExpectWorkedExample(Draw(LinesOf(WorkedExample())));
}

TEST_F(ActionDiagramTest, ExitAndLoopArrowsFindTheInnermostLoop) {
  struct Case {
    const char* name;
    std::vector<int> open;
    int keyword;
    std::string prefix;
  };
  // The head stands in the column of the innermost loop, or of the outermost block when no loop is
  // open, and each block further in adds one kExt. With IF, FOR, IF open, the outer IF keeps its
  // column, the FOR gets the head and the inner IF the extension: 2 + 4 + 6 + 4 = 16 bytes, which
  // is 4 * 3 + 4.
  const std::vector<Case> cases = {
      {"EXIT directly in DO WHILE", {kDoWhileIndex}, kKeywordExit, kMargin + kExitHead},
      {"EXIT in IF in DO WHILE", {kDoWhileIndex, kIfIndex}, kKeywordExit,
       kMargin + kExitHead + kExt},
      {"EXIT in two IFs in DO WHILE", {kDoWhileIndex, kIfIndex, kIfIndex}, kKeywordExit,
       kMargin + kExitHead + kExt + kExt},
      {"EXIT in two IFs, no loop: the outermost counts", {kIfIndex, kIfIndex}, kKeywordExit,
       kMargin + kExitHead + kExt},
      {"EXIT in three IFs, no loop", {kIfIndex, kIfIndex, kIfIndex}, kKeywordExit,
       kMargin + kExitHead + kExt + kExt},
      {"EXIT in IF in FOR in IF: arrow from the FOR", {kIfIndex, kForIndex, kIfIndex},
       kKeywordExit, kMargin + kSingle + kFiller + kExitHead + kExt},
      {"LOOP in DO WHILE in DO WHILE: the inner one", {kDoWhileIndex, kDoWhileIndex},
       kKeywordLoop, kMargin + kDouble + kFiller + kLoopHead},
      {"EXIT with an empty stack", {}, kKeywordExit, kMargin + kExitHead},
      {"LOOP with an empty stack", {}, kKeywordLoop, kMargin + kLoopHead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run = RunState{};
    Open(c.open);
    const int8_t depth = Run.glyphDepth;
    std::string stackBefore = Stack();
    EXPECT_EQ(DrawOne(c.keyword, "EXIT"), c.prefix + "EXIT");
    // The arrow leaves every block open; inside a block its text stands where
    // the text of a plain line at this depth stands.
    EXPECT_EQ(Run.glyphDepth, depth);
    EXPECT_EQ(Stack(), stackBefore);
    // An empty stack is left out because the formula fails there: the arrow's prefix is 2 + 6 = 8
    // bytes, while a plain line at depth 0 has 4.
    if (depth > 0) {
      EXPECT_EQ(c.prefix.size(), static_cast<size_t>(4 * depth + 4));
      EXPECT_EQ(DrawOne(kNone, "y").size(), static_cast<size_t>(4 * depth + 4 + 1));
    }
  }
}

TEST_F(ActionDiagramTest, ReturnArrowCrossesEveryOpenBlockAndLeavesThemOpen) {
  Open({kDoWhileIndex, kIfIndex, kKeywordDoCase});
  // RETURN looks for no loop and starts without a margin. It adds one kExt for each of the three
  // open blocks: 4 + 3 * 4 = 16 bytes, as for a plain line at this depth.
  EXPECT_EQ(DrawOne(kKeywordReturn, "RETURN"), kReturnHead + kExt + kExt + kExt + "RETURN");
  EXPECT_EQ(Run.glyphDepth, 3);
  EXPECT_EQ(DrawOne(kNone, "y"),
            kMargin + kDouble + kFiller + kSingle + kFiller + kSingle + kFiller + kMargin + "y");
}

TEST_F(ActionDiagramTest, IndentedProcsPutABlankColumnThatReturnCrosses) {
  // With amount 1 the header pushes a column that is drawn blank, so the body moves four bytes
  // right while the header itself has no prefix.
  Options.keywords[kKeywordFunction].amount = 1;
  Options.keywords[kKeywordProcedure].amount = 1;
  auto drawn = Draw({
      {kKeywordFunction, false, "FUNCTION f"},
      {kNone, false, "x = 1"},
      {kIfIndex, false, "IF x"},
      {kNone, false, "y = 2"},
      {kEndIfIndex, false, "ENDIF"},
      {kKeywordReturn, false, "RETURN x"},
      {kKeywordProcedure, false, "PROCEDURE p"},
      {kNone, false, "z = 3"},
  });
  const std::string blank = " " + kFiller;
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "FUNCTION f",
                       kMargin + blank + kMargin + "x = 1",
                       kMargin + blank + kIf + "IF x",
                       kMargin + blank + kSingle + kFiller + kMargin + "y = 2",
                       kMargin + blank + kEndIf + "ENDIF",
                       kReturnHead + kExt + "RETURN x",
                       "PROCEDURE p",
                       kMargin + blank + kMargin + "z = 3",
                   }));
  // PROCEDURE p empties the stack before it pushes its own column, so the depth after two headers
  // is 1 and not 2.
  EXPECT_EQ(Run.glyphDepth, 1);
}

TEST_F(ActionDiagramTest, ProcedureEmptiesTheStackAndSurplusClosersKeepItEmpty) {
  Open({kDoWhileIndex, kIfIndex});
  auto drawn = Draw({
      {kKeywordProcedure, false, "PROCEDURE p"},
      {kEndIfIndex, false, "ENDIF"},
      {kEndDoIndex, false, "ENDDO"},
      {kNone, false, "x"},
  });
  EXPECT_EQ(drawn, (std::vector<std::string>{"PROCEDURE p", kMargin + kEndIf + "ENDIF",
                                             kMargin + kEndDo + "ENDDO", kMargin + kMargin + "x"}));
  EXPECT_EQ(Run.glyphDepth, 0);
  // The whole stack is compared, not only the part below the depth: the slots of the dropped DO
  // WHILE and IF must be zero again, and the two surplus closers must not have touched them.
  EXPECT_EQ(Stack(), std::string(kGlyphStackSize, '\0'));
}

TEST_F(ActionDiagramTest, DividingKeywordsStandInTheColumnOfTheirBlock) {
  Open({kDoWhileIndex, kIfIndex});
  // ELSE takes the place of its IF's column, so only the DO WHILE column comes before it: 2 + 4 +
  // 2 = 8 bytes at depth 2, against 12 for a plain line.
  EXPECT_EQ(DrawOne(kElseIndex, "ELSE"), kMargin + kDouble + kFiller + kElse + "ELSE");
  EXPECT_EQ(Run.glyphDepth, 2);
  // At the outermost level a dividing keyword with no block draws no column.
  Run = RunState{};
  EXPECT_EQ(DrawOne(kElseIndex, "ELSE"), kMargin + kElse + "ELSE");
  EXPECT_EQ(Run.glyphDepth, 0);
}

TEST_F(ActionDiagramTest, EmptyLinesEndInTheMarginsBlanks) {
  EXPECT_EQ(DrawOne(kNone, ""), kMargin + kMargin);
  Open({kDoWhileIndex, kIfIndex});
  EXPECT_EQ(DrawOne(kNone, ""), kMargin + kDouble + kFiller + kSingle + kFiller + kMargin);
  EXPECT_EQ(DrawOne(kNone, "", true),
            kMargin + kDouble + kFiller + kSingle + kFiller + kMargin + kCont);
}

TEST_F(ActionDiagramTest, NonKeywordLinesIgnoreTheirKeywordIndex) {
  // A listing line carries its directive line's class; a withdrawn SELECT has
  // index -1. Neither is a keyword line.
  Open({kIfIndex});
  // Draw can set KeywordLine and no other flag, so the two classes are built by hand. The first
  // has index 0 and the second -1, and both must get the prefix of a plain line inside one IF.
  std::string bytes;
  {
    platform::StringSink sink(bytes);
    OutputFile output(sink);
    LineClass = LineClassRecord{};
    LineClass.Set(CommentLine);
    LineClass.Set(DirectiveLine);
    WriteActionDiagramLine("*# listing", output, Options, State(), Run);
    LineClass = LineClassRecord{};
    LineClass.KeywordIndex = -1;
    WriteActionDiagramLine("SELECT 1", output, Options, State(), Run);
  }
  const std::string prefix = kMargin + kSingle + kFiller + kMargin;
  EXPECT_EQ(bytes, prefix + "*# listing\n" + prefix + "SELECT 1\n");
  EXPECT_EQ(Run.glyphDepth, 1);
}

TEST_F(ActionDiagramTest, TextBytesPassThroughUnchanged) {
  // The length is given because the text holds a zero byte, at which a string made from the
  // literal alone would end.
  const std::string text("a\0b\xFF\xCD;", 6);
  EXPECT_EQ(DrawOne(kNone, text), kMargin + kMargin + text);
}

// Nesting deeper than the stack: the deep blocks are counted but not drawn;
// everything inside them stands in the column after the last drawn block.
class DeepNestingTest : public ActionDiagramTest {};

TEST_F(DeepNestingTest, BlocksBeyondTheStackAreCountedAndTheDrawingRecovers) {
  constexpr int kDeep = kGlyphStackSize + 136;  // 200: past what a signed byte holds
  std::string columns;                           // the 64 drawn columns
  // The outermost block is the DO WHILE with the double column; the other 63 are IFs. At four
  // bytes each the string is 256 bytes long.
  for (int i = 0; i < kGlyphStackSize; ++i) columns += (i == 0 ? kDouble : kSingle) + kFiller;

  Open({kDoWhileIndex});
  for (int i = 1; i < kDeep; ++i) {
    const std::string line = DrawOne(kIfIndex, "IF");
    ASSERT_LE(Run.glyphDepth, kGlyphStackSize);
    ASSERT_GE(Run.glyphDepth, 0);
    // Number 64 is the first IF that finds the stack full: it is drawn after all 64 columns and
    // goes into glyphOverflow, which reaches 200 - 64 = 136.
    if (i >= kGlyphStackSize) {
      ASSERT_EQ(line, kMargin + columns + kIf + "IF") << i;
    }
  }
  EXPECT_EQ(Run.glyphDepth, kGlyphStackSize);
  EXPECT_EQ(Run.glyphOverflow, kDeep - kGlyphStackSize);

  // Inside the deep blocks: plain lines, dividing keywords and arrows.
  const size_t textColumn = 4 * kGlyphStackSize + 4;
  EXPECT_EQ(DrawOne(kNone, "y"), kMargin + columns + kMargin + "y");
  EXPECT_EQ(DrawOne(kElseIndex, "ELSE"), kMargin + columns + kElse + "ELSE");
  std::string exitLine = DrawOne(kKeywordExit, "EXIT");
  std::string arrows;
  // 63 extensions for the drawn IFs inside the DO WHILE; the undrawn blocks add none, so EXIT
  // starts at 2 + 6 + 63 * 4 = 260. RETURN crosses the DO WHILE too and needs one more.
  for (int i = 1; i < kGlyphStackSize; ++i) arrows += kExt;
  EXPECT_EQ(exitLine, kMargin + kExitHead + arrows + "EXIT");
  EXPECT_EQ(exitLine.find("EXIT"), textColumn);
  std::string returnLine = DrawOne(kKeywordReturn, "RETURN");
  EXPECT_EQ(returnLine, kReturnHead + arrows + kExt + "RETURN");
  EXPECT_EQ(returnLine.find("RETURN"), textColumn);
  EXPECT_EQ(Run.glyphDepth, kGlyphStackSize);

  // Closing: the deep blocks close first, in the same column they opened in.
  for (int i = kDeep - 1; i >= kGlyphStackSize; --i) {
    ASSERT_EQ(DrawOne(kEndIfIndex, "ENDIF"), kMargin + columns + kEndIf + "ENDIF") << i;
  }
  EXPECT_EQ(Run.glyphOverflow, 0);
  EXPECT_EQ(Run.glyphDepth, kGlyphStackSize);
  const std::string inner = columns.substr(0, columns.size() - 4);
  EXPECT_EQ(DrawOne(kEndIfIndex, "ENDIF"), kMargin + inner + kEndIf + "ENDIF");
  for (int i = kGlyphStackSize - 2; i >= 1; --i) DrawOne(kEndIfIndex, "ENDIF");
  EXPECT_EQ(DrawOne(kNone, "y"), kMargin + kDouble + kFiller + kMargin + "y");
  EXPECT_EQ(DrawOne(kEndDoIndex, "ENDDO"), kMargin + kEndDo + "ENDDO");
  EXPECT_EQ(Run.glyphDepth, 0);
}

TEST_F(DeepNestingTest, ProcedureAndResetForgetTheUndrawnBlocks) {
  for (int i = 0; i < kGlyphStackSize + 5; ++i) DrawOne(kIfIndex, "IF");
  EXPECT_EQ(Run.glyphOverflow, 5);
  EXPECT_EQ(DrawOne(kKeywordProcedure, "PROCEDURE p"), "PROCEDURE p");
  // A count left over would make closers in the new procedure use it up before they pop a drawn
  // block.
  EXPECT_EQ(Run.glyphOverflow, 0);
  EXPECT_EQ(Run.glyphDepth, 0);
  EXPECT_EQ(DrawOne(kIfIndex, "IF"), kMargin + kIf + "IF");
}

}  // namespace
