#include "cli/prefetch.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/interrupt.h"
#include "base/line_io.h"
#include "cli/messages.h"
#include "cli/safe_rewrite.h"
#include "platform/platform.h"

namespace {

// Files larger than this are formatted by the run itself, streaming: a
// worker holds a whole file and its new text in memory.
constexpr int64_t kMaxPreparedFile = 2 << 20;
// Memory for the files read and the texts made ahead, all workers together.
constexpr size_t kPrefetchBudget = 6 << 20;
// The files begun ahead and not yet taken by the run: enough for the
// workers to be making the next folder's files while the run puts a batch
// in place in this one (the two would wait for each other on the folder);
// each may hold a descriptor for its hidden file, so few enough to leave
// the run its own. A run out of descriptors gives up the files ahead.
constexpr size_t kMaxFilesAhead = 160;

// What a file and its new text take while a worker formats it.
size_t Reservation(int64_t size) { return static_cast<size_t>(size) * 2 + 4096; }

// A worker's formatter may not run a directive: a listing must see the files
// before it in place, so such a file is left to the run.
class NoDirectives : public DirectiveHandler {
 public:
  bool RunDirective(std::string_view, LineSink&) override {
    seen = true;
    return false;
  }
  bool seen = false;
};

// Keeps what the formatter tells, to be told again in order.
class RecordingReporter : public Reporter {
 public:
  explicit RecordingReporter(PreparedFile& file) : file_(file) {}
  void LineRead() override { ++file_.linesRead; }
  void KeywordAssigned(const char* keyword, int64_t line) override {
    file_.warnings.push_back({file_.linesRead, keyword, line});
  }

 private:
  PreparedFile& file_;
};

}  // namespace

PreparedFile::~PreparedFile() {
  if (newPath.empty()) return;
  writer.Close();
  platform::RemoveFile(newPath);
}

Prefetcher::Prefetcher(const FormatSettings& settings, int workers)
    : settings_(settings), workerCount_(workers) {}

void Prefetcher::StartWorkersForMoreThanOne() {
  if (!workers_.empty() || queuedEver_ < 2) return;
  try {
    for (int k = 0; k < workerCount_; ++k) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: the workers made go on, and the run formats
    // whatever none of them takes.
  }
}

Prefetcher::~Prefetcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void Prefetcher::Queue(const std::vector<std::string>& paths) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : paths) {
      auto entry = std::make_shared<Entry>();
      entry->path = path;
      entries_.push_back(std::move(entry));
    }
    queuedEver_ += paths.size();
    StartWorkersForMoreThanOne();
  }
  work_.notify_all();
}

void Prefetcher::Expect(const std::vector<std::string>& paths) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The files already queued ahead, in the same order, are kept; from the
    // first that differs on, the queue is given up and made anew.
    size_t next = 0;
    if (!paths.empty()) {
      auto at = std::find_if(entries_.begin(), entries_.end(),
                             [&](const std::shared_ptr<Entry>& e) { return e->path == paths[0]; });
      size_t k = static_cast<size_t>(at - entries_.begin());
      while (next < paths.size() && k < entries_.size() && entries_[k]->path == paths[next]) {
        ++next;
        ++k;
      }
      if (next > 0 && next < paths.size()) {
        while (entries_.size() > k) DropBack();
      } else if (next == 0) {
        while (!entries_.empty()) DropBack();
      }
    }
    for (; next < paths.size(); ++next) {
      auto entry = std::make_shared<Entry>();
      entry->path = paths[next];
      entries_.push_back(std::move(entry));
      ++queuedEver_;
    }
    StartWorkersForMoreThanOne();
  }
  work_.notify_all();
}

void Prefetcher::DropFront() {
  const std::shared_ptr<Entry> entry = entries_.front();
  entries_.pop_front();
  Drop(entry);
}

void Prefetcher::DropBack() {
  const std::shared_ptr<Entry> entry = entries_.back();
  entries_.pop_back();
  Drop(entry);
}

void Prefetcher::Drop(const std::shared_ptr<Entry>& entry) {
  if (entry->state != State::Waiting) --started_;
  if (entry->state == State::Running) {
    entry->state = State::Dropped;  // its worker gives the memory back
    return;
  }
  heldBytes_ -= entry->bytes;
  entry->state = State::Dropped;
  entry->prepared.reset();
}

std::unique_ptr<PreparedFile> Prefetcher::Take(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const std::shared_ptr<Entry>& e) { return e->path == path; });
  if (found == entries_.end()) return nullptr;
  const size_t before = static_cast<size_t>(found - entries_.begin());
  for (size_t k = 0; k < before; ++k) DropFront();
  const std::shared_ptr<Entry> entry = entries_.front();
  // Every file before it is taken, so no worker is busy: one is about to
  // begin it. An interrupt, which no worker hears at once, ends the wait.
  while (entry->state == State::Waiting && !workers_.empty() && !BreakRequested)
    done_.wait_for(lock, std::chrono::milliseconds(5));
  if (entry->state == State::Waiting) {
    DropFront();  // the run formats it itself, at once
    return nullptr;
  }
  done_.wait(lock, [&] { return entry->state != State::Running; });
  std::unique_ptr<PreparedFile> prepared = std::move(entry->prepared);
  DropFront();
  work_.notify_one();  // room ahead again
  return prepared;
}

void Prefetcher::DropAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!entries_.empty()) DropFront();
  done_.wait(lock, [&] { return running_ == 0; });
}

void Prefetcher::Work() {
  // The worker's line buffers and rewriter, reused from file to file.
  BufferPool buffers;
  RewriterKeep rewriters;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<Entry> entry;
    work_.wait(lock, [&] {
      if (stopping_ || BreakRequested) return true;
      if (started_ >= kMaxFilesAhead) return false;
      for (const std::shared_ptr<Entry>& e : entries_) {
        if (e->state == State::Waiting) {
          entry = e;
          return true;
        }
      }
      return false;
    });
    if (stopping_ || BreakRequested || !entry) return;
    entry->state = State::Running;
    ++started_;
    ++running_;
    done_.notify_all();  // the run may be waiting for this file to begin
    lock.unlock();

    // The size decides whether the file is held at all, and how much of the
    // budget it takes; one that does not fit now is left to the run.
    platform::FileStamp stamp;
    const bool known = platform::GetFileStamp(entry->path, stamp) && stamp.size <= kMaxPreparedFile;
    const size_t reserved = known ? Reservation(stamp.size) : 0;
    bool fits = false;
    lock.lock();
    if (known && entry->state == State::Running &&
        (heldBytes_ == 0 || heldBytes_ + reserved <= kPrefetchBudget)) {
      heldBytes_ += reserved;
      entry->bytes = reserved;
      fits = true;
    }
    lock.unlock();

    std::unique_ptr<PreparedFile> prepared =
        fits ? Prepare(entry->path, stamp.size, buffers, rewriters) : nullptr;

    lock.lock();
    if (entry->state == State::Dropped) {
      heldBytes_ -= entry->bytes;
      entry->bytes = 0;
      // Its hidden file goes before the run hears that the worker is done.
      lock.unlock();
      prepared.reset();
      lock.lock();
    } else {
      entry->prepared = std::move(prepared);
      entry->state = State::Done;
    }
    --running_;
    done_.notify_all();
  }
}

std::unique_ptr<PreparedFile> Prefetcher::Prepare(const std::string& path, size_t size,
                                                  BufferPool& buffers,
                                                  RewriterKeep& rewriters) const {
  try {
    auto file = std::make_unique<PreparedFile>();
    platform::FileReader reader;
    if (!reader.Open(path) || !reader.IsRegular() || !reader.GetStamp(file->stamp) ||
        file->stamp.size != static_cast<int64_t>(size))
      return nullptr;
    std::string original(size, '\0');
    if (size > 0 && reader.ReadAt(0, original.data(), size) != static_cast<long>(size))
      return nullptr;
    char extra;
    if (reader.ReadAt(static_cast<int64_t>(size), &extra, 1) != 0) return nullptr;  // it grew

    file->text.reserve(size + size / 8 + 64);
    platform::StringSource source(original.data(), original.size());
    platform::StringSink sink(file->text);
    NoDirectives directives;
    RecordingReporter reporter(*file);
    RunState run;
    {
      OutputFile output(sink, kLineBufferSize, &buffers);
      Formatter formatter(settings_, run, &directives, &reporter, true);
      formatter.StopOn(&BreakRequested);
      formatter.UseBuffers(&buffers);
      formatter.UseRewriter(&rewriters);
      file->result = formatter.Run(source, output);
      if (!output.Flush()) return nullptr;
    }
    if (directives.seen || file->result.interrupted || file->result.readFailed) return nullptr;
    file->same = file->text == original;
    if (!BreakRequested) WriteAhead(path, reader, *file);
    return file;
  } catch (...) {
    // Memory running out, or a failure report: the run meets it itself.
    return nullptr;
  }
}

int PrefetchWorkers(int jobs) {
  if (jobs == 1) return 0;
  if (jobs > 1) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int>(cores) : 0;
}

int FileWorkers(int jobs) {
  constexpr int kMost = 8;
  const int workers = PrefetchWorkers(jobs);
  return workers < kMost ? workers : kMost;
}
