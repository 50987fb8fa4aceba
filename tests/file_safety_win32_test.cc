// What happens to the user's files on Windows, through the built xbfmt.exe:
// files marked read-only or held open by another program are reported and
// left as they are, the backup and the date are kept, and Ctrl-Break puts
// the file being rewritten back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32_util.h"
#include "xbfmt_run.h"

namespace {

using platform::win32::Wide;
using xbfmt_run::ReadFile;
using xbfmt_run::WriteFile;

// The two texts differ only in the tab before y = 1, so one comparison tells a rewritten file from
// an untouched one.
const char kSource[] = "if x\r\ny = 1\r\nendif\r\n";
const char kIndented[] = "if x\r\n\ty = 1\r\nendif\r\n";
// 123456700 ns is exactly 1234567 ticks of 100 ns, so the time reads back unrounded and can be
// compared for equality; 123456789 could not.
constexpr platform::FileTime kOldTime = {1000000000, 123456700};  // FILETIME keeps 100 ns

// Sorted because directory_iterator gives no fixed order. Every entry is listed, whatever its
// name, so a stray backup or temporary file makes a comparison fail.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A failed read is recorded with EXPECT, not ASSERT, because ASSERT returns without a value and so
// fits only void functions.
platform::FileTime Time(const std::string& path) {
  platform::FileTime time;
  EXPECT_TRUE(platform::GetModifyTime(path, time)) << path;
  return time;
}

bool SameTime(const platform::FileTime& a, const platform::FileTime& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

// Three files, so that the one in trouble lies between two good ones: C.PRG shows that the run
// goes on after B.PRG. Each test gets its own fixture object and so its own scratch directory.
class WindowsFileSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.PRG", "B.PRG", "C.PRG"}) {
      WriteFile(dir_.File(name), kSource);
      // Set after the write, which itself stamps the file with the current time.
      ASSERT_TRUE(platform::SetModifyTime(dir_.File(name), kOldTime));
    }
  }
  void TearDown() override {
    // A read-only file would stop the scratch directory's removal.
    for (const std::string& name : Names(dir_.path()))
      ::SetFileAttributesW(Wide(dir_.File(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  // Runs "*.PRG", then calls `release`; A.PRG and C.PRG must be rewritten
  // and B.PRG reported with `reason` and left as it was.
  void ExpectOnlyBLeftAlone(const char* reason, const std::function<void()>& release = {}) {
    const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"*.PRG"});
    // Must come after the run, which has to meet the file still held, and before the checks below,
    // which could not open a file held without sharing.
    if (release) release();
    EXPECT_EQ(run.status, 1) << run.out;  // the run goes on, and ends as failed
    // With the reason "is read-only" the text sought is "Skipped file B.PRG: it is read-only; it
    // is left as it is."
    EXPECT_NE(run.out.find(std::string("Skipped file B.PRG: it ") + reason +
                           "; it is left as it is."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(dir_.File("B.PRG")), kSource);
    EXPECT_TRUE(SameTime(Time(dir_.File("B.PRG")), kOldTime));
    for (const char* done : {"A", "C"}) {
      EXPECT_EQ(ReadFile(dir_.File(std::string(done) + ".PRG")), kIndented) << done;
      EXPECT_EQ(ReadFile(dir_.File(std::string(done) + ".BAK")), kSource) << done;
    }
    // The full listing also rules out a B.BAK and a leftover temporary file.
    EXPECT_EQ(Names(dir_.path()),
              (std::vector<std::string>{"A.BAK", "A.PRG", "B.PRG", "C.BAK", "C.PRG"}));
  }

  xbfmt_run::ScratchDir dir_;
};

TEST_F(WindowsFileSafetyTest, ReadOnlyFileIsReportedAndLeftUnchanged) {
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir_.File("B.PRG")).c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectOnlyBLeftAlone("is read-only");
  // Contents and date alone would not show a program that cleared the attribute and left it so.
  EXPECT_TRUE(::GetFileAttributesW(Wide(dir_.File("B.PRG")).c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(WindowsFileSafetyTest, FileHeldWithoutSharingIsReportedAndLeftUnchanged) {
  // Share mode 0 makes other attempts to open the file for reading or writing fail until this
  // handle is closed.
  HANDLE held = ::CreateFileW(Wide(dir_.File("B.PRG")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ExpectOnlyBLeftAlone("is in use by another program", [&] { ::CloseHandle(held); });
}

TEST_F(WindowsFileSafetyTest, BackupAndDateAreKeptAndAnOldBackupReplaced) {
  // Its text differs from kSource, so the check of A.BAK below can pass only if this run replaced
  // it.
  WriteFile(dir_.File("A.BAK"), "an older backup");
  FILETIME created;
  {
    // FILE_READ_ATTRIBUTES is enough for reading times. The handle is closed before the run, so
    // the program does not meet a file held by the test.
    HANDLE h = ::CreateFileW(Wide(dir_.File("A.PRG")).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::GetFileTime(h, &created, nullptr, nullptr));
    ::CloseHandle(h);
  }
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"a"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadFile(dir_.File("A.PRG")), kIndented);
  EXPECT_EQ(ReadFile(dir_.File("A.BAK")), kSource);
  EXPECT_TRUE(SameTime(Time(dir_.File("A.PRG")), kOldTime));
  // The new file takes the original's creation time too, as Windows shows it.
  HANDLE h = ::CreateFileW(Wide(dir_.File("A.PRG")).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME now;
  ASSERT_TRUE(::GetFileTime(h, &now, nullptr, nullptr));
  ::CloseHandle(h);
  EXPECT_EQ(::CompareFileTime(&now, &created), 0);
}

// An indentation-worthy program of roughly `lines` lines.
std::string Program(int lines, int seed) {
  std::string text;
  // The limit is in bytes, at 12 per line: 40000 lines mean 480000 bytes. With seed 0 a block of
  // four lines takes 41 to 45 bytes, which ends at about 43,650 lines.
  for (int i = 0; text.size() < static_cast<size_t>(lines) * 12; ++i) {
    // The indentation is wrong on purpose. A file whose rewritten text equalled its original would
    // be counted as restored by the interrupt test.
    text += "IF x" + std::to_string(seed) + " > " + std::to_string(i) + "\r\n";
    text += "  y = y + ;\r\n 1\r\n";
    text += "      ENDIF\r\n";
  }
  return text;
}

TEST(WindowsInterruptTest, CtrlBreakRestoresTheFileBeingRewritten) {
  xbfmt_run::ScratchDir dir;
  // Many large files keep the program busy long enough for the break to arrive before the last one
  // is done.
  constexpr int kFiles = 30;
  std::vector<std::string> names, originals;
  for (int i = 0; i < kFiles; ++i) {
    // Two digits in each name, F00 to F29, make name order the same as index order, which the
    // check of the restored files relies on.
    std::string name = i < 10 ? "F0" : "F";  // appended: GCC 12 warns falsely on "F" + ...
    name += std::to_string(i);
    name += ".PRG";
    names.push_back(name);
    originals.emplace_back(Program(40000, i));
    WriteFile(dir.File(names.back()), originals.back());
    ASSERT_TRUE(platform::SetModifyTime(dir.File(names.back()), kOldTime));
  }
  // Ctrl-Break to the program's own process group as soon as the first
  // file is being rewritten.
  bool sent = false, delivered = false;
  xbfmt_run::RunOptions options;
  // The event is addressed to a process group by the pid of its first process. Without a group of
  // its own the program could not be singled out from the test.
  options.ownProcessGroup = true;
  options.whileRunning = [&](pid_t pid) {
    // The temporary file's presence is the sign that F00.PRG is being rewritten; `sent` keeps a
    // later call from sending a second break.
    if (!sent && platform::FileExists(dir.File(".F00.PRG.xbfmt-new"))) {
      sent = true;
      delivered = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid)) != 0;
    }
  };
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"}, options);
  ASSERT_TRUE(sent);
  if (!delivered || run.out.find("Control-Brk Intercepted") == std::string::npos)
    GTEST_SKIP() << "this system delivered no Ctrl-Break to the program (Wine without a console)";
  EXPECT_EQ(run.status, 0) << run.out;
  int restored = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = ReadFile(dir.File(names[i]));
    const std::string backup = dir.File(names[i].substr(0, 3) + ".BAK");
    // Files the run never reached also match their originals, so `restored` counts them together
    // with the one put back.
    if (content == originals[i]) {
      ++restored;
      EXPECT_TRUE(SameTime(Time(dir.File(names[i])), kOldTime)) << names[i];
      EXPECT_FALSE(platform::FileExists(backup)) << names[i];
    } else {
      // Files are taken in name order, so the rewritten ones must all come before the first
      // unchanged one. If F02 is unchanged, a rewritten F05 fails here.
      EXPECT_EQ(restored, 0) << names[i] << " was rewritten after the interrupt";
      EXPECT_EQ(ReadFile(backup), originals[i]) << names[i];
    }
  }
  // Zero would mean that all files were finished and the break interrupted nothing.
  EXPECT_GT(restored, 0);
  // F00.PRG and F00.BAK both have seven characters; a leftover .F00.PRG.xbfmt-new is longer and
  // starts with a dot.
  for (const std::string& name : Names(dir.path()))
    EXPECT_TRUE(name.size() == 7 && name[0] == 'F') << "left behind: " << name;
}

}  // namespace
