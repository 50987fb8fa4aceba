// The file rewrite driver: moves a file to its backup, streams it line by line
// through classification, level rules, the enabled rewrites and directives,
// and writes the result under the file's own name.
#ifndef XBFMT_INDENT_DRIVER_H_
#define XBFMT_INDENT_DRIVER_H_

#include <cstdint>
#include <string>

#include "indent/line_io.h"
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
// specification's upper-cased parts and the name as found on disk); ends the
// run on a fatal error.
void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath);

// Test hook: called between the opening of the source and its rename to the
// backup (null in normal runs).
extern void (*AfterSourceOpened)(const std::string& sourcePath);
// Test hook: called right after the source has been moved to its backup.
extern void (*AfterBackupMade)();

#endif  // XBFMT_INDENT_DRIVER_H_
