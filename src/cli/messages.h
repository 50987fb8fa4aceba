// The message destination, the fatal report, the stop flag and the end of a
// run: the services through which every part of xbfmt talks to the user.
#ifndef XBFMT_CLI_MESSAGES_H_
#define XBFMT_CLI_MESSAGES_H_

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/interrupt.h"

// Exit statuses of a run, by what happened. A rewrite run ends with 0, 1 or
// 3; a check, diff or standard-input run with 0 (nothing would change), 1
// (some file would change) or 2 (anything that went wrong).
enum class ExitStatus : int {
  Success = 0,      // every file pattern handled (also no match, interrupt)
  Failure = 1,      // usage screen, unopenable files, fatal errors, files not put in place
  OutOfMemory = 3,  // the matched-file list could not be built
  WouldChange = 4,  // a check or diff found a file that would change
};

// The number a run reports for `status`, by the run's table.
int ExitCode(ExitStatus status);

// Makes the run one whose standard output carries its results (a check, a
// diff, the rewritten text): the console for messages becomes standard error,
// and the run ends by the table of such runs.
void SetStandardOutputReserved(bool reserved);
bool StandardOutputReserved();

// Receives every progress, warning and error message. Standard output unless
// /O= named a message file.
extern FILE* MessageStream;


// Set by the interrupt handler, never cleared during the run.
extern StopFlag BreakRequested;

// Makes `stream` the message destination (and tells the interrupt handler).
void SetMessageStream(FILE* stream);

// The stream messages go to when no message file is named: standard output,
// or standard error when standard output is reserved.
FILE* ConsoleStream();

// True when the messages go to the console stream itself.
bool MessageStreamIsConsole();

// Only warnings and errors are to be written (--quiet).
void SetQuietMessages(bool quiet);
bool IsQuietRun();

// True when a rewrite is to draw its per-line progress marks: the messages go
// to standard output, standard output is a terminal, and the run is not quiet.
bool ShowProgressMarks();

// In a quiet run, holds back the messages written while one file is
// rewritten. When they come to nothing but the file's "Processing file"
// and line-count report, they are dropped; otherwise they are all written
// out, so a warning keeps the name of its file. Any end of the run writes
// out what is held first. Does nothing when the run is not quiet.
class HeldFileMessages {
 public:
  explicit HeldFileMessages(const std::string& shownPath);
  ~HeldFileMessages();
  HeldFileMessages(const HeldFileMessages&) = delete;
  HeldFileMessages& operator=(const HeldFileMessages&) = delete;
};

// Holds back the run's messages while work whose own messages come first
// is finished on another thread: from HoldRunMessages on, MessageStream
// writes into memory; TakeRunMessages ends the hold and hands over what was
// written, for the caller to write out in its place. False from
// HoldRunMessages when they cannot be held (no memory stream, a quiet run's
// hold): they then go out as they come.
bool HoldRunMessages();
void TakeRunMessages(std::string& text);
// Some messages held back were lost (memory ran out): the run says so at its
// end, and does not end as a success.
void NoteLostMessages();
// Where the messages go: MessageStream, or the stream it stands for while
// the run's messages are held.
FILE* MessageDestination();

// Writes the fatal report for `name` at `site` to MessageStream and ends the
// run with status 1.
[[noreturn]] void FailAssertion(const char* name, int16_t site);
// The same for a failure the engine raised.
[[noreturn]] void ReportFatal(const FatalError& error);

// The interrupt handler, also for the requests to stop from outside (SIGTERM,
// SIGHUP): sets BreakRequested and writes its notice straight to
// MessageStream's descriptor (no stdio, so it is safe at any moment).
void BreakHandler(int signal);

// The exit handler: closes a message file and makes the console
// MessageStream again.
void CloseMessageStream();

// Registers the work to finish before any end of the run (a file half
// rewritten is dropped, finished ones are put in place). It returns false
// when some of that work failed, which makes a successful run a failed one.
// Null clears it.
void SetRunCleanup(bool (*cleanup)());

// Ends the run. Statuses 0 and 1 are orderly (the exit handler runs); status 3
// stops at once. The registered cleanup runs first in every case.
[[noreturn]] void ExitRun(ExitStatus status);

#endif  // XBFMT_CLI_MESSAGES_H_
