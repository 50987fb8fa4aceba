// The settings of a run, read from the command line and from the
// environment variable named after the program.
#ifndef XBFMT_CLI_OPTIONS_H_
#define XBFMT_CLI_OPTIONS_H_

#include <cstdint>
#include <string>

#include "format/settings.h"

// The settings of the run: filled once by ParseOptions, then only read.
extern FormatSettings Settings;

// The path the program was started by, and its name without directory and
// extension (the environment variable's name and the usage screen's %s).
extern std::string ProgramPath;
extern std::string ProgramName;

// Puts the settings to their defaults, as before any word is read.
void SetDefaultOptions();

// Reads the command line (argCount words, the program path first) and then
// the environment variable's words into Settings and fileSpec. Returns only
// when the options are acceptable and fileSpec is not empty; otherwise shows
// the usage screen and ends the run with status 1.
void ParseOptions(int argCount, char** args, std::string& fileSpec);

// Writes the usage screen to MessageStream and ends the run with status 1.
[[noreturn]] void ShowUsage(const std::string& programName);

#endif  // XBFMT_CLI_OPTIONS_H_
