// The safe rewrite of a file in place: its new text goes to a hidden file
// beside it; finished files wait in batches, are synced, and only then is
// each swapped with its original, under a lock on its directory, and the
// original, checked to be the file that was read, takes its backup name. A
// file whose new text is its old text is left untouched. With threads, a
// full batch is put in place on a thread of its own while the run goes on,
// the run's messages held back meanwhile: what the run writes, and where it
// ends, stay those of a run that puts each batch in place itself.
#ifndef XBFMT_CLI_SAFE_REWRITE_H_
#define XBFMT_CLI_SAFE_REWRITE_H_

#include <memory>
#include <string>

#include "format/state.h"
#include "listing/listing_io.h"
#include "platform/file.h"

// The diagram's open blocks carry over from file to file of one run.
extern RunState CurrentRun;

class Prefetcher;
struct PreparedFile;
// Formats the next files ahead on worker threads; null when a run goes one
// file at a time.
extern std::unique_ptr<Prefetcher> Prefetch;

// Rewrites the file at sourcePath in place, keeping the original at
// backupPath. Reports on MessageStream, naming the file as shownPath (the
// file pattern's upper-cased parts and the name as found on disk); ends the
// run on a fatal error. The finished file may wait, with others, for
// CommitPendingFiles, which every end of the run calls; until then the
// original is untouched under its own name.
void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath);

// On a worker thread: makes the hidden new file of the source at
// `sourcePath` (open in `source`) for the text a worker formatted, as
// ProcessFile would: with the original's permissions, the text, the date
// when it is kept, and synced. Leaves `prepared.madeAhead` false, and no
// file, when any step fails: the run then does it all itself and meets the
// failure in its place.
void WriteAhead(const std::string& sourcePath, const platform::FileReader& source,
                PreparedFile& prepared);

// Syncs the files that ProcessFile finished and puts each in place (the
// original to its backup, the new text under its name), reporting any that
// could not be, once the batches being put in place in the background are
// (WaitForCommits). False when a failure ends the run; one the run goes on
// from makes it end as failed.
bool CommitPendingFiles();

// Waits for the batches being put in place in the background and writes out
// their messages and those the run held back after them, so that what the
// run writes next follows them as in a run that commits each batch itself;
// ends the run as that run ends after a batch that failed.
void WaitForCommits();

// The number of threads that sync the files of a batch (1: one after
// another).
void SetSyncThreads(int threads);

// Where a directive's listing goes in this run: `lines`, with the run's
// prefix, listing settings and stop flag, `host` deciding what may be listed.
listing::ListingTarget ListingTargetFor(LineSink& lines, listing::ListingHost* host);

// Drops the file being rewritten, if any: its hidden file is deleted and the
// file is said to be unchanged. Every end of the run does this first.
void DropFileInProgress();

// Test hook: called between the opening of the source and the making of its
// new file (null in normal runs).
extern void (*AfterSourceOpened)(const std::string& sourcePath);
// Test hook: called right after the new file has been made.
extern void (*AfterNewFileMade)();

#endif  // XBFMT_CLI_SAFE_REWRITE_H_
