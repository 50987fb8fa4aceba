#include "base/line_io.h"

#include <cstring>
#include <utility>
#include <vector>

std::string BufferPool::Take(size_t size) {
  std::string buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.resize(size < 16 ? 16 : size);  // within the kept capacity: no allocation, no fill
  return buffer;
}

void BufferPool::GiveBack(std::string& buffer) {
  if (spare_.size() < kMaxSpare) spare_.push_back(std::move(buffer));
}

namespace {

// A buffer of `size` bytes of room (at least 16) and the padding after them.
std::string TakeBuffer(BufferPool* pool, size_t size) {
  const size_t total = (size < 16 ? 16 : size) + bytescan::kPadding;
  if (pool) return pool->Take(total);
  return std::string(total, '\0');
}

}  // namespace

LineReader::LineReader(platform::ByteSource& source, size_t bufferSize, BufferPool* pool)
    : source_(source), buffer_(TakeBuffer(pool, bufferSize)), pool_(pool) {}

LineReader::~LineReader() {
  if (pool_) pool_->GiveBack(buffer_);
}

bool LineReader::Fill() {
  if (eof_ || failed_) return false;
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == capacity()) {
    if (begin_ > 0) {
      std::memmove(&buffer_[0], &buffer_[begin_], end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    } else {
      return false;  // caller consumes the full buffer first
    }
  }
  long n = source_.Read(&buffer_[end_], capacity() - end_);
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

bool LineReader::FillKeepingPartial() {
  if (eof_ || failed_) return false;
  if (begin_ > 0) {
    std::memmove(&buffer_[0], &buffer_[begin_], end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity()) buffer_.resize(capacity() * 2 + bytescan::kPadding);  // one very long line
  return Fill();
}

bool LineReader::NextLineAfterFill(std::string_view& line, bool* endsWithNewline) {
  size_t scanned = end_ - begin_;  // bytes after begin_ known to hold no '\n'
  while (FillKeepingPartial()) {
    const char* start = buffer_.data() + begin_;
    const size_t avail = end_ - begin_;
    const void* nl = std::memchr(start + scanned, '\n', avail - scanned);
    if (nl) {
      const size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
      line = std::string_view(start, len);
      begin_ += len + 1;
      if (endsWithNewline) *endsWithNewline = true;
      return true;
    }
    scanned = avail;
  }
  // The input ended (or failed) without a final line end.
  if (endsWithNewline) *endsWithNewline = false;
  if (begin_ == end_ || failed_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return true;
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
      pool_(pool) {}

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
  std::memcpy(&buffer_[used_], text.data(), text.size());
  used_ += text.size();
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
  if (used_ > 0) {
    if (!sink_.Write(buffer_.data(), used_)) failed_ = true;
    used_ = 0;
  }
  return !failed_;
}
