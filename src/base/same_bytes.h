// Tells whether the bytes written to a sink are exactly the bytes read from a
// source, while both stream: a file whose new text is its old text is found
// without a second read of either. What is read and not yet matched by the
// writes is looked at where the reader keeps it, when it reads in place (a
// line reader), and copied only when the reader is about to drop it; a write
// made from the very bytes read, where they lie, matches without a look.
// Nothing is kept once the two differ.
#ifndef XBFMT_BASE_SAME_BYTES_H_
#define XBFMT_BASE_SAME_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/file.h"

class SameBytes {
 public:
  SameBytes(platform::ByteSource& source, platform::ByteSink& sink)
      : source_(*this, source), sink_(*this, sink) {
    sink.HoldWriteBack(true);
  }
  ~SameBytes() { sink_.Release(); }
  SameBytes(const SameBytes&) = delete;
  SameBytes& operator=(const SameBytes&) = delete;

  // Read through this instead of the source, and write through the other.
  platform::ByteSource& source() { return source_; }
  platform::ByteSink& sink() { return sink_; }

  // Once the source was read to its end and every byte was written: true
  // when the bytes written are the bytes read.
  bool Same() const { return same_ && ended_ && kept_.size() == keptFrom_ && lentSize_ == 0; }

 private:
  class Source : public platform::ByteSource {
   public:
    Source(SameBytes& owner, platform::ByteSource& inner) : owner_(owner), inner_(inner) {}
    long Read(char* buffer, size_t size) override {
      const long n = inner_.Read(buffer, size);
      owner_.Took(buffer, n);
      return n;
    }
    long ReadInPlace(char* buffer, size_t size) override {
      owner_.Overwriting(buffer, size);
      const long n = inner_.ReadInPlace(buffer, size);
      owner_.Lent(buffer, n);
      return n;
    }
    void Relocating(const char* from, size_t size, const char* to) override {
      owner_.Relocating(from, size, to);
      inner_.Relocating(from, size, to);
    }

   private:
    SameBytes& owner_;
    platform::ByteSource& inner_;
  };
  class Sink : public platform::ByteSink {
   public:
    Sink(SameBytes& owner, platform::ByteSink& inner) : owner_(owner), inner_(inner) {}
    bool Write(const char* data, size_t size) override {
      owner_.Gave(data, size);
      return inner_.Write(data, size);
    }
    // The bytes written no longer may be thrown away.
    void Release() {
      if (held_) inner_.HoldWriteBack(false);
      held_ = false;
    }

   private:
    SameBytes& owner_;
    platform::ByteSink& inner_;
    bool held_ = true;
  };

  static uintptr_t At(const char* p) { return reinterpret_cast<uintptr_t>(p); }

  // Copies bytes read, in their order.
  void Keep(const char* data, size_t size) {
    // The matched front goes once it is most of what is kept: the copy of
    // what is left is then small next to the bytes that were compared.
    if (keptFrom_ > 0 && keptFrom_ >= kept_.size() / 2) {
      kept_.erase(0, keptFrom_);
      keptFrom_ = 0;
    }
    // A copy that grows (a long first line read ahead) grows in big steps:
    // fewer fresh blocks to fill and copy into.
    if (kept_.size() + size > kept_.capacity())
      kept_.reserve(std::max(kept_.size() + size, 4 * kept_.capacity()));
    kept_.append(data, size);
  }
  // The bytes read in place become a copy, as the reader may change them.
  void KeepLent() {
    if (lentSize_ == 0) return;
    Keep(lent_, lentSize_);
    lentSize_ = 0;
  }

  void Took(const char* data, long n) {
    if (n == 0) ended_ = true;
    if (n < 0) Differ();
    if (n <= 0 || !same_) return;
    KeepLent();
    Keep(data, static_cast<size_t>(n));
  }
  void Overwriting(const char* buffer, size_t size) {
    if (!same_ || lentSize_ == 0) return;
    if (At(buffer) < At(lent_) + lentSize_ && At(lent_) < At(buffer) + size) KeepLent();
  }
  void Lent(const char* buffer, long n) {
    if (n == 0) ended_ = true;
    if (n < 0) Differ();
    if (n <= 0 || !same_) return;
    if (lentSize_ > 0 && lent_ + lentSize_ == buffer) {
      lentSize_ += static_cast<size_t>(n);  // right after the last: one stretch
      return;
    }
    KeepLent();
    lent_ = buffer;
    lentSize_ = static_cast<size_t>(n);
  }
  // What the reader keeps of the stretch lent is its end (the unfinished
  // line it moves to the front of its buffer): that moves with it, and only
  // the rest, not yet matched, is copied.
  void Relocating(const char* from, size_t size, const char* to) {
    if (!same_ || lentSize_ == 0) return;
    const uintptr_t lentEnd = At(lent_) + lentSize_;
    const uintptr_t start = At(lent_) > At(from) ? At(lent_) : At(from);
    try {
      if (to != nullptr && At(from) + size == lentEnd && start < lentEnd) {
        const size_t dropped = static_cast<size_t>(start - At(lent_));
        Keep(lent_, dropped);
        lent_ = to + (start - At(from));
        lentSize_ -= dropped;
      } else {
        KeepLent();
      }
    } catch (const std::bad_alloc&) {
      Differ();  // no room for the copy: the file is taken as changed
    }
  }
  void Gave(const char* data, size_t size) {
    if (!same_) return;
    const size_t keptSize = kept_.size() - keptFrom_;
    if (size > keptSize + lentSize_) {
      Differ();
      return;
    }
    const size_t fromKept = size < keptSize ? size : keptSize;
    if (fromKept > 0) {
      if (std::memcmp(data, kept_.data() + keptFrom_, fromKept) != 0) {
        Differ();
        return;
      }
      keptFrom_ += fromKept;
      data += fromKept;
      size -= fromKept;
    }
    if (size == 0) return;
    // Written from where it was read: the same bytes.
    if (data != lent_ && std::memcmp(data, lent_, size) != 0) {
      Differ();
      return;
    }
    lent_ += size;
    lentSize_ -= size;
  }
  void Differ() {
    same_ = false;
    std::string().swap(kept_);
    keptFrom_ = 0;
    lentSize_ = 0;
    sink_.Release();
  }

  Source source_;
  Sink sink_;
  std::string kept_;     // copied, not yet matched by a write, from keptFrom_ on
  size_t keptFrom_ = 0;  // the front of kept_ that the writes matched
  // Read in place after the bytes of kept_, not yet matched: lentSize_ bytes
  // at lent_, in the reader's buffer.
  const char* lent_ = nullptr;
  size_t lentSize_ = 0;
  bool same_ = true;
  bool ended_ = false;
};

#endif  // XBFMT_BASE_SAME_BYTES_H_
