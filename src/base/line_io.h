// Streaming line input and buffered output. Both keep one large buffer and
// reuse the caller's line string, so the steady state allocates nothing.
#ifndef XBFMT_BASE_LINE_IO_H_
#define XBFMT_BASE_LINE_IO_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

// The buffer size of readers and writers: big enough that the system calls
// cost little next to the work on the lines (64 KB measured clearly slower on
// a 100 MB file, 1 MB no faster), small enough to stay in the cache.
constexpr size_t kLineBufferSize = 1 << 18;

// Buffers of finished readers and writers, kept for the next ones: a run
// over many small files then neither allocates nor zeroes two fresh buffers
// per file (nor gives their pages back to the system and faults them in
// again). The content of a reused buffer is never read before it is written.
class BufferPool {
 public:
  BufferPool() { spare_.reserve(kMaxSpare); }  // giving a buffer back never allocates
  std::string Take(size_t size);
  void GiveBack(std::string& buffer);

 private:
  static constexpr size_t kMaxSpare = 4;
  std::vector<std::string> spare_;
};

// Reads lines of any length from a byte source.
class LineReader {
 public:
  // `pool`, when given, lends the buffer and takes it back.
  explicit LineReader(platform::ByteSource& source, size_t bufferSize = kLineBufferSize,
                      BufferPool* pool = nullptr);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Puts the next line into `line`, without its '\n' (a '\r' before it stays;
  // trimming removes it). False at end of input or on a read error.
  // `endsWithNewline` tells whether a '\n' ended the line.
  bool ReadLine(std::string& line, bool* endsWithNewline = nullptr);
  // Like ReadLine, but `line` views the reader's own buffer and stays valid
  // only until the next call: no copy. A line longer than the buffer grows
  // the buffer to hold it.
  // The common case, a whole line already in the buffer, is inline.
  bool NextLine(std::string_view& line, bool* endsWithNewline = nullptr) {
    const char* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    if (!nl) return NextLineAfterFill(line, endsWithNewline);
    const size_t length = static_cast<size_t>(static_cast<const char*>(nl) - start);
    line = std::string_view(start, length);
    begin_ += length + 1;
    if (endsWithNewline) *endsWithNewline = true;
    return true;
  }
  // Like ReadLine, but hands out at most `limit` bytes at a time; the rest of
  // a longer line comes back by the next calls.
  bool ReadPiece(std::string& line, size_t limit);
  bool failed() const { return failed_; }

 private:
  bool Fill();
  // NextLine when the buffer holds no '\n' after begin_.
  bool NextLineAfterFill(std::string_view& line, bool* endsWithNewline);
  // Moves the unread bytes to the front, grows a full buffer, and reads more.
  bool FillKeepingPartial();

  platform::ByteSource& source_;
  std::string buffer_;
  BufferPool* pool_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// Buffered writer of output lines. Remembers the first failure; once failed,
// further writes are dropped and failed() stays true.
class OutputFile {
 public:
  explicit OutputFile(platform::ByteSink& sink, size_t bufferSize = kLineBufferSize,
                      BufferPool* pool = nullptr);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // The line end written by EndLine: "\n" or "\r\n".
  void SetLineEnd(std::string_view lineEnd) {
    lineEnd_ = lineEnd;
    shortLineEnd_[0] = lineEnd.size() > 0 ? lineEnd[0] : '\0';
    shortLineEnd_[1] = lineEnd.size() > 1 ? lineEnd[1] : '\0';
  }
  std::string_view lineEnd() const { return lineEnd_; }

  // The common case, text that fits in the buffer, is inline: one copy.
  void Put(std::string_view text) {
    if (text.size() <= buffer_.size() - used_) {
      std::memcpy(&buffer_[used_], text.data(), text.size());
      used_ += text.size();
    } else {
      PutLarge(text);
    }
  }
  void Put(char c) {
    if (used_ == buffer_.size() && !Flush()) return;
    buffer_[used_++] = c;
  }
  // The fast paths below store a fixed number of bytes, more than they count
  // as written: the bytes past used_ are free room, overwritten later.
  void PutRepeated(std::string_view text, size_t times) {
    const size_t room = buffer_.size() - used_;
    if (text.size() == 1 && times <= kShortFill && room >= kShortFill) {
      // A few tabs or spaces, the usual indentation: one fixed-size fill.
      std::memset(buffer_.data() + used_, text[0], kShortFill);
      used_ += times;
    } else if (text.size() == 1 && times <= room) {
      std::memset(buffer_.data() + used_, text[0], times);
      used_ += times;
    } else {
      PutRepeatedLarge(text, times);
    }
  }
  void EndLine() {
    if (lineEnd_.size() <= 2 && buffer_.size() - used_ >= 2) {  // "\n" or "\r\n": one store
      std::memcpy(buffer_.data() + used_, shortLineEnd_, 2);
      used_ += lineEnd_.size();
    } else {
      Put(lineEnd_);
    }
  }
  // Writes out the buffer; false when any write has failed.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  // Flushes to make room, or writes a text larger than the buffer directly.
  void PutLarge(std::string_view text);
  void PutRepeatedLarge(std::string_view text, size_t times);

  static constexpr size_t kShortFill = 16;

  platform::ByteSink& sink_;
  std::string buffer_;
  BufferPool* pool_;
  size_t used_ = 0;
  std::string_view lineEnd_ = "\n";
  char shortLineEnd_[2] = {'\n', '\0'};  // the first two bytes of lineEnd_
  bool failed_ = false;
};

#endif  // XBFMT_BASE_LINE_IO_H_
