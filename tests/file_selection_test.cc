// File selection through the built program: which files a run rewrites, in
// which order, and what it says about the ones it does not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/selection_test_support.h"
#include "xbfmt_run.h"

namespace {

using xbfmt_run::RunResult;
using selection_test::ScratchDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

// The texts differ only in the tab before y = 1. Both have three lines, the count that Done() is
// given throughout.
const char kSource[] = "if x\ny = 1\nendif\n";
const char kIndented[] = "if x\n\ty = 1\nendif\n";

// The output without the console's progress marks.
std::string Clean(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    // A mark is a dot followed by a backspace; other dots stay, so "a.\bb..." becomes "ab...". The
    // length test keeps the look-ahead inside the string when the last character is a dot.
    if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '\b') {
      // Skips the dot; the loop's own increment then skips the backspace.
      ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

// The names of the "Processing file" messages, in their order.
Names Processed(const std::string& out) {
  // The leading newline ties a match to the start of a line. The name runs from there to the next
  // "...", which is looked for after the progress marks are gone.
  static const std::string kLead = "\nProcessing file ";
  Names names;
  std::string text = Clean(out);
  for (size_t at = text.find(kLead); at != std::string::npos; at = text.find(kLead, at + 1)) {
    size_t start = at + kLead.size();
    size_t end = text.find("...", start);
    names.push_back(text.substr(start, end - start));
  }
  return names;
}

// Builds the whole message for one file. For 3 lines the count is padded to six places, five
// spaces and the 3, after a tab and a space. The buffer of 32 holds the text for any int.
std::string Done(const std::string& shown, int lines) {
  char count[32];
  std::snprintf(count, sizeof count, "\t %6d lines indented.\n", lines);
  return "\nProcessing file " + shown + "..." + count;
}

TEST(FileSelectionRunTest, MatchedFilesAreRewrittenInNameOrderWithTheirBackups) {
  ScratchDir dir;
  // Written out of order, so that creation order cannot pass for name order. The expected order is
  // that of the character codes after the A: '.', '1', 'B', '_'.
  for (const char* name : {"B.PRG", "A_B.PRG", "AB.PRG", "A1.PRG", "A.PRG"}) dir.Write(name, kSource);
  RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Clean(run.out), Done("A.PRG", 3) + Done("A1.PRG", 3) + Done("AB.PRG", 3) + Done("A_B.PRG", 3) +
                                Done("B.PRG", 3));
  for (const char* name : {"A", "A1", "AB", "A_B", "B"}) {
    EXPECT_EQ(dir.Read(std::string(name) + ".PRG"), kIndented) << name;
    EXPECT_EQ(dir.Read(std::string(name) + ".BAK"), kSource) << name;
  }
}

TEST(FileSelectionRunTest, TheDefaultExtensionAndNamesWithoutOne) {
  ScratchDir dir;
  for (const char* name : {"main.prg", "FILE", "notes.txt"}) dir.Write(name, kSource);
  // "*" means *.PRG.
  EXPECT_THAT(Processed(xbfmt_run::Run(dir.path(), {"*"}).out), ElementsAre("main.prg"));
  // "FILE." is a name without an extension; its backup is FILE.BAK.
  EXPECT_THAT(Processed(xbfmt_run::Run(dir.path(), {"file."}).out), ElementsAre("FILE"));
  // Checked only after the second run, since "*" had to leave FILE alone: it has no extension.
  EXPECT_EQ(dir.Read("FILE"), kIndented);
  EXPECT_EQ(dir.Read("FILE.BAK"), kSource);
  EXPECT_EQ(dir.Read("notes.txt"), kSource);

  // The message shows the specification as completed, in upper case and with the default
  // extension. Finding nothing is not a failure, so the status stays 0.
  RunResult none = xbfmt_run::Run(dir.path(), {"test"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "\nNo files matching TEST.PRG found!\n");
}

TEST(FileSelectionRunTest, RejectedExtensionsChangeNothing) {
  ScratchDir dir;
  for (const char* name : {"A.PRG", "A.BAK", "B.prg", "c.bak"}) dir.Write(name, kSource);
  // `shown` is the extension in upper case with its dot. The last case has neither .BAK nor a
  // wildcard; its four-character extension is turned down with the same message.
  struct Case {
    const char* spec;
    const char* shown;
  } cases[] = {{"*.BAK", ".BAK"}, {"*.bak", ".BAK"}, {"*.*", ".*"}, {"*.PR?", ".PR?"}, {"a.prgs", ".PRGS"}};
  for (const Case& c : cases) {
    RunResult run = xbfmt_run::Run(dir.path(), {c.spec});
    EXPECT_EQ(run.status, 0) << c.spec;
    EXPECT_EQ(run.out, std::string("\nInvalid file extension ") + c.shown +
                           ".  Extension may not be .BAK or \ncontain DOS wildcard characters ? or *.")
        << c.spec;
  }
  // The exact listing shows that no backup was made, although files matching several of the
  // patterns are present.
  EXPECT_EQ(dir.List(), (Names{"A.BAK", "A.PRG", "B.prg", "c.bak"}));
  for (const char* name : {"A.PRG", "A.BAK", "B.prg", "c.bak"}) EXPECT_EQ(dir.Read(name), kSource);
}

TEST(FileSelectionRunTest, HiddenFilesDirectoriesAndSpecialFilesAreSkipped) {
  ScratchDir dir;
  dir.Write("real.prg", kSource);
  dir.Write(".hidden.prg", kSource);
  // The directory's own name matches *.PRG, so it must be passed over for what it is, and the file
  // inside must not be reached.
  dir.Write("folder.prg/inside.prg", kSource);
  // Opening a pipe for reading blocks until a writer appears, so a program that tried to read this
  // one would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.prg").c_str(), 0600), 0);
  RunResult run = xbfmt_run::Run(dir.path(), {"*.PRG"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(Processed(run.out), ElementsAre("real.prg"));
  EXPECT_EQ(dir.List(), (Names{".hidden.prg", "folder.prg", "pipe.prg", "real.BAK", "real.prg"}));
  EXPECT_EQ(dir.Read(".hidden.prg"), kSource);
  EXPECT_EQ(dir.Read("folder.prg/inside.prg"), kSource);
}

TEST(FileSelectionRunTest, DirectoryPartsAreMatchedWithoutCase) {
  ScratchDir dir;
  dir.Write("Src/B.prg", kSource);
  dir.Write("Src/main.PRG", kSource);
  dir.Write("Src/Lib/util.Prg", kSource);
  RunResult run = xbfmt_run::Run(dir.path(), {"src\\*.prg"});
  EXPECT_EQ(run.status, 0);
  // Directory parts are shown in upper case, whatever their case on the disk, while the file name
  // is shown as the disk has it.
  EXPECT_EQ(Clean(run.out), Done("SRC\\B.prg", 3) + Done("SRC\\main.PRG", 3));
  // Src/Lib is listed but not searched: the pattern covers one directory, not those below it.
  EXPECT_EQ(dir.List("Src"), (Names{"B.BAK", "B.prg", "Lib", "main.BAK", "main.PRG"}));
  EXPECT_EQ(dir.Read("Src/main.PRG"), kIndented);
  EXPECT_EQ(dir.Read("Src/main.BAK"), kSource);

  // Separators are shown as they were typed, and UTIL gets the default extension before it is
  // matched with util.Prg.
  EXPECT_THAT(Processed(xbfmt_run::Run(dir.path(), {"./SRC/lib/UTIL"}).out), ElementsAre("./SRC/LIB/util.Prg"));
  EXPECT_EQ(dir.Read("Src/Lib/util.BAK"), kSource);

  // The run starts inside Src, where main.PRG exists. If the drive letter were simply dropped,
  // that file would match.
  RunResult drive = xbfmt_run::Run(dir.path() + "/Src", {"c:main"});
  EXPECT_EQ(drive.out, "\nNo files matching C:MAIN.PRG found!\n");
}

TEST(FileSelectionRunTest, SymbolicLinksAreNeverSelected) {
  ScratchDir dir;
  dir.Write("target.txt", kSource);
  dir.Write("sub/other.prg", kSource);
  // The target does not match *.prg itself, so only following the link could get it rewritten.
  dir.Symlink("target.txt", "link.prg");
  dir.Symlink("sub/other.prg", "other.prg");
  RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\nNo files matching *.PRG found!\n");
  EXPECT_EQ(dir.List(), (Names{"link.prg", "other.prg", "sub", "target.txt"}));
  EXPECT_EQ(dir.Read("target.txt"), kSource);
  EXPECT_EQ(dir.Read("sub/other.prg"), kSource);
}

TEST(FileSelectionRunTest, NamesSharingABackupAreNotAllRewritten) {
  ScratchDir dir;
  // The conditions differ, "if a" and "if b", so the backup's contents tell which file it came
  // from. The two names need a file system that distinguishes case.
  dir.Write("a.prg", "if a\nx\nendif\n");
  dir.Write("a.PRG", "if b\nx\nendif\n");
  // The pattern A.PRG names neither file exactly, so both are selected.
  RunResult run = xbfmt_run::Run(dir.path(), {"A"});
  EXPECT_EQ(run.status, 0);
  // 'P' sorts before 'p', so a.PRG goes first and makes a.BAK. Rewriting a.prg too would replace
  // that backup and lose the original of a.PRG.
  EXPECT_EQ(Clean(run.out), Done("a.PRG", 3) + "\nSkipped file a.prg: its backup a.BAK was already made in this run.\n");
  EXPECT_EQ(dir.Read("a.BAK"), "if b\nx\nendif\n");
  EXPECT_EQ(dir.Read("a.prg"), "if a\nx\nendif\n");
}

TEST(FileSelectionRunTest, TheMessageFileIsNeverRewritten) {
  ScratchDir dir;
  dir.Write("A.PRG", kSource);
  // /O sends the messages to LOG.PRG, which the pattern "*", meaning *.PRG, then matches as well.
  RunResult run = xbfmt_run::Run(dir.path(), {"*", "/O=LOG.PRG"});
  EXPECT_EQ(run.status, 0);
  // Nothing may reach the standard output once the messages go to a file.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.Read("A.PRG"), kIndented);
  EXPECT_EQ(Clean(dir.Read("LOG.PRG")),
            Done("A.PRG", 3) + "\nSkipped file LOG.PRG: it is the message file.\n");
  EXPECT_FALSE(dir.Exists("LOG.BAK"));
}

TEST(FileSelectionRunTest, ListFilesNameOneFilePatternPerLine) {
  ScratchDir dir;
  for (const char* name : {"a.prg", "b.prg", "X.PRG", "Src/main.PRG"}) dir.Write(name, kSource);
  std::string longLine = std::string(200, 'z') + "*.prg";  // taken whole: matches nothing
  // Blank lines are passed over, and blanks, tabs and a carriage return around a name are dropped.
  // The last line counts without a line end. The list itself is found as Files.Lst though asked
  // for as files.lst.
  dir.Write("Files.Lst",
            "\n   \n\t\nb.prg  \t\r\n   a.prg\n@OTHER.LST\n" + longLine + "\nsrc\\*.prg\nnone");
  RunResult run = xbfmt_run::Run(dir.path(), {"@files.lst"});
  EXPECT_EQ(run.status, 0);
  // Files come in the order of the list, b.prg before a.prg. @OTHER.LST inside a list is taken as
  // a file pattern, not opened as another list.
  EXPECT_EQ(Clean(run.out), Done("b.prg", 3) + Done("a.prg", 3) +
                                "\nNo files matching @OTHER.LST found!\n"
                                "\nNo files matching " + std::string(200, 'Z') + "*.PRG found!\n" +
                                Done("SRC\\main.PRG", 3) +
                                "\nNo files matching NONE.PRG found!\n");
  // X.PRG is in the directory but on no line of the list.
  EXPECT_EQ(dir.Read("X.PRG"), kSource);
  EXPECT_FALSE(dir.Exists("X.BAK"));
}

TEST(FileSelectionRunTest, AnEmptyListFileEndsWithStatusZeroAndAMissingOneWithStatusOne) {
  ScratchDir dir;
  dir.Write("EMPTY.LST", "");
  // Present in both runs, so that an empty or missing list that was taken to mean every file would
  // show up here.
  dir.Write("A.PRG", kSource);
  RunResult empty = xbfmt_run::Run(dir.path(), {"@empty.lst"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");

  RunResult missing = xbfmt_run::Run(dir.path(), {"@missing.lst"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "\nError opening list file:\tMISSING.LST\n");
  EXPECT_EQ(dir.Read("A.PRG"), kSource);
  EXPECT_FALSE(dir.Exists("A.BAK"));
}

}  // namespace
