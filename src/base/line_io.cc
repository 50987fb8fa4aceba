#include "base/line_io.h"

#include <cstring>
#include <utility>
#include <vector>

ByteBuffer BufferPool::Take(size_t size) {
  ByteBuffer buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.SetSize(size < 16 ? 16 : size);  // within the room kept: no allocation
  return buffer;
}

void BufferPool::GiveBack(ByteBuffer& buffer) {
  if (spare_.size() < kMaxSpare) spare_.push_back(std::move(buffer));
}

namespace {

// A buffer of `size` bytes of room (at least 16) and the padding after them.
ByteBuffer TakeBuffer(BufferPool* pool, size_t size) {
  const size_t total = (size < 16 ? 16 : size) + bytescan::kPadding;
  if (pool) return pool->Take(total);
  return ByteBuffer(total);
}

}  // namespace

LineReader::LineReader(platform::ByteSource& source, size_t bufferSize, BufferPool* pool)
    : source_(source),
      buffer_(TakeBuffer(pool, bufferSize)),
      pool_(pool),
      firstCapacity_(capacity()) {}

LineReader::LineReader(platform::ByteSource& source, std::string_view text, BufferPool* pool)
    : source_(source),
      buffer_(TakeBuffer(pool, text.size() < kLineBufferSize ? kLineBufferSize : text.size())),
      pool_(pool),
      end_(text.size()),
      firstCapacity_(kLineBufferSize) {
  std::memcpy(buffer_.data(), text.data(), text.size());
}

LineReader::~LineReader() {
  source_.Relocating(nullptr, 0, nullptr);  // the bytes read go
  if (pool_) pool_->GiveBack(buffer_);
}

void LineReader::MoveToFront(size_t newCapacity) {
  const size_t unread = end_ - begin_;
  if (newCapacity > capacity()) {
    ByteBuffer bigger = TakeBuffer(nullptr, newCapacity);
    std::memcpy(bigger.data(), buffer_.data() + begin_, unread);
    source_.Relocating(buffer_.data() + begin_, unread, bigger.data());
    buffer_.swap(bigger);
    if (pool_) pool_->GiveBack(bigger);
  } else {
    source_.Relocating(buffer_.data() + begin_, unread, buffer_.data());
    std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  }
  begin_ = 0;
  end_ = unread;
}

bool LineReader::ReadMore(size_t size) {
  const long n = source_.ReadInPlace(buffer_.data() + end_, size);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

// Every byte read was taken: the next read goes to the front, unless much
// of the buffer is still free after them. A small file's last read, which
// only finds its end, then overwrites none of the bytes the source lent (a
// source that compares them with what is written keeps no copy of them).
void LineReader::RewindWhenTaken() {
  if (begin_ == end_ && capacity() - end_ < firstCapacity_ / 8) begin_ = end_ = 0;
}

bool LineReader::Fill() {
  if (eof_ || failed_) return false;
  RewindWhenTaken();
  if (end_ == capacity()) {
    if (begin_ == 0) return false;  // caller consumes the full buffer first
    MoveToFront(0);
  }
  return ReadMore(capacity() - end_);
}

// The unfinished line is taken to be as long as the longest line before it
// that needed a read (a file of long lines has lines of like lengths), and
// longer than it has grown to so far. Room for that much is made after its
// start: by moving it to the front while it is short, and by a larger buffer
// when the buffer cannot hold it. A long line is then read up to the length
// expected and no further, so the next line begins near the end of what was
// read and little of it is moved: a file of 1 MB lines moves a few bytes a
// line, not half of each. Lines far shorter than the buffer take the whole
// room at each read.
bool LineReader::FillForLine() {
  if (eof_ || failed_) return false;
  RewindWhenTaken();
  const size_t unread = end_ - begin_;
  size_t wanted = unread + unread / 8 + firstCapacity_ / 64 + 1;
  if (wanted < longest_) wanted = longest_;
  if (capacity() - begin_ < wanted) {
    const size_t doubled = 2 * capacity();
    MoveToFront(wanted <= capacity() ? 0 : wanted < doubled ? doubled : wanted);
  }
  const size_t room = capacity() - end_;
  if (wanted <= firstCapacity_ / 8) return ReadMore(room);
  return ReadMore(wanted - unread < room ? wanted - unread : room);
}

std::string_view LineReader::NextAfterFill() {
  if (StopRequested(stop_)) return {};
  size_t scanned = end_ - begin_;  // bytes after begin_ known to hold no '\n'
  while (FillForLine()) {
    const char* start = buffer_.data() + begin_;
    const size_t avail = end_ - begin_;
    const void* nl = std::memchr(start + scanned, '\n', avail - scanned);
    if (nl) {
      const size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
      begin_ += len + 1;
      if (len + 1 > longest_) longest_ = len + 1;
      unfinished_ = false;
      return {start, len};
    }
    scanned = avail;
  }
  // The input ended (or failed) without a final line end.
  if (begin_ == end_ || failed_) return {};
  unfinished_ = true;
  const std::string_view line(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return line;
}

bool LineReader::ReadLine(std::string& line, bool* endsWithNewline) {
  std::string_view view;
  if (!NextLine(view, endsWithNewline)) {
    line.clear();
    return false;
  }
  line.assign(view);
  return true;
}

bool LineReader::ReadPiece(std::string& line, size_t limit) {
  line.clear();
  bool any = false;
  while (line.size() < limit) {
    if (begin_ == end_ && !Fill()) break;
    any = true;
    const char* start = buffer_.data() + begin_;
    size_t avail = end_ - begin_;
    size_t want = limit - line.size();
    if (avail > want) avail = want;
    const void* nl = std::memchr(start, '\n', avail);
    if (nl) {
      size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
      line.append(start, len + 1);  // the piece keeps its '\n'
      begin_ += len + 1;
      return true;
    }
    line.append(start, avail);
    begin_ += avail;
  }
  return any && !failed_;
}

OutputFile::OutputFile(platform::ByteSink& sink, size_t bufferSize, BufferPool* pool)
    : sink_(sink),
      buffer_(TakeBuffer(pool, bufferSize)),
      capacity_(buffer_.size() - bytescan::kPadding),
      pool_(pool),
      at_(buffer_.data()),
      limit_(buffer_.data() + capacity_) {}

OutputFile::~OutputFile() {
  Flush();
  if (pool_) pool_->GiveBack(buffer_);
}

void OutputFile::PutLarge(std::string_view text) {
  if (!Flush()) return;
  if (text.size() > capacity_) {
    if (!sink_.Write(text.data(), text.size())) failed_ = true;
    return;
  }
  std::memcpy(at_, text.data(), text.size());
  at_ += text.size();
}

void OutputFile::PutBlock(std::string_view text) {
  if (text.size() < capacity_ / 4) {
    Put(text);
    return;
  }
  if (Flush() && !sink_.Write(text.data(), text.size())) failed_ = true;
}

char* OutputFile::ReserveAfterFlush(size_t size) {
  if (!Flush() || size > capacity_) return nullptr;
  return buffer_.data();
}

void OutputFile::PutRepeatedLarge(std::string_view text, size_t times) {
  for (size_t i = 0; i < times; ++i) Put(text);
}

bool OutputFile::Flush() {
  if (failed_) return false;
  char* const begin = buffer_.data();
  if (at_ != begin) {
    if (!sink_.Write(begin, static_cast<size_t>(at_ - begin))) failed_ = true;
    at_ = begin;
  }
  return !failed_;
}
