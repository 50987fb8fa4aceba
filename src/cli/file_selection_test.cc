/*
 * Checks which files a pattern or list file selects, what is reported when none is, and that no
 * backup is overwritten within a run. The fixture's tests write files into a scratch directory,
 * select from inside it, and compare the collected messages and the files on disk. Selection
 * remembers its backups in state that outlives a call, so the fixture resets it before each test
 * and Run resets it before each pattern. Rewrites may stay pending until CommitPendingFiles, which
 * has to come before the results are examined.
 */
#include "cli/file_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/selection_test_support.h"
#include "cli/test_support.h"
#include "cli/safe_rewrite.h"
#include "format/structure_keywords.h"

namespace {

using frontend_test::MessageCapture;
using selection_test::InDirectory;
using selection_test::ScratchDir;
using ::testing::HasSubstr;

// The limit of 4 counts the dot, so .PRG fits and .PRGX does not. A lone dot is valid, and BAK is
// refused in any letter case but only as the whole extension: .BA passes.
TEST(IsValidExtensionTest, AcceptsOnlyShortPlainExtensionsOtherThanBak) {
  struct Case {
    const char* extension;
    bool valid;
  } cases[] = {
      {".PRG", true}, {".P", true},    {".", true},      {".prg", true},   {".A_1", true},
      {".BAK", false}, {".bak", false}, {".Bak", false},  {".BA", true},    {".BAKS", false},
      {".PRGX", false}, {"PRG", false}, {"", false},      {"..", false},    {".*", false},
      {".PR?", false}, {".|", false},   {".<", false},    {".>", false},    {".A.B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidExtension(c.extension), c.valid) << c.extension;
}

// Runs file selection in a scratch directory with its messages collected.
class FileSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and Options are globals, so values left by another test would otherwise carry over.
    SetDefaultOptions();
    ResetFileSelection();
  }

  std::string Messages() { return messages_.Text(); }

  // Plays one whole run for a single pattern and returns only its messages. The reset lets a test
  // select the same file again; without it the second call would report a skipped file, its backup
  // being already made.
  std::string Run(const std::string& spec) {
    InDirectory here(dir_.path());
    ResetFileSelection();
    messages_.Clear();
    ProcessFileSpec(spec);
    CommitPendingFiles();
    return Messages();
  }

  ScratchDir dir_;
  MessageCapture messages_;
};

TEST_F(FileSelectionTest, RejectedExtensionsAreNamedInUpperCase) {
  dir_.Write("A.BAK", "");
  dir_.Write("A.PRG", "");
  for (const char* spec : {"*.BAK", "*.bak", "*.*", "*.PR?", "A.PRGX", "src\\a.b|", "a.b.<"}) {
    std::string extension = spec;
    // Cuts from the last dot, as the message does: "a.b.<" gives ".<". Every pattern here needs a
    // dot, because substr throws when rfind finds none.
    extension = extension.substr(extension.rfind('.'));
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Run(spec), "\nInvalid file extension " + extension +
                             ".  Extension may not be .BAK or \ncontain DOS wildcard characters ? or *.")
        << spec;
  }
  EXPECT_TRUE(dir_.Exists("A.BAK"));
  EXPECT_EQ(dir_.Read("A.BAK"), "");
}

// The default extension is added only when the last path component has no dot to start one:
// "file." keeps its empty extension, while "folder/x.txt/" ends in an empty name and becomes
// "FOLDER/X.TXT/.PRG". The exception is "..", which still gets .PRG. ProcessFileSpec takes '@' as
// an ordinary character; main picks out list files before calling it.
TEST_F(FileSelectionTest, NoMatchShowsTheUpperCasePatternWithTheDefaultExtension) {
  dir_.Write("folder/x.txt", "");
  struct Case {
    const char* spec;
    const char* pattern;
  } cases[] = {
      {"test", "TEST.PRG"},
      {"   test", "TEST.PRG"},  // leading spaces are skipped
      {"*", "*.PRG"},
      {"file.", "FILE."},
      {"folder\\*", "FOLDER\\*.PRG"},
      {"folder/x.txt/", "FOLDER/X.TXT/.PRG"},
      {"nosuch/a.prg", "NOSUCH/A.PRG"},
      {"c:test", "C:TEST.PRG"},  // a drive names no directory here
      {"@other.lst", "@OTHER.LST"},
      {"..", "...PRG"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.spec), std::string("\nNo files matching ") + c.pattern + " found!\n") << c.spec;
}

TEST_F(FileSelectionTest, AFilePatternOfAnyLengthIsUsedWhole) {
  const std::string tooLong = std::string(300, 'a') + ".prg";
  EXPECT_EQ(Run(tooLong), "\nNo files matching " + std::string(300, 'A') + ".PRG found!\n");
  // A deep path selects its file, however long (leading spaces not counted).
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                           std::string(120, 'f') + ".prg";
  dir_.Write(deep, "x\n");
  // Index of the file name, 242 here (two folders of 120 and their slashes). The message shows
  // what precedes it in upper case and the rest as found.
  const size_t name = deep.rfind('/') + 1;
  EXPECT_THAT(Run("   " + deep),
              HasSubstr("Processing file " + UpperCase(deep.substr(0, name)) + deep.substr(name)));
}

// Calls ProcessFileSpec directly because Run would forget the backups between patterns. "A.PRG"
// selects both a.PRG and a.prg, which share a.BAK, so only the first is rewritten. The last
// pattern selects B.PRG a second time. The two spellings need a file system that tells letter case
// apart.
TEST_F(FileSelectionTest, ABackupPathIsMadeAtMostOncePerRun) {
  dir_.Write("a.prg", "  x\n");
  dir_.Write("a.PRG", "  y\n");
  dir_.Write("B.PRG", "  z\n");
  dir_.Write("B.TXT", "  w\n");
  {
    InDirectory here(dir_.path());
    ProcessFileSpec("A.PRG");
    ProcessFileSpec("b.prg");
    ProcessFileSpec("B.TXT");
    ProcessFileSpec("b.PRG");
    CommitPendingFiles();
  }
  std::string messages = Messages();
  EXPECT_THAT(messages, HasSubstr("\nSkipped file a.prg: its backup a.BAK was already made in this run.\n"));
  EXPECT_THAT(messages, HasSubstr("\nSkipped file B.TXT: its backup B.BAK was already made in this run.\n"));
  EXPECT_THAT(messages, HasSubstr("\nSkipped file B.PRG: its backup B.BAK was already made in this run.\n"));
  // Every original is still on disk: rewritten files in their backups, the
  // skipped ones untouched.
  EXPECT_EQ(dir_.Read("a.BAK"), "  y\n");
  EXPECT_EQ(dir_.Read("B.BAK"), "  z\n");
  EXPECT_EQ(dir_.Read("a.prg"), "  x\n");
  EXPECT_EQ(dir_.Read("B.TXT"), "  w\n");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"B.BAK", "B.PRG", "B.TXT", "a.BAK", "a.PRG", "a.prg"}));
}

// Blank lines, including one of only a tab and carriage return, give no message. A line beginning
// with '@' is a file pattern, not a nested list, and the last line counts without a newline.
TEST_F(FileSelectionTest, ListFileLinesAreTrimmedAndLongLinesAreUsedWhole) {
  std::string longLine = std::string(127, 'b') + "*.prg";  // its tail alone would match X.PRG
  dir_.Write("Lists/List.Lst", "\n   \n\t\r\nnone1  \t\r\n   none2\n@other.lst\n" + longLine + "\n" +
                                   std::string(127, 'c') + "\n" + "none3" + std::string(300, ' ') +
                                   "\nlast");
  dir_.Write("X.PRG", "");
  std::string messages;
  {
    InDirectory here(dir_.path());
    ProcessListFile("@LISTS\\LIST.LST");
    CommitPendingFiles();
    messages = Messages();
  }
  EXPECT_EQ(messages, "\nNo files matching NONE1.PRG found!\n"
                      "\nNo files matching NONE2.PRG found!\n"
                      "\nNo files matching @OTHER.LST found!\n"
                      "\nNo files matching " +
                          std::string(127, 'B') + "*.PRG found!\n" + "\nNo files matching " +
                          std::string(127, 'C') + ".PRG found!\n" +
                          "\nNo files matching NONE3.PRG found!\n"
                          "\nNo files matching LAST.PRG found!\n");
}

TEST_F(FileSelectionTest, AnEmptyListFileDoesNothing) {
  dir_.Write("EMPTY.LST", "");
  // Present so that a pattern wrongly made from the empty list, such as *.PRG, would leave a
  // message.
  dir_.Write("A.PRG", "");
  InDirectory here(dir_.path());
  ProcessListFile("@EMPTY.LST");
  EXPECT_EQ(Messages(), "");
}

TEST(ProcessListFileDeathTest, AListFileThatCannotBeOpenedEndsTheRunWithStatusOne) {
  ScratchDir dir;
  dir.MakeDir("LISTDIR");
  InDirectory here(dir.path());
  for (const char* spec : {"@MISSING.LST", "@LISTDIR", "@"}) {
    // The child's messages go to stderr because EXPECT_EXIT matches its pattern against that
    // stream. The anchors require the error to be the only output, and spec + 1 drops the '@', so
    // "@" alone reports an empty name.
    EXPECT_EXIT(
        {
          SetMessageStream(stderr);
          ProcessListFile(spec);
        },
        ::testing::ExitedWithCode(1), std::string("^\nError opening list file:\t") + (spec + 1) + "\n$")
        << spec;
  }
}

}  // namespace
