// End-to-end checks of the program's front door through the built binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/test_support.h"

namespace {

using frontend_test::ReadFile;

struct RunResult {
  int status = -1;
  std::string out, err;
};

class CliTest : public ::testing::Test {
 protected:
  // Runs xbfmt in the scratch directory with standard input not a terminal,
  // under a time limit so a wait for a key fails the test instead of hanging
  // it. `env` goes before the command (variable settings).
  RunResult Run(const std::string& words, const std::string& env = "") {
    const std::string command = "cd '" + dir_.path() + "' && env -u xbfmt " + env +
                                " timeout 20 '" + XBFMT_BINARY + "' " + words +
                                " </dev/null >.out 2>.err; echo $? >.rc";
    RunResult r;
    if (std::system(command.c_str()) != 0) return r;
    r.status = std::atoi(ReadFile(dir_.File(".rc")).c_str());
    r.out = ReadFile(dir_.File(".out"));
    r.err = ReadFile(dir_.File(".err"));
    return r;
  }

  frontend_test::TempDir dir_;
};

TEST_F(CliTest, NoWordsShowUsageOnTheConsoleWithoutWaiting) {
  RunResult r = Run("");
  EXPECT_EQ(r.status, 1);
  const std::string first =
      "\nxbfmt V1.68 - Source Code Indentation Program For FoxPro, Clipper, and dBase\n";
  EXPECT_EQ(r.out.substr(0, first.size()), first);
  EXPECT_EQ(r.out,
            frontend_test::Golden("usage_screen.txt") + "\n\t\tPress Any Key To Close Window...");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, UsageIntoAMessageFileLacksOnlyTheClosingPrompt) {
  RunResult r = Run("/O=LOG /Z");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir_.File("LOG")), frontend_test::Golden("usage_screen.txt"));
}

TEST_F(CliTest, EnvironmentVariableIsNamedAfterTheProgram) {
  RunResult r = Run("x.prg", "xbfmt=/Z");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("USAGE - xbfmt"), std::string::npos);
}

TEST_F(CliTest, UnopenableMessageFileIsReportedOnTheConsole) {
  RunResult r = Run("x.prg /O=no/such/Dir");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error opening file no/such/Dir for output!\n");
}

TEST_F(CliTest, LongFileSpecificationIsUsedWhole) {
  RunResult r = Run(std::string(200, 'a'));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nNo files matching " + std::string(200, 'A') + ".PRG found!\n");
}

}  // namespace
