#include "format/formatter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "format/format_test_support.h"
#include "format/action_diagram.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"
#include "platform/platform.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"

namespace {

using format_test::Join;
using format_test::kWorkedExample;

// One expected output line: its level, whether ContinuationUnit follows the
// indentation, and the text.
struct Out {
  int level;
  bool continuation;
  std::string text;
};

// The bytes the default IndentUnit (a tab) and ContinuationUnit (three
// spaces) give for `lines`.
std::string Expected(const std::vector<Out>& lines) {
  std::string out;
  for (const Out& line : lines) {
    if (!line.text.empty()) {
      out.append(static_cast<size_t>(line.level), '\t');
      if (line.continuation) out += "   ";
    }
    out += line.text + "\n";
  }
  return out;
}


class DriverTest : public format_test::FormatStateTest {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override { ResetEngine(); }

  void ResetEngine() {
    Options = FormatSettings{};
    Run = RunState{};
    Stop = 0;
  }
  void UseCaseIndent() {  // /C
    Options.keywords[kKeywordDoCase].amount = 2;
    Options.keywords[kKeywordEndCase].amount = -2;
  }
  void UseProcedureIndent() {  // /F
    Options.IndentProcs = 1;
    Options.keywords[kKeywordFunction].amount = 1;
    Options.keywords[kKeywordProcedure].amount = 1;
  }

  std::string FormatText(const std::string& input) { return ::FormatText(input, Options); }

  FormatResult Rewrite(const std::string& input, std::string& output) {
    platform::StringSource source(input);
    output.clear();
    platform::StringSink sink(output);
    OutputFile file(sink);
    Formatter formatter(Options, Run);
    formatter.StopOn(&Stop);
    FormatResult result = formatter.Run(source, file);
    file.Flush();
    return result;
  }
  void SpaceOperatorPass(std::string& line, bool before) {
    const char* set = before ? Options.SpaceBefore : Options.SpaceAfter;
    ::SpaceOperatorPass(line, MakeSpacingSet(set, sizeof Options.SpaceBefore), before, scratch_);
  }
  void SqueezeLine(std::string& line) { ::SqueezeLine(line, scratch_); }

 private:
  std::string scratch_;

 protected:
  StopFlag Stop{0};
};


// The texts of the worked example as written, with the continuation line's
// unit; the levels come from each variant below.
const std::vector<std::pair<bool, std::string>> kWorkedTexts = {
    {false, "PROCEDURE Main"}, {false, "IF x > 1"}, {false, "DO WHILE .T."},
    {false, "y = y + ;"},      {true, "1"},         {false, "EXIT"},
    {false, "ENDDO"},          {false, "ELSE"},     {false, "DO CASE"},
    {false, "CASE y = 1"},     {false, "z = 2"},    {false, "OTHERWISE"},
    {false, "z = 3"},          {false, "ENDCASE"},  {false, "ENDIF"},
    {false, "RETURN"},
};

TEST_F(DriverTest, WorkedExampleWithAndWithoutCaseAndProcedureIndent) {
  struct {
    const char* name;
    std::function<void()> configure;
    std::vector<int> levels;
  } variants[] = {
      {"plain", [] {}, {0, 0, 1, 2, 2, 2, 1, 0, 1, 1, 2, 1, 2, 1, 0, 0}},
      // /F: IF to ENDIF one level deeper, RETURN back at 0.
      {"/F", [this] { UseProcedureIndent(); }, {0, 1, 2, 3, 3, 3, 2, 1, 2, 2, 3, 2, 3, 2, 1, 0}},
      // /C: CASE and OTHERWISE one level inside DO CASE, their bodies two.
      {"/C", [this] { UseCaseIndent(); }, {0, 0, 1, 2, 2, 2, 1, 0, 1, 2, 3, 2, 3, 1, 0, 0}},
  };
  for (const auto& variant : variants) {
    ResetEngine();
    variant.configure();
    std::vector<Out> expected;
    for (size_t i = 0; i < kWorkedTexts.size(); ++i)
      expected.push_back({variant.levels[i], kWorkedTexts[i].first, kWorkedTexts[i].second});
    EXPECT_EQ(FormatText(kWorkedExample), Expected(expected)) << variant.name;
  }
}

TEST_F(DriverTest, SqlStatementClausesAndUnion) {
  const std::string input = Join({"SELECT a, b ;", "FROM t ;", "a2, ;", "WHERE x = 1 ;",
                                  "UNION ;", "SELECT k ;", "FROM u", "SELECT 2", "x = 1"});
  EXPECT_EQ(FormatText(input), Expected({
                                   {0, false, "SELECT a, b ;"},
                                   {1, false, "FROM t ;"},
                                   {2, false, "a2, ;"},
                                   {1, false, "WHERE x = 1 ;"},
                                   {0, false, "UNION ;"},
                                   {0, false, "SELECT k ;"},
                                   {1, false, "FROM u"},
                                   {0, false, "SELECT 2"},
                                   {0, false, "x = 1"},
                               }));
}

TEST_F(DriverTest, SqlStatementInsideABlockReturnsToItsLevel) {
  const std::string input =
      Join({"IF x", "SELECT a ;", "FROM t ;", "ORDER BY a ;", "INTO CURSOR c", "y = 1", "ENDIF"});
  EXPECT_EQ(FormatText(input), Expected({
                                   {0, false, "IF x"},
                                   {1, false, "SELECT a ;"},
                                   {2, false, "FROM t ;"},
                                   {2, false, "ORDER BY a ;"},
                                   {2, false, "INTO CURSOR c"},
                                   {1, false, "y = 1"},
                                   {0, false, "ENDIF"},
                               }));
}

// A keyword that closes a class's own column in the diagram (a generic END,
// or one that closes another kind of block) ends the class: the procedure
// line after it stands at the left edge, and no closed column is drawn
// again (it was written as a zero byte).
// An input and what it formats to in a dialect.
struct DialectCase {
  Dialect dialect;
  std::string input, expected;
};
void VerifyInDialects(std::initializer_list<DialectCase> cases, FormatSettings settings) {
  for (const DialectCase& c : cases) {
    settings.dialect = c.dialect;
    format_test::Verify(c.expected, c.input, settings);
  }
}

TEST_F(DriverTest, AClassClosedByAnotherKeywordLeavesNoColumnBehind) {
  Options.ActionDiagram = 1;
  VerifyInDialects(
      {
          {Dialect::Vfp, Join({"Define Class x As Custom", "End", "Procedure y", "z = 1"}),
           Join({"  \xDA\xC4"
                 "Define Class x As Custom",
                 "  \xC0\xC4"
                 "End",
                 "Procedure y", "    z = 1"})},
          {Dialect::Vfp, Join({"Define Class x As Custom", "Endif", "Procedure y"}),
           Join({"  \xDA\xC4"
                 "Define Class x As Custom",
                 "  \xC0\xC4"
                 "Endif",
                 "Procedure y"})},
          {Dialect::Harbour, Join({"Class x", "EndWith", "Procedure y"}),
           Join({"  \xDA\xC4"
                 "Class x",
                 "  \xC0\xC4"
                 "EndWith",
                 "Procedure y"})},
          // The class inside a block: closing its column leaves the block's.
          {Dialect::Harbour, Join({"IF a", "Class x", "End", "Procedure y"}),
           Join({"  \xDA\xC4"
                 "IF a",
                 "  \xDA\xC4"
                 "Class x",
                 "  \xC0\xC4"
                 "End",
                 "Procedure y"})},
      },
      Options);
}

// A rewrite keeps how the next run reads a line's start by a dialect's rows
// too: squeezed to "SWITCH::x", a SWITCH line would begin no row.
TEST_F(DriverTest, RewritesKeepTheDialectsReadingOfALineStart) {
  Options.SqueezeSpaces = 1;
  VerifyInDialects(
      {
          {Dialect::Harbour, Join({"SWITCH ::x", "CASE 1", "   y := 1", "ENDSWITCH"}),
           Join({"SWITCH ::x", "CASE 1", "\ty:=1", "ENDSWITCH"})},
          {Dialect::Harbour, Join({"CLAS )", "ENDCLASS"}), Join({"CLAS )", "ENDCLASS"})},
          {Dialect::Vfp, Join({"WITH -x", ".y = 1", "ENDWITH"}),
           Join({"WITH -x", "\t.y=1", "ENDWITH"})},
      },
      Options);
}

// Squeezed, "/ /" and "/ *" would begin a comment in Harbour, taking the
// rest of the line (or the lines after it) out of the code.
TEST_F(DriverTest, SqueezingMakesNoHarbourComment) {
  Options.SqueezeSpaces = 1;
  VerifyInDialects(
      {
          {Dialect::Harbour, Join({"y = a / /b", "z = a / *b", "w = a * /b"}),
           Join({"y=a/ /b", "z=a/ *b", "w=a*/b"})},
          {Dialect::Harbour, Join({"/ *", "", "x"}), Join({"/ *", "", "x"})},
          {Dialect::Classic, Join({"y = a / /b"}), Join({"y=a//b"})},
      },
      Options);
}

TEST_F(DriverTest, ContinuedSelectIsAnOrdinaryLineUnderActionDiagram) {
  Options.ActionDiagram = 1;
  std::string diagram = FormatText(Join({"SELECT a ;", "FROM t"}));
  // Both lines are plain lines of the drawing; the second is a continuation.
  EXPECT_EQ(diagram, "    SELECT a ;\n     \xB3   FROM t\n");
}

TEST_F(DriverTest, TextBlockIsCopiedVerbatimAndEndTextStandsAtTextLevel) {
  const std::string input = Join({"IF x", "  TEXT", "  Dear  Sir ;   ", "\xC9\xCD" "IF y",
                                  "*| not a listing here", "", "  ENDTEXT", "z = 1 ;", "2",
                                  "ENDIF"});
  std::string output;
  FormatResult result = Rewrite(input, output);
  EXPECT_EQ(output, Expected({
                        {0, false, "IF x"},
                        {1, false, "TEXT"},
                        {0, false, "  Dear  Sir ;"},
                        {0, false, "\xC9\xCD" "IF y"},
                        {0, false, "*| not a listing here"},
                        {0, false, ""},
                        {1, false, "ENDTEXT"},
                        {1, false, "z = 1 ;"},
                        {1, true, "2"},
                        {0, false, "ENDIF"},
                    }));
  EXPECT_FALSE(result.textBlockOpen);
  EXPECT_TRUE(result.keepFileTime);
  EXPECT_EQ(result.lineCount, 10);
}

TEST_F(DriverTest, TheEndTextLineIsReadAsALineOfItsBlock) {
  // Its ';' and "&&" are the block's text: the next line is no continuation.
  for (const char* endText : {"ENDTEXT ;", "ENDTEXT && ;"}) {
    EXPECT_EQ(FormatText(Join({"IF x", "TEXT", "a", endText, "y = 1"})),
              Expected({
                  {0, false, "IF x"},
                  {1, false, "TEXT"},
                  {0, false, "a"},
                  {1, false, endText},
                  {1, false, "y = 1"},
              }))
        << endText;
  }
}

TEST_F(DriverTest, UnclosedTextBlockRunsToTheEndAndNamesTheLatestTextLine) {
  const std::string input = Join({"x = 1", "TEXT", "  a", "TEXT", "  IF b", "ENDIF"});
  std::string output;
  FormatResult result = Rewrite(input, output);
  EXPECT_EQ(output, Join({"x = 1", "TEXT", "  a", "TEXT", "  IF b", "ENDIF"}));
  EXPECT_TRUE(result.textBlockOpen);
  EXPECT_EQ(result.textStartLine, 4);
}

TEST_F(DriverTest, ProcedureLineInsideTextBlockStillResetsTheLevel) {
  const std::string input = Join({"IF x", "TEXT", "PROCEDURE p", "ENDTEXT", "y = 1"});
  EXPECT_EQ(FormatText(input), Expected({
                                   {0, false, "IF x"},
                                   {1, false, "TEXT"},
                                   {0, false, "PROCEDURE p"},
                                   {0, false, "ENDTEXT"},
                                   {0, false, "y = 1"},
                               }));
}

TEST_F(DriverTest, ContinuationRules) {
  Options.RemoveDocHeaders = 1;
  const std::string input = Join({
      "IF a ;",          // a keyword line that is continued
      "ENDIF",           // continuation: no keyword
      "x = 1 + ;",
      "* a comment",     // continuation unit, but the comment ends the statement
      "y = 2 ;",
      "*! an old header line",  // dropped: the continuation goes on
      "3",
      "z = 4 ; && why",
      "5",
      "w = 6 && ;",
      "7",
  });
  EXPECT_EQ(FormatText(input), Expected({
                                   {0, false, "IF a ;"},
                                   {1, true, "ENDIF"},
                                   {1, false, "x = 1 + ;"},
                                   {1, true, "* a comment"},
                                   {1, false, "y = 2 ;"},
                                   {1, true, "3"},
                                   {1, false, "z = 4 ; && why"},
                                   {1, true, "5"},
                                   {1, false, "w = 6 && ;"},
                                   {1, false, "7"},
                               }));
}

TEST_F(DriverTest, ClosingKeywordsAtLevelZeroAndDividersLeaveOneLevel) {
  EXPECT_EQ(FormatText(Join({"ENDIF", "ENDDO", "x", "ELSE", "y", "ENDIF", "CASE z", "z"})),
            Expected({
                {0, false, "ENDIF"},
                {0, false, "ENDDO"},
                {0, false, "x"},
                {0, false, "ELSE"},
                {1, false, "y"},
                {0, false, "ENDIF"},
                {0, false, "CASE z"},
                {1, false, "z"},
            }));
}

TEST_F(DriverTest, ReturnComesOutOnlyInsideAProcedure) {
  UseProcedureIndent();
  const std::string input =
      Join({"IF x", "RETURN", "ENDIF", "FUNCTION f", "IF y", "RETURN", "ENDIF", "RETURN"});
  EXPECT_EQ(FormatText(input), Expected({
                                   {0, false, "IF x"},
                                   {1, false, "RETURN"},
                                   {0, false, "ENDIF"},
                                   {0, false, "FUNCTION f"},
                                   {1, false, "IF y"},
                                   {2, false, "RETURN"},
                                   {1, false, "ENDIF"},
                                   {0, false, "RETURN"},
                               }));
}

TEST_F(DriverTest, DeepNestingStopsAtTheTopLevel) {
  std::string input;
  for (int i = 0; i < 1100; ++i) input += "IF x\n";
  input += "y\n";
  std::string output = FormatText(input);
  const std::string last = std::string(kMaxIndentLevel, '\t') + "y\n";
  ASSERT_GE(output.size(), last.size());
  EXPECT_EQ(output.substr(output.size() - last.size()), last);
}

TEST_F(DriverTest, DropsListingLinesAndDocumentationHeaders) {
  // A listing stands right after its directive line; a line with the
  // listing's prefix anywhere else is the user's comment.
  const std::string input = Join({"x = 1", "*| a comment", "*#x", "*| listing",
                                  "  *|indented listing", "*|", "*!SNAP", "*:FOXDOC",
                                  "*| after a header", "* ! kept"});
  struct {
    std::function<void()> configure;
    std::vector<std::string> expected;
    bool keepTime;
  } cases[] = {
      {[] {},
       {"x = 1", "*| a comment", "*#x", "*!SNAP", "*:FOXDOC", "*| after a header", "* ! kept"},
       false},
      {[this] { Options.StripListings = 0; },
       {"x = 1", "*| a comment", "*#x", "*| listing", "*|indented listing", "*|", "*!SNAP",
        "*:FOXDOC", "*| after a header", "* ! kept"},
       true},
      // With directives off the old listing still goes.
      {[this] { Options.RunDirectives = 0; },
       {"x = 1", "*| a comment", "*#x", "*!SNAP", "*:FOXDOC", "*| after a header", "* ! kept"},
       false},
      // A dropped header leaves the listing's place as it was: the line
      // after it now stands right after the directive, as the next run
      // reads it, and goes with the listing.
      {[this] { Options.RemoveDocHeaders = 1; },
       {"x = 1", "*| a comment", "*#x", "* ! kept"},
       false},
      {[this] { Options.DirectivePrefix[1] = '!'; },
       {"x = 1", "*| a comment", "*#x", "*| listing", "*|indented listing", "*|", "*!SNAP",
        "*:FOXDOC", "*| after a header", "* ! kept"},
       true},
  };
  for (const auto& c : cases) {
    ResetEngine();
    c.configure();
    std::string output;
    FormatResult result = Rewrite(input, output);
    const std::string expected = Join(c.expected);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(result.keepFileTime, c.keepTime);
    EXPECT_EQ(result.lineCount, static_cast<int32_t>(c.expected.size()));
    // The next run reads what this one wrote as this one read it.
    ResetEngine();
    c.configure();
    std::string again;
    Rewrite(output, again);
    EXPECT_EQ(again, output) << "a second run changed the text";
  }
  // The prefix's own character decides what a listing line is.
  ResetEngine();
  Options.DirectivePrefix[1] = '!';
  std::string output;
  Rewrite(Join({"*#x", "*!a", "  *!b", "x", "*!c"}), output);
  EXPECT_EQ(output, Join({"*#x", "x", "*!c"}));
}

// A directive handler that lists two fixed lines after every directive.
class TwoLineListing : public DirectiveHandler {
 public:
  bool RunDirective(std::string_view text, LineSink& lines) override {
    seen.emplace_back(text);
    lines.Line("*|one");
    lines.Line("*|\ttwo");
    return true;
  }
  std::vector<std::string> seen;
};

TEST_F(DriverTest, ListingLinesStandAtTheDirectivesLevel) {
  TwoLineListing listing;
  const std::string input = Join({"IF a", "IF b", "*#List File x", "ENDIF", "ENDIF"});
  std::string output;
  {
    platform::StringSource source(input);
    platform::StringSink sink(output);
    OutputFile file(sink);
    FormatResult result = Formatter(Options, Run, &listing).Run(source, file);
    file.Flush();
    EXPECT_FALSE(result.keepFileTime);
  }
  EXPECT_EQ(output, Join({"IF a", "\tIF b", "\t\t*#List File x", "\t\t*|one", "\t\t*|\ttwo",
                          "\tENDIF", "ENDIF"}));
  EXPECT_EQ(listing.seen, std::vector<std::string>{"*#List File x"});
  // A second run drops the old listing and lists anew: the same text.
  std::string again;
  {
    platform::StringSource source(output);
    platform::StringSink sink(again);
    OutputFile file(sink);
    Formatter(Options, Run, &listing).Run(source, file);
    file.Flush();
  }
  EXPECT_EQ(again, output);
}

TEST_F(DriverTest, FormattingATextDependsOnNothingFormattedBefore) {
  Options.ActionDiagram = 1;
  const std::string fresh = FormatText("y = 1\n");
  // Open blocks of an earlier text, with and without the diagram.
  FormatText(Join({"DO WHILE x", "IF y"}));
  EXPECT_EQ(FormatText("y = 1\n"), fresh);
  Options.ActionDiagram = 0;
  FormatText(Join({"TEXT", "SELECT a ;", "x = 1 ;"}));
  Options.ActionDiagram = 1;
  EXPECT_EQ(FormatText("y = 1\n"), fresh);
  EXPECT_EQ(fresh, "    y = 1\n");
}

TEST_F(DriverTest, AByteOrderMarkBehindAnOldDiagramGoesToTheFront) {
  // Once the diagram's column is gone the mark stands at the file's start:
  // it goes there at once, so that a second run reads the file the same.
  std::strcpy(Options.SpaceBefore, "*");
  Options.SpaceOperators = 1;
  format_test::Verify("\xEF\xBB\xBF* stars\nIF a\n\tx\nENDIF\n",
                      "\xB3   \xEF\xBB\xBF* stars\nIF a\nx\nENDIF\n", Options);
}

// A rewrite of the first line makes no byte order mark of its start, which
// the next run would take for the file's.
TEST_F(DriverTest, RewritesMakeNoByteOrderMarkOfTheFirstLine) {
  Options.SqueezeSpaces = 1;
  format_test::Verify("\xEF  \xBB\xBF* x\nIF a\n\tb\nENDIF\n",
                      "\xB3 \xEF  \xBB\xBF* x\nIF  a\nb\nENDIF\n", Options);
  // Later lines are no file's start.
  format_test::Verify("x\n\xEF\xBB\xBF* y\n", "x\n\xEF \xBB\xBF* y\n", Options);
}

// The file's text begins with its first line that is kept: behind dropped
// documentation headers, that line's mark goes to the front as the first
// line's does.
TEST_F(DriverTest, AByteOrderMarkBehindDroppedHeadersGoesToTheFront) {
  Options.RemoveDocHeaders = 1;
  format_test::Verify("\xEF\xBB\xBFIF x\n\ty\nENDIF\n",
                      "*: header\n*!\n\xEF\xBB\xBF  IF x\ny\nENDIF\n", Options);
  format_test::Verify("\xEF\xBB\xBFx\n", "*!\n \xEF\xBB\xBF  \xBA   x\n", Options);
  // The mark alone at the end: no line.
  format_test::Verify("\xEF\xBB\xBF", "*:\n\xEF\xBB\xBF", Options);
  // After a line that is kept, a mark is text.
  format_test::Verify("x\n\xEF\xBB\xBF  IF y\n", "x\n*:\n\xEF\xBB\xBF  IF y\n", Options);
}

// /R drops the headers of documentation tools: their rules of '*' and their
// lines of text. Visual FoxPro's mark of commented-out code, "*!*", begins
// none, and a header line stays where a comment goes on (';') into it or out
// of it, since the line after it would be read as code, or as comment.
TEST_F(DriverTest, DocHeadersGoButNotCodeCommentedOutOrCommentsThatGoOn) {
  Options.RemoveDocHeaders = 1;
  struct {
    std::vector<std::string> input, expected;
  } cases[] = {
      {{"*!*****", "*!", "*!       Function: FOO", "*:*****", "*: Program: MAIN", "x = 1"},
       {"x = 1"}},
      {{"*!*\tIF lFlag", "*!*\t\tDO Something", "*!*", "*!* ENDIF", "*!** old note", "y = 2"},
       {"*!*\tIF lFlag", "*!*\t\tDO Something", "*!*", "*!* ENDIF", "y = 2"}},
      {{"*:Global;", "x"}, {"*:Global;", "x"}},
      {{"* see below ;", "*: a header", "x = 1"}, {"* see below ;", "*: a header", "x = 1"}},
      {{"*: a", "*: b ;", "*: c", "*: d", "x"}, {"*: b ;", "*: c", "x"}},
      // Only the line the comment goes on into stays.
      {{"* e ;", "*: f", "*: g", "y"}, {"* e ;", "*: f", "y"}},
  };
  for (const auto& c : cases) format_test::Verify(Join(c.expected), Join(c.input), Options);
}

TEST_F(DriverTest, VerifyFormatsAndChecksASecondRun) {
  format_test::Verify(Join({"IF x", "\ty = 1", "ENDIF"}), Join({"   IF x", "y = 1", " ENDIF"}));
  UseProcedureIndent();
  format_test::Verify(Join({"PROCEDURE p", "\tIF x", "\t\ty", "\tENDIF", "RETURN"}),
                      Join({"PROCEDURE p", "IF x", "y", "ENDIF", "RETURN"}), Options);
}

TEST_F(DriverTest, LineEndsFollowTheFirstLine) {
  struct {
    std::string input, expected;
  } cases[] = {
      {"IF x\r\ny\r\nENDIF\r\n", "IF x\r\n\ty\r\nENDIF\r\n"},
      {"IF x\r\ny\nENDIF", "IF x\r\n\ty\r\nENDIF\r\n"},
      {"IF x\ny\r\nENDIF\r\n", "IF x\n\ty\nENDIF\n"},
      {"x", "x\n"},
      {"x\r", "x\n"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"\n", "\n"},
      {"", ""},
      {"  \t\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.input), c.expected) << c.input;
}

TEST_F(DriverTest, EndOfFileMarkIsKeptAndIsNoLine) {
  struct {
    std::string input, expected;
    int64_t lines;
  } cases[] = {
      // The last line keeps having no line end, and is read without the mark.
      {"IF x\r\ny\r\nENDIF\x1A", "IF x\r\n\ty\r\nENDIF\x1A", 3},
      {"IF x\nENDIF   \x1A", "IF x\nENDIF\x1A", 2},
      // The mark and the line ends after it come back as they were.
      {"IF x\ny\nENDIF\n\x1A", "IF x\n\ty\nENDIF\n\x1A", 3},
      {"IF x\r\ny\r\n\x1A\r\n", "IF x\r\n\ty\r\n\x1A\r\n", 2},
      {"IF x\ny\n\x1A\r\n\r\n\n", "IF x\n\ty\n\x1A\r\n\r\n\n", 2},
      {"IF x\n  \x1A\n", "IF x\n\x1A\n", 1},  // blanks before it are no line
      // Blanks after it on its line are part of the ending, which trimming
      // would otherwise leave in the mark's place for the next run.
      {"IF x\ny\n\x1A \t\r\n", "IF x\n\ty\n\x1A \t\r\n", 2},
      {"\x1A \x1A ", "\x1A\x1A ", 1},
      {"\x1A", "\x1A", 0},
      {"\x1A\r\n", "\x1A\r\n", 0},
      // And lines of white space alone after it: written as lines, their
      // blanks would go.
      {"IF x\n\x1A\n  \n\t", "IF x\n\x1A\n  \n\t", 1},
      {"\xB3\x1A\n ", "\x1A\n ", 0},
      {"TEXT\n  a  \x1A", "TEXT\n  a\x1A", 2},
      // Only the file's last byte but line ends is the mark.
      {"a\x1A\nb\n", "a\x1A\nb\n", 2},
      {"IF x\n\x1A\n\ny\n", "IF x\n\t\x1A\n\n\ty\n", 4},
      {"x\n\x1A\n\x1Ay", "x\n\x1A\n\x1Ay\n", 3},
  };
  for (const auto& c : cases) {
    std::string output;
    FormatResult result = Rewrite(c.input, output);
    EXPECT_EQ(output, c.expected) << c.input;
    EXPECT_EQ(result.lineCount, c.lines) << c.input;
    std::string again;
    Rewrite(output, again);
    EXPECT_EQ(again, output) << c.input;
  }
}

// An old diagram's leader alone before the mark is no line either: with
// the diagram on it would be written as the margin alone, blanks the next
// run drops. Inside a block its glyph is written, and stays.
TEST_F(DriverTest, EndOfFileMarkAfterAnOldLeaderAlone) {
  struct {
    bool diagram;
    std::string input, expected;
    int64_t lines;
  } cases[] = {
      {false, "x\n\xBA\x1A", "x\n\x1A", 1},
      {true, "x\n\xBA\x1A", "    x\n\x1A", 1},
      {true, "x\n \xBA  \r\x1A\r\n", "    x\n\x1A\r\n", 1},
      {true, "DO WHILE x\n  \xBA   \x1A",
       "  \xC9\xCD"
       "DO WHILE x\n  \xBA     \x1A",
       2},
  };
  for (const auto& c : cases) {
    std::string output, again;
    FormatResult result;
    // Each run afresh: the diagram's open blocks go on into the next file.
    for (std::string* text : {&output, &again}) {
      ResetEngine();
      Options.ActionDiagram = c.diagram;
      result = Rewrite(text == &output ? c.input : output, *text);
      EXPECT_EQ(result.lineCount, c.lines) << c.input;
    }
    EXPECT_EQ(output, c.expected) << c.input;
    EXPECT_EQ(again, output) << c.input;
  }
}

TEST_F(DriverTest, ListingAfterTheLastLineBeforeTheMarkEndsEachLine) {
  struct Listing : DirectiveHandler {
    bool RunDirective(std::string_view, LineSink& listing) override {
      listing.Line("*|a");
      listing.Line("*|b");
      return true;
    }
  } directives;
  const std::string input = "IF x\r\n*#List File y\x1A";
  platform::StringSource source(input);
  std::string output;
  platform::StringSink sink(output);
  {
    OutputFile file(sink);
    Formatter(Options, Run, &directives).Run(source, file);
    file.Flush();
  }
  EXPECT_EQ(output, "IF x\r\n\t*#List File y\r\n\t*|a\r\n\t*|b\r\n\x1A");
}

TEST_F(DriverTest, EveryByteIsCarriedThrough) {
  const std::string withNul("x = \"a\0b\" && c\0d", 16);
  const std::string input = "IF x\n" + withNul + "\nTEXT\n" + withNul + "\nENDTEXT\n" +
                            std::string("\0IF", 3) + "\ny\nENDIF\n";
  EXPECT_EQ(FormatText(input), "IF x\n\t" + withNul + "\n\tTEXT\n" + withNul + "\n\tENDTEXT\n\t" +
                                   std::string("\0IF", 3) + "\n\ty\nENDIF\n");
}

TEST_F(DriverTest, LongLinesComeOutWhole) {
  const std::string big(300000, 'a');
  const std::string input = "IF x\nx = \"" + big + "\" ;\n" + big + "\nENDIF\n";
  EXPECT_EQ(FormatText(input), "IF x\n\tx = \"" + big + "\" ;\n\t   " + big + "\nENDIF\n");
  // Rewrites that lengthen a line have room too.
  std::strcpy(Options.SpaceAfter, "+");
  std::strcpy(Options.SpaceBefore, "+");
  Options.SpaceOperators = 1;
  const std::string text = "x" + std::string(100000, '+');
  std::string expected = text;
  SpaceOperatorPass(expected, true);
  SpaceOperatorPass(expected, false);
  ASSERT_GT(expected.size(), text.size());
  EXPECT_EQ(FormatText(text + "\n"), expected + "\n");
}

TEST_F(DriverTest, RewritesApplyToCodeLinesOnly) {
  Options.SqueezeSpaces = 1;
  std::string code = "x  =  1   +   2";
  std::string squeezed = code;
  SqueezeLine(squeezed);
  ASSERT_NE(squeezed, code);  // the rewrite does change this line
  const std::string input = Join({code, "*  a   comment", "\\  out   put", "TEXT", code,
                                  "ENDTEXT", "&&  a   b"});
  EXPECT_EQ(FormatText(input), Join({squeezed, "*  a   comment", "\\  out   put", "TEXT", code,
                                     "ENDTEXT", "&&  a   b"}));
}

// Texts formatted one after another with a lent rewriter, each by a
// formatter of its own: each gives what it gives alone, warnings included.
TEST_F(DriverTest, ALentRewriterChangesNothingAFormatterWrites) {
  class Warnings : public Reporter {
   public:
    void KeywordAssigned(const char* keyword, int64_t line) override {
      found += std::string(keyword) + "@" + std::to_string(line) + " ";
    }
    std::string found;
  };
  Options.CapKeywords = Options.ExpandKeywords = Options.SqueezeSpaces = 1;
  Options.words = LoadKeywordText("Date\nTotal\nREPLace\nSTORe\n", Options);
  auto format = [this](const std::string& text, RewriterKeep* keep) {
    platform::StringSource source(text);
    std::string output;
    platform::StringSink sink(output);
    Warnings warnings;
    {
      OutputFile file(sink);
      RunState run;
      Formatter formatter(Options, run, nullptr, &warnings);
      if (keep) formatter.UseRewriter(keep);
      formatter.Run(source, file);
    }
    return output + "| " + warnings.found;
  };
  const std::string texts[] = {
      Join({"store  1 to date", "date =  total", "repl total with 2"}),
      Join({"x = 1", "total  = date", "IF date", "store total to x", "ENDIF"}),
      Join({"date = 3", "  repl  date  with total"}),
  };
  RewriterKeep keep;
  for (int round = 0; round < 2; ++round)
    for (const std::string& text : texts)
      EXPECT_EQ(format(text, &keep), format(text, nullptr)) << format(text, nullptr);
}

TEST_F(DriverTest, ReformattingGivesTheSameText) {
  const std::vector<std::function<void()>> setups = {[] {}, [this] { UseProcedureIndent(); },
                                                     [this] { UseCaseIndent(); },
                                          [this] { std::strcpy(Options.IndentUnit, "   "); }};
  const std::string sql = Join({"IF x", "SELECT a ;", "FROM t ;", "WHERE b", "ENDIF"});
  for (auto setup : setups) {
    ResetEngine();
    setup();
    for (const std::string& input : {kWorkedExample, sql}) {
      const std::string once = FormatText(input);
      EXPECT_EQ(FormatText(once), once);
    }
  }
}

TEST_F(DriverTest, ActionDiagramTurnsBackIntoPlainIndentation) {
  const std::string plain = FormatText(kWorkedExample);
  Options.ActionDiagram = 1;
  const std::string diagram = FormatText(kWorkedExample);
  ASSERT_NE(diagram, plain);
  ResetEngine();
  EXPECT_EQ(FormatText(diagram), plain);
}

TEST_F(DriverTest, InterruptStopsBeforeTheLineJustRead) {
  Stop = 1;
  std::string output;
  FormatResult result = Rewrite("x = 1\ny = 2\n", output);
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(result.lineCount, 0);
  EXPECT_EQ(output, "");
}

// The stop is looked at before each read: what was read is formatted, and
// nothing more is read.
TEST_F(DriverTest, InterruptEndsTheTextAtTheNextRead) {
  std::string text;
  for (int k = 0; k < 2000; ++k) text += "IF x\ny = 2\nENDIF\n";
  format_test::StoppingSource source(text, 1000, 1, Stop);
  std::string output;
  platform::StringSink sink(output);
  OutputFile file(sink);
  Formatter formatter(Options, Run);
  formatter.StopOn(&Stop);
  const FormatResult result = formatter.Run(source, file);
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(source.reads, 1);
}

// Serves its text, then fails.
class FailingSource : public platform::ByteSource {
 public:
  explicit FailingSource(std::string text) : text_(std::move(text)) {}
  long Read(char* buffer, size_t size) override {
    if (done_) return -1;
    done_ = true;
    size_t n = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), n);
    return static_cast<long>(n);
  }

 private:
  std::string text_;
  bool done_ = false;
};

TEST_F(DriverTest, ReadErrorIsReported) {
  FailingSource source("x = 1\ny");
  std::string output;
  platform::StringSink sink(output);
  OutputFile file(sink);
  FormatResult result = Formatter(Options, Run).Run(source, file);
  EXPECT_TRUE(result.readFailed);
}

}  // namespace
