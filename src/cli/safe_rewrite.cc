#include "cli/safe_rewrite.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "base/file_search.h"
#include "base/text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "format/formatter.h"
#include "listing/directive.h"
#include "platform/platform.h"

RunState CurrentRun;

namespace {

// The path with the extension of its last component replaced by ".BAK".
std::string WithBackupExtension(const std::string& path) { return ReplaceExtension(path, ".BAK"); }

// Creates the file that receives the new text: a hidden name beside the
// source, so the source's name only ever holds complete text, and file
// selection never picks the new file up. Never replaces an existing file.
bool CreateNewFile(const std::string& sourcePath, platform::FileWriter& writer,
                   std::string& newPath) {
  const size_t nameStart = NameStart(sourcePath);
  const std::string base = sourcePath.substr(0, nameStart) + "." + sourcePath.substr(nameStart) +
                           ".xbfmt-new";
  for (int attempt = 0; attempt < 100; ++attempt) {
    newPath = attempt == 0 ? base : base + std::to_string(attempt);
    if (writer.Create(newPath, true)) return true;
    // A name already taken (a leftover of an earlier run) means the next
    // name; any other failure ends the attempts.
    if (!platform::FileExists(newPath)) return false;
  }
  return false;
}

// A file whose new text is complete in its hidden file and waits to be put
// in place. The data of a whole batch of such files is synced at once (one
// wait for the disk instead of one per file); only then does each original
// move to its backup and its new file take the name. Until that moment the
// original stays under its own name, untouched.
struct PendingFile {
  std::string sourcePath;
  std::string backupPath;
  std::string shownPath;
  std::string newPath;
  bool haveStamp = false;
  platform::FileStamp stamp;    // the original as it was read
  platform::FileWriter writer;  // open until the batch is synced
};

// Enough files to share one wait for the disk; few enough open descriptors
// and little enough data waiting.
constexpr size_t kMaxPendingFiles = 64;
constexpr int64_t kMaxPendingBytes = 16 << 20;

std::vector<std::unique_ptr<PendingFile>> Pending;
int64_t PendingBytes = 0;
// A file was left unchanged by a failure the run went on from.
bool AnyFileFailed = false;

// The file being rewritten now, while its hidden file exists: any end of the
// run in that time (a fatal report, memory running out) removes it first.
struct FileInProgress {
  const std::string* shownPath = nullptr;
  const std::string* newPath = nullptr;  // empty until the new file exists
};
FileInProgress InProgress;

// The file being rewritten when a fatal report ended its formatting: kept by
// value, as the report is written before the file is dropped.
struct DeferredFile {
  bool set = false;
  std::string shownPath;
  std::string newPath;
};
DeferredFile Deferred;

// Says that the file under `shownPath` was left as it was.
void SayUnchanged(const std::string& shownPath) {
  std::fprintf(MessageStream, "The file %s is unchanged: its original content is intact.\n",
               shownPath.c_str());
}

// Names the failure (`what` holds one %s for the file) and says that the
// file was left as it was.
void ReportUnchanged(const std::string& shownPath, const char* what) {
  std::fprintf(MessageStream, what, shownPath.c_str());
  SayUnchanged(shownPath);
}

void DropFile(const std::string& shownPath, const std::string& newPath) {
  if (!newPath.empty()) platform::RemoveFile(newPath);
  std::fputc('\n', MessageStream);
  SayUnchanged(shownPath);
}

}  // namespace

void DropFileInProgress() {
  const FileInProgress file = InProgress;
  InProgress = {};
  if (file.shownPath) DropFile(*file.shownPath, *file.newPath);
  if (Deferred.set) {
    const DeferredFile deferred = std::move(Deferred);
    Deferred = {};
    DropFile(deferred.shownPath, deferred.newPath);
  }
}

namespace {

// Marks the file being rewritten for DropFileInProgress until its fate is
// settled. Leaving the scope unsettled (an exception) drops it too.
class InProgressGuard {
 public:
  InProgressGuard(const std::string& shownPath, const std::string& newPath) {
    InProgress = {&shownPath, &newPath};
  }
  ~InProgressGuard() { DropFileInProgress(); }
  // The file's fate is settled: nothing left to undo.
  void Release() { InProgress = {}; }
  // A fatal report is on its way: the file is dropped after it, at the end
  // of the run.
  void Defer() {
    if (!InProgress.shownPath) return;
    Deferred = {true, *InProgress.shownPath, *InProgress.newPath};
    InProgress = {};
  }
};

// What a rewrite tells: the progress marks and the keywords used as
// variables.
class MessageReporter : public Reporter {
 public:
  void LineRead() override { std::fwrite(".\b", 1, 2, stdout); }
  void KeywordAssigned(const char* keyword, int64_t line) override {
    std::fprintf(MessageStream, "\nKeyword %s used as a variable on line %li.", keyword,
                 static_cast<long>(line));
  }
};

// Runs the directives of the file being rewritten: the files finished before
// it are put in place first, so a listing shows them as they now are, and
// the file itself is, to a listing, not there until its new text is.
class FileDirectives : public DirectiveHandler, public listing::ListingHost {
 public:
  explicit FileDirectives(const platform::FileStamp* beingRewritten)
      : beingRewritten_(beingRewritten) {}
  bool RunDirective(std::string_view text, LineSink& lines) override {
    if (!CommitPendingFiles()) ExitRun(ExitStatus::Failure);
    const std::string_view prefix(Settings.DirectivePrefix,
                                  strnlen(Settings.DirectivePrefix, 2));
    return ::RunDirective(text, listing::ListingTarget{lines, prefix, this,
                                                       {Settings.dialect == Dialect::Vfp}});
  }
  bool MayList(const platform::FileReader& file) override {
    platform::FileStamp stamp;
    return !(beingRewritten_ && file.GetStamp(stamp) && stamp.device == beingRewritten_->device &&
             stamp.inode == beingRewritten_->inode);
  }

 private:
  const platform::FileStamp* beingRewritten_;
};

// Ends the run after a failure that left the original where it was.
[[noreturn]] void FailUnchanged(const std::string& shownPath, const char* what) {
  ReportUnchanged(shownPath, what);
  ExitRun(ExitStatus::Failure);
}

void ReportChanged(const PendingFile& file) {
  std::fprintf(MessageStream,
               "\nSkipped file %s: it changed while it was being rewritten; it is left as it is.\n",
               file.shownPath.c_str());
}

// The original is still the file that was read: the same file, length and
// date. A file replaced or edited meanwhile keeps the newer text.
bool IsAsRead(const PendingFile& file, const std::string& path) {
  platform::FileStamp now;
  return platform::GetFileStamp(path, now) && (!file.haveStamp || now == file.stamp);
}

// Moves the original of a synced file to its backup and the new file to the
// original's name. False when a failure leaves the run failed.
bool PutInPlace(PendingFile& file, bool synced) {
  if (!synced) {
    platform::RemoveFile(file.newPath);
    ReportUnchanged(file.shownPath, "\nError writing file:\t%s\n");
    return false;
  }
  platform::FileStamp now;
  if (!platform::GetFileStamp(file.sourcePath, now)) {  // deleted meanwhile: nothing to move
    platform::RemoveFile(file.newPath);
    std::fprintf(MessageStream, "\nError renaming file:\t%s\n", file.shownPath.c_str());
    return true;
  }
  if (file.haveStamp && !(now == file.stamp)) {
    platform::RemoveFile(file.newPath);
    ReportChanged(file);
    return true;
  }
  // The rename replaces an old backup in one step; if it fails, the old
  // backup is still there and the original under its own name.
  if (!platform::RenameFile(file.sourcePath, file.backupPath)) {
    platform::RemoveFile(file.newPath);
    std::fprintf(MessageStream, "\nError renaming file:\t%s\n", file.shownPath.c_str());
    return true;
  }
  const std::string shownBackup = WithBackupExtension(file.shownPath);
  // Replaced in the instant between the look and the move: put it back.
  if (!IsAsRead(file, file.backupPath)) {
    platform::RemoveFile(file.newPath);
    if (!platform::RenameFile(file.backupPath, file.sourcePath)) {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", file.shownPath.c_str());
      std::fprintf(MessageStream, "The content of %s is intact in %s.\n", file.shownPath.c_str(),
                   shownBackup.c_str());
      return false;
    }
    ReportChanged(file);
    return true;
  }
  if (!platform::RenameFile(file.newPath, file.sourcePath)) {
    platform::RemoveFile(file.newPath);
    std::fprintf(MessageStream, "\nError renaming file:\t%s\n", file.shownPath.c_str());
    if (platform::RenameFile(file.backupPath, file.sourcePath)) {
      SayUnchanged(file.shownPath);
    } else {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownBackup.c_str());
      std::fprintf(MessageStream, "The original content of %s is intact in %s.\n",
                   file.shownPath.c_str(), shownBackup.c_str());
    }
    return false;
  }
  return true;
}

// What every end of the run does first: the file half rewritten is dropped,
// the finished ones are put in place.
bool FinishFiles() {
  DropFileInProgress();
  return CommitPendingFiles() && !AnyFileFailed;
}

}  // namespace

bool CommitPendingFiles() {
  if (Pending.empty()) return true;
  bool ok = true;
  // The writeback of every file was started when it was finished, so the
  // disk takes the whole batch at once and each Sync has little to wait for.
  // All are synced before any is put in place.
  std::vector<bool> synced;
  synced.reserve(Pending.size());
  for (const std::unique_ptr<PendingFile>& file : Pending) {
    bool done = file->writer.Sync();
    done = file->writer.Close() && done;
    synced.push_back(done);
  }
  for (size_t i = 0; i < Pending.size(); ++i) {
    if (!PutInPlace(*Pending[i], synced[i])) ok = false;
  }
  Pending.clear();
  PendingBytes = 0;
  return ok;
}

void (*AfterSourceOpened)(const std::string& sourcePath) = nullptr;
void (*AfterNewFileMade)() = nullptr;

void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath) {
  SetRunCleanup(FinishFiles);
  std::fprintf(MessageStream, "\nProcessing file %s...", shownPath.c_str());

  platform::FileReader reader;
  if (!reader.Open(sourcePath)) {
    // A file deleted since the list was made cannot be moved either: that
    // failure is reported and the run goes on with the next file.
    if (!platform::FileExists(sourcePath)) {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
      return;
    }
    std::fprintf(MessageStream, "\nError opening file:\t%s\n", shownPath.c_str());
    std::fprintf(MessageStream, "The file %s is unchanged.\n", shownPath.c_str());
    ExitRun(ExitStatus::Failure);
  }
  // Replaced by a directory, FIFO or device since the list was made: such a
  // thing is neither moved nor rewritten.
  if (!reader.IsRegular()) {
    std::fprintf(MessageStream, "\nError opening file:\t%s\n", shownPath.c_str());
    std::fprintf(MessageStream, "%s is not an ordinary file; it is left as it is.\n",
                 shownPath.c_str());
    return;
  }
  auto file = std::make_unique<PendingFile>();
  file->sourcePath = sourcePath;
  file->backupPath = backupPath;
  file->shownPath = shownPath;
  file->haveStamp = reader.GetStamp(file->stamp);
  if (AfterSourceOpened) AfterSourceOpened(sourcePath);

  InProgressGuard inProgress(file->shownPath, file->newPath);
  platform::FileWriter& writer = file->writer;
  bool created = CreateNewFile(sourcePath, writer, file->newPath);
  if (!created && !Pending.empty()) {
    // The waiting files may hold the last free descriptors: put them in
    // place and try again.
    if (!CommitPendingFiles()) ExitRun(ExitStatus::Failure);
    created = CreateNewFile(sourcePath, writer, file->newPath);
  }
  if (!created) {
    // No file can be made beside it (a read-only directory, say): nothing
    // has been touched, and the run goes on, to end as failed.
    inProgress.Release();
    ReportUnchanged(shownPath, "\nError opening file:\t%s\n");
    AnyFileFailed = true;
    return;
  }
  if (AfterNewFileMade) AfterNewFileMade();
  // The rewritten file keeps the original's permission bits (and, where
  // allowed, its owner), so an executable or group-writable file stays so.
  writer.CopyPermissionsFrom(reader);

  FormatResult result;
  bool written = true;
  try {
    OutputFile output(writer);
    MessageReporter reporter;
    FileDirectives directives(file->haveStamp ? &file->stamp : nullptr);
    Formatter formatter(Settings, CurrentRun, &directives, &reporter, MessageStreamIsConsole());
    result = formatter.Run(reader, output);
    written = output.Flush();
  } catch (const FatalError&) {
    inProgress.Defer();
    throw;
  } catch (const FileListOutOfMemory&) {
    inProgress.Defer();
    throw;
  }
  reader.Close();
  // The original's date goes on through the open file, once the last byte
  // is written.
  const bool timeKept =
      !result.keepFileTime || (file->haveStamp && writer.SetModifyTime(file->stamp.modified));

  const bool interrupted = result.interrupted || BreakRequested;
  if (interrupted || result.readFailed || !written) {
    // The original stays as it is, and so does its old backup.
    inProgress.Release();
    writer.Close();
    platform::RemoveFile(file->newPath);
    if (!interrupted) {
      FailUnchanged(shownPath, result.readFailed ? "\nError reading file:\t%s\n"
                                                 : "\nError writing file:\t%s\n");
    }
  } else {
    if (!timeKept)
      std::fprintf(MessageStream, "\nWarning: the date and time of %s could not be kept.\n",
                   shownPath.c_str());
    writer.StartWriteBackOfAll();
    PendingBytes += writer.written();
    Pending.push_back(std::move(file));
    inProgress.Release();
  }

  if (result.textBlockOpen)
    std::fprintf(MessageStream,
                 "\n\nWarning: TEXT statement started on line %li.  No matching ENDTEXT found!\n\n",
                 static_cast<long>(result.textStartLine));
  std::fprintf(MessageStream, "\t %6li lines indented.\n", static_cast<long>(result.lineCount));

  if ((Pending.size() >= kMaxPendingFiles || PendingBytes >= kMaxPendingBytes) &&
      !CommitPendingFiles())
    ExitRun(ExitStatus::Failure);
}
