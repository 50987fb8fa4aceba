// The steps of ParseOptions, each of which reports instead of ending the run,
// so that they can be run and checked one by one.
#ifndef XBFMT_CLI_OPTION_WORDS_H_
#define XBFMT_CLI_OPTION_WORDS_H_

#include <string>
#include <vector>

#include "cli/options.h"

// What a step found. On Refused its message has already been written (to
// MessageStream, or to the console when the message file could not be
// opened); the run then ends with status 1. Usage means the usage screen;
// Help and Version, that --help or --version was read.
enum class OptionsVerdict { Accepted, Usage, Refused, Help, Version };

// Sets ProgramPath from the first command-line word (the running program's
// file when the word names no directory) and ProgramName from ProgramPath.
void SetProgramPath(const char* argv0);

// Fills `words` with the command-line words, then every word of the
// environment variable named ProgramName; `commandLineWords` receives the
// number of the first. Usage when argCount is below 2 (then `words` is left
// empty).
OptionsVerdict GatherOptionWords(int argCount, char** args, std::vector<std::string>& words,
                                 size_t* commandLineWords = nullptr);

// Reads one word (a file specification, kept as typed, a run of switches, or
// a word that begins with --) into Settings, Options and fileSpecs.
OptionsVerdict ReadOptionWord(const std::string& word, FileSpecs& fileSpecs);

// The steps after the last word: the keyword file, the missing file
// specification, the refusal of zero /M settings, and the derived amounts.
OptionsVerdict FinishOptions(const FileSpecs& fileSpecs);

// Everything ParseOptions does, from the defaults on, without ending the run.
OptionsVerdict ParseOptionWords(int argCount, char** args, FileSpecs& fileSpecs);

#endif  // XBFMT_CLI_OPTION_WORDS_H_
