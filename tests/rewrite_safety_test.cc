// The safe rewrite against what goes on around a run: closed standard
// descriptors, editors saving while a file is put in place, several runs over
// the same files at once, commit steps that fail, a message file or a
// listing that names a file of the run itself, and signals. Each test runs
// the built program; the fault shim (tests/shim/fault_shim.cc) makes its
// system calls fail or wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "xbfmt_run.h"

namespace {

namespace fs = std::filesystem;
using xbfmt_run::ReadFile;
using xbfmt_run::RunOptions;
using xbfmt_run::RunResult;
using xbfmt_run::WriteFile;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The names of this program's hidden files left in `dir`.
std::vector<std::string> HiddenLeftovers(const std::string& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : Names(dir))
    if (Has(name, ".xbfmt-")) hidden.push_back(name);
  return hidden;
}

// A small program whose indentation changes, and what a run makes of it.
std::string Unindented(int id) {
  return "IF x" + std::to_string(id) + "\ny = " + std::to_string(id) + "\nENDIF\n";
}
std::string Indented(int id) {
  return "IF x" + std::to_string(id) + "\n\ty = " + std::to_string(id) + "\nENDIF\n";
}

std::string Name(int i) { return "F" + std::to_string(10 + i) + ".PRG"; }
std::string BackupName(int i) { return "F" + std::to_string(10 + i) + ".BAK"; }

RunOptions WithShim(std::vector<std::pair<std::string, std::string>> environment) {
  RunOptions options;
  options.faultShim = true;
  options.environment = std::move(environment);
  return options;
}

// ---- closed standard descriptors ----------------------------------------------

// With standard input and output closed, no file the run opens takes their
// place: the rewritten file holds only its new text, and a second run leaves
// the backup of the first as it is.
TEST(RewriteSafetyTest, ClosedStandardDescriptorsNeverReceiveMessages) {
  xbfmt_run::ScratchDir dir;
  WriteFile(dir.File("A.PRG"), Unindented(1));
  RunOptions closed;
  closed.closedInputAndOutput = true;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const RunResult result = xbfmt_run::Run(dir.path(), {"a"}, closed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.File("A.PRG")), Indented(1));
    EXPECT_EQ(ReadFile(dir.File("A.BAK")), Unindented(1));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.BAK", "A.PRG"}));
  }
}

// ---- editors that save while a file is put in place ---------------------------

// An editor saves a file (a new file renamed over the name, as editors do)
// at every step of its commit: each rename of the run is slowed down and
// announced by the fault shim, and the editor saves while it waits. Whatever
// the step, the editor's last save is never lost: the file holds it, or its
// rewrite with the save itself in the backup.
// Two names of one file (a hard link) are both rewritten, one after the
// other: moving the first name's original is this run's own change of the
// file, which the check of the second does not take for an edit.
TEST(RewriteSafetyTest, TwoNamesOfOneFileAreBothRewritten) {
  for (const char* jobs : {"--jobs=1", "--jobs=16"}) {
    SCOPED_TRACE(jobs);
    xbfmt_run::ScratchDir dir;
    WriteFile(dir.File("A.PRG"), Unindented(1));
    ASSERT_EQ(::link(dir.File("A.PRG").c_str(), dir.File("B.PRG").c_str()), 0);
    const xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), {"*.PRG", jobs});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Skipped"), std::string::npos) << run.out;
    for (const char* name : {"A", "B"}) {
      EXPECT_EQ(ReadFile(dir.File(std::string(name) + ".PRG")), Indented(1)) << name;
      EXPECT_EQ(ReadFile(dir.File(std::string(name) + ".BAK")), Unindented(1)) << name;
    }
  }
}

TEST(RewriteSafetyTest, EditorSavesDuringTheCommitAreNeverLost) {
  constexpr int kFiles = 8;
  xbfmt_run::ScratchDir dir;
  xbfmt_run::ScratchDir traceDir;
  const std::string trace = traceDir.File("trace");
  for (int i = 0; i < kFiles; ++i) WriteFile(dir.File(Name(i)), Unindented(i));
  std::vector<int> lastSaved(kFiles, -1);
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    size_t seen = 0;
    int version = 1000;
    while (!stop) {
      const std::string calls = ReadFile(trace);
      size_t end;
      while ((end = calls.find('\n', seen)) != std::string::npos) {
        const std::string call = calls.substr(seen, end - seen);
        seen = end + 1;
        for (int i = 0; i < kFiles; ++i) {
          if (!Has(call, Name(i).substr(0, 3))) continue;
          const std::string temp = dir.File(".editor.tmp");
          WriteFile(temp, Unindented(++version));
          if (std::rename(temp.c_str(), dir.File(Name(i)).c_str()) == 0) lastSaved[i] = version;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const RunResult run = xbfmt_run::Run(
      dir.path(), {"*.prg"},
      WithShim({{"XBFMT_SHIM_DELAY_US", "30000"}, {"XBFMT_SHIM_TRACE", trace}}));
  stop = true;
  editor.join();
  EXPECT_EQ(run.status, 0) << run.out;
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(Name(i));
    const int version = lastSaved[i];
    const std::string saved = version < 0 ? Unindented(i) : Unindented(version);
    const std::string content = ReadFile(dir.File(Name(i)));
    if (content == saved) continue;
    EXPECT_EQ(content, version < 0 ? Indented(i) : Indented(version)) << "a save was lost";
    EXPECT_EQ(ReadFile(dir.File(BackupName(i))), saved);
  }
  EXPECT_EQ(HiddenLeftovers(dir.path()), std::vector<std::string>{});
}

// ---- several runs at once -------------------------------------------------------

// Starts the program without waiting for it; its output goes to files.
pid_t Start(const std::string& dir, const std::vector<std::string>& words, int id,
            const std::string& delay) {
  std::vector<std::string> argvText = {XBFMT_BINARY};
  if (const char* other = getenv("XBFMT_TEST_BINARY"); other && *other) argvText[0] = other;
  argvText.insert(argvText.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = dir + "/../run" + std::to_string(id) + ".out";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (fd < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    unsetenv("xbfmt");
    setenv("LD_PRELOAD", XBFMT_FAULT_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    setenv("XBFMT_SHIM_DELAY_US", delay.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Two and four runs over the same files at once, started at random moments,
// each rename of each run slowed down by a random time, several rounds. No
// ordering may lose an original: every file ends rewritten, its original in
// its backup, and nothing hidden is left behind.
TEST(RewriteSafetyTest, ConcurrentRunsKeepEveryOriginalInItsBackup) {
  constexpr int kFiles = 16;
  std::mt19937 random(15);
  for (const int runs : {2, 4}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
      xbfmt_run::ScratchDir scratch;
      const std::string dir = scratch.File("tree");
      fs::create_directory(dir);
      for (int i = 0; i < kFiles; ++i) WriteFile(dir + "/" + Name(i), Unindented(i));
      std::vector<pid_t> pids;
      for (int r = 0; r < runs; ++r) {
        pids.push_back(Start(dir, {"*.prg"}, r, std::to_string(random() % 3000)));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
      }
      for (int r = 0; r < runs; ++r) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[static_cast<size_t>(r)], &status, 0), pids[static_cast<size_t>(r)]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << ReadFile(scratch.File("run" + std::to_string(r) + ".out"));
      }
      for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(ReadFile(dir + "/" + Name(i)), Indented(i)) << Name(i);
        EXPECT_EQ(ReadFile(dir + "/" + BackupName(i)), Unindented(i)) << BackupName(i);
      }
      EXPECT_EQ(HiddenLeftovers(dir), std::vector<std::string>{});
    }
  }
}

// A commit waits for another run that holds the directory, but not for long:
// a file whose directory stays held is skipped with a message, untouched.
TEST(RewriteSafetyTest, FileOfADirectoryHeldByAnotherRunIsSkipped) {
  xbfmt_run::ScratchDir dir;
  WriteFile(dir.File("A.PRG"), Unindented(1));
  const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = xbfmt_run::Run(dir.path(), {"a"});
  close(held);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "\nSkipped file A.PRG: another run of xbfmt holds its directory; it is "
                           "left as it is.\n"))
      << run.out;
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"A.PRG"});
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), Unindented(1));
}

// ---- commit steps that fail -------------------------------------------------------

// Each step of the commit fails in turn (an I/O error), and so does each
// pair of a step and the step that undoes it, with and without the swap.
// The file then holds its original under its name with its old backup
// beside it, or the message says exactly where the original is; the old
// backup is replaced only by the original, once the new text is in place.
TEST(RewriteSafetyTest, FailedCommitStepsNeverLoseTheOriginalOrTheOldBackup) {
  const std::string original = Unindented(7), rewritten = Indented(7);
  for (const bool exchange : {true, false}) {
    for (const char* failing : {"1", "2", "3", "4", "5", "3,4", "4,5"}) {
      SCOPED_TRACE(std::string(exchange ? "swap" : "no swap") + ", failing calls " + failing);
      xbfmt_run::ScratchDir dir;
      WriteFile(dir.File("MAIN.PRG"), original);
      WriteFile(dir.File("MAIN.BAK"), "an older backup");
      const RunResult run = xbfmt_run::Run(
          dir.path(), {"main"},
          WithShim({{"XBFMT_SHIM_FAIL", failing}, {"XBFMT_SHIM_NO_EXCHANGE", exchange ? "0" : "1"}}));
      const std::string content = ReadFile(dir.File("MAIN.PRG"));
      const std::string backup = ReadFile(dir.File("MAIN.BAK"));
      if (content == rewritten && backup == original) {
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(HiddenLeftovers(dir.path()), std::vector<std::string>{});
        continue;
      }
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_TRUE(Has(run.out, "\nError renaming file:\tMAIN.PRG\n")) << run.out;
      EXPECT_EQ(backup, "an older backup") << run.out;
      if (content == original) {
        EXPECT_TRUE(Has(run.out, "The file MAIN.PRG is unchanged: its original content is "
                                 "intact.\n"))
            << run.out;
        EXPECT_EQ(HiddenLeftovers(dir.path()), std::vector<std::string>{});
      } else {
        // Neither the backup nor the way back could be made: the original is
        // under the hidden name the message gives.
        EXPECT_EQ(content, rewritten);
        const std::string said = "The original content of MAIN.PRG is intact in ";
        const size_t at = run.out.find(said);
        ASSERT_NE(at, std::string::npos) << run.out;
        const size_t start = at + said.size();
        const std::string where = run.out.substr(start, run.out.find(".\n", start) - start);
        EXPECT_TRUE(where.rfind(".MAIN.PRG.xbfmt-old", 0) == 0) << where;
        EXPECT_EQ(ReadFile(dir.File(where)), original);
      }
    }
  }
}

// Permissions that cannot be given to the new file: the file is still
// rewritten, a warning says so, and the run ends as failed.
TEST(RewriteSafetyTest, PermissionsThatCannotBeKeptAreWarnedAbout) {
  xbfmt_run::ScratchDir dir;
  WriteFile(dir.File("A.PRG"), Unindented(1));
  const RunResult run =
      xbfmt_run::Run(dir.path(), {"a"}, WithShim({{"XBFMT_SHIM_FAIL_FCHMOD", "1"}}));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "\nWarning: the permissions of A.PRG could not be kept.\n")) << run.out;
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), Indented(1));
  EXPECT_EQ(ReadFile(dir.File("A.BAK")), Unindented(1));
}

// ---- names that meet ------------------------------------------------------------------

// Backup names that differ only in case are one name on a file system that
// ignores case: the second file is refused before it could replace the
// first one's backup.
TEST(RewriteSafetyTest, BackupNamesThatDifferOnlyInCaseAreMadeOnce) {
  xbfmt_run::ScratchDir dir;
  WriteFile(dir.File("main.prg"), Unindented(1));
  WriteFile(dir.File("MAIN.CH"), Unindented(2));
  WriteFile(dir.File("FILES.LST"), "main.prg\nMAIN.CH\n");
  const RunResult run = xbfmt_run::Run(dir.path(), {"@FILES.LST"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "\nSkipped file MAIN.CH: its backup MAIN.BAK was already made in this "
                           "run.\n"))
      << run.out;
  EXPECT_EQ(ReadFile(dir.File("main.BAK")), Unindented(1));
  EXPECT_EQ(ReadFile(dir.File("MAIN.CH")), Unindented(2));
  EXPECT_FALSE(fs::exists(dir.File("MAIN.BAK")));
}

// A message file that is one of the files the run reads (selected by the
// file pattern or by a line of the list, or the list itself) is refused
// before it is opened, so it is never emptied; any other file is taken as
// before.
TEST(RewriteSafetyTest, MessageFileThatTheRunReadsIsRefused) {
  struct Case {
    std::vector<std::string> words;
    const char* messageFile;
    bool refused;
  };
  const Case cases[] = {
      {{"MAIN", "/O=main.prg"}, "main.prg", true},
      {{"/O=main.prg", "*"}, "main.prg", true},
      {{"@LIST.TXT", "/O=LIST.TXT"}, "LIST.TXT", true},
      {{"@LIST.TXT", "/O=OTHER.PRG"}, "OTHER.PRG", true},
      {{"MAIN", "/O=OLD.LOG"}, "OLD.LOG", false},
      {{"MAIN", "/O=OTHER.PRG"}, "OTHER.PRG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    xbfmt_run::ScratchDir dir;
    WriteFile(dir.File("main.prg"), Unindented(1));
    WriteFile(dir.File("OTHER.PRG"), Unindented(2));
    WriteFile(dir.File("LIST.TXT"), "main\nother\n");
    WriteFile(dir.File("OLD.LOG"), "an old log");
    const std::string before = ReadFile(dir.File(c.messageFile));
    const RunResult run = xbfmt_run::Run(dir.path(), c.words);
    if (c.refused) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_TRUE(Has(run.out, std::string("\nThe message file ") + c.messageFile +
                                   " is one of the files to process; it is left as it is.\n"))
          << run.out;
      EXPECT_EQ(ReadFile(dir.File(c.messageFile)), before);
      EXPECT_EQ(ReadFile(dir.File("main.prg")), Unindented(1));
      EXPECT_FALSE(fs::exists(dir.File("main.BAK")));
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_TRUE(Has(ReadFile(dir.File(c.messageFile)), "lines indented"));
      EXPECT_EQ(ReadFile(dir.File("main.prg")), Indented(1));
    }
  }
}

// A listing of the file the run is writing (by its hidden name, or through
// the descriptors the run holds) is refused like the file being rewritten:
// the run neither reads its own output nor fills the disk with it.
TEST(RewriteSafetyTest, ListingOfTheRunsOwnOutputIsRefused) {
  xbfmt_run::ScratchDir dir;
  std::string text = "*#List File .T.PRG.xbfmt-new\n";
  for (int fd = 3; fd <= 6; ++fd) text += "*#List File /proc/self/fd/" + std::to_string(fd) + "\n";
  WriteFile(dir.File("T.PRG"), text);
  RunOptions options;
  options.fileSizeLimit = 1 << 20;
  const RunResult run = xbfmt_run::Run(dir.path(), {"t"}, options);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string rewritten = ReadFile(dir.File("T.PRG"));
  std::string expected;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    expected += text.substr(start, end - start + 1) + "*|\tUnable to list input file.\n";
    start = end + 1;
  }
  EXPECT_EQ(rewritten, expected);
}

// ---- signals ---------------------------------------------------------------------------

// Signals that would end the run at a bad moment are turned into errors the
// run reports: a write beyond the file-size limit (SIGXFSZ) and a write to a
// pipe no one reads (SIGPIPE). The files stay whole either way.
TEST(RewriteSafetyTest, WritesThatWouldRaiseSignalsFailAsErrors) {
  {
    SCOPED_TRACE("file-size limit");
    xbfmt_run::ScratchDir dir;
    std::string big;
    for (int i = 0; i < 4000; ++i) big += Unindented(i);
    WriteFile(dir.File("A.PRG"), big);
    RunOptions options;
    options.fileSizeLimit = 4096;
    options.defaultFileSizeSignal = true;
    const RunResult run = xbfmt_run::Run(dir.path(), {"a"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Has(run.out, "\nError writing file:\tA.PRG\n")) << run.out;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"A.PRG"});
    EXPECT_EQ(ReadFile(dir.File("A.PRG")), big);
  }
  {
    SCOPED_TRACE("closed pipe");
    xbfmt_run::ScratchDir dir;
    for (int i = 0; i < 20; ++i) WriteFile(dir.File(Name(i)), Unindented(i));
    RunOptions options;
    options.brokenOutputPipe = true;
    const RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "messages were lost")) << run.err;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(ReadFile(dir.File(Name(i))), Indented(i));
      EXPECT_EQ(ReadFile(dir.File(BackupName(i))), Unindented(i));
    }
  }
}

}  // namespace
