/*
 * Checks how the words of a command line and of the environment variable become settings, run
 * options and file specifications. Tests that call Read feed words to ReadOptionWord and see the
 * raw values; those that call Parse go through ParseOptionWords, which also adds the environment's
 * words and adjusts the values afterwards. The results land in the globals Settings, Options and
 * MessageStream, so the fixture resets these around each test, and a test that tries several lines
 * through Read has to reset the settings itself. The death tests call ParseOptions, because it
 * ends the process where the lower functions return a verdict.
 */
#include "cli/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/option_words.h"
#include "cli/test_support.h"
#include "format/structure_keywords.h"
#include "platform/platform.h"

namespace {

using frontend_test::ReadFile;
using frontend_test::TempDir;

// Holds what the parser needs around it: a temporary directory, a program path inside it and the
// list that receives the file specifications. Because the program path lies in that directory, the
// keyword file looked for beside the program is absent unless a test creates it.
class OptionsTest : public ::testing::Test {
 protected:
  // Settings and message stream are process-wide, so each test starts from the defaults and from
  // standard output. The variable is cleared as well: a value inherited from the shell would add
  // words to every Parse.
  void SetUp() override {
    SetDefaultOptions();
    SetMessageStream(stdout);
    // The environment variable is named after this made-up program.
    program_ = dir_.File("xbfmtopt.exe");
    SetProgramPath(program_.c_str());
    ::unsetenv("xbfmtopt");
  }
  void TearDown() override {
    // A test may leave MessageStream on a log it opened or on a file opened by /O=. The stream
    // goes back to stdout before the file is closed, so that MessageStream does not point at a
    // closed file. A test that has already returned to the console must close its own file.
    if (!MessageStreamIsConsole()) {
      FILE* file = MessageStream;
      SetMessageStream(stdout);
      std::fclose(file);
    }
    ::unsetenv("xbfmtopt");
    SetDefaultOptions();
    // A mode word such as --check reserves standard output, which changes the exit codes; the next
    // test must not inherit that.
    SetStandardOutputReserved(false);
  }

  // Runs the whole parse over the program path and `words`.
  OptionsVerdict Parse(std::vector<std::string> words) {
    // The path goes in before the pointers are taken: inserting can move the strings, and earlier
    // pointers would then dangle. `words` is a copy, so its characters can be handed over as
    // writable char*.
    words.insert(words.begin(), program_);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    // The closing null mirrors argv and is not counted, since the count passed on comes from
    // `words`.
    args.push_back(nullptr);
    return ParseOptionWords(static_cast<int>(words.size()), args.data(), fileSpec_);
  }

  // Reads the words alone, without the steps after them.
  OptionsVerdict Read(const std::vector<const char*>& words) {
    // Stops at the first verdict other than Accepted, so later words leave no trace in the
    // settings. No defaults are set here: successive calls in one test build on each other.
    for (const char* w : words) {
      OptionsVerdict v = ReadOptionWord(w, fileSpec_);
      if (v != OptionsVerdict::Accepted) return v;
    }
    return OptionsVerdict::Accepted;
  }

  // Declared before program_, whose path SetUp builds from it.
  TempDir dir_;
  std::string program_;
  FileSpecs fileSpec_;
};

TEST_F(OptionsTest, DefaultsHoldBeforeAnyWord) {
  EXPECT_EQ(Settings.TabSize, 4);
  EXPECT_EQ(Settings.ContinuationWidth, 3);
  EXPECT_EQ(Settings.CommentColumn, 33);
  EXPECT_EQ(Settings.CommentStep, 8);
  EXPECT_EQ(Settings.CommentResetGap, 16);
  EXPECT_EQ(Settings.RunDirectives, 1);
  EXPECT_EQ(Settings.StripListings, 1);
  EXPECT_STREQ(Settings.DirectivePrefix, "*|");
  EXPECT_STREQ(Settings.IndentUnit, "\t");
  EXPECT_STREQ(Settings.ContinuationUnit, "   ");
  // A zero first character means the list is the empty string.
  EXPECT_EQ(Settings.SpaceAfter[0], 0);
  // One sum checks three flags: it is 0 when all are off, as flags here hold 0 or 1.
  EXPECT_EQ(Settings.CapKeywords + Settings.AlignComments + Settings.ActionDiagram, 0);
}

TEST_F(OptionsTest, ProgramNameIsTheFileNameWithoutDirectoryAndExtension) {
  SetProgramPath("/opt/tools/XbFmt.exe");
  EXPECT_EQ(ProgramPath, "/opt/tools/XbFmt.exe");
  EXPECT_EQ(ProgramName, "XbFmt");
  SetProgramPath("./xbfmt");
  EXPECT_EQ(ProgramName, "xbfmt");
  // Found on PATH: the running program's own file, so the keyword file
  // beside it can be found.
  SetProgramPath("xbfmt");
  // A bare name has no directory to keep, so the path is expected to come from
  // platform::ExecutablePath; the names with a slash above are kept as given.
  EXPECT_EQ(ProgramPath, platform::ExecutablePath("xbfmt"));
  EXPECT_NE(ProgramPath.find('/'), std::string::npos);
}

// Every switch letter, the skipped characters and the words that lead to the
// usage screen, read word by word.
TEST_F(OptionsTest, SwitchesAreReadLetterByLetter) {
  // `words` are read in order as one run and `verdict` is that of the first word not accepted, or
  // Accepted. The row of /S3, /Z and /G has to stay last, because the checks after the loop look
  // at the settings it leaves behind.
  struct Case {
    std::vector<const char*> words;
    OptionsVerdict verdict;
  } cases[] = {
      {{"/#I"}, OptionsVerdict::Accepted},
      {{"/#R"}, OptionsVerdict::Accepted},
      {{"/#-"}, OptionsVerdict::Accepted},
      {{"/#X"}, OptionsVerdict::Usage},
      {{"/#1"}, OptionsVerdict::Usage},
      {{"/#RI"}, OptionsVerdict::Usage},
      {{"/#"}, OptionsVerdict::Usage},
      {{"/A"}, OptionsVerdict::Usage},
      {{"/K"}, OptionsVerdict::Usage},
      {{"/KX"}, OptionsVerdict::Usage},
      {{"/V"}, OptionsVerdict::Usage},
      {{"/VP"}, OptionsVerdict::Usage},
      {{"/I"}, OptionsVerdict::Usage},
      {{"/IT"}, OptionsVerdict::Usage},
      {{"/I10"}, OptionsVerdict::Usage},
      {{"/S"}, OptionsVerdict::Usage},
      {{"/SX"}, OptionsVerdict::Usage},
      {{"/O"}, OptionsVerdict::Usage},
      {{"/OLOG"}, OptionsVerdict::Usage},
      {{"/Z"}, OptionsVerdict::Usage},
      {{"/E"}, OptionsVerdict::Usage},
      {{"/5"}, OptionsVerdict::Usage},
      {{"/!"}, OptionsVerdict::Usage},
      {{"/M:40"}, OptionsVerdict::Usage},
      {{"/M1::2"}, OptionsVerdict::Usage},
      {{"/M8:40:4:12:1"}, OptionsVerdict::Usage},
      {{"/"}, OptionsVerdict::Accepted},
      {{"-"}, OptionsVerdict::Accepted},
      {{"/'-/"}, OptionsVerdict::Accepted},
      {{"/CDFGRUX"}, OptionsVerdict::Accepted},
      {{"/S3", "/Z", "/G"}, OptionsVerdict::Usage},
  };
  for (const Case& c : cases) {
    // Without this, values from one row would carry into the next, and the checks after the loop
    // could pass on leftovers.
    SetDefaultOptions();
    EXPECT_EQ(Read(c.words), c.verdict) << c.words[0];
  }
  // The first error ends the reading: /G after /Z was never read.
  EXPECT_EQ(Settings.TabSize, 3);
  EXPECT_EQ(Settings.ActionDiagram, 0);
}

TEST_F(OptionsTest, LowerCaseAndSeparatedSwitchesMeanTheSame) {
  // Four spellings of one request: letters run together in lower case, separate words with a dash,
  // and one word with slashes or dashes between the switches.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"/s3fc"}, std::vector<std::string>{"-S3", "-F", "-C"},
        std::vector<std::string>{"/S3/F/C"}, std::vector<std::string>{"-S3-F-C"}}) {
    // Needed on every round because C doubles the current amounts: a second spelling on top of the
    // first would give 4 instead of 2.
    SetDefaultOptions();
    for (const std::string& w : words)
      ASSERT_EQ(ReadOptionWord(w, fileSpec_), OptionsVerdict::Accepted) << w;
    EXPECT_EQ(Settings.TabSize, 3) << words[0];
    EXPECT_STREQ(Settings.IndentUnit, "   ");
    EXPECT_EQ(Settings.IndentProcs, 1);
    EXPECT_EQ(Settings.keywords[kKeywordFunction].amount, 1);
    EXPECT_EQ(Settings.keywords[kKeywordProcedure].amount, 1);
    // C doubles the built-in amounts, 1 to 2 here and -1 to -2 for the closing keyword, so the
    // pair still cancels out.
    EXPECT_EQ(Settings.keywords[kKeywordDoCase].amount, 2);
    EXPECT_EQ(Settings.keywords[kKeywordEndCase].amount, -2);
  }
}

TEST_F(OptionsTest, EachCDoublesTheCaseAmountsAgain) {
  // Two Cs in one word double twice: 1 to 2 to 4, and -1 to -2 to -4.
  ASSERT_EQ(Read({"/CC"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.keywords[kKeywordDoCase].amount, 4);
  EXPECT_EQ(Settings.keywords[kKeywordEndCase].amount, -4);
  EXPECT_EQ(Settings.keywords[kKeywordCase].amount, -1);  // CASE itself is not changed
}

TEST_F(OptionsTest, SingleLetterSwitchesSetTheirFlags) {
  ASSERT_EQ(Read({"/DGRUX", "/#I"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.SqueezeSpaces, 1);
  EXPECT_EQ(Settings.ActionDiagram, 1);
  EXPECT_EQ(Settings.RemoveDocHeaders, 1);
  EXPECT_EQ(Settings.CompressKeywords, 1);
  EXPECT_EQ(Settings.ExpandKeywords, 1);
  EXPECT_EQ(Settings.RunDirectives, 0);
  EXPECT_EQ(Settings.StripListings, 0);
  SetDefaultOptions();
  ASSERT_EQ(Read({"/#R"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.RunDirectives, 0);
  EXPECT_EQ(Settings.StripListings, 1);
  ASSERT_EQ(Read({"/#-"}), OptionsVerdict::Accepted);
  // The character after # replaces the second one of the prefix: "*|" becomes "*-".
  EXPECT_STREQ(Settings.DirectivePrefix, "*-");
}

TEST_F(OptionsTest, KeywordAndTokenCaseSwitches) {
  // The three reads build on each other without a reset, so the checks after each look only at
  // flags which that step sets or which nothing has set so far. P asks for capitals by setting
  // CapKeywords without choosing upper or lower case.
  ASSERT_EQ(Read({"/KP"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.CapKeywords, 1);
  EXPECT_EQ(Settings.KeywordsUpper + Settings.KeywordsLower, 0);
  ASSERT_EQ(Read({"/KL", "/VU"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.KeywordsLower, 1);
  EXPECT_EQ(Settings.KeywordsUpper, 0);
  EXPECT_EQ(Settings.TokensUpper, 1);
  ASSERT_EQ(Read({"/KU/VL"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.KeywordsUpper, 1);
  EXPECT_EQ(Settings.TokensLower, 1);
}

TEST_F(OptionsTest, ContinuationUnitOfSpacesOrTabs) {
  ASSERT_EQ(Read({"/I5"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.ContinuationUnit, "     ");
  // The width follows the count at once for spaces. For tabs it depends on the tab size, which a
  // later word may still change, so it is checked with the steps after the words.
  EXPECT_EQ(Settings.ContinuationWidth, 5);
  ASSERT_EQ(Read({"/IT2"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.ContinuationUnit, "\t\t");
  // Nine is the largest count, as a single digit is read: /I10 is among the usage errors above,
  // its 0 being left over as a switch.
  ASSERT_EQ(Read({"/I9"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.ContinuationUnit, "         ");  // nine fit the field
  ASSERT_EQ(Read({"/I0"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.ContinuationUnit, "");
}

TEST_F(OptionsTest, CommentNumbersAreBytesAndStopAtANonDigit) {
  ASSERT_EQ(Read({"/M300"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.AlignComments, 1);
  // The number is kept as a byte: 300 - 256 = 44. The column, not given, keeps its default.
  EXPECT_EQ(Settings.TabSize, 44);
  EXPECT_EQ(Settings.CommentColumn, 33);
  // The four numbers are, in order, tab size, comment column, step and reset gap.
  ASSERT_EQ(Read({"/M8:40:4:12:"}), OptionsVerdict::Accepted);  // a fourth ':' is skipped
  EXPECT_EQ(Settings.TabSize, 8);
  EXPECT_EQ(Settings.CommentColumn, 40);
  EXPECT_EQ(Settings.CommentStep, 4);
  EXPECT_EQ(Settings.CommentResetGap, 12);
  // Clears the column 40 set just above; the check for the default 33 below would fail otherwise.
  SetDefaultOptions();
  ASSERT_EQ(Read({"/M8G"}), OptionsVerdict::Accepted);  // G read as the next switch
  EXPECT_EQ(Settings.TabSize, 8);
  EXPECT_EQ(Settings.ActionDiagram, 1);
  EXPECT_EQ(Settings.CommentColumn, 33);
  ASSERT_EQ(Read({"/M99999999999999999999999"}), OptionsVerdict::Accepted);
  // 10^23 is a multiple of 2^23 and so of 256, which makes a number of 23 nines one less than a
  // multiple of 256: the remainder is 255.
  EXPECT_EQ(Settings.TabSize, 255);  // (10^23 - 1) mod 256, without overflow
}

TEST_F(OptionsTest, CharacterListsTranslateAndEnd) {
  // The usage screen's example: both lists, then the switches after them.
  ASSERT_EQ(Read({"/A',([-+~{}*!/$'B')]$-+*/~{}'FCS2IT1KUVLR"}), OptionsVerdict::Accepted);
  // Inside a list ~ stands for =, { for < and } for >, characters that a shell or command line
  // could take for itself. The others are stored unchanged, and the closing quote lets B start the
  // second list in the same word.
  EXPECT_STREQ(Settings.SpaceAfter, ",([-+=<>*!/$");
  EXPECT_STREQ(Settings.SpaceBefore, ")]$-+*/=<>");
  EXPECT_EQ(Settings.SpaceOperators, 1);
  EXPECT_EQ(Settings.IndentProcs, 1);
  EXPECT_EQ(Settings.keywords[kKeywordDoCase].amount, 2);
  EXPECT_EQ(Settings.TabSize, 2);
  EXPECT_STREQ(Settings.ContinuationUnit, "\t");
  // /KU sets this flag as well as KeywordsUpper.
  EXPECT_EQ(Settings.CapKeywords, 1);
  EXPECT_EQ(Settings.KeywordsUpper, 1);
  EXPECT_EQ(Settings.TokensLower, 1);
  EXPECT_EQ(Settings.RemoveDocHeaders, 1);

  // A later, shorter list leaves the tail of the earlier one.
  SetDefaultOptions();
  ASSERT_EQ(Read({"/A'+-*'", "/A'='"}), OptionsVerdict::Accepted);
  // The second list writes only its own character: "=" replaces "+" at index 0, and "-*" at
  // indexes 1 and 2 stays.
  EXPECT_STREQ(Settings.SpaceAfter, "=-*");

  // A letter ends an unclosed list and is not read as a switch.
  SetDefaultOptions();
  ASSERT_EQ(Read({"/A'+-F"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.SpaceAfter, "+-");
  // F is used up as the end of the list; had it been read again as a switch, this would be 1.
  EXPECT_EQ(Settings.IndentProcs, 0);

  // The end of the word ends the list.
  SetDefaultOptions();
  ASSERT_EQ(Read({"/B'<>"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.SpaceBefore, "<>");

  // Nineteen fit; the twentieth is dropped and what follows is read as
  // switches (here 'G').
  SetDefaultOptions();
  ASSERT_EQ(Read({"/A'1234567890123456789XG"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.SpaceAfter, "1234567890123456789");
  // Index 19 holds the terminator, so a list has room for 19 characters and no more. X, the
  // twentieth, is lost and G is the first character read as a switch.
  EXPECT_EQ(Settings.SpaceAfter[19], 0);
  EXPECT_EQ(Settings.ActionDiagram, 1);
  SetDefaultOptions();
  // Here the final 0 is the twentieth character and is dropped, which leaves ':' to be read as a
  // switch, and there is no such switch.
  EXPECT_EQ(Read({"/A'12345678901234567890:"}), OptionsVerdict::Usage);  // ':' as a switch
}

TEST_F(OptionsTest, LastFileSpecificationWinsInUpperCase) {
  ASSERT_EQ(Read({"first.prg", "/G", "sub/*.prg"}), OptionsVerdict::Accepted);
  // Both specifications are kept, in the order and letter case typed; the switch between them does
  // not enter the list.
  EXPECT_EQ(fileSpec_, (FileSpecs{"first.prg", "sub/*.prg"}));
}

TEST_F(OptionsTest, FileSpecificationsAreKeptWholeAsTyped) {
  // A directory name of 300 characters shows that a long specification is not cut.
  const std::string deep = std::string(300, 'a') + "/Main.prg";
  // The @ word is stored like the others: reading words does not open or expand it.
  ASSERT_EQ(Read({"One.prg", deep.c_str(), "", "@List.lst"}), OptionsVerdict::Accepted);
  EXPECT_EQ(fileSpec_, (FileSpecs{"One.prg", deep, "@List.lst"}));  // the empty word names nothing
}

TEST_F(OptionsTest, StepsAfterTheWords) {
  ASSERT_EQ(Parse({"x", "/M"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.AlignComments, 1);
  EXPECT_EQ(Settings.TabSize, 4);
  // After the words are read, the column typed or defaulted is lowered by one, 33 to 32. Read,
  // which skips this step, still shows 33 for the same setting.
  EXPECT_EQ(Settings.CommentColumn, 32);
  EXPECT_EQ(Settings.CommentStep, 8);
  EXPECT_EQ(Settings.CommentResetGap, 16);
  EXPECT_EQ(fileSpec_, FileSpecs{"x"});

  ASSERT_EQ(Parse({"x", "/M4:0"}), OptionsVerdict::Accepted);
  // The same step on column 0 wraps around in a byte: 0 - 1 gives 255.
  EXPECT_EQ(Settings.CommentColumn, 255);

  ASSERT_EQ(Parse({"x", "/S3IT2"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.ContinuationWidth, 3);  // one tab's width, whatever the count
  ASSERT_EQ(Parse({"x", "/IT2G"}), OptionsVerdict::Accepted);
  // With G the width is 5 for two tabs and, in the next parse, for seven spaces: the count typed
  // no longer matters.
  EXPECT_EQ(Settings.ContinuationWidth, 5);
  ASSERT_EQ(Parse({"x", "/I7G"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.ContinuationWidth, 5);

  // A fresh parse starts from the built-in amounts.
  ASSERT_EQ(Parse({"x", "/C"}), OptionsVerdict::Accepted);
  ASSERT_EQ(Parse({"x", "/C"}), OptionsVerdict::Accepted);
  // Still 2 after two parses in a row, not 4: ParseOptionWords restores the amounts before it
  // reads, so the doubling does not pile up.
  EXPECT_EQ(Settings.keywords[kKeywordDoCase].amount, 2);
}

TEST_F(OptionsTest, MissingKeywordFileTurnsTheKeywordRewritesOff) {
  // There is no xbfmtopt.WRD beside the made-up program.
  std::FILE* log = std::fopen(dir_.File("log").c_str(), "w+");
  // From here the log belongs to the fixture, which closes it in TearDown because MessageStream
  // points at it.
  ASSERT_NE(log, nullptr);
  SetMessageStream(log);
  // The word is KU, X, U and VL in a row. The missing file costs a message and some rewrites, but
  // the run is still accepted.
  ASSERT_EQ(Parse({"x", "/KUXUVL"}), OptionsVerdict::Accepted);
  // The text may still sit in the stream's buffer, and ReadFile opens the file by its name.
  std::fflush(log);
  EXPECT_EQ(ReadFile(dir_.File("log")),
            "Cannot open key word input file " + dir_.File("xbfmtopt.WRD") + ".\n");
  EXPECT_EQ(Settings.words, nullptr);
  // The three rewrites that need the word list are switched off, while the two case flags checked
  // last keep what the switches gave them.
  EXPECT_EQ(Settings.CapKeywords, 0);
  EXPECT_EQ(Settings.ExpandKeywords, 0);
  EXPECT_EQ(Settings.CompressKeywords, 0);
  EXPECT_EQ(Settings.KeywordsUpper, 1);
  EXPECT_EQ(Settings.TokensLower, 1);
}

TEST_F(OptionsTest, WordCountAndMissingFileSpecificationLeadToUsage) {
  // No word at all and switches without a file both give Usage, since nothing is named to format.
  EXPECT_EQ(Parse({}), OptionsVerdict::Usage);
  EXPECT_EQ(Parse({"/G"}), OptionsVerdict::Usage);
  EXPECT_EQ(Parse(std::vector<std::string>(11, "x")), OptionsVerdict::Accepted);
  EXPECT_EQ(Parse(std::vector<std::string>(12, "x")), OptionsVerdict::Accepted);  // no word limit
  // Only the program path: usage even when the variable holds a file pattern.
  ::setenv("xbfmtopt", "env.prg", 1);
  // The environment's words do not count when the command line holds only the program path.
  EXPECT_EQ(Parse({}), OptionsVerdict::Usage);
}

TEST_F(OptionsTest, ZeroTabSizeOrStepIsRefusedForCommentAlignment) {
  std::FILE* log = std::fopen(dir_.File("log").c_str(), "w+");
  ASSERT_NE(log, nullptr);
  SetMessageStream(log);
  // Four ways to a zero: the tab size directly, the step as third number, the tab size through S
  // before an M without numbers, and 256, which wraps to 0 in a byte.
  for (const char* setting : {"/M0", "/M4:33:0", "/S0M", "/M256"}) {
    EXPECT_EQ(Parse({"x", setting}), OptionsVerdict::Refused) << setting;
  }
  // Without alignment a zero tab size only empties the indentation unit.
  ASSERT_EQ(Parse({"x", "/S0"}), OptionsVerdict::Accepted);
  EXPECT_STREQ(Settings.IndentUnit, "");
  // A missing file pattern is the usage screen before anything else.
  EXPECT_EQ(Parse({"/M0"}), OptionsVerdict::Usage);
  std::fflush(log);
  std::string expected;
  for (int k = 0; k < 4; ++k)
    expected += "\nInvalid /M setting: tab size and spacing increment must be at least 1.\n";
  EXPECT_EQ(ReadFile(dir_.File("log")), expected);
}

TEST_F(OptionsTest, EnvironmentWordsComeAfterTheCommandLine) {
  ::setenv("xbfmtopt", "  env.prg\tb   /S2  ", 1);
  ASSERT_EQ(Parse({"cmd.prg", "/S5"}), OptionsVerdict::Accepted);
  // Only spaces separate the words, and runs of them at either end or between words yield no empty
  // word. This specification also displaces cmd.prg from the command line.
  EXPECT_EQ(fileSpec_, FileSpecs{"env.prg\tb"});  // a tab does not separate words
  // The variable is read last, so its /S2 overrides the /S5 typed.
  EXPECT_EQ(Settings.TabSize, 2);
}

TEST_F(OptionsTest, EnvironmentVariableIsReadInFullAfterAnyNumberOfWords) {
  ::setenv("xbfmtopt", "/G /D /R", 1);
  std::vector<std::string> words;
  std::string path = program_, a = "a";
  // Twenty words with the program path first, and no closing null: GatherOptionWords is given the
  // count.
  std::vector<char*> args(20, a.data());
  args[0] = path.data();
  size_t commandLine = 0;
  ASSERT_EQ(GatherOptionWords(20, args.data(), words, &commandLine), OptionsVerdict::Accepted);
  // The count of words from the command line includes the program path. The variable's three words
  // follow at indexes 20 to 22, which makes 23.
  EXPECT_EQ(commandLine, 20u);
  ASSERT_EQ(words.size(), 23u);
  EXPECT_EQ(words[22], "/R");

  std::vector<std::string> many(30, "x");
  ASSERT_EQ(Parse(many), OptionsVerdict::Accepted);
  EXPECT_EQ(fileSpec_.size(), 30u);
  // The /D that sets this is in the variable, behind thirty words of the command line.
  EXPECT_EQ(Settings.SqueezeSpaces, 1);
  ::setenv("xbfmtopt", "/Z", 1);
  // A wrong switch in the variable gives Usage after a long command line just as after a short
  // one.
  EXPECT_EQ(Parse(many), OptionsVerdict::Usage);
  EXPECT_EQ(Parse({"x"}), OptionsVerdict::Usage);
}

TEST_F(OptionsTest, FileSpecificationsOfTheEnvironmentReplaceThoseOfTheCommandLine) {
  ::setenv("xbfmtopt", "env1 /S2 env2", 1);
  ASSERT_EQ(Parse({"cmd1", "cmd2"}), OptionsVerdict::Accepted);
  // One file word in the variable is enough to drop the whole command line list; the lists are not
  // joined. The second parse below names none there, so the typed ones stay.
  EXPECT_EQ(fileSpec_, (FileSpecs{"env1", "env2"}));
  ::setenv("xbfmtopt", "/S2 --", 1);  // "--" there does nothing
  ASSERT_EQ(Parse({"cmd1", "cmd2"}), OptionsVerdict::Accepted);
  EXPECT_EQ(fileSpec_, (FileSpecs{"cmd1", "cmd2"}));
  EXPECT_EQ(Settings.TabSize, 2);
}

TEST_F(OptionsTest, WordsAfterTheSeparatorAreFileSpecifications) {
  ::setenv("xbfmtopt", "/G", 1);  // still switches
  ASSERT_EQ(Parse({"/S3", "--", "/abs/x.prg", "-odd.prg", "--", "--check"}),
            OptionsVerdict::Accepted);
  // Only the first -- is the separator. The second one and --check behind it are plain names,
  // which is why the mode stays Rewrite.
  EXPECT_EQ(fileSpec_, (FileSpecs{"/abs/x.prg", "-odd.prg", "--", "--check"}));
  EXPECT_EQ(Options.mode, RunMode::Rewrite);
  EXPECT_EQ(Settings.TabSize, 3);
  // The separator ends switches for the command line only: the variable's /G comes later and is
  // still obeyed.
  EXPECT_EQ(Settings.ActionDiagram, 1);
}

// The words that begin with "--": what each line makes of the run.
TEST_F(OptionsTest, LongWords) {
  // One line of words with the verdict, the mode and the reason it must leave behind. The mode is
  // compared for refused lines too, so it shows how far the reading got.
  struct Case {
    std::vector<std::string> words;
    OptionsVerdict verdict;
    RunMode mode;
    std::string reason;  // the start of Options.usageReason
  };
  // --diff wins over --check in either order. --stdin tolerates neither a file nor another mode,
  // and --stdin-name has no use without it. --help ends the reading, so the wrong /Z after it goes
  // unnoticed.
  const Case cases[] = {
      {{"--check", "a"}, OptionsVerdict::Accepted, RunMode::Check, ""},
      {{"--DIFF", "a"}, OptionsVerdict::Accepted, RunMode::Diff, ""},
      {{"--check", "--diff", "a"}, OptionsVerdict::Accepted, RunMode::Diff, ""},
      {{"--diff", "--check", "a"}, OptionsVerdict::Accepted, RunMode::Diff, ""},
      {{"--stdin"}, OptionsVerdict::Accepted, RunMode::Stdin, ""},
      {{"--stdin", "--stdin-name=Src/Main.prg"}, OptionsVerdict::Accepted, RunMode::Stdin, ""},
      {{"--stdin", "a.prg"}, OptionsVerdict::Usage, RunMode::Stdin, "--stdin takes no file"},
      {{"--stdin", "--check"}, OptionsVerdict::Usage, RunMode::Stdin, "--stdin cannot"},
      {{"--stdin-name=x", "a"}, OptionsVerdict::Usage, RunMode::Rewrite, "--stdin-name needs"},
      {{"--check"}, OptionsVerdict::Usage, RunMode::Check, "no file specification"},
      {{"--help", "/Z"}, OptionsVerdict::Help, RunMode::Rewrite, ""},
      {{"--version"}, OptionsVerdict::Version, RunMode::Rewrite, ""},
      {{"a", "--Frob"}, OptionsVerdict::Usage, RunMode::Rewrite, "unknown word --Frob"},
      {{"a", "--check=yes"}, OptionsVerdict::Usage, RunMode::Rewrite, "unknown word --check=yes"},
      {{"a", "--stdin-name"}, OptionsVerdict::Usage, RunMode::Rewrite, "unknown word"},
      {{"a", "--dialect=vfp"}, OptionsVerdict::Accepted, RunMode::Rewrite, ""},
      {{"a", "--dialect=dbase"}, OptionsVerdict::Usage, RunMode::Rewrite, "unknown value"},
      {{"a", "--quiet"}, OptionsVerdict::Accepted, RunMode::Rewrite, ""},
      // What the old grammar took still means what it meant.
      {{"a", "--s3fc"}, OptionsVerdict::Accepted, RunMode::Rewrite, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    EXPECT_EQ(Parse(c.words), c.verdict);
    EXPECT_EQ(Options.mode, c.mode);
    // Only the start is compared, as long as the expected text. An empty reason therefore matches
    // whatever was stored and checks nothing.
    EXPECT_EQ(Options.usageReason.substr(0, c.reason.size()), c.reason);
    // Mode words reserve standard output; released here so that each row starts alike.
    SetStandardOutputReserved(false);
  }
  ASSERT_EQ(Parse({"a", "--dialect=Harbour", "--verbose"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.dialect, Dialect::Harbour);
  EXPECT_TRUE(Options.verbose);
  ASSERT_EQ(Parse({"--stdin", "--stdin-name=Src/Main.prg"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Options.stdinName, "Src/Main.prg");
  ASSERT_EQ(Parse({"a", "--s3fc"}), OptionsVerdict::Accepted);
  // The word has two dashes but is no long word, so it is read by the old grammar as S3, F and C.
  EXPECT_EQ(Settings.TabSize, 3);
  EXPECT_EQ(Settings.IndentProcs, 1);
  SetStandardOutputReserved(false);
}

TEST_F(OptionsTest, CheckDiffAndStdinKeepMessagesOffStandardOutput) {
  for (const char* mode : {"--check", "--diff", "--stdin"}) {
    // --check and --diff name no file here and end in Usage, yet the stream must already have
    // moved: the usage text itself must not land in the output.
    ASSERT_EQ(Parse({mode}), std::string(mode) == "--stdin" ? OptionsVerdict::Accepted
                                                            : OptionsVerdict::Usage);
    EXPECT_EQ(MessageStream, stderr) << mode;
    EXPECT_TRUE(MessageStreamIsConsole());
    // Status 1 is taken by WouldChange when output is reserved, so a failure moves to 2 to be told
    // apart. With output free, as in the last parse of this test, a failure is 1.
    EXPECT_EQ(ExitCode(ExitStatus::Failure), 2);
    EXPECT_EQ(ExitCode(ExitStatus::WouldChange), 1);
  }
  // A mode word after "--" is a file name.
  ASSERT_EQ(Parse({"--", "--check"}), OptionsVerdict::Accepted);
  // This parse brings the stream back from stderr without help from the test.
  EXPECT_EQ(MessageStream, stdout);
  EXPECT_EQ(ExitCode(ExitStatus::Failure), 1);
  EXPECT_EQ(ExitCode(ExitStatus::OutOfMemory), 3);
}

TEST_F(OptionsTest, MessageFileKeepsTheTypedCaseAndTakesTheRestOfTheWord) {
  ASSERT_EQ(::mkdir(dir_.File("Log").c_str(), 0755), 0);
  // The switch letter may be lower case, and the path holds slashes, a capital and an ending that
  // looks like a switch. All of it must be taken as the name.
  const std::string word = "/o=" + dir_.File("Log/s3");
  ASSERT_EQ(Parse({"x", word}), OptionsVerdict::Accepted);
  EXPECT_FALSE(MessageStreamIsConsole());
  EXPECT_EQ(Settings.TabSize, 4);  // "/s3" belongs to the name
  std::fputs("note", MessageStream);
  std::fflush(MessageStream);
  EXPECT_EQ(ReadFile(dir_.File("Log/s3")), "note");
}

TEST_F(OptionsTest, MessageFileThatCannotBeOpenedIsReportedOnTheConsole) {
  std::FILE* first = std::fopen(dir_.File("first").c_str(), "w+");
  ASSERT_NE(first, nullptr);
  // Starts with the messages going to a file, so that the test can tell a return to the console
  // from never having left it.
  SetMessageStream(first);
  testing::internal::CaptureStdout();
  const std::string name = dir_.File("no/such/dir");
  EXPECT_EQ(Parse({"x", "/O=" + name}), OptionsVerdict::Refused);
  // Flushed before the capture is read, or the message could still be in the buffer.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error opening file " + name + " for output!\n");
  EXPECT_TRUE(MessageStreamIsConsole());
  // MessageStream is back on the console, so TearDown will not close this file.
  std::fclose(first);
}

using OptionsDeathTest = OptionsTest;

// EXPECT_EXIT runs its block in a child process, whose globals are lost to the test; the message
// file on disk is what remains to be checked. /O= comes before the wrong /Z so that the file is
// open when the usage screen is written.
TEST_F(OptionsDeathTest, UsageScreenGoesIntoTheMessageFileWithStatusOne) {
  const std::string log = dir_.File("LOG");
  // The program is named xbfmt here, unlike in the fixture, since its name is part of the stored
  // screen. The block clears the variable of that name for the same reason as SetUp does for its
  // own.
  std::string path = dir_.File("xbfmt"), out = "/O=" + log, bad = "/Z";
  char* args[] = {path.data(), out.data(), bad.data(), nullptr};
  EXPECT_EXIT(
      {
        ::unsetenv("xbfmt");
        std::atexit(CloseMessageStream);
        FileSpecs specs;
        ParseOptions(3, args, specs);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(log), frontend_test::Golden("usage_screen.txt"));
}

// A refused value ends with the same status as a usage error, but the log must hold the one
// message and no usage screen.
TEST_F(OptionsDeathTest, RefusedSettingEndsTheRunWithStatusOne) {
  const std::string log = dir_.File("LOG");
  std::string path = program_, out = "/O=" + log, spec = "x", bad = "/M0";
  // The pointers refer to the local strings, which stay alive until the child has ended. The null
  // is not among the four words counted.
  char* args[] = {path.data(), out.data(), spec.data(), bad.data(), nullptr};
  EXPECT_EXIT(
      {
        std::atexit(CloseMessageStream);
        FileSpecs fileSpecs;
        ParseOptions(4, args, fileSpecs);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(log),
            "\nInvalid /M setting: tab size and spacing increment must be at least 1.\n");
}

}  // namespace

TEST_F(OptionsTest, DialectWordChoosesTheRulesAnywhereAmongTheWords) {
  // `dialect` counts only for accepted rows; in the Usage rows it just fills the field.
  struct Case {
    std::vector<std::string> words;
    OptionsVerdict verdict;
    Dialect dialect;
  };
  // Letter case does not matter in the word or its value, and the last of two dialect words wins.
  // An unknown, empty or missing value is a usage error.
  const Case cases[] = {
      {{"a.prg"}, OptionsVerdict::Accepted, Dialect::Classic},
      {{"a.prg", "--dialect=vfp"}, OptionsVerdict::Accepted, Dialect::Vfp},
      {{"--dialect=harbour", "a.prg", "/S3F"}, OptionsVerdict::Accepted, Dialect::Harbour},
      {{"a.prg", "--DIALECT=Harbour"}, OptionsVerdict::Accepted, Dialect::Harbour},
      {{"a.prg", "--dialect=vfp", "--dialect=classic"}, OptionsVerdict::Accepted, Dialect::Classic},
      {{"a.prg", "--dialect=foxpro"}, OptionsVerdict::Usage, Dialect::Classic},
      {{"a.prg", "--dialect="}, OptionsVerdict::Usage, Dialect::Classic},
      {{"a.prg", "--dialect"}, OptionsVerdict::Usage, Dialect::Classic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.words), c.verdict) << c.words.back();
    // After a usage error the settings are not used, so the dialect left behind is not checked.
    if (c.verdict == OptionsVerdict::Accepted) {
      EXPECT_EQ(Settings.dialect, c.dialect) << c.words.back();
    }
  }
  // The other switches keep their meaning beside it, in either order.
  ASSERT_EQ(Parse({"a.prg", "/F", "--dialect=vfp"}), OptionsVerdict::Accepted);
  // Choosing the dialect after /F must not put the keyword amounts back to their built-in values;
  // the next parse checks the other order, with C doubling 1 to 2 after the choice.
  EXPECT_EQ(Settings.keywords[kKeywordProcedure].amount, 1);
  ASSERT_EQ(Parse({"a.prg", "--dialect=vfp", "/C"}), OptionsVerdict::Accepted);
  EXPECT_EQ(Settings.keywords[kKeywordDoCase].amount, 2);
}

TEST_F(OptionsTest, DialectWordInTheEnvironmentVariable) {
  ::setenv("xbfmtopt", "--dialect=harbour /S3", 1);
  ASSERT_EQ(Parse({"a.prg"}), OptionsVerdict::Accepted);
  // The variable takes long words as well as switches, and both apply to a command line that names
  // only a file.
  EXPECT_EQ(Settings.dialect, Dialect::Harbour);
  EXPECT_EQ(Settings.TabSize, 3);
}
