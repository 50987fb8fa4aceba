// Formatting ahead on worker threads: while the files of a run are put in
// place one after another, the next ones are read, formatted, and written
// into their hidden new files, which are synced. The messages, and every
// step that touches a file the user sees (the commit, the backup), stay
// with the run's own thread, in file order; a worker's result is used only
// when the file is still the one it read, so a run writes exactly what a
// run without workers writes. A hidden file made ahead that the run does
// not take is removed, so an end of the run leaves the later files as they
// were.
#ifndef XBFMT_CLI_PREFETCH_H_
#define XBFMT_CLI_PREFETCH_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format/formatter.h"
#include "platform/file.h"
#include "platform/platform.h"

// A file formatted by a worker.
struct PreparedFile {
  platform::FileStamp stamp;  // the file as the worker read it
  std::string text;           // its new text
  bool same = false;          // the new text is the old, byte for byte
  FormatResult result;
  // What the formatter told while it ran, to be told again in order: the
  // number of lines read so far (the progress marks) and each keyword used
  // as a variable.
  struct Warning {
    int64_t linesRead;
    const char* keyword;
    int64_t line;
  };
  std::vector<Warning> warnings;
  int64_t linesRead = 0;
  // The worker made the file's hidden new file: for a new text, it holds
  // that text with the original's permissions and (when kept) date, synced,
  // open and so held until the run takes it or the result is dropped, which
  // removes it. For an unchanged text, it was made and removed again, as
  // the run would. False when the run is to make the file itself.
  bool madeAhead = false;
  std::string newPath;
  platform::FileWriter writer;
  uint64_t newDevice = 0;
  uint64_t newInode = 0;

  PreparedFile() = default;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;
  ~PreparedFile();
};

class Prefetcher {
 public:
  // `workers` threads format with `settings`, which must outlive them.
  Prefetcher(const FormatSettings& settings, int workers);
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Files a run may process next, in its order, after those queued: the
  // files of the file patterns ahead, as they are now.
  void Queue(const std::vector<std::string>& paths);
  // The files a run is about to process, in its order: those already queued
  // in that order are kept, with the files queued after them; the rest of
  // the queue is given up.
  void Expect(const std::vector<std::string>& paths);
  // The worker's result for `path`, the next of the queued files the run
  // takes (those queued before it are dropped), when one was made: waits for
  // a worker that is formatting it. Null when no worker took the file, or
  // the worker could not use what it found (a directive, a file too large to
  // hold, a read error).
  std::unique_ptr<PreparedFile> Take(const std::string& path);
  // Gives up every queued file, waiting for the workers busy with one; the
  // hidden files made ahead are removed. A directive's listing then finds
  // the disk as a run one file at a time leaves it, and descriptors held
  // ahead are free again.
  void DropAhead();

 private:
  enum class State { Waiting, Running, Done, Dropped };
  struct Entry {
    std::string path;
    State state = State::Waiting;
    size_t bytes = 0;  // memory reserved for it, then held by its result
    std::unique_ptr<PreparedFile> prepared;
  };

  void Work();
  // Reads and formats the file; null when the result cannot be used.
  std::unique_ptr<PreparedFile> Prepare(const std::string& path, size_t size, BufferPool& buffers,
                                        RewriterKeep& rewriters) const;
  // Give up the entry at the front, at the back, or the one taken out of
  // the queue (the lock held).
  void DropFront();
  void DropBack();
  void Drop(const std::shared_ptr<Entry>& entry);
  // Starts the workers once a second file has been queued (the lock held):
  // a run of one file formats it itself, without their start-up.
  void StartWorkersForMoreThanOne();

  const FormatSettings& settings_;
  const int workerCount_;
  size_t queuedEver_ = 0;  // files ever queued
  std::mutex mutex_;
  std::condition_variable work_;  // workers wait here for work
  std::condition_variable done_;  // the run waits here for a worker
  std::deque<std::shared_ptr<Entry>> entries_;
  size_t heldBytes_ = 0;  // memory of the results not yet taken, and reserved
  size_t started_ = 0;    // entries begun by a worker and not yet taken or dropped
  size_t running_ = 0;    // entries a worker is busy with
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The number of worker threads for `--jobs=N` (0: one per core), none when
// a run must go one file at a time.
int PrefetchWorkers(int jobs);
// The threads one large file's lines are spread over besides the run's own:
// past a few, the reading and writing of the file are what it waits for.
int FileWorkers(int jobs);

#endif  // XBFMT_CLI_PREFETCH_H_
