// The message destination, the fatal report, the stop flag and the end of a
// run: the services through which every part of xbfmt talks to the user.
#ifndef XBFMT_CLI_MESSAGES_H_
#define XBFMT_CLI_MESSAGES_H_

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "base/fatal.h"
#include "base/interrupt.h"

// Exit statuses of a run.
enum class ExitStatus : int {
  Success = 0,      // every specification handled (also no match, interrupt)
  Failure = 1,      // usage screen, unopenable files, fatal errors, files not put in place
  OutOfMemory = 3,  // the matched-file list could not be built
};

// Receives every progress, warning and error message. Standard output unless
// /O= named a message file.
extern FILE* MessageStream;


// Makes `stream` the message destination (and tells the interrupt handler).
void SetMessageStream(FILE* stream);

// True when MessageStream is the standard output stream itself.
bool MessageStreamIsConsole();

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
