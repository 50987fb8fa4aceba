#include "cli/messages.h"

#include <cstdlib>

#include "platform/platform.h"

FILE* MessageStream = stdout;

namespace {
// Descriptor the interrupt handler writes to; kept beside MessageStream so the
// handler never touches the FILE object.
volatile std::sig_atomic_t MessageDescriptor = 1;

bool (*RunCleanup)() = nullptr;
}  // namespace

void SetRunCleanup(bool (*cleanup)()) { RunCleanup = cleanup; }

bool MessageStreamIsConsole() { return MessageStream == stdout; }

void SetMessageStream(FILE* stream) {
  MessageStream = stream;
  MessageDescriptor = platform::StreamDescriptor(stream);
}

[[noreturn]] void FailAssertion(const char* name, int16_t site) {
  std::fprintf(MessageStream, "\nProgram Assertion Failure, %s.  Program halted!", name);
  std::fprintf(MessageStream, "\nError occurred on line %i.\n", static_cast<int>(site));
  ExitRun(ExitStatus::Failure);
}

[[noreturn]] void ReportFatal(const FatalError& error) {
  const FatalReport& report = ReportOf(error.site());
  FailAssertion(report.name, report.site);
}

void BreakHandler(int) {
  BreakRequested = 1;
  static const char kNotice[] = "\nControl-Brk Intercepted\n";
  platform::WriteRaw(MessageDescriptor, kNotice, sizeof kNotice - 1);
}

void CloseMessageStream() {
  if (!MessageStreamIsConsole()) {
    FILE* file = MessageStream;
    SetMessageStream(stdout);
    std::fclose(file);
  }
  std::fflush(stdout);
}

[[noreturn]] void ExitRun(ExitStatus status) {
  if (bool (*cleanup)() = RunCleanup) {
    RunCleanup = nullptr;  // once, even if the cleanup itself ends the run
    if (!cleanup() && status == ExitStatus::Success) status = ExitStatus::Failure;
  }
  if (status == ExitStatus::OutOfMemory) {
    std::fflush(stderr);
    std::fflush(MessageStream);
    std::_Exit(static_cast<int>(status));
  }
  // A message file that did not take every message (a full disk, say): the
  // report the user asked for is incomplete, so the run is not a success.
  if (!MessageStreamIsConsole() &&
      (std::fflush(MessageStream) != 0 || std::ferror(MessageStream) != 0)) {
    std::fputs("\nError writing the message file: messages were lost.\n", stderr);
    status = ExitStatus::Failure;
  }
  // The same for the console (a closed pipe, say).
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("\nError writing the messages: messages were lost.\n", stderr);
    status = ExitStatus::Failure;
  }
  std::exit(static_cast<int>(status));
}
