// A sink that hands what it is given to another sink on a thread of its own,
// so that the caller goes on while the system takes the bytes (for a large
// file, writing into the page cache costs about what formatting it does on
// one core). The bytes reach the other sink whole and in their order; a
// write that failed there makes every later Write, and Finish, fail.
#ifndef XBFMT_BASE_WRITE_BEHIND_H_
#define XBFMT_BASE_WRITE_BEHIND_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

class WriteBehind : public platform::ByteSink {
 public:
  // Up to `buffers` blocks of `blockSize` bytes wait for the other sink.
  explicit WriteBehind(platform::ByteSink& inner, size_t blockSize = 1 << 19, int buffers = 4);
  // Waits for what is still owed to the other sink.
  ~WriteBehind() override;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Copies the bytes; false once a write to the other sink has failed.
  bool Write(const char* data, size_t size) override;
  // Passed on in its place among the writes.
  void HoldWriteBack(bool held) override;
  // Waits until the other sink has every byte; false when a write failed.
  bool Finish();

 private:
  // A filled block (or a change of the hold, without a block).
  struct Order {
    std::string* block;
    bool held;
  };
  void Hand(Order order);
  void HandCurrent();
  void Work();

  platform::ByteSink& inner_;
  const size_t blockSize_;
  const size_t maxBlocks_;
  std::deque<std::string> blocks_;  // deque: a block added never moves the others
  std::string* current_ = nullptr;  // being filled by the caller
  std::mutex mutex_;
  std::condition_variable work_;  // an order is queued, or the end
  std::condition_variable done_;  // a block is free again, or the queue is empty
  std::deque<Order> queue_;
  std::vector<std::string*> free_;
  // free_.size() and queue_.size(), read without the lock while spinning.
  std::atomic<size_t> freeCount_{0};
  std::atomic<size_t> queuedCount_{0};
  bool busy_ = false;    // the thread is at an order
  bool failed_ = false;  // a write to the other sink failed
  bool closing_ = false;
  std::thread thread_;  // not joinable when none could be made: writes go through here
};

#endif  // XBFMT_BASE_WRITE_BEHIND_H_
