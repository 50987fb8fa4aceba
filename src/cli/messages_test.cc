#include "cli/messages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/test_support.h"
#include "platform/platform.h"

namespace {

using frontend_test::ReadFile;

// These tests end or signal the process, so each runs in a child.
class MessagesDeathTest : public ::testing::Test {
 protected:
  frontend_test::TempDir dir_;
  const std::string log_ = dir_.File("messages.log");
};

TEST_F(MessagesDeathTest, FailAssertionReportsIntoTheMessageFileAndEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        std::atexit(CloseMessageStream);
        SetMessageStream(std::fopen(log_.c_str(), "w+"));
        if (MessageStreamIsConsole()) std::_Exit(9);
        std::fputs("before", MessageStream);
        FailAssertion("(CopyDest-NewLine) < NewLineSize", 1809);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(log_),
            "before\nProgram Assertion Failure, (CopyDest-NewLine) < NewLineSize.  Program halted!"
            "\nError occurred on line 1809.\n");
}

TEST_F(MessagesDeathTest, InterruptSetsTheFlagAndWritesItsNoticeOnceWithoutStdio) {
  // The child exits 0 only when the flag is set and the notice is already in
  // the file while the stream's own buffered text is not: the handler wrote
  // to the descriptor, past the stream's buffer.
  EXPECT_EXIT(
      {
        std::FILE* file = std::fopen(log_.c_str(), "w+");
        if (!file) std::_Exit(2);
        std::setvbuf(file, nullptr, _IOFBF, 4096);
        SetMessageStream(file);
        std::fputs("buffered", MessageStream);
        platform::InstallBreakHandler(BreakHandler);
        if (BreakRequested) std::_Exit(3);
        std::raise(SIGINT);
        if (!BreakRequested) std::_Exit(4);
        if (ReadFile(log_) != "\nControl-Brk Intercepted\n") std::_Exit(5);
        std::raise(SIGINT);  // the handler stays installed
        if (ReadFile(log_) != "\nControl-Brk Intercepted\n\nControl-Brk Intercepted\n")
          std::_Exit(6);
        std::fflush(MessageStream);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(log_), "\nControl-Brk Intercepted\n\nControl-Brk Intercepted\nbuffered");
}

TEST_F(MessagesDeathTest, CloseMessageStreamClosesTheFileAndReturnsToTheConsole) {
  EXPECT_EXIT(
      {
        std::FILE* file = std::fopen(log_.c_str(), "w+");
        SetMessageStream(file);
        std::fputs("kept", MessageStream);
        CloseMessageStream();
        if (!MessageStreamIsConsole()) std::_Exit(2);
        CloseMessageStream();  // a second call does nothing
        std::_Exit(ReadFile(log_) == "kept" ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
