// A fixed set of threads that run the tasks handed to them, first come first
// served. The caller waits for what it needs with its own flags; the pool
// tells it when any task has ended.
#ifndef XBFMT_BASE_WORKER_POOL_H_
#define XBFMT_BASE_WORKER_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // Starts up to `threads` threads: as many as the system gives, at least
  // one (std::system_error when it gives none).
  explicit WorkerPool(int threads);
  // Runs the tasks still queued, then ends the threads.
  ~WorkerPool();
  // The same, with the pool still there: a task that runs meanwhile may
  // hand it another, which runs too.
  void Close();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> task);
  // How many tasks have ended so far.
  uint64_t Ended();
  // Waits until more than `seen` tasks have ended.
  void WaitForEnded(uint64_t seen);
  // Runs one queued task on the calling thread; false when none is queued.
  bool RunOne();

 private:
  void Work();
  void Finish(std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<size_t> queuedCount_{0};  // tasks_.size(), read without the lock
  static constexpr int kSpins = 200;
  uint64_t endedCount_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

#endif  // XBFMT_BASE_WORKER_POOL_H_
