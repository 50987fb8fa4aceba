#include "base/write_behind.h"

#include <cstring>
#include <system_error>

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
      maxBlocks_(static_cast<size_t>(buffers < 2 ? 2 : buffers)) {
  blocks_.resize(2);
  for (std::string& block : blocks_) free_.push_back(&block);
  freeCount_.store(free_.size());
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: every write goes through on the caller's thread.
  }
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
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
      done_.wait(lock, [&] { return failed_ || !free_.empty(); });
      if (failed_) return false;
      current_ = free_.back();
      free_.pop_back();
      freeCount_.store(free_.size(), std::memory_order_relaxed);
      current_->clear();
      // The block is sized once, on its first use.
      if (current_->capacity() < blockSize_) current_->reserve(blockSize_);
    }
    const size_t room = blockSize_ - current_->size();
    const size_t n = size < room ? size : room;
    current_->append(data, n);
    data += n;
    size -= n;
    if (current_->size() == blockSize_) HandCurrent();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

void WriteBehind::HoldWriteBack(bool held) {
  if (!thread_.joinable()) {
    inner_.HoldWriteBack(held);
    return;
  }
  HandCurrent();
  Hand({nullptr, held});
}

bool WriteBehind::Finish() {
  if (!thread_.joinable()) return true;
  HandCurrent();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && !busy_; });
  return !failed_;
}

void WriteBehind::HandCurrent() {
  if (!current_) return;
  std::string* block = current_;
  current_ = nullptr;
  if (block->empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(block);
    freeCount_.store(free_.size(), std::memory_order_release);
    return;
  }
  Hand({block, false});
}

void WriteBehind::Hand(Order order) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(order);
    queuedCount_.store(queue_.size(), std::memory_order_release);
  }
  work_.notify_one();
}

void WriteBehind::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !closing_) {
      lock.unlock();
      SpinUntil([&] { return queuedCount_.load(std::memory_order_acquire) > 0; });
      lock.lock();
    }
    work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Order order = queue_.front();
    queue_.pop_front();
    queuedCount_.store(queue_.size(), std::memory_order_relaxed);
    busy_ = true;
    const bool skip = failed_;
    lock.unlock();
    bool ok = true;
    if (!order.block)
      inner_.HoldWriteBack(order.held);
    else if (!skip)
      ok = inner_.Write(order.block->data(), order.block->size());
    lock.lock();
    if (!ok) failed_ = true;
    if (order.block) {
      free_.push_back(order.block);
      freeCount_.store(free_.size(), std::memory_order_release);
    }
    busy_ = false;
    done_.notify_one();
  }
}
