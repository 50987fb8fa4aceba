// The safe rewrite on Windows against what goes on around a run: the hidden
// files that a run holds and those a killed run left, another run holding
// the directory, unchanged files, and missing standard streams. The first
// tests look at the platform calls themselves; the others run xbfmt.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/platform.h"
#include "platform/win32_util.h"
#include "xbfmt_run.h"

namespace {

using platform::win32::Wide;
using xbfmt_run::ReadFile;
using xbfmt_run::WriteFile;
using Names = std::vector<std::string>;
using HeldResult = platform::FileWriter::HeldResult;
using LockResult = platform::DirectoryLock::Result;

const char kSource[] = "if x\r\ny = 1\r\nendif\r\n";
const char kIndented[] = "if x\r\n\ty = 1\r\nendif\r\n";
constexpr platform::FileTime kOldTime = {1000000000, 123456700};  // FILETIME keeps 100 ns

Names List(const xbfmt_run::ScratchDir& dir) { return test_support::Names(dir.path()); }

bool SameTime(const platform::FileTime& a, const platform::FileTime& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

platform::FileTime Time(const std::string& path) {
  platform::FileTime time;
  EXPECT_TRUE(platform::GetModifyTime(path, time)) << path;
  return time;
}

// The error another program gets when it opens `path` for reading, sharing
// everything; NO_ERROR when the open succeeds.
DWORD ErrorOfOpenForReading(const std::string& path) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return NO_ERROR;
}

// ---- the platform calls ----------------------------------------------------------

// A hidden file is held while its writer has it open: no one else reads
// it, another CreateHeld passes it over, and it can still be moved into
// place. Once no one holds it (a killed run's leftover), the next CreateHeld
// replaces it; a directory or a read-only file under the name is never
// taken.
TEST(WindowsHeldFileTest, HeldFilesAreKeptAndLeftoversReplaced) {
  xbfmt_run::ScratchDir dir;
  const std::string name = dir.File(".A.PRG.xbfmt-new");
  {
    platform::FileWriter held;
    ASSERT_EQ(held.CreateHeld(name), HeldResult::Created);
    ASSERT_TRUE(held.Write("held text", 9));
    uint64_t device = 0, inode = 0, named = 0, namedDevice = 0;
    ASSERT_TRUE(held.GetId(device, inode));
    ASSERT_TRUE(platform::GetFileId(name, namedDevice, named));
    EXPECT_EQ(device, namedDevice);
    EXPECT_EQ(inode, named);
    EXPECT_EQ(ErrorOfOpenForReading(name), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    platform::FileWriter other;
    EXPECT_EQ(other.CreateHeld(name), HeldResult::Taken);
    EXPECT_TRUE(held.Close());
  }
  EXPECT_EQ(ReadFile(name), "held text");  // a leftover now: no one holds it
  {
    platform::FileWriter next;
    ASSERT_EQ(next.CreateHeld(name), HeldResult::Created);
    EXPECT_TRUE(next.Close());
  }
  EXPECT_EQ(ReadFile(name), "");  // replaced by a new file

  // Another program's open handle holds a leftover too.
  HANDLE open = ::CreateFileW(Wide(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  {
    platform::FileWriter writer;
    EXPECT_EQ(writer.CreateHeld(name), HeldResult::Taken);
  }
  ::CloseHandle(open);

  const std::string directory = dir.File(".B.PRG.xbfmt-new");
  ASSERT_TRUE(::CreateDirectoryW(Wide(directory).c_str(), nullptr));
  const std::string readOnly = dir.File(".C.PRG.xbfmt-new");
  WriteFile(readOnly, "read-only");
  ASSERT_TRUE(::SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  for (const std::string& path : {directory, readOnly}) {
    platform::FileWriter writer;
    EXPECT_EQ(writer.CreateHeld(path), HeldResult::Taken) << path;
  }
  EXPECT_EQ(ReadFile(readOnly), "read-only");
  ::SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(List(dir), (Names{".A.PRG.xbfmt-new", ".B.PRG.xbfmt-new", ".C.PRG.xbfmt-new"}));
}

// The moves of a commit: a held file moves to a free name only, a second
// name is refused when taken, and there is no swap of two names.
TEST(WindowsHeldFileTest, CommitMovesNeverReplaceAndThereIsNoSwap) {
  xbfmt_run::ScratchDir dir;
  const std::string name = dir.File(".A.PRG.xbfmt-new");
  const std::string aside = dir.File(".A.PRG.xbfmt-old");
  WriteFile(dir.File("A.PRG"), kSource);
  WriteFile(aside, "put aside earlier");
  platform::FileWriter held;
  ASSERT_EQ(held.CreateHeld(name), HeldResult::Created);
  ASSERT_TRUE(held.Write(kIndented, sizeof kIndented - 1));
  ASSERT_TRUE(held.Sync());

  EXPECT_EQ(platform::MoveFileNoReplace(name, aside), platform::MoveResult::Exists);
  EXPECT_EQ(ReadFile(aside), "put aside earlier");
  EXPECT_EQ(platform::MoveFileNoReplace(name, aside + "1"), platform::MoveResult::Done);
  EXPECT_EQ(platform::ExchangeFiles(aside + "1", dir.File("A.PRG")),
            platform::ExchangeResult::Unsupported);

  EXPECT_TRUE(platform::LinkFile(dir.File("A.PRG"), aside + "2"));
  EXPECT_FALSE(platform::LinkFile(dir.File("A.PRG"), aside));
  uint64_t device = 0, inode = 0, linkDevice = 0, linkInode = 0;
  ASSERT_TRUE(platform::GetFileId(dir.File("A.PRG"), device, inode));
  ASSERT_TRUE(platform::GetFileId(aside + "2", linkDevice, linkInode));
  EXPECT_EQ(device, linkDevice);
  EXPECT_EQ(inode, linkInode);

  // The held file, under its second hidden name, takes the file's name.
  EXPECT_TRUE(platform::RenameFile(aside + "1", dir.File("A.PRG")));
  EXPECT_TRUE(held.Close());
  EXPECT_EQ(ReadFile(dir.File("A.PRG")), kIndented);
  EXPECT_EQ(ReadFile(aside + "2"), kSource);
  EXPECT_EQ(ReadFile(aside), "put aside earlier");
}

// One holder of a directory at a time: a second waits about as long as it
// is told, then is told Busy; the lock file goes with its holder. What a
// stopped machine left (an empty lock file) is taken over; a file of that
// name with content is no lock and is never removed.
TEST(WindowsDirectoryLockTest, OneHolderAtATimeAndNothingLeftBehind) {
  xbfmt_run::ScratchDir dir;
  {
    platform::DirectoryLock first, second;
    ASSERT_EQ(first.Acquire(dir.path(), 0), LockResult::Held);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Acquire(dir.path() + "/", 200), LockResult::Busy);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(5));
    first.Release();
    EXPECT_EQ(second.Acquire(dir.path(), 0), LockResult::Held);
    EXPECT_EQ(first.Acquire(dir.path(), 0), LockResult::Busy);
  }
  EXPECT_EQ(List(dir), Names{});

  // Released by its holder while another waits: the waiter gets it.
  {
    platform::DirectoryLock first, second;
    ASSERT_EQ(first.Acquire(dir.path(), 0), LockResult::Held);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      first.Release();
    });
    EXPECT_EQ(second.Acquire(dir.path(), 5000), LockResult::Held);
    release.join();
  }

  WriteFile(dir.File(".xbfmt-lock"), "");
  {
    platform::DirectoryLock lock;
    EXPECT_EQ(lock.Acquire(dir.path(), 0), LockResult::Held);
  }
  EXPECT_EQ(List(dir), Names{});

  WriteFile(dir.File(".xbfmt-lock"), "someone's text");
  {
    platform::DirectoryLock lock;
    EXPECT_EQ(lock.Acquire(dir.path(), 0), LockResult::Unavailable);
  }
  EXPECT_EQ(ReadFile(dir.File(".xbfmt-lock")), "someone's text");
}

// ---- runs of xbfmt.exe --------------------------------------------------------------

class WindowsRewriteSafetyTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    WriteFile(dir_.File(name), text);
    ASSERT_TRUE(platform::SetModifyTime(dir_.File(name), kOldTime));
  }
  xbfmt_run::ScratchDir dir_;
};

// A file already formatted is not touched: the same file (volume and file
// index) with its date, and its old backup stays; nothing is left beside it.
TEST_F(WindowsRewriteSafetyTest, UnchangedFileKeepsItsDateAndGetsNoBackup) {
  Write("A.PRG", kIndented);
  Write("B.PRG", kIndented);
  Write("B.BAK", "an older backup");
  platform::FileStamp before;
  ASSERT_TRUE(platform::GetFileStamp(dir_.File("A.PRG"), before));
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"*.PRG"});
  EXPECT_EQ(run.status, 0) << run.out;
  platform::FileStamp after;
  ASSERT_TRUE(platform::GetFileStamp(dir_.File("A.PRG"), after));
  EXPECT_TRUE(after == before) << "the file was replaced or its date changed";
  EXPECT_TRUE(SameTime(Time(dir_.File("B.PRG")), kOldTime));
  EXPECT_EQ(ReadFile(dir_.File("B.BAK")), "an older backup");
  EXPECT_EQ(List(dir_), (Names{"A.PRG", "B.BAK", "B.PRG"}));
}

// Hidden files of another run, held by it, are passed over and left as they
// are; a leftover that no one holds is replaced, and so goes.
TEST_F(WindowsRewriteSafetyTest, HeldHiddenFilesArePassedOverAndLeftoversReplaced) {
  Write("A.PRG", kSource);
  Write("B.PRG", kSource);
  WriteFile(dir_.File(".A.PRG.xbfmt-new"), "left by a killed run");
  platform::FileWriter held;
  ASSERT_EQ(held.CreateHeld(dir_.File(".B.PRG.xbfmt-new")), HeldResult::Created);
  ASSERT_TRUE(held.Write("another run's text", 18));
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"*.PRG"});
  EXPECT_TRUE(held.Close());
  EXPECT_EQ(run.status, 0) << run.out;
  for (const char* name : {"A", "B"}) {
    EXPECT_EQ(ReadFile(dir_.File(std::string(name) + ".PRG")), kIndented) << name;
    EXPECT_EQ(ReadFile(dir_.File(std::string(name) + ".BAK")), kSource) << name;
  }
  EXPECT_EQ(ReadFile(dir_.File(".B.PRG.xbfmt-new")), "another run's text");
  EXPECT_EQ(List(dir_), (Names{".B.PRG.xbfmt-new", "A.BAK", "A.PRG", "B.BAK", "B.PRG"}));
}

// A run killed while it rewrites leaves its hidden file; the next run is
// not stopped by it: every file ends rewritten with its original in its
// backup, and nothing hidden is left.
TEST_F(WindowsRewriteSafetyTest, HiddenFileOfAKilledRunDoesNotStopTheNextRun) {
  std::vector<std::string> originals;
  for (int i = 0; i < 3; ++i) {
    std::string text;
    for (int line = 0; line < 60000; ++line)
      text += "IF x" + std::to_string(i) + " > " + std::to_string(line) + "\r\ny = 1\r\nENDIF\r\n";
    originals.push_back(text);
    Write("F" + std::to_string(i) + ".PRG", text);
  }
  bool killed = false;
  xbfmt_run::RunOptions options;
  options.whileRunning = [&](pid_t pid) {
    if (killed || !platform::FileExists(dir_.File(".F0.PRG.xbfmt-new"))) return;
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    killed = process && ::TerminateProcess(process, 9);
    if (process) ::CloseHandle(process);
  };
  const xbfmt_run::RunResult first = xbfmt_run::Run(dir_.path(), {"*.PRG"}, options);
  ASSERT_TRUE(killed) << first.out;
  ASSERT_EQ(first.status, 9);
  EXPECT_EQ(ReadFile(dir_.File("F0.PRG")), originals[0]);  // untouched by the killed run
  EXPECT_TRUE(platform::FileExists(dir_.File(".F0.PRG.xbfmt-new")));

  const xbfmt_run::RunResult second = xbfmt_run::Run(dir_.path(), {"*.PRG"});
  EXPECT_EQ(second.status, 0) << second.out;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "F" + std::to_string(i);
    EXPECT_NE(ReadFile(dir_.File(name + ".PRG")), originals[i]) << name;
    EXPECT_EQ(ReadFile(dir_.File(name + ".BAK")), originals[i]) << name;
  }
  EXPECT_EQ(List(dir_), (Names{"F0.BAK", "F0.PRG", "F1.BAK", "F1.PRG", "F2.BAK", "F2.PRG"}));
}

// A commit waits for another run that holds the directory, but not for long:
// a file whose directory stays held is skipped, untouched; one whose
// directory is let go while the run waits is rewritten.
TEST_F(WindowsRewriteSafetyTest, DirectoryHeldByAnotherRunIsWaitedForBriefly) {
  Write("A.PRG", kSource);
  platform::DirectoryLock lock;
  ASSERT_EQ(lock.Acquire(dir_.path(), 0), LockResult::Held);
  const xbfmt_run::RunResult skipped = xbfmt_run::Run(dir_.path(), {"a"});
  EXPECT_EQ(skipped.status, 0) << skipped.out;
  EXPECT_NE(skipped.out.find("\nSkipped file A.PRG: another run of xbfmt holds its directory; it "
                             "is left as it is.\n"),
            std::string::npos)
      << skipped.out;
  EXPECT_EQ(ReadFile(dir_.File("A.PRG")), kSource);
  EXPECT_TRUE(SameTime(Time(dir_.File("A.PRG")), kOldTime));
  EXPECT_EQ(List(dir_), (Names{".xbfmt-lock", "A.PRG"}));  // the test's own lock

  // The new file waits for the lock; the lock goes shortly after.
  xbfmt_run::RunOptions options;
  std::chrono::steady_clock::time_point seen{};
  options.whileRunning = [&](pid_t) {
    if (seen == std::chrono::steady_clock::time_point{} &&
        platform::FileExists(dir_.File(".A.PRG.xbfmt-new")))
      seen = std::chrono::steady_clock::now();
    if (seen != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() - seen > std::chrono::milliseconds(300))
      lock.Release();
  };
  const xbfmt_run::RunResult waited = xbfmt_run::Run(dir_.path(), {"a"}, options);
  lock.Release();
  EXPECT_EQ(waited.status, 0) << waited.out;
  EXPECT_EQ(ReadFile(dir_.File("A.PRG")), kIndented);
  EXPECT_EQ(ReadFile(dir_.File("A.BAK")), kSource);
  EXPECT_EQ(List(dir_), (Names{"A.BAK", "A.PRG"}));
}

// With no standard input and output, no file the run opens takes their
// place: the rewritten file holds only its new text, and a second run
// leaves the backup of the first as it is.
TEST_F(WindowsRewriteSafetyTest, MissingStandardStreamsNeverReceiveMessages) {
  Write("A.PRG", kSource);
  xbfmt_run::RunOptions closed;
  closed.closedInputAndOutput = true;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const xbfmt_run::RunResult result = xbfmt_run::Run(dir_.path(), {"a"}, closed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir_.File("A.PRG")), kIndented);
    EXPECT_EQ(ReadFile(dir_.File("A.BAK")), kSource);
    EXPECT_EQ(List(dir_), (Names{"A.BAK", "A.PRG"}));
  }
}

}  // namespace
