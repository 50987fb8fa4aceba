// What happens to the user's files when a rewrite fails or is interrupted,
// checked through the built program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "xbfmt_run.h"

namespace {

using xbfmt_run::ReadFile;
using xbfmt_run::WriteFile;

// An indentation-worthy program of roughly `lines` lines. Not inlined: GCC's
// link-time optimiser otherwise warns, wrongly, that the copy of its result
// reads past a short string's buffer.
[[gnu::noinline]] std::string Program(int lines, int seed) {
  std::string text;
  for (int i = 0; text.size() < static_cast<size_t>(lines) * 12; ++i) {
    text += "IF x" + std::to_string(seed) + " > " + std::to_string(i) + "\n";
    text += "  y = y + ;\n 1\n";
    text += "      ENDIF\n";
  }
  return text;
}

using test_support::Names;

platform::FileTime Time(const std::string& path) {
  platform::FileTime time;
  EXPECT_TRUE(platform::GetModifyTime(path, time)) << path;
  return time;
}

bool SameTime(const platform::FileTime& a, const platform::FileTime& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

constexpr platform::FileTime kOldTime = {1000000000, 123456789};

TEST(FileSafetyTest, FailedWriteRestoresTheFileAndTheNextRunSucceeds) {
  xbfmt_run::ScratchDir dir;
  const std::string a = Program(20000, 1), b = Program(50, 2);
  WriteFile(dir.File("A.PRG"), a);
  WriteFile(dir.File("A.BAK"), "an older backup");
  WriteFile(dir.File("B.PRG"), b);
  ASSERT_TRUE(platform::SetModifyTime(dir.File("A.PRG"), kOldTime));

  xbfmt_run::RunOptions limited;
  limited.fileSizeLimit = 64 * 1024;  // far below A.PRG's size
  xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\nError writing file:\tA.PRG\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("The file A.PRG is unchanged: its original content is intact.\n"),
            std::string::npos);
  EXPECT_EQ(run.out.find("lines indented"), std::string::npos) << "a failure reported as success";
  EXPECT_EQ(run.out.find("B.PRG"), std::string::npos) << "the run ends at the failure";

  EXPECT_EQ(ReadFile(dir.File("A.PRG")), a);
  EXPECT_TRUE(SameTime(Time(dir.File("A.PRG")), kOldTime));
  EXPECT_EQ(ReadFile(dir.File("B.PRG")), b);
  // Nothing half-written is left behind, under any name, and nothing was
  // moved: the old backup is still there.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.BAK", "A.PRG", "B.PRG"}));
  EXPECT_EQ(ReadFile(dir.File("A.BAK")), "an older backup");

  xbfmt_run::RunResult again = xbfmt_run::Run(dir.path(), {"*.prg"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(ReadFile(dir.File("A.BAK")), a);
  EXPECT_EQ(ReadFile(dir.File("B.BAK")), b);
  EXPECT_NE(ReadFile(dir.File("A.PRG")), a);
  EXPECT_TRUE(SameTime(Time(dir.File("A.PRG")), kOldTime));
}

TEST(FileSafetyTest, InterruptRestoresTheCurrentFileAndEveryLaterOne) {
  xbfmt_run::ScratchDir dir;
  constexpr int kFiles = 30;
  std::vector<std::string> names, originals;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".PRG");
    originals.push_back(Program(40000, i));
    WriteFile(dir.File(names.back()), originals.back());
    ASSERT_TRUE(platform::SetModifyTime(dir.File(names.back()), kOldTime));
  }
  // Interrupt as soon as the first file is being rewritten.
  bool sent = false;
  xbfmt_run::RunOptions options;
  options.whileRunning = [&](pid_t pid) {
    struct stat st;
    if (!sent && ::stat(dir.File(".F00.PRG.xbfmt-new").c_str(), &st) == 0) {
      kill(pid, SIGINT);
      sent = true;
    }
  };
  xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), {"*.prg"}, options);
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Control-Brk Intercepted"), std::string::npos);

  int restored = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = ReadFile(dir.File(names[i]));
    const std::string backup = dir.File(names[i].substr(0, 3) + ".BAK");
    if (content == originals[i]) {
      ++restored;
      EXPECT_TRUE(SameTime(Time(dir.File(names[i])), kOldTime)) << names[i];
      EXPECT_FALSE(platform::FileExists(backup)) << names[i];
    } else {
      EXPECT_EQ(restored, 0) << names[i] << " was rewritten after an interrupt";
      EXPECT_EQ(ReadFile(backup), originals[i]) << names[i];
    }
  }
  if (restored == 0) GTEST_SKIP() << "every file was done before the interrupt arrived";
  // The interrupted file and the later ones are reported with the lines read
  // before the interrupt: none for the later ones.
  EXPECT_NE(run.out.find("\nProcessing file F29.PRG...\t      0 lines indented.\n"),
            std::string::npos);
  for (const std::string& name : Names(dir.path()))
    EXPECT_TRUE(name.size() == 7 && name[0] == 'F') << "left behind: " << name;
}

}  // namespace
