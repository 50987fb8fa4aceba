// What the table and index readers read from and write to: a random-access
// byte source (a file or a block of memory) and the writer of listing lines.
// Every reader is a function from such a source to listing lines, so it can
// be driven from memory in tests and under a fuzzer.
#ifndef XBFMT_LISTING_LISTING_IO_H_
#define XBFMT_LISTING_LISTING_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/interrupt.h"
#include "base/line_sink.h"
#include "base/text.h"
#include "platform/file.h"

namespace listing {

// Random-access bytes. ReadAt never reads outside the source.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Copies up to `size` bytes from `offset` into `buffer`; returns the count
  // copied: less than `size` at the end of the source, 0 past it or on an
  // error.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  // Length of the source in bytes.
  virtual uint64_t Size() = 0;

  // True when all `size` bytes at `offset` could be read.
  bool ReadExact(uint64_t offset, void* buffer, size_t size) {
    return ReadAt(offset, buffer, size) == size;
  }
};

// Bytes held by the caller.
class MemoryBytes : public ByteReader {
 public:
  explicit MemoryBytes(std::string_view data) : data_(data) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override { return data_.size(); }

 private:
  std::string_view data_;
};

// Bytes of an open file.
class FileBytes : public ByteReader {
 public:
  explicit FileBytes(platform::FileReader& file) : file_(file) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override;

 private:
  platform::FileReader& file_;
};

// What the listings ask of the program that runs them.
class ListingHost {
 public:
  virtual ~ListingHost() = default;
  // False when `file`, open for reading, must not be listed: to the listing
  // it is a file that is not there (the file being rewritten, say).
  virtual bool MayList(const platform::FileReader& file) = 0;
};

// What the table listings accept beyond the tables of dBASE III Plus,
// dBASE IV, FoxBASE+ and FoxPro 2.
struct ListingSettings {
  // Visual FoxPro tables (version bytes 0x30 to 0x32): their header flags,
  // field flags and field types.
  bool vfpTables = false;
};

// Where a directive's listing goes.
struct ListingTarget {
  LineSink& sink;           // receives each listing line, prefix included
  std::string_view prefix;  // the directive prefix's two characters
  ListingHost* host = nullptr;
  ListingSettings settings = {};
  const StopFlag* stop = nullptr;  // a copy ends once it is set
};

// Opens `path` for reading only, never locked, and only when it is a regular
// file (a FIFO or device could block the listing forever) that the host lets
// be listed. When the exact name does not exist, the name is looked up
// without regard to letter case.
bool OpenListedFile(const std::string& path, platform::FileReader& file, ListingHost* host);

using ::ReplaceExtension;

// Writes listing lines: the prefix, then the text.
class ListingWriter {
 public:
  explicit ListingWriter(const ListingTarget& target) : target_(target) {}

  // Starts a line: clears the scratch line and puts the prefix in it.
  std::string& Begin();
  // Writes the line started by Begin.
  void End();
  // Writes the prefix followed by `text`.
  void Line(std::string_view text);

  const ListingTarget& target() const { return target_; }

 private:
  const ListingTarget& target_;
  std::string line_;  // the line being built, kept between lines
};

// Appends `value` in decimal, right-aligned in `width` columns (or left-
// aligned with leftAlign), padded with blanks; `minDigits` pads with zeros.
void AppendNumber(std::string& line, uint64_t value, int width = 0, bool leftAlign = false,
                  int minDigits = 1);
// Appends `text`, padded with blanks on the right to `width` columns.
void AppendPadded(std::string& line, std::string_view text, size_t width);
// Appends text taken from a table or index file (or a file name). Line feeds
// and carriage returns become '?', so that a hostile name cannot break the
// listing line in two (the second half would not be recognised as a listing
// line on the next run and would stay in the source).
void AppendForeign(std::string& line, std::string_view text);
// The bytes of `field` up to its first NUL (all of them when it has none).
std::string_view UpToNul(const char* field, size_t size);
// The NUL-terminated text at `at` of the `size` bytes at `buffer`; false when
// `at` lies outside them or no NUL ends the text within them.
bool TerminatedText(const unsigned char* buffer, size_t size, size_t at, std::string_view& text);

// Little-endian numbers from a byte buffer.
inline uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace listing

#endif  // XBFMT_LISTING_LISTING_IO_H_
