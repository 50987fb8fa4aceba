// Streaming line input and buffered output. Both keep one large buffer and
// reuse the caller's line string, so the steady state allocates nothing.
#ifndef XBFMT_BASE_LINE_IO_H_
#define XBFMT_BASE_LINE_IO_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_scan.h"
#include "base/interrupt.h"
#include "platform/file.h"

// The buffer size of readers and writers: big enough that the system calls
// cost little next to the work on the lines (64 KB measured clearly slower on
// a 100 MB file, 1 MB no faster), small enough to stay in the cache.
constexpr size_t kLineBufferSize = 1 << 18;

// Readers and writers keep bytescan::kPadding bytes after their buffer's
// usable size: the reader's scans may read past the bytes read in, and the
// writer's fixed-size stores may write past the bytes counted as written.

// The buffer of a reader or a writer: bytes written before they are read,
// so made without the zero fill a string's would get. Its size may be set
// below the room it has, which is kept for a larger size later.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(size_t size) : data_(new char[size]), size_(size), room_(size) {}
  // A buffer moved from is empty.
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        room_(std::exchange(other.room_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer(std::move(other)).swap(*this);
    return *this;
  }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  // Sets the size; the bytes are kept only when the room holds it.
  void SetSize(size_t size) {
    if (size > room_) *this = ByteBuffer(size);
    size_ = size;
  }
  void swap(ByteBuffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(room_, other.room_);
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t room_ = 0;
};

// Buffers of finished readers and writers, kept for the next ones: a run
// over many small files then allocates no fresh buffers per file (nor gives
// their pages back to the system and faults them in again). The content of
// a buffer is never read before it is written.
class BufferPool {
 public:
  BufferPool() { spare_.reserve(kMaxSpare); }  // giving a buffer back never allocates
  ByteBuffer Take(size_t size);
  void GiveBack(ByteBuffer& buffer);

 private:
  static constexpr size_t kMaxSpare = 4;
  std::vector<ByteBuffer> spare_;
};

// Reads lines of any length from a byte source.
class LineReader {
 public:
  // `pool`, when given, lends the buffer and takes it back.
  explicit LineReader(platform::ByteSource& source, size_t bufferSize = kLineBufferSize,
                      BufferPool* pool = nullptr);
  // Starts with the bytes of `text`, read from the source before (not in
  // place): a caller that has read ahead hands its bytes on.
  LineReader(platform::ByteSource& source, std::string_view text, BufferPool* pool = nullptr);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Puts the next line into `line`, without its '\n' (a '\r' before it stays;
  // trimming removes it). False at end of input or on a read error.
  // `endsWithNewline` tells whether a '\n' ended the line.
  bool ReadLine(std::string& line, bool* endsWithNewline = nullptr);
  // Like ReadLine, but `line` views the reader's own buffer and stays valid
  // only until the next call: no copy. A line longer than the buffer grows
  // the buffer to hold it. The bytes are read in place (ByteSource::
  // ReadInPlace), and each move of them is told to the source first.
  // The common case, a whole line already in the buffer, is inline.
  bool NextLine(std::string_view& line, bool* endsWithNewline = nullptr) {
    line = Next();
    if (endsWithNewline) *endsWithNewline = line.data() != nullptr && !unfinished_;
    return line.data() != nullptr;
  }
  // NextLine as a value: a line with no data() (not even an empty one's
  // place) at the end of input or on a read error. Whether a '\n' ended the
  // line is told by EndedWithNewline().
  std::string_view Next() {
    const char* start = buffer_.data() + begin_;
    const size_t avail = end_ - begin_;
    const size_t length = bytescan::FindByteInPadded(start, avail, '\n');
    if (length == avail) return NextAfterFill();
    begin_ += length + 1;
    return {start, length};
  }
  bool EndedWithNewline() const { return !unfinished_; }
  // Like ReadLine, but hands out at most `limit` bytes at a time; the rest of
  // a longer line comes back by the next calls.
  bool ReadPiece(std::string& line, size_t limit);
  bool failed() const { return failed_; }
  // Once `stop` is set, the reader ends at the next line it would have to
  // read more for: the stop is looked at once a buffer, not once a line.
  void StopOn(const StopFlag* stop) { stop_ = stop; }

 private:
  bool Fill();
  void RewindWhenTaken();
  // Next when the buffer holds no '\n' after begin_.
  std::string_view NextAfterFill();
  // Reads more of the unfinished line at begin_, after making room for it.
  bool FillForLine();
  bool ReadMore(size_t size);
  // Moves the unread bytes to the front of the buffer, or of a new one of
  // `newCapacity` bytes of room when that is larger.
  void MoveToFront(size_t newCapacity);
  size_t capacity() const { return buffer_.size() - bytescan::kPadding; }

  platform::ByteSource& source_;
  ByteBuffer buffer_;  // capacity() bytes of room and the padding
  BufferPool* pool_;
  size_t begin_ = 0;
  size_t end_ = 0;
  // The longest line, with its '\n', of those that needed a read: the next
  // such line is taken to be as long.
  size_t longest_ = 0;
  size_t firstCapacity_;  // the room it starts with: a shorter line takes whole reads
  bool eof_ = false;
  bool failed_ = false;
  bool unfinished_ = false;  // the last line handed out had no '\n' after it
  const StopFlag* stop_ = nullptr;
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
    // A longer line end makes every line too large for PutPaddedLine's quick way.
    shortLineEndSize_ = lineEnd.size() <= 2 ? lineEnd.size() : kLineBufferSize * 4;
  }
  std::string_view lineEnd() const { return lineEnd_; }
  // The line end as the bytes of one two-byte store and its size, for a
  // caller that reads it before the stores of its line (a store of bytes
  // could change the writer's fields, for all the compiler knows). A line
  // end longer than two bytes has a size no room holds: Reserve refuses it.
  struct ShortLineEnd {
    char bytes[2];
    size_t size;
  };
  ShortLineEnd shortLineEnd() const {
    return {{shortLineEnd_[0], shortLineEnd_[1]}, shortLineEndSize_};
  }

  // The common case, text that fits in the buffer, is inline: one copy.
  void Put(std::string_view text) {
    if (text.size() <= room()) {
      std::memcpy(at_, text.data(), text.size());
      at_ += text.size();
    } else {
      PutLarge(text);
    }
  }
  void Put(char c) {
    if (at_ == limit_ && !Flush()) return;
    *at_++ = c;
  }
  void PutRepeated(std::string_view text, size_t times) {
    if (text.size() == 1 && times <= room()) {
      at_ = AppendRepeated(at_, text, times);
    } else {
      PutRepeatedLarge(text, times);
    }
  }
  void EndLine() {
    if (lineEnd_.size() <= room()) {
      at_ = AppendLineEnd(at_);
    } else {
      Put(lineEnd_);
    }
  }

  // One whole line: `times` copies of `unit`, then `prefix`, `text` and the
  // line end. A line that fits costs one check of the room left.
  [[gnu::always_inline]] void PutLine(std::string_view unit, size_t times, std::string_view prefix,
                                      std::string_view text) {
    if (times <= capacity_) {
      const size_t size = unit.size() * times + prefix.size() + text.size() + lineEnd_.size();
      if (char* at = Reserve(size)) {
        at = AppendRepeated(at, unit, times);
        if (!prefix.empty()) at = bytescan::CopyShort(at, prefix.data(), prefix.size());
        at = bytescan::CopyShort(at, text.data(), text.size());
        Commit(AppendLineEnd(at));
        return;
      }
    }
    // A line larger than the buffer: piece by piece (an absent piece may be
    // a view of nothing at all).
    if (times > 0) PutRepeated(unit, times);
    if (!prefix.empty()) Put(prefix);
    Put(text);
    EndLine();
  }
  // The usual line: `times` (at most kShortFill) copies of the byte `unit`,
  // `text` and the line end, where kPadding bytes after the text can be read.
  // Everything is read before the first store (a store of bytes could change
  // any of it, for all the compiler knows).
  [[gnu::always_inline]] void PutPaddedLine(char unit, size_t times, std::string_view text) {
    char* const start = at_;
    const size_t size = times + text.size() + shortLineEndSize_;
    if (size <= static_cast<size_t>(limit_ - start)) {
      char* at = start;
      char lineEnd[2];
      std::memcpy(lineEnd, shortLineEnd_, 2);
      std::memset(at, unit, kShortFill);
      at = bytescan::CopyPadded(at + times, text.data(), text.size());
      std::memcpy(at, lineEnd, 2);
      at_ = start + size;
      return;
    }
    PutLine(std::string_view(&unit, 1), times, {}, text);
  }
  static constexpr size_t kShortFill = 16;

  // Direct writing of a line made of many pieces: Reserve(size) gives where
  // `size` bytes can be written at the end of the buffer, flushing it first
  // when they do not fit, or null when they fit in no buffer or a write has
  // failed (the caller then writes with Put). Up to bytescan::kPadding bytes
  // more may be stored there and are not counted; Commit(end) counts the
  // bytes up to `end`.
  [[gnu::always_inline]] char* Reserve(size_t size) {
    if (size <= room()) return at_;
    return ReserveAfterFlush(size);
  }
  void Commit(char* end) { at_ = end; }
  // Writes the line end at `at`; returns its end.
  [[gnu::always_inline]] char* AppendLineEnd(char* at) const {
    if (lineEnd_.size() > 2) return bytescan::CopyShort(at, lineEnd_.data(), lineEnd_.size());
    std::memcpy(at, shortLineEnd_, 2);  // "\n" or "\r\n": one store
    return at + lineEnd_.size();
  }


  // A finished block of lines: a large one goes straight to the sink after
  // what the buffer holds, with no copy into the buffer.
  void PutBlock(std::string_view text);

  // Writes out the buffer; false when any write has failed.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  // Flushes to make room, or writes a text larger than the buffer directly.
  void PutLarge(std::string_view text);
  void PutRepeatedLarge(std::string_view text, size_t times);

  char* ReserveAfterFlush(size_t size);
  // The bytes of room left in the buffer.
  size_t room() const { return static_cast<size_t>(limit_ - at_); }

  // The stores below may write up to kPadding bytes past what they count:
  // free room of the buffer, overwritten later.
  // Writes `times` copies of `unit` at `at`.
  [[gnu::always_inline]] static char* AppendRepeated(char* at, std::string_view unit,
                                                     size_t times) {
    if (unit.size() == 1) {
      if (times <= kShortFill) {
        // A few tabs or spaces, the usual indentation: one fixed-size fill.
        std::memset(at, unit[0], kShortFill);
      } else {
        std::memset(at, unit[0], times);
      }
      return at + times;
    }
    for (size_t k = 0; k < times; ++k) at = bytescan::CopyShort(at, unit.data(), unit.size());
    return at;
  }
  platform::ByteSink& sink_;
  ByteBuffer buffer_;  // capacity_ bytes of room and the padding
  size_t capacity_;
  BufferPool* pool_;
  // The next byte to write and the end of the room, kept as pointers: the
  // usual line checks its room and moves on with no sum over the buffer's start.
  char* at_;
  char* limit_;
  std::string_view lineEnd_ = "\n";
  char shortLineEnd_[2] = {'\n', '\0'};  // the first two bytes of lineEnd_
  size_t shortLineEndSize_ = 1;          // lineEnd_'s size, or too many when above 2
  bool failed_ = false;
};

#endif  // XBFMT_BASE_LINE_IO_H_
