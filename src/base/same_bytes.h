// Tells whether the bytes written to a sink are exactly the bytes read from a
// source, while both stream: a file whose new text is its old text is found
// without a second read of either. What is read is kept only until the
// writes have matched it, and not at all once the two differ.
#ifndef XBFMT_BASE_SAME_BYTES_H_
#define XBFMT_BASE_SAME_BYTES_H_

#include <cstddef>
#include <string>

#include "platform/file.h"

class SameBytes {
 public:
  SameBytes(platform::ByteSource& source, platform::ByteSink& sink)
      : source_(*this, source), sink_(*this, sink) {}
  SameBytes(const SameBytes&) = delete;
  SameBytes& operator=(const SameBytes&) = delete;

  // Read through this instead of the source, and write through the other.
  platform::ByteSource& source() { return source_; }
  platform::ByteSink& sink() { return sink_; }

  // Once the source was read to its end and every byte was written: true
  // when the bytes written are the bytes read.
  bool Same() const { return same_ && ended_ && matched_ == kept_.size(); }

 private:
  class Source : public platform::ByteSource {
   public:
    Source(SameBytes& owner, platform::ByteSource& inner) : owner_(owner), inner_(inner) {}
    long Read(char* buffer, size_t size) override {
      const long n = inner_.Read(buffer, size);
      owner_.Took(buffer, n);
      return n;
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

   private:
    SameBytes& owner_;
    platform::ByteSink& inner_;
  };

  void Took(const char* data, long n) {
    if (n == 0) ended_ = true;
    if (n < 0) Differ();
    if (n <= 0 || !same_) return;
    // The matched front goes once it is most of what is kept: the copy of
    // what is left is then small next to the bytes that were compared.
    if (matched_ > 0 && matched_ >= kept_.size() / 2) {
      kept_.erase(0, matched_);
      matched_ = 0;
    }
    kept_.append(data, static_cast<size_t>(n));
  }
  void Gave(const char* data, size_t size) {
    if (!same_) return;
    if (size > kept_.size() - matched_ || kept_.compare(matched_, size, data, size) != 0) {
      Differ();
      return;
    }
    matched_ += size;
  }
  void Differ() {
    same_ = false;
    std::string().swap(kept_);
    matched_ = 0;
  }

  Source source_;
  Sink sink_;
  std::string kept_;    // read and not yet matched by a write, from matched_ on
  size_t matched_ = 0;  // the front of kept_ that the writes matched
  bool same_ = true;
  bool ended_ = false;
};

#endif  // XBFMT_BASE_SAME_BYTES_H_
