// Placeholders for file selection until it is built.
#include "frontend/fffnext.h"
#include "frontend/file_selection.h"

void ProcessFileSpec(std::string_view) {}
void ProcessListFile(std::string_view) {}
bool IsValidExtension(std::string_view) { return true; }
std::vector<std::string> ListMatchingFiles(int&, std::string_view, int, std::string*) { return {}; }
