// Faults injected into whole runs of the built program: a full disk and
// failing writes, files that cannot be read or moved, files that change while
// the run goes on, interrupts at many points of a run, and hostile input
// around the sources (a message file that cannot be written, a list file of
// binary garbage, an environment variable of 10,000 words). Whatever
// happens, every source file comes out either fully rewritten, with its
// backup, or exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "xbfmt_run.h"
#include "xbase_generator.h"

namespace {

namespace fs = std::filesystem;
using xbfmt_run::ReadFile;
using xbfmt_run::RunResult;
using xbfmt_run::WriteFile;

constexpr uid_t kNobody = 65534;
constexpr platform::FileTime kOldTime = {1000000000, 123456789};

// The backup name of a source name: its extension replaced by ".BAK".
std::string BackupOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".BAK";
}

using test_support::CountOf;
using test_support::Names;

// A program generated from `seed`, of about `bytes` bytes or more.
std::string Program(unsigned seed, size_t bytes) {
  xbase::Generator generator(seed);
  xbase::GeneratorSettings settings;
  settings.procedures = 1;
  std::string text;
  while (text.size() < bytes) text += generator.Program(settings);
  return text;
}

// A set of source files, what a clean run makes of each, and the check that
// each file is either that or exactly as it was.
class SourceSet {
 public:
  void Add(const std::string& name, std::string content) {
    names_.push_back(name);
    originals_[name] = std::move(content);
  }
  const std::vector<std::string>& names() const { return names_; }
  const std::string& original(const std::string& name) const { return originals_.at(name); }
  const std::string& rewritten(const std::string& name) const { return rewritten_.at(name); }

  // Writes the originals, each with an old modification time.
  void WriteInto(const std::string& dir) const {
    for (const std::string& name : names_) {
      WriteFile(dir + "/" + name, originals_.at(name));
      EXPECT_TRUE(platform::SetModifyTime(dir + "/" + name, kOldTime));
    }
  }

  // Runs the program over a clean copy to learn what each file becomes.
  void LearnRewrites(const std::vector<std::string>& words) {
    xbfmt_run::ScratchDir clean;
    WriteInto(clean.path());
    const RunResult run = xbfmt_run::Run(clean.path(), words);
    ASSERT_EQ(run.status, 0) << run.out;
    for (const std::string& name : names_) rewritten_[name] = ReadFile(clean.File(name));
  }

  // Each file is whole: rewritten with its backup, or untouched without one.
  // Returns how many were rewritten; `extra` names other entries allowed in
  // the directory.
  int CheckAllOrNothing(const std::string& dir, const std::vector<std::string>& extra = {}) const {
    int done = 0;
    std::vector<std::string> expected = extra;
    for (const std::string& name : names_) {
      expected.push_back(name);
      const std::string content = ReadFile(dir + "/" + name);
      const std::string backup = dir + "/" + BackupOf(name);
      if (content == rewritten_.at(name) && content != originals_.at(name)) {
        ++done;
        EXPECT_EQ(ReadFile(backup), originals_.at(name)) << name << ": the backup is not the original";
        expected.push_back(BackupOf(name));
      } else {
        EXPECT_EQ(content, originals_.at(name)) << name << " is neither rewritten nor intact";
        platform::FileTime time;
        EXPECT_TRUE(platform::GetModifyTime(dir + "/" + name, time) &&
                    time.seconds == kOldTime.seconds && time.nanoseconds == kOldTime.nanoseconds)
            << name << " is intact but has another date and time";
        if (fs::exists(backup)) {
          // A leftover backup must at least hold the original.
          EXPECT_EQ(ReadFile(backup), originals_.at(name)) << BackupOf(name);
          expected.push_back(BackupOf(name));
        }
      }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(Names(dir), expected) << "a file was left behind or went missing";
    return done;
  }

 private:
  std::vector<std::string> names_;
  std::map<std::string, std::string> originals_;
  std::map<std::string, std::string> rewritten_;
};

// ---- a run under another user, with environment variables --------------------

struct Launch {
  std::string directory;
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> environment;
  bool asNobody = false;
};

// Like xbfmt_run::Run, but can set the environment and drop root's rights,
// so that permissions stop the program as they would stop a user.
RunResult RunLaunch(const Launch& launch) {
  RunResult result;
  char pattern[] = "/tmp/xbfmt_capture_XXXXXX";
  const char* captureDir = mkdtemp(pattern);
  if (!captureDir) {
    ADD_FAILURE() << "no capture directory";
    return result;
  }
  const std::string outPath = std::string(captureDir) + "/out";
  const std::string errPath = std::string(captureDir) + "/err";
  std::vector<std::string> argvText = {XBFMT_BINARY};
  argvText.insert(argvText.end(), launch.words.begin(), launch.words.end());
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("xbfmt");
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
    std::signal(SIGINT, SIG_DFL);
    if (launch.asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                            setuid(kNobody) != 0))
      _exit(124);
    if (chdir(launch.directory.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "xbfmt did not finish in time";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::error_code ignored;
  fs::remove_all(captureDir, ignored);
  return result;
}

// Gives a directory and everything in it to the unprivileged user, so a run
// as that user meets the permissions the test sets. False when this is not
// possible (then the permission tests are meaningless and skipped).
bool HandToNobody(const std::string& dir) {
  if (geteuid() != 0) return true;  // already an ordinary user
  if (chown(dir.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  // The binary must be reachable and runnable by that user: ask as that user.
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(access(XBFMT_BINARY, X_OK) == 0 && access(dir.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// ---- a small file system that fills up -------------------------------------

// A tmpfs of `bytes` mounted on a fresh directory, when this machine allows
// mounting (root with the right capability); otherwise mounted() is false.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(size_t bytes) {
    char pattern[] = "/tmp/xbfmt_smallfs_XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
    if (path_.empty()) return;
    const std::string data = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Fills the free space with the file `name`, then frees `slack` bytes of
  // it again. Returns false when the file system did not fill.
  bool FillLeaving(const std::string& name, size_t slack) {
    const int fd = open(File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    off_t size = 0;
    bool full = false;
    for (int i = 0; i < 1 << 20; ++i) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n < 0 && errno == ENOSPC) {
        full = true;
        break;
      }
      if (n <= 0) break;
      size += n;
    }
    const bool ok = full && ftruncate(fd, size > static_cast<off_t>(slack) ? size - static_cast<off_t>(slack) : 0) == 0;
    close(fd);
    return ok;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// ---- disk full and write errors ---------------------------------------------

// A source that does not fit on the disk is given back intact, the run says
// so and ends with status 1; the file before it, which fitted, is complete.
TEST(FaultInjectionTest, DiskFullWhileWritingGivesTheFileBackIntact) {
  SmallFileSystem disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  SourceSet sources;
  sources.Add("A.PRG", Program(1, 4000));
  sources.Add("B.PRG", Program(2, 150000));
  sources.Add("C.PRG", Program(3, 4000));
  sources.LearnRewrites({"*.prg"});
  sources.WriteInto(disk.path());
  ASSERT_TRUE(disk.FillLeaving("FILLER", 48 * 1024));

  const RunResult run = xbfmt_run::Run(disk.path(), {"*.prg"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("B.PRG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rror"), std::string::npos) << "the failure is not reported: " << run.out;
  EXPECT_EQ(sources.CheckAllOrNothing(disk.path(), {"FILLER"}), 1);
  EXPECT_EQ(ReadFile(disk.File("B.PRG")), sources.original("B.PRG"));
  EXPECT_EQ(ReadFile(disk.File("C.PRG")), sources.original("C.PRG"));

  // With room again, the same run completes.
  ASSERT_TRUE(fs::remove(disk.File("FILLER")));
  const RunResult again = xbfmt_run::Run(disk.path(), {"b.prg"});
  EXPECT_EQ(again.status, 0) << again.out;
}

// Writes that fail at every size limit, from the first byte to the last
// buffer of the biggest file: whatever the limit, no file is half written.
TEST(FaultInjectionTest, WriteErrorsAtAnyPointLeaveEveryFileWhole) {
  SourceSet sources;
  sources.Add("A.PRG", Program(11, 3000));
  sources.Add("B.PRG", Program(12, 200000));
  sources.Add("C.PRG", Program(13, 70000));
  sources.LearnRewrites({"*.prg", "/S2"});
  const size_t biggest = sources.original("B.PRG").size();
  for (long limit : {0L, 1L, 100L, 4095L, 4096L, 65535L, 65536L, 65537L, 131072L,
                     static_cast<long>(biggest) - 1, static_cast<long>(biggest)}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    xbfmt_run::ScratchDir dir;
    sources.WriteInto(dir.path());
    xbfmt_run::RunOptions options;
    options.fileSizeLimit = limit;
    const RunResult run = xbfmt_run::Run(dir.path(), {"*.prg", "/S2"}, options);
    const int done = sources.CheckAllOrNothing(dir.path());
    if (done < 3) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.out.find("rror writing"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("lines indented.\n", run.out.rfind("rror")), std::string::npos)
          << "the failed file is reported as done: " << run.out;
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
    }
  }
}

// ---- files that cannot be read or moved ---------------------------------------

// In a directory where the user may not create or rename files, nothing can
// be backed up: each file is reported, none is touched, the run goes on.
TEST(FaultInjectionTest, ReadOnlyDirectoryChangesNothing) {
  xbfmt_run::ScratchDir dir;
  SourceSet sources;
  sources.Add("A.PRG", Program(21, 2000));
  sources.Add("B.PRG", Program(22, 2000));
  sources.WriteInto(dir.path());
  if (!HandToNobody(dir.path())) GTEST_SKIP() << "cannot run as an unprivileged user here";
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);

  Launch launch{dir.path(), {"*.prg"}, {}, geteuid() == 0};
  const RunResult run = RunLaunch(launch);
  chmod(dir.path().c_str(), 0755);
  EXPECT_NE(run.out.find("A.PRG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("B.PRG"), std::string::npos) << "the run did not go on: " << run.out;
  EXPECT_NE(run.out.find("rror"), std::string::npos) << run.out;
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.PRG", "B.PRG"}));
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), sources.original("A.PRG"));
  EXPECT_EQ(ReadFile(dir.File("B.PRG")), sources.original("B.PRG"));
}

// A file the user may not read is reported and left alone, with the old
// backup beside it; the file before it is rewritten.
TEST(FaultInjectionTest, UnreadableFileIsLeftAloneWithItsBackup) {
  xbfmt_run::ScratchDir dir;
  SourceSet sources;
  sources.Add("A.PRG", Program(31, 2000));
  sources.Add("B.PRG", Program(32, 2000));
  sources.LearnRewrites({"*.prg"});
  sources.WriteInto(dir.path());
  WriteFile(dir.File("B.BAK"), "an older backup of B");
  if (!HandToNobody(dir.path())) GTEST_SKIP() << "cannot run as an unprivileged user here";
  ASSERT_EQ(chmod(dir.File("B.PRG").c_str(), 0), 0);

  const RunResult run = RunLaunch({dir.path(), {"*.prg"}, {}, geteuid() == 0});
  chmod(dir.File("B.PRG").c_str(), 0644);
  EXPECT_NE(run.out.find("Error opening file:\tB.PRG"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir.File("B.PRG")), sources.original("B.PRG"));
  EXPECT_EQ(ReadFile(dir.File("B.BAK")), "an older backup of B");
  EXPECT_EQ(ReadFile(dir.File("A.BAK")), sources.original("A.PRG"));
}

// ---- files that change while the run goes on -------------------------------------

// Runs over A.PRG (big, so that it takes a while), B.PRG and C.PRG, and calls
// `change` once A.PRG is being rewritten (its new file exists), when the list
// of files is made.
RunResult RunChangingB(const std::string& dir, const std::function<void()>& change) {
  bool changed = false;
  xbfmt_run::RunOptions options;
  options.whileRunning = [&](pid_t) {
    if (!changed && fs::exists(dir + "/.A.PRG.xbfmt-new")) {
      change();
      changed = true;
    }
  };
  const RunResult run = xbfmt_run::Run(dir, {"*.prg"}, options);
  EXPECT_TRUE(changed) << "the run ended before B.PRG could be changed";
  return run;
}

class ChangedDuringRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_.Add("A.PRG", Program(41, 4 << 20));
    sources_.Add("B.PRG", Program(42, 3000));
    sources_.Add("C.PRG", Program(43, 3000));
    sources_.LearnRewrites({"*.prg"});
    sources_.WriteInto(dir_.path());
  }
  // A.PRG was rewritten in full before the change took effect.
  void ExpectARewritten() {
    EXPECT_TRUE(ReadFile(dir_.File("A.BAK")) == sources_.original("A.PRG"));
    EXPECT_TRUE(ReadFile(dir_.File("A.PRG")) != sources_.original("A.PRG"));
  }
  xbfmt_run::ScratchDir dir_;
  SourceSet sources_;
};

// The file pattern of a run names files that were there when it was read;
// one that has gone since is reported and the run goes on with the next.
TEST_F(ChangedDuringRunTest, DeletedFileIsReportedAndTheRunGoesOn) {
  const RunResult run = RunChangingB(dir_.path(), [&] { fs::remove(dir_.File("B.PRG")); });
  ExpectARewritten();
  EXPECT_NE(run.out.find("B.PRG"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_.File("B.PRG")));
  EXPECT_FALSE(fs::exists(dir_.File("B.BAK")));
  // Reported as the failure it is: the run goes on, and ends as failed.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(ReadFile(dir_.File("C.BAK")) == sources_.original("C.PRG")) << "C.PRG was not processed";
}

// A file replaced by another is rewritten from what it holds when its turn
// comes, and that is what its backup keeps.
TEST_F(ChangedDuringRunTest, ReplacedFileIsRewrittenFromItsNewContent) {
  const std::string replacement = "IF replaced\nx = 1\nENDIF\n";
  const RunResult run = RunChangingB(dir_.path(), [&] {
    WriteFile(dir_.File("B.NEW"), replacement);
    fs::rename(dir_.File("B.NEW"), dir_.File("B.PRG"));
  });
  ExpectARewritten();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadFile(dir_.File("B.BAK")), replacement);
  EXPECT_EQ(ReadFile(dir_.File("B.PRG")), "IF replaced\n\tx = 1\nENDIF\n");
}

// A file replaced by a directory: the directory stays as it is, under its
// own name, with what it holds.
TEST_F(ChangedDuringRunTest, FileReplacedByADirectoryIsLeftAlone) {
  const RunResult run = RunChangingB(dir_.path(), [&] {
    fs::remove(dir_.File("B.PRG"));
    fs::create_directory(dir_.File("B.PRG"));
    WriteFile(dir_.File("B.PRG/inside.txt"), "kept");
  });
  ExpectARewritten();
  EXPECT_NE(run.out.find("B.PRG"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_directory(dir_.File("B.PRG")));
  EXPECT_EQ(ReadFile(dir_.File("B.PRG/inside.txt")), "kept");
  EXPECT_FALSE(fs::exists(dir_.File("B.BAK")));
}

// A file replaced by a FIFO: the run neither blocks on it nor turns it into
// a file; the FIFO stays under its own name.
TEST_F(ChangedDuringRunTest, FileReplacedByAFifoIsLeftAlone) {
  const RunResult run = RunChangingB(dir_.path(), [&] {
    fs::remove(dir_.File("B.PRG"));
    ASSERT_EQ(mkfifo(dir_.File("B.PRG").c_str(), 0644), 0);
  });
  ExpectARewritten();
  EXPECT_NE(run.out.find("B.PRG"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_fifo(dir_.File("B.PRG"))) << "the FIFO was moved or replaced";
  EXPECT_FALSE(fs::exists(dir_.File("B.BAK")));
  EXPECT_TRUE(ReadFile(dir_.File("C.BAK")) == sources_.original("C.PRG")) << "C.PRG was not processed";
}

// ---- interrupts ----------------------------------------------------------------

// `count` files named <letter>10.PRG on, of 1 KB to 10 KB with a 1 MB one
// every sixth, so that a run spends time both between files and inside one.
SourceSet ManyFiles(char letter, int count, unsigned seed) {
  SourceSet sources;
  for (int i = 0; i < count; ++i) {
    const size_t size = i % 6 == 5 ? 1000000 : 1000 + 3000 * static_cast<size_t>(i % 4);
    std::string name(1, letter);  // appended: GCC 12 warns falsely on "F" + ... when optimising
    name += std::to_string(10 + i);
    name += ".PRG";
    sources.Add(name, Program(seed + static_cast<unsigned>(i), size));
  }
  return sources;
}

// An interrupt at many points of a run over many files: before the first
// file, as each backup appears, in the middle of a big file, near the end.
// Every file is either fully rewritten with its backup or exactly as it was,
// and nothing else is left in the directory.
TEST(FaultInjectionTest, InterruptAtManyPointsLeavesEveryFileWhole) {
  constexpr int kFiles = 24;
  SourceSet sources = ManyFiles('F', kFiles, 100);
  sources.LearnRewrites({"*.prg", "/G"});

  std::mt19937 random(7);
  int partial = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    xbfmt_run::ScratchDir dir;
    sources.WriteInto(dir.path());
    // Even trials interrupt when the k-th file's new file appears, odd ones
    // after a random delay.
    const int started = trial / 2 % (kFiles + 1);
    const auto delay = std::chrono::microseconds(random() % 60000);
    const auto start = std::chrono::steady_clock::now();
    bool sent = false;
    std::set<std::string> newFiles;
    xbfmt_run::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
      if (sent) return;
      bool now;
      if (trial % 2 == 0) {
        for (const std::string& name : Names(dir.path())) {
          if (name.find(".xbfmt-new") != std::string::npos) newFiles.insert(name);
        }
        now = static_cast<int>(newFiles.size()) >= started;
      } else {
        now = std::chrono::steady_clock::now() - start >= delay;
      }
      if (now) {
        kill(pid, SIGINT);
        sent = true;
      }
    };
    const RunResult run = xbfmt_run::Run(dir.path(), {"*.prg", "/G"}, options);
    // Killed by the signal before the handler was installed (-1), or ended
    // normally after the interrupt was taken (0).
    EXPECT_TRUE(run.status == 0 || run.status == -1) << run.status << run.out;
    const int done = sources.CheckAllOrNothing(dir.path());
    if (done > 0 && done < kFiles) ++partial;
    if (run.status == 0 && done < kFiles) {
      EXPECT_NE(run.out.find("Control-Brk Intercepted"), std::string::npos);
    }
  }
  EXPECT_GT(partial, 5) << "too few interrupts landed in the middle of the run";
}

// ---- hostile input around the sources -----------------------------------------

// Messages into a message file on a full disk: the sources are still
// rewritten whole; every message is lost, so the run says so on the console
// and does not claim success.
TEST(FaultInjectionTest, MessageFileOnAFullDisk) {
  xbfmt_run::ScratchDir dir;
  SourceSet sources;
  sources.Add("A.PRG", Program(51, 2000));
  sources.Add("B.PRG", Program(52, 2000));
  sources.LearnRewrites({"*.prg"});
  sources.WriteInto(dir.path());
  ASSERT_EQ(symlink("/dev/full", dir.File("LOG").c_str()), 0);  // every write: ENOSPC

  const RunResult run = xbfmt_run::Run(dir.path(), {"*.prg", "/O=LOG"});
  EXPECT_EQ(sources.CheckAllOrNothing(dir.path(), {"LOG"}), 2);
  EXPECT_EQ(run.status, 1) << "the messages were lost, yet the run reports success";
  EXPECT_FALSE(run.err.empty()) << "the lost messages are not reported";
}

// A list file of binary garbage, with lines of 100,000 bytes and NUL bytes:
// each piece is a specification that matches nothing; the real line after
// them still works, and no file elsewhere is touched.
TEST(FaultInjectionTest, ListFileOfBinaryGarbageAndVeryLongLines) {
  xbfmt_run::ScratchDir dir;
  SourceSet sources;
  sources.Add("A.PRG", Program(61, 2000));
  sources.Add("B.PRG", Program(62, 2000));
  sources.LearnRewrites({"a"});
  sources.WriteInto(dir.path());
  std::mt19937 random(61);
  std::string list;
  for (int line = 0; line < 40; ++line) {
    const size_t length = line % 10 == 0 ? 100000 : random() % 300;
    for (size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(random() % 256);
      // No separators, dots or wild cards: a piece could otherwise name
      // files outside this directory.
      if (std::strchr("/\\.*?:@\n", c) || c == '\0') c = static_cast<char>(i % 3 == 0 ? '\0' : 'Q');
      list += c;
    }
    list += line % 3 == 0 ? "\r\n" : "\n";
  }
  list += "a\n";
  WriteFile(dir.File("FILES.LST"), list);

  const RunResult run = xbfmt_run::Run(dir.path(), {"@FILES.LST"});
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
  EXPECT_NE(run.out.find("No files matching"), std::string::npos);
  EXPECT_EQ(sources.CheckAllOrNothing(dir.path(), {"FILES.LST"}), 1);
  EXPECT_EQ(ReadFile(dir.File("A.BAK")), sources.original("A.PRG"));
}

// An environment variable of 10,000 words is read in full: its file
// specifications replace the command line's, and one bad word among them
// shows the usage screen.
TEST(FaultInjectionTest, EnvironmentVariableOfTenThousandWords) {
  xbfmt_run::ScratchDir dir;
  WriteFile(dir.File("A.PRG"), "IF x\ny = 1\nENDIF\n");
  std::string words;
  for (int i = 0; i < 10000; ++i) words += i < 9 ? "/S3 " : i % 2 ? "/F " : "NOTHING.PRG  ";
  const RunResult run = RunLaunch({dir.path(), {"B.PRG", "/S2"}, {{"xbfmt", words + "a.prg"}}, false});
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 500);
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), "IF x\n   y = 1\nENDIF\n");
  const RunResult bad = RunLaunch({dir.path(), {"A.PRG"}, {{"xbfmt", words + "/Z"}}, false});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("USAGE - xbfmt"), std::string::npos);

  // One word of 100,000 letters (near the system's limit for one variable)
  // is read like any other.
  const RunResult huge =
      RunLaunch({dir.path(), {"A.PRG"}, {{"xbfmt", "/" + std::string(100000, 'D')}}, false});
  EXPECT_EQ(huge.status, 0) << huge.out.substr(0, 500);
  // And a file specification of 100,000 letters is looked for whole, without
  // touching A.
  const std::string before = ReadFile(dir.File("A.PRG"));
  const RunResult spec =
      RunLaunch({dir.path(), {"/S2"}, {{"xbfmt", std::string(100000, 'A')}}, false});
  EXPECT_EQ(spec.status, 0) << spec.out.substr(0, 500);
  EXPECT_EQ(spec.out.substr(0, 19), "\nNo files matching ");
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), before);
}

// A run killed at any moment loses nothing. Killed outright (no handler
// runs), each file holds its original (with its date) and has no backup
// yet, or it holds its new text and its backup holds the original; killed in
// the instant of its commit, its original may be in its ".xbfmt-old" file
// instead. Hidden new files may be left over; nothing else may. Stopped by
// SIGTERM or SIGHUP, the run finishes as after an interrupt: the files
// finished are put in place, nothing hidden is left, and no file left as it
// was is said to have lines indented.
TEST(FaultInjectionTest, KillAtAnyMomentLosesNothing) {
  constexpr int kFiles = 24;
  SourceSet sources = ManyFiles('K', kFiles, 300);
  sources.LearnRewrites({"*.prg"});

  // The moments to stop at spread over as long as a whole run takes here (a
  // sanitizer build, a loaded machine take longer).
  int64_t runMicroseconds = 0;
  {
    xbfmt_run::ScratchDir dir;
    sources.WriteInto(dir.path());
    const auto start = std::chrono::steady_clock::now();
    xbfmt_run::Run(dir.path(), {"*.prg"});
    runMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  }
  const uint64_t spread = static_cast<uint64_t>(std::max<int64_t>(runMicroseconds, 20000));

  std::mt19937 random(11);
  std::map<int, int> partial;
  // Trials go on until each signal has landed in the middle of a run a few
  // times: how many land there depends on how fast the machine runs.
  auto enoughInTheMiddle = [&] {
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP})
      if (partial[signal] <= 2) return false;
    return true;
  };
  for (int trial = 0; trial < 300 && (trial < 45 || !enoughInTheMiddle()); ++trial) {
    const int signal = trial % 3 == 0 ? SIGKILL : trial % 3 == 1 ? SIGTERM : SIGHUP;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", signal " + std::to_string(signal));
    xbfmt_run::ScratchDir dir;
    sources.WriteInto(dir.path());
    const auto delay = std::chrono::microseconds(random() % spread);
    const auto start = std::chrono::steady_clock::now();
    bool sent = false;
    xbfmt_run::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
      if (!sent && std::chrono::steady_clock::now() - start >= delay) {
        kill(pid, signal);
        sent = true;
      }
    };
    const RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"}, options);
    // Stopped before the handlers were installed, the run ends by the signal.
    const bool handled = signal != SIGKILL && run.signal == 0;
    if (handled) {
      EXPECT_EQ(run.status, 0) << run.out;
    }

    std::set<std::string> allowed;
    int rewritten = 0;
    for (const std::string& name : sources.names()) {
      const std::string path = dir.File(name);
      const std::string backup = dir.File(BackupOf(name));
      const std::string hidden = "." + name + ".xbfmt-new";
      const std::string aside = "." + name + ".xbfmt-old";
      if (!handled) {
        allowed.insert(hidden);
        allowed.insert(aside);
      }
      allowed.insert(name);
      ASSERT_TRUE(fs::exists(path)) << name << " went missing";
      const std::string content = ReadFile(path);
      if (content == sources.rewritten(name) && content != sources.original(name)) {
        ++rewritten;
        if (fs::exists(backup) && ReadFile(backup) == sources.original(name)) {
          allowed.insert(BackupOf(name));
        } else {
          EXPECT_FALSE(handled) << name << ": the backup is not the original";
          EXPECT_EQ(ReadFile(dir.File(aside)), sources.original(name)) << name << " lost its original";
        }
      } else {
        EXPECT_EQ(content, sources.original(name)) << name << " is neither rewritten nor intact";
        platform::FileTime time;
        EXPECT_TRUE(platform::GetModifyTime(path, time) && time.seconds == kOldTime.seconds &&
                    time.nanoseconds == kOldTime.nanoseconds)
            << name << " is intact but has another date and time";
        EXPECT_FALSE(fs::exists(backup)) << name;
        if (handled) {
          EXPECT_LE(CountOf(run.out, name), 0) << name << " left as it was:\n" << run.out;
        }
      }
    }
    for (const std::string& entry : Names(dir.path()))
      EXPECT_TRUE(allowed.count(entry)) << "left behind: " << entry;
    if (rewritten > 0 && rewritten < kFiles) ++partial[signal];
  }
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP})
    EXPECT_GT(partial[signal], 2) << "too few signals " << signal << " landed in the middle of the run";
}

}  // namespace
