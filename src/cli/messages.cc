#include "cli/messages.h"

#include <cstdlib>
#include <string_view>

#include "base/chars.h"
#include "platform/platform.h"

FILE* MessageStream = stdout;
StopFlag BreakRequested{0};

namespace {
// Descriptor the interrupt handler writes to; kept beside MessageStream so the
// handler never touches the FILE object.
volatile std::sig_atomic_t MessageDescriptor = 1;

bool (*RunCleanup)() = nullptr;

FILE* Console = stdout;
bool OutputReserved = false;
bool Quiet = false;

// The messages of the file being rewritten in a quiet run, held in a
// temporary file while MessageStream points at it.
struct Held {
  FILE* file = nullptr;
  FILE* destination = nullptr;  // MessageStream before the hold
  std::string shownPath;
};
Held HeldMessages;

// The run's messages held back in memory, and where they go.
struct RunHold {
  platform::MemoryStream memory;
  FILE* destination = nullptr;
  bool active = false;
};
RunHold RunHeld;
// Some of the messages held in memory were lost (memory ran out).
bool RunMessagesLost = false;

// True when `text` is the whole report of a rewrite that had nothing else
// to say: "\nProcessing file PATH..." and "\t %6li lines indented.\n".
bool IsProgressOnly(std::string_view text, const std::string& shownPath) {
  const std::string head = "\nProcessing file " + shownPath + "...\t";
  if (text.substr(0, head.size()) != head) return false;
  text.remove_prefix(head.size());
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  return digits > 0 && text.substr(digits) == " lines indented.\n";
}

// Gives MessageStream back and writes out what was held, unless `mayDrop`
// and it is only the file's progress report.
void ReleaseHeld(bool mayDrop) {
  if (!HeldMessages.file) return;
  const Held held = HeldMessages;
  HeldMessages = {};
  MessageStream = held.destination;
  std::string text;
  std::fflush(held.file);
  std::rewind(held.file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, held.file)) > 0) text.append(buffer, n);
  std::fclose(held.file);
  if (!(mayDrop && IsProgressOnly(text, held.shownPath)))
    std::fwrite(text.data(), 1, text.size(), MessageStream);
}
}  // namespace

void SetRunCleanup(bool (*cleanup)()) { RunCleanup = cleanup; }

void SetStandardOutputReserved(bool reserved) {
  OutputReserved = reserved;
  FILE* const console = reserved ? stderr : stdout;
  if (MessageStream == Console) SetMessageStream(console);
  Console = console;
}

bool StandardOutputReserved() { return OutputReserved; }

FILE* ConsoleStream() { return Console; }

bool MessageStreamIsConsole() { return MessageDestination() == Console; }

FILE* MessageDestination() { return RunHeld.active ? RunHeld.destination : MessageStream; }

bool HoldRunMessages() {
  if (RunHeld.active) return true;
  if (HeldMessages.file || !RunHeld.memory.Open()) return false;
  RunHeld.destination = MessageStream;
  RunHeld.active = true;
  MessageStream = RunHeld.memory.stream();  // the interrupt notice still goes to the real descriptor
  return true;
}

void NoteLostMessages() { RunMessagesLost = true; }

void TakeRunMessages(std::string& text) {
  if (!RunHeld.active) return;
  MessageStream = RunHeld.destination;
  RunHeld.active = false;
  if (!RunHeld.memory.Close(text)) RunMessagesLost = true;
}

void SetQuietMessages(bool quiet) { Quiet = quiet; }

bool IsQuietRun() { return Quiet; }

bool ShowProgressMarks() {
  return !Quiet && MessageStream == stdout && platform::IsTerminal(platform::StreamDescriptor(stdout));
}

HeldFileMessages::HeldFileMessages(const std::string& shownPath) {
  if (!Quiet || HeldMessages.file) return;
  FILE* file = std::tmpfile();
  if (!file) return;  // nothing held: the messages go out as they come
  HeldMessages = {file, MessageStream, shownPath};
  MessageStream = file;  // the interrupt notice still goes to the real descriptor
}

HeldFileMessages::~HeldFileMessages() { ReleaseHeld(true); }

void SetMessageStream(FILE* stream) {
  MessageStream = stream;
  MessageDescriptor = platform::StreamDescriptor(stream);
}

int ExitCode(ExitStatus status) {
  if (OutputReserved) {
    switch (status) {
      case ExitStatus::Success:
        return 0;
      case ExitStatus::WouldChange:
        return 1;
      default:
        return 2;
    }
  }
  return status == ExitStatus::WouldChange ? 1 : static_cast<int>(status);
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
  ReleaseHeld(false);
  // Every end of a run writes out the messages it held; whatever is still
  // held goes out here.
  std::string held;
  TakeRunMessages(held);
  std::fwrite(held.data(), 1, held.size(), MessageStream);
  if (!MessageStreamIsConsole()) {
    FILE* file = MessageStream;
    SetMessageStream(Console);
    std::fclose(file);
  }
  std::fflush(stdout);
}

[[noreturn]] void ExitRun(ExitStatus status) {
  // Whatever a quiet run held back is part of the report of this end.
  ReleaseHeld(false);
  if (bool (*cleanup)() = RunCleanup) {
    RunCleanup = nullptr;  // once, even if the cleanup itself ends the run
    if (!cleanup() && status == ExitStatus::Success) status = ExitStatus::Failure;
  }
  if (status == ExitStatus::OutOfMemory) {
    std::fflush(stderr);
    std::fflush(MessageStream);
    std::_Exit(ExitCode(status));
  }
  // A message file that did not take every message (a full disk, say): the
  // report the user asked for is incomplete, so the run is not a success.
  if (!MessageStreamIsConsole() &&
      (std::fflush(MessageStream) != 0 || std::ferror(MessageStream) != 0 || RunMessagesLost)) {
    std::fputs("\nError writing the message file: messages were lost.\n", stderr);
    status = ExitStatus::Failure;
  }
  // The same for the console (a closed pipe, say).
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ||
      (MessageStreamIsConsole() && RunMessagesLost)) {
    std::fputs("\nError writing the messages: messages were lost.\n", stderr);
    status = ExitStatus::Failure;
  }
  std::exit(ExitCode(status));
}
