// Placeholders for the front end until it is built.
#include "frontend/fffnext.h"
#include "frontend/file_selection.h"
#include "frontend/messages.h"
#include "frontend/options.h"

OptionsRecord Options;
std::string ProgramPath;
std::string ProgramName;

void SetDefaultOptions() {}
// The command line is ignored. Since "*" does not start with '@', main takes the ProcessFileSpec
// branch.
void ParseOptions(int, char**, std::string& fileSpec) { fileSpec = "*"; }
void ShowUsage(const std::string&) { ExitRun(ExitStatus::Failure); }

void ProcessFileSpec(std::string_view) {}
void ProcessListFile(std::string_view) {}
bool IsValidExtension(std::string_view) { return true; }
std::string& TrimTrailingSpace(std::string& line) { return line; }
// Reports the full length, so a caller that cuts a line to this length keeps its trailing blanks.
size_t TrimmedLength(std::string_view text) { return text.size(); }
std::vector<std::string> ListMatchingFiles(int&, std::string_view, int, std::string*) { return {}; }
// Zero makes every pair of names compare equal.
int CompareNames(std::string_view, std::string_view) { return 0; }
