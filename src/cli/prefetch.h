// Formatting ahead on worker threads: while the files of a run are put in
// place one after another, the next ones are read and formatted into memory
// at once. Everything that touches the disk or the messages stays with the
// run's own thread, in file order; a worker's result is used only when the
// file is still the one it read, so a run writes exactly what a run without
// workers writes.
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
};

class Prefetcher {
 public:
  // `workers` threads format with `settings`, which must outlive them.
  Prefetcher(const FormatSettings& settings, int workers);
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // The files a run is about to process, in its order.
  void Queue(const std::vector<std::string>& paths);
  // The worker's result for `path`, the next of the queued files the run
  // takes (those queued before it are dropped), when one was made: waits for
  // a worker that is formatting it. Null when no worker took the file, or
  // the worker could not use what it found (a directive, a file too large to
  // hold, a read error).
  std::unique_ptr<PreparedFile> Take(const std::string& path);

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
  std::unique_ptr<PreparedFile> Prepare(const std::string& path, size_t size) const;
  // Gives up the entry at the front (the lock held).
  void DropFront();

  const FormatSettings& settings_;
  std::mutex mutex_;
  std::condition_variable work_;  // workers wait here for work
  std::condition_variable done_;  // the run waits here for a worker
  std::deque<std::shared_ptr<Entry>> entries_;
  size_t heldBytes_ = 0;  // memory of the results not yet taken, and reserved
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
