#include "cli/safe_rewrite.h"

#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "base/file_search.h"
#include "base/same_bytes.h"
#include "base/text.h"
#include "base/write_behind.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/prefetch.h"
#include "format/formatter.h"
#include "listing/directive.h"
#include "platform/platform.h"

RunState CurrentRun;

namespace {
// The line buffers and the single-pass rewriter, reused from file to file.
BufferPool Buffers;
RewriterKeep Rewriters;
}  // namespace

namespace {

// A hidden name beside the source: "." + its name + `suffix`, so that file
// selection never picks it up.
std::string HiddenName(const std::string& sourcePath, const char* suffix) {
  const size_t nameStart = NameStart(sourcePath);
  return sourcePath.substr(0, nameStart) + "." + sourcePath.substr(nameStart) + suffix;
}

// The attempts at a free hidden name: the base name, then with a number.
constexpr int kNameAttempts = 100;
std::string Numbered(const std::string& base, int attempt) {
  return attempt == 0 ? base : base + std::to_string(attempt);
}

// A file is made and then held, in two steps: in between, another thread
// making the same name would take it for a leftover no one holds. The
// threads of this run make one name at a time (the workers may make files
// of the same source, named twice in a run); names that share no lock are
// made at once.
constexpr size_t kMakingLocks = 64;
std::mutex MakingName[kMakingLocks];

// Creates the file that receives the new text, under a hidden name beside
// the source, so the source's name only ever holds complete text. The file
// is held by this run until it is put in place; a name another run holds is
// passed over, the leftover of a killed run is replaced.
bool CreateNewFile(const std::string& sourcePath, platform::FileWriter& writer,
                   std::string& newPath) {
  const std::string base = HiddenName(sourcePath, ".xbfmt-new");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    newPath = Numbered(base, attempt);
    platform::FileWriter::HeldResult made;
    {
      std::lock_guard<std::mutex> making(MakingName[std::hash<std::string>()(newPath) % kMakingLocks]);
      made = writer.CreateHeld(newPath);
    }
    switch (made) {
      case platform::FileWriter::HeldResult::Created:
        return true;
      case platform::FileWriter::HeldResult::Taken:
        break;
      case platform::FileWriter::HeldResult::Failed:
        return false;
    }
  }
  return false;
}

// Gives the file at `from` a hidden name beside the source that no run ever
// takes for a leftover (".NAME.xbfmt-old"), moving it or, with `link`, as a
// second name. A file under such a name is never replaced, so what it holds
// survives a machine that stops during the commit.
bool PutAside(const std::string& from, const std::string& sourcePath, bool link,
              std::string& asidePath) {
  const std::string base = HiddenName(sourcePath, ".xbfmt-old");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    asidePath = Numbered(base, attempt);
    if (link) {
      if (platform::LinkFile(from, asidePath)) return true;
      if (!platform::FileExists(asidePath)) return false;
      continue;
    }
    switch (platform::MoveFileNoReplace(from, asidePath)) {
      case platform::MoveResult::Done:
        return true;
      case platform::MoveResult::Exists:
        break;
      case platform::MoveResult::Failed:
        return false;
    }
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
  platform::FileWriter writer;  // open, and so held, until it is put in place
  uint64_t newDevice = 0;       // the new file's identity
  uint64_t newInode = 0;
  bool synced = false;          // set by the background sync
};

// Enough files to share one wait for the disk; few enough open descriptors
// and little enough data waiting.
constexpr size_t kMaxPendingFiles = 64;
constexpr int64_t kMaxPendingBytes = 16 << 20;

std::vector<std::unique_ptr<PendingFile>> Pending;
int64_t PendingBytes = 0;
// A file was left unchanged, or lost its permissions, by a failure the run
// went on from: the run ends as failed.
bool AnyFileFailed = false;

// How long a commit waits for another run that holds the file's directory:
// a commit holds it for a few system calls, so a lock still held after this
// belongs to a run that is stuck.
constexpr int kLockWaitMilliseconds = 2000;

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

// Says on `out` that the file under `shownPath` was left as it was.
void SayUnchanged(FILE* out, const std::string& shownPath) {
  std::fprintf(out, "The file %s is unchanged: its original content is intact.\n",
               shownPath.c_str());
}

// Names the failure (`what` holds one %s for the file) and says that the
// file was left as it was.
void ReportUnchanged(FILE* out, const std::string& shownPath, const char* what) {
  std::fprintf(out, what, shownPath.c_str());
  SayUnchanged(out, shownPath);
}

void DropFile(const std::string& shownPath, const std::string& newPath) {
  if (!newPath.empty()) platform::RemoveFile(newPath);
  std::fputc('\n', MessageStream);
  SayUnchanged(MessageStream, shownPath);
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
    std::fprintf(MessageStream, "\nKeyword %s used as a variable on line %" PRId64 ".", keyword,
                 line);
  }
};

// Runs the directives of the file being rewritten: the files finished before
// it are put in place first, so a listing shows them as they now are. The
// file itself is, to a listing, not there until its new text is; nor is any
// new file of this run, which a listing would read while it grows.
class FileDirectives : public DirectiveHandler, public listing::ListingHost {
 public:
  explicit FileDirectives(const PendingFile& file) : file_(file) {}
  bool RunDirective(std::string_view text, LineSink& lines) override {
    // No later file of the run has a hidden file yet, as in a run one file
    // at a time.
    if (Prefetch) Prefetch->DropAhead();
    if (!CommitPendingFiles()) ExitRun(ExitStatus::Failure);
    return ::RunDirective(text, ListingTargetFor(lines, this));
  }
  bool MayList(const platform::FileReader& listed) override {
    platform::FileStamp stamp;
    if (!listed.GetStamp(stamp)) return true;
    auto is = [&](uint64_t device, uint64_t inode) {
      return stamp.device == device && stamp.inode == inode;
    };
    if (file_.haveStamp && is(file_.stamp.device, file_.stamp.inode)) return false;
    if (is(file_.newDevice, file_.newInode)) return false;
    for (const std::unique_ptr<PendingFile>& pending : Pending)
      if (is(pending->newDevice, pending->newInode)) return false;
    return true;
  }

 private:
  const PendingFile& file_;
};

// Ends the run after a failure that left the original where it was.
[[noreturn]] void FailUnchanged(const std::string& shownPath, const char* what) {
  ReportUnchanged(MessageStream, shownPath, what);
  ExitRun(ExitStatus::Failure);
}

// Where a commit's messages go, and whether a failure it went on from (a
// file left unchanged, a text saved meanwhile kept aside) makes the run end
// as failed.
struct CommitReport {
  FILE* out;
  bool anyFailed = false;
};

void ReportChanged(const PendingFile& file, FILE* out) {
  std::fprintf(out,
               "\nSkipped file %s: it changed while it was being rewritten; it is left as it is.\n",
               file.shownPath.c_str());
}

// The files (their identities) of more than one name whose originals this
// run has renamed or linked in its commits, which moved their time of
// change: another name of such a file, checked later, is not taken for a
// file edited meanwhile. The run's thread and the committer's both look.
class MovedFiles {
 public:
  void Add(const platform::FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.insert({stamp.device, stamp.inode});
  }
  bool Has(const platform::FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_.count({stamp.device, stamp.inode}) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<uint64_t, uint64_t>> ids_;
};
MovedFiles Moved;

// Whether the file stamped `now` is still the one stamped `then`: the same
// file, length, date and time of change, the last aside where this run has
// moved that file itself.
bool StillAsStamped(const platform::FileStamp& now, const platform::FileStamp& then) {
  return now == then || (now.SameButChangeTime(then) && Moved.Has(then));
}

// The file at `path`, which this commit has just renamed or linked, is the
// original as it was read: the same file, length and date (the move changed
// its time of change). A file replaced or edited meanwhile keeps the newer
// text.
bool IsAsRead(const PendingFile& file, const std::string& path) {
  platform::FileStamp now;
  return platform::GetFileStamp(path, now) &&
         (!file.haveStamp || now.SameButChangeTime(file.stamp));
}

// The name of a hidden file as the user is shown it: beside the shown path.
std::string Shown(const PendingFile& file, const std::string& hiddenPath) {
  return file.shownPath.substr(0, NameStart(file.shownPath)) + hiddenPath.substr(NameStart(hiddenPath));
}

// A step of the commit failed with the original under its own name: the run
// goes on, and ends as failed.
void FailedMove(const PendingFile& file, CommitReport& report) {
  std::fprintf(report.out, "\nError renaming file:\t%s\n", file.shownPath.c_str());
  SayUnchanged(report.out, file.shownPath);
  report.anyFailed = true;
}

// A step of the commit failed, and so did the step that was to undo it: the
// file's original text is in `where`.
void FailedMoveAside(const PendingFile& file, const std::string& where, CommitReport& report) {
  std::fprintf(report.out, "\nError renaming file:\t%s\n", file.shownPath.c_str());
  std::fprintf(report.out, "The original content of %s is intact in %s.\n",
               file.shownPath.c_str(), Shown(file, where).c_str());
  report.anyFailed = true;
}

// Removes the new text that a swap back brought out to `path`. Should
// another program have saved the file in the instant before that swap, what
// came out is its text, not ours: it is kept, and the message says where.
void DropNewText(const PendingFile& file, const std::string& path, CommitReport& report) {
  uint64_t device = 0, inode = 0;
  if (platform::GetFileId(path, device, inode) && device == file.newDevice &&
      inode == file.newInode) {
    platform::RemoveFile(path);
    return;
  }
  std::fprintf(report.out, "A text saved under %s meanwhile is in %s.\n", file.shownPath.c_str(),
               Shown(file, path).c_str());
  report.anyFailed = true;
}

// Puts the new file in place where the system can swap two files in one
// step: the new text takes the source's name in the same instant as the
// file under it steps aside, so the name never goes missing. The file that
// came out is then checked: only the original that was read takes the
// backup name, anything else goes back. `asidePath` holds the new text.
void ExchangeInPlace(PendingFile& file, const std::string& asidePath, CommitReport& report) {
  if (!IsAsRead(file, asidePath)) {
    // Not the file that was read (saved in the instant before the swap):
    // the newer file goes back under its name.
    if (platform::ExchangeFiles(asidePath, file.sourcePath) != platform::ExchangeResult::Done) {
      std::fprintf(report.out, "\nError renaming file:\t%s\n", file.shownPath.c_str());
      std::fprintf(report.out, "The content %s had is intact in %s.\n",
                   file.shownPath.c_str(), Shown(file, asidePath).c_str());
      report.anyFailed = true;
      return;
    }
    ReportChanged(file, report.out);
    DropNewText(file, asidePath, report);
    return;
  }
  // The backup is replaced in one step, and only now that the new text is in
  // place; if that fails, the original goes back under its name.
  if (platform::RenameFile(asidePath, file.backupPath)) return;
  if (platform::ExchangeFiles(asidePath, file.sourcePath) != platform::ExchangeResult::Done) {
    FailedMoveAside(file, asidePath, report);
    return;
  }
  FailedMove(file, report);
  DropNewText(file, asidePath, report);
}

// Puts the new file in place where files cannot be swapped: the original
// gets a second name first, then the new file is renamed over the source's
// name, then the second name becomes the backup. The source is checked once
// more just before the rename; an edit in the instant between that check
// and the rename is the one thing this cannot see. `newPath` holds the new
// text.
void LinkInPlace(PendingFile& file, const std::string& newPath, CommitReport& report) {
  std::string originalPath;
  if (!PutAside(file.sourcePath, file.sourcePath, true, originalPath)) {
    platform::RemoveFile(newPath);
    FailedMove(file, report);
    return;
  }
  if (!IsAsRead(file, originalPath) || !IsAsRead(file, file.sourcePath)) {
    platform::RemoveFile(originalPath);
    platform::RemoveFile(newPath);
    ReportChanged(file, report.out);
    return;
  }
  if (!platform::RenameFile(newPath, file.sourcePath)) {
    platform::RemoveFile(originalPath);
    platform::RemoveFile(newPath);
    FailedMove(file, report);
    return;
  }
  if (platform::RenameFile(originalPath, file.backupPath)) return;
  // The new file is under the file's name now, no hidden file to hold:
  // closed, so the undo can replace it (Windows replaces no open file).
  file.writer.Close();
  if (!platform::RenameFile(originalPath, file.sourcePath)) {
    FailedMoveAside(file, originalPath, report);
    return;
  }
  FailedMove(file, report);
}

// The directory lock of a commit, kept from one file to the next of the
// same directory.
struct HeldDirectory {
  platform::DirectoryLock lock;
  std::string directory;
  bool held = false;
};

// Moves the original of a synced file to its backup and the new file to the
// original's name, holding the directory's lock, so that runs over the same
// files never interleave their steps. The new file stays held by this run
// until it is in place. False when a failure leaves the run failed.
bool PutInPlace(PendingFile& file, bool synced, HeldDirectory& locked, CommitReport& report) {
  if (!synced) {
    file.writer.Close();
    platform::RemoveFile(file.newPath);
    ReportUnchanged(report.out, file.shownPath, "\nError writing file:\t%s\n");
    return false;
  }
  const std::string directory = file.sourcePath.substr(0, NameStart(file.sourcePath));
  platform::DirectoryLock::Result taken = platform::DirectoryLock::Result::Held;
  if (!locked.held || locked.directory != directory) {
    taken = locked.lock.Acquire(directory, kLockWaitMilliseconds);
    locked.held = taken == platform::DirectoryLock::Result::Held;
    locked.directory = directory;
  }
  if (taken == platform::DirectoryLock::Result::Busy) {
    file.writer.Close();
    platform::RemoveFile(file.newPath);
    std::fprintf(report.out,
                 "\nSkipped file %s: another run of xbfmt holds its directory; it is left as it "
                 "is.\n",
                 file.shownPath.c_str());
    return true;
  }
  // Checked again now that no other run can move it.
  platform::FileStamp now;
  if (!platform::GetFileStamp(file.sourcePath, now)) {  // deleted meanwhile: nothing to move
    file.writer.Close();
    platform::RemoveFile(file.newPath);
    std::fprintf(report.out, "\nError renaming file:\t%s\n", file.shownPath.c_str());
    report.anyFailed = true;
    return true;
  }
  if (file.haveStamp && !StillAsStamped(now, file.stamp)) {
    file.writer.Close();
    platform::RemoveFile(file.newPath);
    ReportChanged(file, report.out);
    return true;
  }
  // From here the original is moved; another name of it stays as it was.
  if (file.haveStamp && file.stamp.links > 1) Moved.Add(file.stamp);
  // The new text steps aside to a name no later run replaces: from the swap
  // on, that name may hold the original.
  std::string asidePath;
  if (!PutAside(file.newPath, file.sourcePath, false, asidePath)) {
    file.writer.Close();
    platform::RemoveFile(file.newPath);
    FailedMove(file, report);
    return true;
  }
  switch (platform::ExchangeFiles(asidePath, file.sourcePath)) {
    case platform::ExchangeResult::Done:
      ExchangeInPlace(file, asidePath, report);
      break;
    case platform::ExchangeResult::Unsupported:
      LinkInPlace(file, asidePath, report);
      break;
    case platform::ExchangeResult::Failed:
      platform::RemoveFile(asidePath);
      FailedMove(file, report);
      break;
  }
  // The data was synced and checked; the close releases the hold.
  file.writer.Close();
  return true;
}

}  // namespace

namespace {

// The threads that sync a batch: the waits for the disk of many files
// overlap, and the file system can take them in fewer journal commits.
int SyncThreads = 1;

// The syncs of one batch on the pool: how many are not yet done.
struct SyncGroup {
  size_t left = 0;
};

// Threads that sync the files of a batch, started with the first batch
// that needs them: a batch then costs no thread of its own.
class SyncPool {
 public:
  explicit SyncPool(int threads) {
    try {
      for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to spare: those made sync, or without one Submit does.
    }
  }
  ~SyncPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  SyncPool(const SyncPool&) = delete;
  SyncPool& operator=(const SyncPool&) = delete;

  // Syncs the file on a thread of the pool; `file.synced` tells the outcome
  // once Wait(group) has returned.
  void Submit(PendingFile& file, SyncGroup& group) {
    if (threads_.empty()) {
      file.synced = file.writer.Sync();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++group.left;
      queue_.push_back({&file, &group});
    }
    wake_.notify_one();
  }
  // Returns when every file submitted with `group` is synced.
  void Wait(SyncGroup& group) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return group.left == 0; });
  }

 private:
  struct Job {
    PendingFile* file;
    SyncGroup* group;
  };

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      const Job job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      const bool synced = job.file->writer.Sync();
      lock.lock();
      job.file->synced = synced;
      if (--job.group->left == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
std::unique_ptr<SyncPool> Syncers;

using PendingFiles = std::vector<std::unique_ptr<PendingFile>>;

// Syncs every file of `files`, `synced[i]` telling whether files[i] is on
// the disk: all at once on the sync threads, whose waits for the disk
// overlap and meet in fewer journal commits (a file synced as soon as it is
// finished makes a commit of its own). The order of the syncs changes
// nothing the run writes.
void SyncAll(const PendingFiles& files, std::vector<char>& synced) {
  if (SyncThreads <= 1 || files.size() <= 1) {
    for (size_t i = 0; i < files.size(); ++i) synced[i] = files[i]->writer.Sync();
    return;
  }
  if (!Syncers) Syncers = std::make_unique<SyncPool>(SyncThreads);
  SyncGroup group;
  for (const std::unique_ptr<PendingFile>& file : files) Syncers->Submit(*file, group);
  Syncers->Wait(group);
  for (size_t i = 0; i < files.size(); ++i) synced[i] = files[i]->synced;
}

// Closes the hidden files of `files` from `from` on, which no commit came
// to, and removes them: their originals stay as they are.
void DropUntouched(PendingFiles& files, size_t from) {
  for (size_t i = from; i < files.size(); ++i) {
    files[i]->writer.Close();
    platform::RemoveFile(files[i]->newPath);
  }
  files.clear();
}

// A batch of finished files put in place on a thread of its own while the
// run goes on with the next files. A run that commits each batch itself
// writes this batch's messages after those of its files and before those of
// the next files, so whatever the run writes meanwhile is held back.
struct Batch {
  PendingFiles files;
  std::string before;  // the run's messages since the batch before, held back
  bool beforeWritten = false;
  SyncGroup syncs;
  platform::MemoryStream said;  // the commit's messages
  // Set by the committer, read once `done`.
  bool done = false;
  bool ok = true;  // false: the run ends after this batch
  bool anyFailed = false;
  size_t untouched = 0;  // the files from here on were left as they were
  std::exception_ptr halted;  // what ended the commit half way
};

// The thread that puts the batches in place, one after the other, each once
// its files are synced. After a batch that ends the run, the later ones are
// left alone.
class Committer {
 public:
  Committer() : thread_([this] { Work(); }) {}
  ~Committer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void Queue(Batch& batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&batch);
    }
    wake_.notify_one();
  }
  bool Done(const Batch& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    return batch.done;
  }
  void Wait(const Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return batch.done; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      Batch* batch = queue_.front();
      queue_.pop_front();
      const bool ended = ended_;
      lock.unlock();
      if (!ended) Commit(*batch);
      lock.lock();
      if (!batch->ok) ended_ = true;
      batch->done = true;
      done_.notify_all();
    }
  }

  // As CommitPendingFiles, with the syncs started when the batch was handed
  // over.
  static void Commit(Batch& batch) {
    Syncers->Wait(batch.syncs);
    CommitReport report{batch.said.stream()};
    HeldDirectory locked;
    try {
      for (; batch.untouched < batch.files.size(); ++batch.untouched) {
        PendingFile& file = *batch.files[batch.untouched];
        if (!PutInPlace(file, file.synced, locked, report)) batch.ok = false;
      }
    } catch (...) {
      // Memory running out: the file at hand is left as the failure left
      // it, the later ones as they were, and the run ends.
      batch.halted = std::current_exception();
      batch.ok = false;
      ++batch.untouched;
    }
    batch.anyFailed = report.anyFailed;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Batch*> queue_;
  bool stopping_ = false;
  bool ended_ = false;
  std::thread thread_;
};

// The batches handed to the committer, oldest first, until their messages
// are written out.
std::deque<std::unique_ptr<Batch>> InFlight;
std::unique_ptr<Committer> Committing;

// A batch put in place in the background ended the run (a file's data did
// not reach the disk): the run ends as a run that commits each batch itself
// ends after that batch. Nothing after it is written; the later files are
// left as they were, their hidden files removed, and so is the file being
// rewritten, which that run never came to.
[[noreturn]] void EndAfterFailedBatch() {
  Committing.reset();  // the later batches are left alone
  for (const std::unique_ptr<Batch>& batch : InFlight) {
    Syncers->Wait(batch->syncs);
    DropUntouched(batch->files, batch->untouched);
  }
  InFlight.clear();
  DropUntouched(Pending, 0);
  PendingBytes = 0;
  if (InProgress.newPath && !InProgress.newPath->empty()) platform::RemoveFile(*InProgress.newPath);
  InProgress = {};
  if (Deferred.set && !Deferred.newPath.empty()) platform::RemoveFile(Deferred.newPath);
  Deferred = {};
  Prefetch.reset();
  std::string later;
  TakeRunMessages(later);  // never written
  SetRunCleanup(nullptr);
  ExitRun(ExitStatus::Failure);
}

// Writes out, in order, the messages of the batches in front and of the run
// between them, as far as their commits are done, waiting for the oldest
// while more than `keep` remain; once none remains, the run's messages go
// out as they come again. Ends the run where a batch's commit ended it.
void WriteOutBatches(size_t keep) {
  FILE* const out = MessageDestination();
  while (!InFlight.empty()) {
    Batch& batch = *InFlight.front();
    if (!batch.beforeWritten) {
      std::fwrite(batch.before.data(), 1, batch.before.size(), out);
      std::string().swap(batch.before);
      batch.beforeWritten = true;
    }
    if (!Committing->Done(batch)) {
      if (InFlight.size() <= keep) return;
      Committing->Wait(batch);
    }
    std::string said;
    if (!batch.said.Close(said)) NoteLostMessages();
    std::fwrite(said.data(), 1, said.size(), out);
    if (batch.halted) {
      try {
        std::rethrow_exception(batch.halted);
      } catch (const std::exception& error) {
        std::fprintf(out, "\nProgram halted: %s.\n", error.what());
      } catch (...) {
      }
    }
    if (batch.anyFailed) AnyFileFailed = true;
    if (!batch.ok) EndAfterFailedBatch();
    InFlight.pop_front();
  }
  std::string held;
  TakeRunMessages(held);
  std::fwrite(held.data(), 1, held.size(), out);
}

// Hands the waiting files to the committer, to be synced and put in place
// while the run goes on. False where that is not done, and the run commits
// them itself: a run one file at a time, a quiet run (which keeps or drops
// each file's messages as a whole), a run that draws progress marks, or no
// memory stream to hold the messages in.
bool CommitInBackground() {
  if (!Prefetch || SyncThreads <= 1 || IsQuietRun() || ShowProgressMarks()) return false;
  auto batch = std::make_unique<Batch>();
  if (!batch->said.Open()) return false;
  try {
    if (!Committing) Committing = std::make_unique<Committer>();
    if (!Syncers) Syncers = std::make_unique<SyncPool>(SyncThreads);
  } catch (const std::system_error&) {
    return false;  // no thread to spare
  }
  WriteOutBatches(1);
  TakeRunMessages(batch->before);
  batch->files.swap(Pending);
  PendingBytes = 0;
  // The syncs start now, while the batch before is put in place.
  for (const std::unique_ptr<PendingFile>& file : batch->files) Syncers->Submit(*file, batch->syncs);
  Committing->Queue(*batch);
  InFlight.push_back(std::move(batch));
  // Nowhere to hold the run's messages: they wait for the batches instead.
  if (!HoldRunMessages()) WriteOutBatches(0);
  return true;
}

}  // namespace

void SetSyncThreads(int threads) { SyncThreads = threads < 1 ? 1 : threads; }

void WaitForCommits() { WriteOutBatches(0); }

bool CommitPendingFiles() {
  // The batches before the waiting files come first, with their messages.
  WriteOutBatches(0);
  if (Pending.empty()) return true;
  bool ok = true;
  // The writeback of every file was started when it was finished, so the
  // disk takes the whole batch at once and each Sync has little to wait for.
  // All are synced before any is put in place; each stays open, and so held
  // by this run, until it is in place.
  std::vector<char> synced(Pending.size(), 0);
  SyncAll(Pending, synced);
  CommitReport report{MessageStream};
  HeldDirectory locked;
  for (size_t i = 0; i < Pending.size(); ++i) {
    if (!PutInPlace(*Pending[i], synced[i], locked, report)) ok = false;
  }
  if (report.anyFailed) AnyFileFailed = true;
  Pending.clear();
  PendingBytes = 0;
  return ok;
}

namespace {

// What every end of the run does first: the file half rewritten is dropped,
// the finished ones are put in place.
bool FinishFiles() {
  // The workers stop first: they read the run's settings, which do not
  // outlive the end of the run.
  Prefetch.reset();
  DropFileInProgress();
  const bool committed = CommitPendingFiles();
  Committing.reset();
  return committed && !AnyFileFailed;
}

}  // namespace

std::unique_ptr<Prefetcher> Prefetch;

listing::ListingTarget ListingTargetFor(LineSink& lines, listing::ListingHost* host) {
  const std::string_view prefix(Settings.DirectivePrefix, strnlen(Settings.DirectivePrefix, 2));
  return listing::ListingTarget{lines, prefix, host, {Settings.dialect == Dialect::Vfp},
                                &BreakRequested};
}

namespace {

// Writes a worker's text into the new file, and tells again what its
// formatter told, in the order it told it: the run then reads as if it had
// formatted the file itself. An interrupt since is taken before the first
// line.
void WritePrepared(const PreparedFile& prepared, platform::FileWriter& writer,
                   FormatResult& result, bool& written, bool& same) {
  if (BreakRequested) {
    result = FormatResult{};
    result.interrupted = true;
    return;
  }
  MessageReporter reporter;
  const bool marks = ShowProgressMarks();
  int64_t shown = 0;
  auto marksUpTo = [&](int64_t lines) {
    for (; marks && shown < lines; ++shown) reporter.LineRead();
  };
  for (const PreparedFile::Warning& warning : prepared.warnings) {
    marksUpTo(warning.linesRead);
    reporter.KeywordAssigned(warning.keyword, warning.line);
  }
  marksUpTo(prepared.linesRead);
  result = prepared.result;
  same = prepared.same;
  if (!same && !prepared.madeAhead) {
    OutputFile output(writer, kLineBufferSize, &Buffers);
    output.Put(prepared.text);
    written = output.Flush();
  }
}

}  // namespace

void WriteAhead(const std::string& sourcePath, const platform::FileReader& source,
                PreparedFile& prepared) {
  platform::FileWriter& writer = prepared.writer;
  // The workers make files of different names at once: while the file
  // system waits for its journal in one make (the syncs of a batch commit it
  // again and again), the others go on.
  const bool created = CreateNewFile(sourcePath, writer, prepared.newPath);
  if (!created) {
    prepared.newPath.clear();
    return;
  }
  if (prepared.same) {
    // The run makes the new file before it knows the text is the old one,
    // and then removes it.
    writer.Close();
    platform::RemoveFile(prepared.newPath);
    prepared.newPath.clear();
    prepared.madeAhead = true;
    return;
  }
  const bool made =
      writer.GetId(prepared.newDevice, prepared.newInode) && writer.CopyPermissionsFrom(source) &&
      writer.Write(prepared.text.data(), prepared.text.size()) &&
      (!prepared.result.keepFileTime || writer.SetModifyTime(prepared.stamp.modified));
  if (!made) {
    writer.Close();
    platform::RemoveFile(prepared.newPath);
    prepared.newPath.clear();
    return;
  }
  // The disk starts on it now, so the sync of its batch has little to wait for.
  writer.StartWriteBackOfAll();
  std::string().swap(prepared.text);  // on the disk now
  prepared.madeAhead = true;
}

void (*AfterSourceOpened)(const std::string& sourcePath) = nullptr;
void (*AfterNewFileMade)() = nullptr;

void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath) {
  SetRunCleanup(FinishFiles);
  std::fprintf(MessageStream, "\nProcessing file %s...", shownPath.c_str());

  // Held open by another program, or marked read-only (on Windows): reported
  // and left as it is, and the run goes on, to end as failed.
  if (const char* refusal = platform::RewriteRefusal(sourcePath)) {
    std::fprintf(MessageStream, "\nSkipped file %s: it %s; it is left as it is.\n",
                 shownPath.c_str(), refusal);
    AnyFileFailed = true;
    return;
  }
  // A worker may have formatted the file already, and made its new file: its
  // work is used when the file is still the one it read.
  std::unique_ptr<PreparedFile> prepared = Prefetch ? Prefetch->Take(sourcePath) : nullptr;
  if (prepared && prepared->madeAhead) {
    platform::FileStamp now;
    if (!platform::GetFileStamp(sourcePath, now) || !StillAsStamped(now, prepared->stamp))
      prepared.reset();
  }
  const bool ahead = prepared && prepared->madeAhead;
  auto file = std::make_unique<PendingFile>();
  file->sourcePath = sourcePath;
  file->backupPath = backupPath;
  file->shownPath = shownPath;
  platform::FileReader reader;
  if (ahead) {
    file->haveStamp = true;
    file->stamp = prepared->stamp;
  } else {
    if (!reader.Open(sourcePath)) {
      // A file deleted since the list was made cannot be moved either: that
      // failure is reported and the run goes on with the next file.
      if (!platform::FileExists(sourcePath)) {
        std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
        AnyFileFailed = true;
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
    file->haveStamp = reader.GetStamp(file->stamp);
    if (AfterSourceOpened) AfterSourceOpened(sourcePath);
  }

  InProgressGuard inProgress(file->shownPath, file->newPath);
  platform::FileWriter& writer = file->writer;
  bool permissionsKept = true;
  if (ahead) {
    // Made, written and synced by the worker; held by this run from now on.
    writer.Swap(prepared->writer);
    file->newPath.swap(prepared->newPath);
    file->newDevice = prepared->newDevice;
    file->newInode = prepared->newInode;
  } else {
    bool created = CreateNewFile(sourcePath, writer, file->newPath);
    if (!created && (!Pending.empty() || Prefetch)) {
      // The waiting files, and those made ahead, may hold the last free
      // descriptors: put the first in place, give up the others, and try
      // again.
      if (Prefetch) Prefetch->DropAhead();
      if (!CommitPendingFiles()) ExitRun(ExitStatus::Failure);
      created = CreateNewFile(sourcePath, writer, file->newPath);
    }
    if (!created) {
      // No file can be made beside it (a read-only directory, say): nothing
      // has been touched, and the run goes on, to end as failed.
      inProgress.Release();
      ReportUnchanged(MessageStream, shownPath, "\nError opening file:\t%s\n");
      AnyFileFailed = true;
      return;
    }
    if (AfterNewFileMade) AfterNewFileMade();
    writer.GetId(file->newDevice, file->newInode);
    // The rewritten file keeps the original's permission bits (and, where
    // allowed, its owner), so an executable or group-writable file stays so.
    // They are set before any text is written; until then the file is its
    // owner's alone.
    permissionsKept = writer.CopyPermissionsFrom(reader);
  }

  FormatResult result;
  bool written = true;
  bool same = false;
  // A text formatted ahead is used when the file is still the one its worker
  // read.
  if (prepared && !ahead && !(file->haveStamp && prepared->stamp == file->stamp)) prepared.reset();
  try {
    if (prepared) {
      WritePrepared(*prepared, writer, result, written, same);
    } else {
      // Only a file of many chunks is worth the threads; its bytes are then
      // handed to the file on a thread of their own as well.
      const bool threads =
          file->haveStamp && file->stamp.size > static_cast<int64_t>(4 * Formatter::kChunkBytes) &&
          FileWorkers(Options.jobs) > 1;
      // The rewrites make their bytes at a few hundred MB/s, which the run's
      // thread writes in passing; the indentation alone makes them about as
      // fast as the file takes them, and blocks in hand keep the run from
      // waiting for it.
      std::optional<WriteBehind> behind;
      if (threads && !Settings.AnyRewrite()) behind.emplace(writer);
      SameBytes compared(reader, behind ? static_cast<platform::ByteSink&>(*behind) : writer);
      OutputFile output(compared.sink(), kLineBufferSize, &Buffers);
      MessageReporter reporter;
      FileDirectives directives(*file);
      Formatter formatter(Settings, CurrentRun, &directives, &reporter, ShowProgressMarks());
      formatter.StopOn(&BreakRequested);
      formatter.UseBuffers(&Buffers);
      formatter.UseRewriter(&Rewriters);
      if (threads) formatter.UseThreads(FileWorkers(Options.jobs));
      result = formatter.Run(compared.source(), output);
      written = output.Flush();
      same = compared.Same();
      if (behind) written = behind->Finish() && written;
    }
  } catch (const FatalError&) {
    inProgress.Defer();
    throw;
  } catch (const FileListOutOfMemory&) {
    inProgress.Defer();
    throw;
  }
  reader.Close();

  const bool interrupted = result.interrupted || BreakRequested;
  if (interrupted || result.readFailed || !written) {
    // The original stays as it is, and so does its old backup.
    inProgress.Release();
    writer.Close();
    if (!file->newPath.empty()) platform::RemoveFile(file->newPath);
    if (!interrupted) {
      FailUnchanged(shownPath, result.readFailed ? "\nError reading file:\t%s\n"
                                                 : "\nError writing file:\t%s\n");
    }
    // A file left as it was is never said to have lines indented.
    result.lineCount = 0;
  } else if (same) {
    // The new text is the old: the file is left untouched, its date and
    // its old backup with it.
    inProgress.Release();
    writer.Close();
    if (!file->newPath.empty()) platform::RemoveFile(file->newPath);
  } else {
    // The original's date goes on through the open file, once the last byte
    // is written (by the worker, for a file made ahead).
    const bool timeKept = ahead || !result.keepFileTime ||
                          (file->haveStamp && writer.SetModifyTime(file->stamp.modified));
    if (!timeKept)
      std::fprintf(MessageStream, "\nWarning: the date and time of %s could not be kept.\n",
                   shownPath.c_str());
    if (!permissionsKept) {
      std::fprintf(MessageStream, "\nWarning: the permissions of %s could not be kept.\n",
                   shownPath.c_str());
      AnyFileFailed = true;
    }
    if (!ahead) writer.StartWriteBackOfAll();
    PendingBytes += writer.written();
    Pending.push_back(std::move(file));
    inProgress.Release();
  }

  if (result.textBlockOpen)
    std::fprintf(MessageStream,
                 "\n\nWarning: TEXT statement started on line %" PRId64
                 ".  No matching ENDTEXT found!\n\n",
                 result.textStartLine);
  std::fprintf(MessageStream, "\t %6" PRId64 " lines indented.\n", result.lineCount);

  if ((Pending.size() >= kMaxPendingFiles || PendingBytes >= kMaxPendingBytes) &&
      !CommitInBackground() && !CommitPendingFiles())
    ExitRun(ExitStatus::Failure);
}
