// The settings of a run, read from the command line and from the
// environment variable named after the program.
#ifndef XBFMT_CLI_OPTIONS_H_
#define XBFMT_CLI_OPTIONS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/settings.h"

// The settings of the run: filled once by ParseOptions, then only read.
extern FormatSettings Settings;

// What a run does with the files it selects.
enum class RunMode {
  Rewrite,  // rewrite each in place, keeping a backup
  Stdin,    // --stdin: standard input to standard output, no file touched
  Check,    // --check: name the files that would change
  Diff,     // --diff: show their changes as a unified diff
};

// The choices of the run beyond the formatting: filled once by ParseOptions.
struct RunOptions {
  RunMode mode = RunMode::Rewrite;
  std::string stdinName;  // --stdin-name=, as typed; empty when not given
  bool stdinNameGiven = false;
  bool quiet = false;
  bool verbose = false;
  int jobs = 0;  // --jobs=N; 0: one formatting thread per core
  // A word of the -- kind was read: a usage error then shows the screen of
  // --help and says what was wrong (the old screen is kept for old lines).
  bool longWordsUsed = false;
  std::string usageReason;  // what was wrong, when the verdict is Usage
};
extern RunOptions Options;

// The file specifications of the run, in the order given.
using FileSpecs = std::vector<std::string>;

// The path the program was started by, and its name without directory and
// extension (the environment variable's name and the usage screen's %s).
extern std::string ProgramPath;
extern std::string ProgramName;

// Puts the settings to their defaults, as before any word is read.
void SetDefaultOptions();

// Reads the command line (argCount words, the program path first) and then
// the environment variable's words into Settings, Options and fileSpecs.
// Returns only when the options are acceptable and name something to
// format; otherwise shows the usage screen and ends the run with status 1
// (2 when standard output is reserved). --help and --version end the run
// with status 0.
void ParseOptions(int argCount, char** args, FileSpecs& fileSpecs);

// Writes the usage screen to MessageStream and ends the run with status 1.
[[noreturn]] void ShowUsage(const std::string& programName);

// Writes the screen of --help to `stream`: the usage screen without its key
// waits, and the words that begin with --.
void WriteHelpScreen(FILE* stream, const std::string& programName);

#endif  // XBFMT_CLI_OPTIONS_H_
