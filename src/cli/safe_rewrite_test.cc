#include "cli/safe_rewrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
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
#include "cli/safe_rewrite.h"
#include "format/format_test_support.h"
#include "support/test_files.h"
#include "format/formatter.h"
#include "format/action_diagram.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"
#include "platform/platform.h"
#include "format/keyword_file.h"
#include "format/rewrites.h"

namespace {

using format_test::kWorkedExample;

void ResetEngine() {
  SetDefaultOptions();
  CurrentRun = RunState{};
  BreakRequested = 0;
}

std::string FormatText(const std::string& text) { return ::FormatText(text, Settings); }

// ProcessFile in a scratch directory, with its messages captured.
class ProcessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    messages_ = std::tmpfile();
    ASSERT_NE(messages_, nullptr);
    SetMessageStream(messages_);
  }
  void TearDown() override {
    SetMessageStream(stdout);
    if (messages_) std::fclose(messages_);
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
  std::vector<std::string> Names() const { return test_support::Names(dir_); }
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

  test_support::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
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

// Lines far longer than the reader's and writer's buffers, of like lengths,
// each begun with `lead`: read in place and written straight from there.
std::string LongLines(const std::string& lead) {
  std::string text = "IF x\n";
  for (int k = 0; k < 12; ++k)
    text += lead + "y = '" + std::string(kLineBufferSize + 1000 + 37 * k, static_cast<char>('a' + k)) + "'\n";
  return text + "ENDIF\n";
}

// A file of long lines whose text changes only in its last line is
// rewritten, its backup the original.
TEST_F(ProcessFileTest, LongLinesChangedAtTheEndAreRewritten) {
  std::string text = FormatText(LongLines(""));
  text.insert(text.size() - 6, "  ");  // ENDIF, indented too far
  Write("main.prg", text);
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  const platform::FileTime before = Time("main.prg");  // as the file system keeps it
  Process();
  EXPECT_TRUE(Read("main.prg") == FormatText(text));
  EXPECT_NE(Read("main.prg"), text);
  EXPECT_TRUE(Read("main.BAK") == text);
  EXPECT_EQ(Time("main.prg").seconds, before.seconds);
  EXPECT_EQ(Time("main.prg").nanoseconds, before.nanoseconds);
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
}

// A file whose new text is its old text is left untouched: not moved, its
// date and its old backup kept, nothing left beside it; the message line is
// the usual one. Also when an old listing was dropped and the same listing
// written again.
TEST_F(ProcessFileTest, UnchangedFileIsLeftUntouched) {
  const std::string listed = Path("listed.txt");
  for (const std::string& text :
       {FormatText(kWorkedExample), std::string(),
        "*#List File " + listed + "\n*|one\n*|two\n", FormatText(LongLines(""))}) {
    SCOPED_TRACE(text.substr(0, 200));
    Write("listed.txt", "one\ntwo\n");
    Write("main.prg", text);
    Write("main.BAK", "an older backup");
    SetTime("main.prg", kOldSeconds, kOldNanoseconds);
    struct stat before;
    ASSERT_EQ(stat(Path("main.prg").c_str(), &before), 0);
    Process();
    struct stat after;
    ASSERT_EQ(stat(Path("main.prg").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(Read("main.prg"), text);
    EXPECT_EQ(Time("main.prg").nanoseconds, kOldNanoseconds);
    EXPECT_EQ(Read("main.BAK"), "an older backup");
    EXPECT_EQ(Names(), (std::vector<std::string>{"listed.txt", "main.BAK", "main.prg"}));
    EXPECT_TRUE(committed_);
  }
  EXPECT_EQ(Messages().find("\nProcessing file SHOWN\\main.prg...\t     16 lines indented.\n"), 0u)
      << Messages();
}

// Until it has the original's permission bits, the new file can be opened
// by its owner only, so no one else can read what goes into it.
TEST_F(ProcessFileTest, NewFileIsItsOwnersAloneUntilItHasTheOriginalsBits) {
  Write("main.prg", kWorkedExample);
  ASSERT_EQ(chmod(Path("main.prg").c_str(), 0644), 0);
  static std::string newFile;
  static mode_t mode;
  newFile = Path(".main.prg.xbfmt-new");
  mode = 0;
  AfterNewFileMade = [] {
    struct stat st;
    if (stat(newFile.c_str(), &st) == 0) mode = st.st_mode & 07777;
  };
  Process();
  AfterNewFileMade = nullptr;
  EXPECT_EQ(mode, 0600u);
  struct stat st;
  ASSERT_EQ(stat(Path("main.prg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ProcessFileTest, DroppedLineGivesTheFileANewTime) {
  Write("main.prg", "*#x\n*| old listing\n");
  SetTime("main.prg", kOldSeconds, kOldNanoseconds);
  Process();
  EXPECT_EQ(Read("main.prg"), "*#x\n");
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
                        "\nError renaming file:\tSHOWN\\main.prg\n"
                        "The file SHOWN\\main.prg is unchanged: its original content is intact.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"main.BAK", "main.prg"}));
  EXPECT_TRUE(std::filesystem::is_directory(Path("main.BAK/inside")));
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

// Leftovers of a killed earlier run under the name of the new file: a file
// that no run holds is replaced, and so goes; one that another run holds,
// and a directory, are passed over and stay as they are; what a commit put
// aside is never touched.
TEST_F(ProcessFileTest, LeftoverNewFilesOfAKilledRunAreReplaced) {
  Write("main.prg", kWorkedExample);
  Write(".main.prg.xbfmt-new", "stale leftover");
  Write(".main.prg.xbfmt-new1", "held by another run");
  std::filesystem::create_directories(Path(".main.prg.xbfmt-new2/inside"));
  Write(".main.prg.xbfmt-old", "put aside by a commit");
  const int held = open(Path(".main.prg.xbfmt-new1").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Process();
  close(held);
  EXPECT_EQ(Read("main.prg"), FormatText(kWorkedExample));
  EXPECT_EQ(Read("main.BAK"), kWorkedExample);
  EXPECT_EQ(Read(".main.prg.xbfmt-new1"), "held by another run");
  EXPECT_EQ(Read(".main.prg.xbfmt-old"), "put aside by a commit");
  EXPECT_EQ(Names(), (std::vector<std::string>{".main.prg.xbfmt-new1", ".main.prg.xbfmt-new2",
                                               ".main.prg.xbfmt-old", "main.BAK", "main.prg"}));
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
