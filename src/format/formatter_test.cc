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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "format/action_diagram.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"
#include "platform/platform.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"

namespace {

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

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

void ResetEngine() {
  SetDefaultOptions();
  ResetStructureKeywords();
  ResetActionDiagram();
  ClearKeywordTables();
  InContinuation = false;
  BreakRequested = 0;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override { ResetEngine(); }

  static void UseCaseIndent() {  // /C
    StructureKeywords[kKeywordDoCase].amount = 2;
    StructureKeywords[kKeywordEndCase].amount = -2;
  }
  static void UseProcedureIndent() {  // /F
    Options.IndentProcs = 1;
    StructureKeywords[kKeywordFunction].amount = 1;
    StructureKeywords[kKeywordProcedure].amount = 1;
  }

  static RewriteResult Rewrite(const std::string& input, std::string& output) {
    platform::StringSource source(input);
    output.clear();
    platform::StringSink sink(output);
    OutputFile file(sink);
    RewriteResult result = RewriteLines(source, file);
    file.Flush();
    return result;
  }
};

// The source of the worked example, with old indentation of every kind.
const std::string kWorkedExample = Join({
    "PROCEDURE Main",
    "  IF x > 1",
    "\t    DO WHILE .T.",
    "y = y + ;",
    "         1",
    "\t\t\tEXIT",
    "   ENDDO",
    "ELSE",
    "DO CASE",
    "      CASE y = 1",
    "z = 2",
    "OTHERWISE",
    "z = 3",
    "ENDCASE",
    "ENDIF   ",
    "RETURN",
});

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
    void (*configure)();
    std::vector<int> levels;
  } variants[] = {
      {"plain", [] {}, {0, 0, 1, 2, 2, 2, 1, 0, 1, 1, 2, 1, 2, 1, 0, 0}},
      // /F: IF to ENDIF one level deeper, RETURN back at 0.
      {"/F", UseProcedureIndent, {0, 1, 2, 3, 3, 3, 2, 1, 2, 2, 3, 2, 3, 2, 1, 0}},
      // /C: CASE and OTHERWISE one level inside DO CASE, their bodies two.
      {"/C", UseCaseIndent, {0, 0, 1, 2, 2, 2, 1, 0, 1, 2, 3, 2, 3, 1, 0, 0}},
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
  RewriteResult result = Rewrite(input, output);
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

TEST_F(DriverTest, UnclosedTextBlockRunsToTheEndAndNamesTheLatestTextLine) {
  const std::string input = Join({"x = 1", "TEXT", "  a", "TEXT", "  IF b", "ENDIF"});
  std::string output;
  RewriteResult result = Rewrite(input, output);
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
  const std::string input = Join({
      "IF a ;",          // a keyword line that is continued
      "ENDIF",           // continuation: no keyword
      "x = 1 + ;",
      "* a comment",     // continuation unit, but the comment ends the statement
      "y = 2 ;",
      "*| an old listing line",  // dropped: the continuation goes on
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
  const std::string input = Join({"x = 1", "*| listing", "  *|indented listing", "*!SNAP",
                                  "*:FOXDOC", "* ! kept", "*|"});
  struct {
    void (*configure)();
    std::string expected;
    bool keepTime;
  } cases[] = {
      {[] {}, Join({"x = 1", "*!SNAP", "*:FOXDOC", "* ! kept"}), false},
      {[] { Options.StripListings = 0; }, Join({"x = 1", "*| listing", "*|indented listing",
                                                "*!SNAP", "*:FOXDOC", "* ! kept", "*|"}),
       true},
      {[] { Options.RemoveDocHeaders = 1; }, Join({"x = 1", "* ! kept"}), false},
      {[] { Options.DirectivePrefix[1] = '!'; },
       Join({"x = 1", "*| listing", "*|indented listing", "*:FOXDOC", "* ! kept", "*|"}), false},
  };
  for (const auto& c : cases) {
    ResetEngine();
    c.configure();
    std::string output;
    RewriteResult result = Rewrite(input, output);
    EXPECT_EQ(output, c.expected);
    EXPECT_EQ(result.keepFileTime, c.keepTime);
    EXPECT_EQ(result.lineCount, static_cast<int32_t>(std::count(c.expected.begin(),
                                                                  c.expected.end(), '\n')));
  }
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

TEST_F(DriverTest, ReformattingGivesTheSameText) {
  const std::vector<void (*)()> setups = {[] {}, [] { UseProcedureIndent(); },
                                          [] { UseCaseIndent(); },
                                          [] { std::strcpy(Options.IndentUnit, "   "); }};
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
  BreakRequested = 1;
  std::string output;
  RewriteResult result = Rewrite("x = 1\ny = 2\n", output);
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(result.lineCount, 0);
  EXPECT_EQ(output, "");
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
  RewriteResult result = RewriteLines(source, file);
  EXPECT_TRUE(result.readFailed);
}

// ProcessFile in a scratch directory, with its messages captured.
class ProcessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    char pattern[] = "/tmp/xbfmt_driver_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    messages_ = std::tmpfile();
    ASSERT_NE(messages_, nullptr);
    SetMessageStream(messages_);
  }
  void TearDown() override {
    SetMessageStream(stdout);
    if (messages_) std::fclose(messages_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    ResetEngine();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return platform::FileExists(Path(name)); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  platform::FileTime Time(const std::string& name) const {
    platform::FileTime time;
    EXPECT_TRUE(platform::GetModifyTime(Path(name), time));
    return time;
  }
  void SetTime(const std::string& name, int64_t seconds, int64_t nanoseconds) const {
    ASSERT_TRUE(platform::SetModifyTime(Path(name), {seconds, nanoseconds}));
  }
  std::string Messages() const {
    std::fflush(messages_);
    std::rewind(messages_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, messages_)) > 0) text.append(buffer, n);
    return text;
  }
  void Process(const std::string& name = "main.prg") {
    const std::string backup = name.substr(0, name.rfind('.')) + ".BAK";
    ProcessFile(Path(backup), Path(name), "SHOWN\\" + name);
    committed_ = CommitPendingFiles();
  }
  bool committed_ = true;

  std::string dir_;
  FILE* messages_ = nullptr;
};

constexpr int64_t kOldSeconds = 1000000000;  // 2001
constexpr int64_t kOldNanoseconds = 123456789;

TEST_F(ProcessFileTest, RewritesInPlaceKeepingBackupAndTime) {
  Write("main.prg", kWorkedExample);
  Write("main.BAK", "an older backup");
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  Process();
  EXPECT_EQ(Read("main.prg"), FormatText(kWorkedExample));
  EXPECT_EQ(Read("main.BAK"), kWorkedExample);
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
  platform::FileTime time = Time("main.prg");
  EXPECT_EQ(time.seconds, kOldSeconds);
  EXPECT_EQ(time.nanoseconds, kOldNanoseconds);
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t     16 lines indented.\n");
}

TEST_F(ProcessFileTest, RewrittenFileKeepsThePermissionBits) {
  Write("main.prg", kWorkedExample);
  for (mode_t mode : {0754, 0600, 0664}) {
    ASSERT_EQ(chmod(Path("main.prg").c_str(), mode), 0);
    Process();
    struct stat st;
    ASSERT_EQ(stat(Path("main.prg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(ProcessFileTest, DroppedLineGivesTheFileANewTime) {
  Write("main.prg", "x = 1\n*| old listing\n");
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  Process();
  EXPECT_EQ(Read("main.prg"), "x = 1\n");
  EXPECT_GT(Time("main.prg").seconds, kOldSeconds);
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t      1 lines indented.\n");
}

TEST_F(ProcessFileTest, EmptyFileStaysEmptyAndKeepsItsTime) {
  Write("main.prg", "");
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  Process();
  EXPECT_EQ(Read("main.prg"), "");
  EXPECT_EQ(Read("main.BAK"), "");
  EXPECT_EQ(Time("main.prg").nanoseconds, kOldNanoseconds);
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t      0 lines indented.\n");
}

TEST_F(ProcessFileTest, CrLfSourceStaysCrLf) {
  Write("main.prg", "IF x\r\ny\r\nENDIF");
  Process();
  EXPECT_EQ(Read("main.prg"), "IF x\r\n\ty\r\nENDIF\r\n");
}

TEST_F(ProcessFileTest, UnclosedTextIsWarnedAbout) {
  Write("main.prg", "x\nTEXT\n  y\n");
  Process();
  EXPECT_EQ(Messages(),
            "\nProcessing file SHOWN\\main.prg...\n\nWarning: TEXT statement started on line 2.  "
            "No matching ENDTEXT found!\n\n\t      3 lines indented.\n");
}

TEST_F(ProcessFileTest, FailedRenameLeavesTheFileAndGoesOn) {
  Write("main.prg", "  x = 1\n");
  std::filesystem::create_directories(Path("main.BAK/inside"));
  Process();
  EXPECT_EQ(Read("main.prg"), "  x = 1\n");
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t      1 lines indented.\n"
                        "\nError renaming file:\tSHOWN\\main.prg\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
  EXPECT_TRUE(committed_);
}

// A file replaced while it is being rewritten is left as it now is (and its
// old backup stays): the older text is never written over the newer.
TEST_F(ProcessFileTest, FileReplacedWhileRewrittenIsLeftAsItNowIs) {
  Write("main.prg", "  old = 1\n");
  Write("main.BAK", "an older backup");
  AfterSourceOpened = [](const std::string& sourcePath) {
    const std::string replacement = sourcePath + ".replacement";
    std::FILE* f = std::fopen(replacement.c_str(), "w");
    std::fputs("  new = 2\n", f);
    std::fclose(f);
    std::rename(replacement.c_str(), sourcePath.c_str());
  };
  Process();
  AfterSourceOpened = nullptr;
  EXPECT_EQ(Read("main.prg"), "  new = 2\n");
  EXPECT_EQ(Read("main.BAK"), "an older backup");
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
  EXPECT_EQ(Messages(),
            "\nProcessing file SHOWN\\main.prg...\t      1 lines indented.\n"
            "\nSkipped file SHOWN\\main.prg: it changed while it was being rewritten; it is left "
            "as it is.\n");
}

// Leftovers of an interrupted earlier run under the names of the new file
// (a file, a directory) are passed over, and stay as they are.
TEST_F(ProcessFileTest, LeftoverNewFilesAreNeitherReusedNorTouched) {
  Write("main.prg", kWorkedExample);
  Write(".main.prg.xbfmt-new", "leftover");
  std::filesystem::create_directories(Path(".main.prg.xbfmt-new1/inside"));
  Process();
  EXPECT_EQ(Read("main.prg"), FormatText(kWorkedExample));
  EXPECT_EQ(Read(".main.prg.xbfmt-new"), "leftover");
  EXPECT_EQ(Names(), (std::vector<std::string>{".main.prg.xbfmt-new", ".main.prg.xbfmt-new1",
                                               "main.BAK", "main.prg"}));
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t     16 lines indented.\n");
}

TEST_F(ProcessFileTest, InterruptRestoresTheFileUntouched) {
  Write("main.prg", "  IF x\ny\n");
  Write("main.BAK", "an older backup");
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  BreakRequested = 1;
  Process();
  EXPECT_EQ(Read("main.prg"), "  IF x\ny\n");
  platform::FileTime time = Time("main.prg");
  EXPECT_EQ(time.seconds, kOldSeconds);
  EXPECT_EQ(time.nanoseconds, kOldNanoseconds);
  // Nothing was moved: the old backup is still there.
  EXPECT_EQ(Read("main.BAK"), "an older backup");
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\t      0 lines indented.\n");
}

// Finished files wait for the commit with their originals untouched under
// their own names (old backups too); the commit puts each in place.
TEST_F(ProcessFileTest, FinishedFilesWaitUntouchedUntilTheCommit) {
  Write("a.prg", "IF x\ny\nENDIF\n");
  Write("b.prg", "DO WHILE x\ny\nENDDO\n");
  Write("b.BAK", "an older backup");
  ProcessFile(Path("a.BAK"), Path("a.prg"), "A");
  ProcessFile(Path("b.BAK"), Path("b.prg"), "B");
  EXPECT_EQ(Read("a.prg"), "IF x\ny\nENDIF\n");
  EXPECT_EQ(Read("b.BAK"), "an older backup");
  EXPECT_EQ(Names(), (std::vector<std::string>{".a.prg.xbfmt-new", ".b.prg.xbfmt-new", "a.prg",
                                               "b.BAK", "b.prg"}));
  EXPECT_TRUE(CommitPendingFiles());
  EXPECT_EQ(Read("a.prg"), "IF x\n\ty\nENDIF\n");
  EXPECT_EQ(Read("a.BAK"), "IF x\ny\nENDIF\n");
  EXPECT_EQ(Read("b.prg"), "DO WHILE x\n\ty\nENDDO\n");
  EXPECT_EQ(Read("b.BAK"), "DO WHILE x\ny\nENDDO\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.BAK", "a.prg", "b.BAK", "b.prg"}));
}

// A file edited in place after it was read (the same file, a new length or
// date) keeps the edit and its old backup; the files around it still go in.
TEST_F(ProcessFileTest, FileEditedBeforeTheCommitKeepsTheEdit) {
  const std::string program = "IF x\ny\nENDIF\n";
  for (const char* name : {"a.prg", "b.prg", "c.prg"}) Write(name, program);
  Write("b.BAK", "an older backup");
  for (const char* stem : {"a", "b", "c"}) {
    const std::string s(stem);
    ProcessFile(Path(s + ".BAK"), Path(s + ".prg"), s);
  }
  std::ofstream(Path("b.prg"), std::ios::app) << "z = 1\n";
  EXPECT_TRUE(CommitPendingFiles());
  EXPECT_EQ(Read("b.prg"), program + "z = 1\n");
  EXPECT_EQ(Read("b.BAK"), "an older backup");
  EXPECT_EQ(Read("a.prg"), "IF x\n\ty\nENDIF\n");
  EXPECT_EQ(Read("c.prg"), "IF x\n\ty\nENDIF\n");
  EXPECT_NE(Messages().find("\nSkipped file b: it changed while it was being rewritten; it is "
                            "left as it is.\n"),
            std::string::npos)
      << Messages();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.BAK", "a.prg", "b.BAK", "b.prg", "c.BAK",
                                               "c.prg"}));
}

// A listing of a file finished earlier in the run shows its new text, however
// the finished files are batched; the file being rewritten cannot list
// itself, as it is not there until its new text is.
TEST_F(ProcessFileTest, ListingsSeeFinishedFilesAndNotTheFileItself) {
  Write("a.prg", "IF x\ny\nENDIF\n");
  const std::string directives =
      "*#List File " + Path("a.prg") + "\n*#List File " + Path("b.prg") + "\n";
  Write("b.prg", directives);
  ProcessFile(Path("a.BAK"), Path("a.prg"), "A");
  ProcessFile(Path("b.BAK"), Path("b.prg"), "B");
  EXPECT_TRUE(CommitPendingFiles());
  EXPECT_EQ(Read("b.prg"), "*#List File " + Path("a.prg") + "\n*|IF x\n*|\ty\n*|ENDIF\n" +
                               "*#List File " + Path("b.prg") +
                               "\n*|\tUnable to list input file.\n");
}

using ProcessFileDeathTest = ProcessFileTest;

// Makes writes beyond `bytes` fail (EFBIG) instead of killing the process.
void LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A file deleted since the list of files was made: as a failed move, it is
// reported and the run goes on; the old backup stays.
TEST_F(ProcessFileTest, VanishedSourceIsReportedAndLosesNothing) {
  Write("main.BAK", "the only copy");
  Process();
  EXPECT_EQ(Messages(), "\nProcessing file SHOWN\\main.prg...\nError renaming file:\tSHOWN\\main.prg\n");
  EXPECT_EQ(Read("main.BAK"), "the only copy");
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK"}));
}

// A FIFO (or directory) under the source's name is neither moved nor read.
TEST_F(ProcessFileTest, NonRegularSourceIsLeftAsItIs) {
  ASSERT_EQ(mkfifo(Path("main.prg").c_str(), 0644), 0);
  Write("main.BAK", "an older backup");
  Process();
  EXPECT_EQ(Messages(),
            "\nProcessing file SHOWN\\main.prg...\nError opening file:\tSHOWN\\main.prg\n"
            "SHOWN\\main.prg is not an ordinary file; it is left as it is.\n");
  EXPECT_TRUE(std::filesystem::is_fifo(Path("main.prg")));
  EXPECT_EQ(Read("main.BAK"), "an older backup");
}

TEST_F(ProcessFileDeathTest, FailedWriteRestoresTheOriginal) {
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "IF x\ny = 1\nENDIF\n";
  Write("main.prg", source);
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  EXPECT_EXIT(
      {
        SetMessageStream(stderr);
        LimitFileSize(4096);
        Process();
      },
      ::testing::ExitedWithCode(1),
      "Error writing file:\tSHOWN\\\\main.prg\nThe file SHOWN\\\\main.prg is unchanged: its "
      "original content is intact.");
  EXPECT_EQ(Read("main.prg"), source);
  EXPECT_EQ(Time("main.prg").nanoseconds, kOldNanoseconds);
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.prg"}));
}

// A fatal report while the original lies under its backup name puts the
// original back before the run ends, and says so.
TEST_F(ProcessFileDeathTest, FatalReportMidFileRestoresTheOriginal) {
  Write("main.prg", kWorkedExample);
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  EXPECT_EXIT(
      {
        SetMessageStream(stderr);
        AfterNewFileMade = [] { FailAssertion("test", 1); };
        Process();
      },
      ::testing::ExitedWithCode(1),
      "Program Assertion Failure, test.*\nThe file SHOWN\\\\main.prg is unchanged: its original "
      "content is intact.");
  EXPECT_EQ(Read("main.prg"), kWorkedExample);
  EXPECT_EQ(Time("main.prg").nanoseconds, kOldNanoseconds);
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.prg"}));
}

// A fatal report while finished files wait for their commit: they are put
// in place first, and only the file being rewritten is left unchanged.
TEST_F(ProcessFileDeathTest, FatalReportPutsFinishedFilesInPlaceFirst) {
  Write("a.prg", kWorkedExample);
  Write("b.prg", kWorkedExample);
  EXPECT_EXIT(
      {
        SetMessageStream(stderr);
        ProcessFile(Path("a.BAK"), Path("a.prg"), "A");
        AfterNewFileMade = [] { FailAssertion("test", 1); };
        ProcessFile(Path("b.BAK"), Path("b.prg"), "B");
      },
      ::testing::ExitedWithCode(1),
      "Program Assertion Failure, test.*\nThe file B is unchanged: its original content is "
      "intact.");
  EXPECT_EQ(Read("a.prg"), FormatText(kWorkedExample));
  EXPECT_EQ(Read("a.BAK"), kWorkedExample);
  EXPECT_EQ(Read("b.prg"), kWorkedExample);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.BAK", "a.prg", "b.prg"}));
}

// Finished files hold their new files open until the commit; when that uses
// up the descriptors, they are put in place early and the run goes on.
TEST_F(ProcessFileDeathTest, RunningOutOfDescriptorsPutsFinishedFilesInPlaceEarly) {
  constexpr int kFiles = 40;
  auto stem = [](int i) {
    std::string name = "f";  // appended: GCC 12 warns falsely on "f" + ... when optimising
    name += std::to_string(i);
    return name;
  };
  for (int i = 0; i < kFiles; ++i) Write(stem(i) + ".prg", "IF x\ny\nENDIF\n");
  EXPECT_EXIT(
      {
        SetMessageStream(stderr);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 24;
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int i = 0; i < kFiles; ++i)
          ProcessFile(Path(stem(i) + ".BAK"), Path(stem(i) + ".prg"), stem(i));
        ExitRun(ExitStatus::Success);
      },
      ::testing::ExitedWithCode(0), "");
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(Read(stem(i) + ".prg"), "IF x\n\ty\nENDIF\n") << stem(i);
    EXPECT_EQ(Read(stem(i) + ".BAK"), "IF x\ny\nENDIF\n") << stem(i);
  }
  EXPECT_EQ(Names().size(), 2u * kFiles);
}

// Memory running out (an exception) on the way through a file leaves it
// under its own name, the new file gone.
TEST_F(ProcessFileTest, ExceptionMidFileRestoresTheOriginal) {
  Write("main.prg", kWorkedExample);
  AfterNewFileMade = [] { throw std::bad_alloc(); };
  EXPECT_THROW(Process(), std::bad_alloc);
  AfterNewFileMade = nullptr;
  EXPECT_EQ(Read("main.prg"), kWorkedExample);
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.prg"}));
  EXPECT_NE(Messages().find("The file SHOWN\\main.prg is unchanged"), std::string::npos);
}

}  // namespace
