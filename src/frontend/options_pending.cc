// Placeholders for the front end until it is built.
#include "frontend/messages.h"
#include "frontend/options.h"

OptionsRecord Options;
std::string ProgramPath;
std::string ProgramName;

void SetDefaultOptions() {}
void ParseOptions(int, char**, std::string& fileSpec) { fileSpec = "*"; }
void ShowUsage(const std::string&) { ExitRun(ExitStatus::Failure); }

