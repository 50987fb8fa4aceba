// A sink that hands what it is given to another sink on a thread of its own,
// so that the caller goes on while the system takes the bytes (for a large
// file, writing into the page cache costs about what formatting it does on
// one core). The bytes reach the other sink whole and in their order; a
// write that failed there makes every later Write, and Finish, fail, and an
// exception thrown there is thrown again to the caller.
#ifndef XBFMT_BASE_WRITE_BEHIND_H_
#define XBFMT_BASE_WRITE_BEHIND_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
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
  // Passed on once the bytes before it are written; allocates nothing, so
  // that a destructor may call it.
  void HoldWriteBack(bool held) override;
  // Waits until the other sink has every byte; false when a write failed.
  bool Finish();

 private:
  void HandCurrent();
  // Waits until the thread has written every block handed to it.
  void Drain(std::unique_lock<std::mutex>& lock);
  // Throws again what the other sink threw, once.
  void Rethrow(std::unique_lock<std::mutex>& lock);
  void Work();

  platform::ByteSink& inner_;
  const size_t blockSize_;
  const size_t maxBlocks_;
  std::deque<std::string> blocks_;  // deque: a block added never moves the others
  std::string* current_ = nullptr;  // being filled by the caller
  std::mutex mutex_;
  std::condition_variable work_;  // a block is handed over, or the end
  std::condition_variable done_;  // a block is free again, or all are written
  // The blocks handed over, oldest first: a ring as large as the most blocks.
  std::vector<std::string*> queue_;
  size_t queueHead_ = 0;
  std::vector<std::string*> free_;
  // The counts of queued and free blocks, read without the lock while spinning.
  std::atomic<size_t> queued_{0};
  std::atomic<size_t> freeCount_{0};
  bool busy_ = false;    // the thread is writing a block
  bool failed_ = false;  // a write to the other sink failed
  std::exception_ptr error_;
  bool closing_ = false;
  std::thread thread_;  // not joinable when none could be made: writes go through here
};

#endif  // XBFMT_BASE_WRITE_BEHIND_H_
