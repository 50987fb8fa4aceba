// The steps of ParseOptions, each of which reports instead of ending the run,
// so that they can be run and checked one by one.
#ifndef XBFMT_CLI_OPTION_WORDS_H_
#define XBFMT_CLI_OPTION_WORDS_H_

#include <string>
#include <vector>

// What a step found. On Refused its message has already been written (to
// MessageStream, or to the console when the message file could not be
// opened); the run then ends with status 1. Usage means the usage screen.
enum class OptionsVerdict { Accepted, Usage, Refused };

// Most words the table holds, the program path included.
constexpr int kMaxOptionWords = 12;
// Longest file specification FileSpec can hold.
constexpr size_t kMaxFileSpecLength = 127;

// Sets ProgramPath from the first command-line word (the running program's
// file when the word names no directory) and ProgramName from ProgramPath.
void SetProgramPath(const char* argv0);

// Fills `words` with the command-line words, then the words of the
// environment variable named ProgramName while fewer than 12 are held. Usage
// when argCount is below 2 or above 12 (then `words` is left empty).
OptionsVerdict GatherOptionWords(int argCount, char** args, std::vector<std::string>& words);

// Reads one word (a file specification or a run of switches) into Options
// and fileSpec.
OptionsVerdict ReadOptionWord(const std::string& word, std::string& fileSpec);

// The steps after the last word: the keyword file, the missing file
// specification, the refusal of zero /M settings, and the derived amounts.
OptionsVerdict FinishOptions(const std::string& fileSpec);

// Everything ParseOptions does, from the defaults on, without ending the run.
OptionsVerdict ParseOptionWords(int argCount, char** args, std::string& fileSpec);

#endif  // XBFMT_CLI_OPTION_WORDS_H_
