// The global settings of a run, read from the command line and from the
// environment variable named after the program.
#ifndef XBFMT_CLI_OPTIONS_H_
#define XBFMT_CLI_OPTIONS_H_

#include <cstdint>
#include <string>

// Flags are 0 or 1; numbers are unsigned bytes. Filled once by ParseOptions,
// then only read (apart from CommentCursor).
struct OptionsRecord {
  uint8_t CapKeywords;
  uint8_t KeywordsUpper;
  uint8_t KeywordsLower;
  uint8_t IndentProcs;
  uint8_t RemoveDocHeaders;
  uint8_t SpaceOperators;
  uint8_t TokensUpper;
  uint8_t TokensLower;
  uint8_t ActionDiagram;
  uint8_t AlignComments;
  uint8_t TabSize;
  uint8_t CommentColumn;
  uint8_t CommentStep;
  uint8_t CommentResetGap;
  uint8_t CommentCursor;
  uint8_t ContinuationWidth;
  uint8_t ExpandKeywords;
  uint8_t CompressKeywords;
  uint8_t SqueezeSpaces;
  uint8_t RunDirectives;
  uint8_t StripListings;
  char DirectivePrefix[3];
  char SpaceAfter[20];
  char SpaceBefore[20];
  char IndentUnit[10];
  char ContinuationUnit[10];
};

extern OptionsRecord Options;

// The path the program was started by, and its name without directory and
// extension (the environment variable's name and the usage screen's %s).
extern std::string ProgramPath;
extern std::string ProgramName;

// Puts every field of Options to its default, as before any word is read.
// (Does not touch StructureKeywords.)
void SetDefaultOptions();

// Reads the command line (argCount words, the program path first) and then
// the environment variable's words into Options and fileSpec. Returns only
// when the options are acceptable and fileSpec is not empty; otherwise shows
// the usage screen and ends the run with status 1.
void ParseOptions(int argCount, char** args, std::string& fileSpec);

// Writes the usage screen to MessageStream and ends the run with status 1.
[[noreturn]] void ShowUsage(const std::string& programName);

#endif  // XBFMT_CLI_OPTIONS_H_
