// File selection: turns a file specification, or the lines of a list file,
// into the files the driver rewrites.
#ifndef XBFMT_CLI_FILE_SELECTION_H_
#define XBFMT_CLI_FILE_SELECTION_H_

#include <string>
#include <string_view>

#include "base/file_search.h"
#include "base/text.h"

// What is done with each selected file instead of rewriting it (a check, a
// diff).
class SelectedFileHandler {
 public:
  virtual ~SelectedFileHandler() = default;
  // `path` is the file as found on disk; `shownPath` names it in messages
  // (the pattern's directory in upper case, the name as found).
  virtual void File(const std::string& path, const std::string& shownPath) = 0;
};

// Rewrites each file that `spec` selects, or hands it to `handler`. False
// when the pattern was refused or matched nothing.
bool ProcessFileSpec(std::string_view spec, SelectedFileHandler* handler = nullptr);
// `listSpec` begins with '@'. False when any of its file patterns was
// refused or matched nothing.
bool ProcessListFile(std::string_view listSpec, SelectedFileHandler* handler = nullptr);
// The extension with its dot: at most 4 characters, not .BAK, no wild cards.
bool IsValidExtension(std::string_view extension);
// True when `path` names an existing file that the run of `fileSpec` would
// read: a file the pattern, or a line of the list file, selects, or
// the list file itself. The folders are read from `listings` (no file is
// written while they are kept).
bool RunWouldRead(std::string_view fileSpec, const std::string& path, FolderListings& listings);
// Forgets the backups made so far in this run, so that a test starts the way
// a run does. (A run makes each backup path at most once.)
void ResetFileSelection();

#endif  // XBFMT_CLI_FILE_SELECTION_H_
