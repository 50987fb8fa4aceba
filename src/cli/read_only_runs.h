// The runs that write nothing to disk: --stdin formats standard input onto
// standard output; --check and --diff format each selected file in memory
// and say which would change, and how.
#ifndef XBFMT_CLI_READ_ONLY_RUNS_H_
#define XBFMT_CLI_READ_ONLY_RUNS_H_

#include "cli/options.h"

// Formats standard input with the run's settings and writes the result to
// standard output, only once all of it is formatted. Ends the run: status 0
// when the text was written; otherwise the reason on MessageStream, nothing
// on standard output, and status 2.
[[noreturn]] void RunStandardInput();

// Checks (or diffs, by Options.mode) every file the specifications select.
// Ends the run: 0 when nothing would change, 1 when some file would, 2 when
// a specification or a file could not be handled.
[[noreturn]] void RunCheck(const FileSpecs& fileSpecs);

#endif  // XBFMT_CLI_READ_ONLY_RUNS_H_
