// The file rewrite driver: streams a file line by line through
// classification, level rules, the enabled rewrites and directives into a new
// file beside it, then moves the original to its backup and puts the new file
// under the original's name.
#ifndef XBFMT_FORMAT_FORMATTER_H_
#define XBFMT_FORMAT_FORMATTER_H_

#include <cstdint>
#include <string>

#include "base/line_io.h"
#include "platform/file.h"

// What one pass over a file's lines found.
struct RewriteResult {
  int32_t lineCount = 0;      // lines written (dropped lines not counted)
  bool keepFileTime = true;   // no line dropped and no directive ran
  bool interrupted = false;   // BreakRequested was seen
  bool readFailed = false;    // the input could not be read to its end
  bool textBlockOpen = false; // a TEXT block had no ENDTEXT
  int32_t textStartLine = 0;
};

// Rewrites every line of `input` into `output` (no file system involved).
// The output keeps the input's line-end convention: CR LF when the first line
// ends in CR LF, LF otherwise.
RewriteResult RewriteLines(platform::ByteSource& input, OutputFile& output);

// Convenience for tests: formats `text` with the current Options.
std::string FormatText(const std::string& text);

// Rewrites the file at sourcePath in place, keeping the original at
// backupPath. Reports on MessageStream, naming the file as shownPath (the
// file pattern's upper-cased parts and the name as found on disk); ends the
// run on a fatal error. The finished file may wait, with others, for
// CommitPendingFiles, which every end of the run calls; until then the
// original is untouched under its own name.
void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath);

// Syncs the files that ProcessFile finished and puts each in place (the
// original to its backup, the new text under its name), reporting any that
// could not be. False when a failure leaves the run failed.
bool CommitPendingFiles();

// True when `file` is the original of the file being rewritten: the file that,
// to everything else, is not there until its new text is in place.
bool IsFileBeingRewritten(const platform::FileReader& file);

// Test hook: called between the opening of the source and the making of its
// new file (null in normal runs).
extern void (*AfterSourceOpened)(const std::string& sourcePath);
// Test hook: called right after the new file has been made.
extern void (*AfterNewFileMade)();

#endif  // XBFMT_FORMAT_FORMATTER_H_
