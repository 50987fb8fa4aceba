/*
 * Moves blocks in a circle between the caller and one writing thread. Write fills a free block and
 * HandCurrent puts it in the ring; Work takes the oldest, writes it with the lock released and
 * puts it back on the free list. The mutex guards both lists and the flags, while current_ belongs
 * to the caller alone. Calls must come from one thread at a time, and a failure shows up in a
 * later Write or in Finish.
 */
#include "base/write_behind.h"

#include <system_error>
#include <utility>

namespace {

// The other side is usually back within microseconds: waking a sleeping
// thread costs more than a short spin.
template <class F>
void SpinUntil(F&& ready) {
  constexpr int kSpins = 200;
  for (int spin = 0; spin < kSpins && !ready(); ++spin) std::this_thread::yield();
}

}  // namespace

WriteBehind::WriteBehind(platform::ByteSink& inner, size_t blockSize, int buffers)
    : inner_(inner),
      blockSize_(blockSize < 1 ? 1 : blockSize),
      maxBlocks_(static_cast<size_t>(buffers < 2 ? 2 : buffers)),
      queue_(maxBlocks_) {
  // Room for every block there can be, so returning one to the free list never allocates.
  free_.reserve(maxBlocks_);
  blocks_.resize(2);
  for (std::string& block : blocks_) free_.push_back(&block);
  freeCount_.store(free_.size());
  try {
    // Started last: the free list above is filled without the lock.
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: every write goes through on the caller's thread.
  }
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  HandCurrent();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Everything is written before closing_ is set; a failure met here is not reported, so call
    // Finish first to learn of it.
    Drain(lock);
    closing_ = true;
  }
  work_.notify_one();
  thread_.join();
}

bool WriteBehind::Write(const char* data, size_t size) {
  if (!thread_.joinable()) return inner_.Write(data, size);
  while (size > 0) {
    if (!current_) {
      // A block is added only when the caller would wait for one: a sink that
      // keeps up needs no more than two.
      if (freeCount_.load(std::memory_order_acquire) == 0 && blocks_.size() < maxBlocks_) {
        blocks_.emplace_back();
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(&blocks_.back());
        freeCount_.store(free_.size(), std::memory_order_release);
      }
      SpinUntil([&] { return freeCount_.load(std::memory_order_acquire) > 0; });
      std::unique_lock<std::mutex> lock(mutex_);
      // The spin may give up early, so this wait decides. Blocks come back even after a failure,
      // so it cannot hang on one.
      done_.wait(lock, [&] { return failed_ || !free_.empty(); });
      if (failed_) {
        Rethrow(lock);
        return false;
      }
      current_ = free_.back();
      free_.pop_back();
      freeCount_.store(free_.size(), std::memory_order_relaxed);
      current_->clear();
      // The block is sized once, on its first use.
      if (current_->capacity() < blockSize_) current_->reserve(blockSize_);
    }
    // Never 0, since a full block is handed over at once. With blocks of 8, a write of 11 bytes
    // hands over 8 and leaves 3 in the next block.
    const size_t room = blockSize_ - current_->size();
    const size_t n = size < room ? size : room;
    current_->append(data, n);
    data += n;
    size -= n;
    if (current_->size() == blockSize_) HandCurrent();
  }
  // Success means the bytes were copied; the failure told here may come from a block handed over
  // earlier.
  std::unique_lock<std::mutex> lock(mutex_);
  Rethrow(lock);
  return !failed_;
}

void WriteBehind::HoldWriteBack(bool held) {
  if (thread_.joinable()) {
    HandCurrent();
    std::unique_lock<std::mutex> lock(mutex_);
    Drain(lock);
  }
  // The thread is idle until the next block: the other sink is this thread's.
  inner_.HoldWriteBack(held);
}

bool WriteBehind::Finish() {
  if (!thread_.joinable()) return true;
  HandCurrent();
  std::unique_lock<std::mutex> lock(mutex_);
  Drain(lock);
  Rethrow(lock);
  return !failed_;
}

void WriteBehind::Drain(std::unique_lock<std::mutex>& lock) {
  // busy_ counts too: the last block has left the queue while it is still being written.
  done_.wait(lock, [&] { return queued_.load(std::memory_order_relaxed) == 0 && !busy_; });
}

void WriteBehind::Rethrow(std::unique_lock<std::mutex>& lock) {
  if (!error_) return;
  // Cleared so that it is thrown once; failed_ stays set, and later calls return false instead.
  std::exception_ptr error = std::exchange(error_, nullptr);
  lock.unlock();
  std::rethrow_exception(error);
}

void WriteBehind::HandCurrent() {
  if (!current_) return;
  std::string* block = current_;
  current_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (block->empty()) {
      free_.push_back(block);
      freeCount_.store(free_.size(), std::memory_order_release);
      return;
    }
    const size_t queued = queued_.load(std::memory_order_relaxed);
    // The ring cannot overflow, having a slot for each block. With 4 slots, head 3 and 2 queued,
    // the block goes to slot 1.
    queue_[(queueHead_ + queued) % queue_.size()] = block;
    queued_.store(queued + 1, std::memory_order_release);
  }
  work_.notify_one();
}

void WriteBehind::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queued_.load(std::memory_order_relaxed) == 0 && !closing_) {
      lock.unlock();
      SpinUntil([&] { return queued_.load(std::memory_order_acquire) > 0; });
      lock.lock();
    }
    work_.wait(lock, [&] { return closing_ || queued_.load(std::memory_order_relaxed) > 0; });
    const size_t queued = queued_.load(std::memory_order_relaxed);
    // Reached only when closing with an empty queue, so queued blocks are still taken first.
    if (queued == 0) return;
    std::string* const block = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queue_.size();
    queued_.store(queued - 1, std::memory_order_relaxed);
    busy_ = true;
    // After a failure the remaining blocks are only recycled, so no bytes follow the gap.
    const bool skip = failed_;
    lock.unlock();
    bool ok = true;
    std::exception_ptr error;
    if (!skip) {
      try {
        ok = inner_.Write(block->data(), block->size());
      } catch (...) {
        // An exception leaving the thread's function would end the program, so it is kept for the
        // caller.
        error = std::current_exception();
        ok = false;
      }
    }
    lock.lock();
    if (!ok) failed_ = true;
    if (error && !error_) error_ = error;
    free_.push_back(block);
    freeCount_.store(free_.size(), std::memory_order_release);
    busy_ = false;
    done_.notify_one();
  }
}
