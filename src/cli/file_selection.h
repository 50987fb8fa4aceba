// File selection: turns a file specification, or the lines of a list file,
// into the files the driver rewrites.
#ifndef XBFMT_CLI_FILE_SELECTION_H_
#define XBFMT_CLI_FILE_SELECTION_H_

#include <string>
#include <string_view>

#include "base/text.h"

void ProcessFileSpec(std::string_view spec);
// `listSpec` begins with '@'.
void ProcessListFile(std::string_view listSpec);
// The extension with its dot: at most 4 characters, not .BAK, no wild cards.
bool IsValidExtension(std::string_view extension);
// True when `path` names an existing file that the run of `fileSpec` would
// read: a file the specification, or a line of the list file, selects, or
// the list file itself.
bool RunWouldRead(std::string_view fileSpec, const std::string& path);
// Forgets the backups made so far in this run, so that a test starts the way
// a run does. (A run makes each backup path at most once.)
void ResetFileSelection();

#endif  // XBFMT_CLI_FILE_SELECTION_H_
