#include "base/worker_pool.h"

#include <system_error>
#include <utility>

WorkerPool::WorkerPool(int threads) {
  threads_.reserve(static_cast<size_t>(threads > 0 ? threads : 0));
  try {
    for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: the pool works with those made, if any.
    if (threads_.empty()) throw;
  }
}

WorkerPool::~WorkerPool() { Close(); }

void WorkerPool::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Without threads (or after them) the queue is run here.
  while (RunOne()) {
  }
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    queuedCount_.store(tasks_.size(), std::memory_order_relaxed);
  }
  queued_.notify_one();
}

uint64_t WorkerPool::Ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return endedCount_;
}

void WorkerPool::WaitForEnded(uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return endedCount_ > seen; });
}

void WorkerPool::Finish(std::function<void()>& task) {
  task();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++endedCount_;
  }
  ended_.notify_all();
}

bool WorkerPool::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    queuedCount_.store(tasks_.size(), std::memory_order_relaxed);
  }
  Finish(task);
  return true;
}

void WorkerPool::Work() {
  for (;;) {
    // A task handed over soon after the last one finds the thread awake:
    // waking a sleeping thread costs more than a short spin.
    for (int spin = 0; spin < kSpins && queuedCount_.load(std::memory_order_relaxed) == 0; ++spin)
      std::this_thread::yield();
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      queuedCount_.store(tasks_.size(), std::memory_order_relaxed);
    }
    Finish(task);
  }
}
