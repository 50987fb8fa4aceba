// Raw byte files: big unbuffered reads and writes on a descriptor. Buffering
// is done by the callers (LineReader, OutputFile), so each call is one system
// call on a large block.
#ifndef XBFMT_PLATFORM_FILE_H_
#define XBFMT_PLATFORM_FILE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace platform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes. Returns the count read, 0 at end of file, and a
  // negative number on an error.
  virtual long Read(char* buffer, size_t size) = 0;
  // Read for a caller that keeps the bytes where they were read (a line
  // reader's buffer): they stay there unchanged until a later ReadInPlace
  // into the same memory, or until the caller tells of a move with
  // Relocating. A source that looks again at what it served (the comparison
  // of an unchanged file) can then look there instead of keeping a copy.
  virtual long ReadInPlace(char* buffer, size_t size) { return Read(buffer, size); }
  // Told by a caller of ReadInPlace before it moves the `size` bytes at
  // `from` to `to`, after which every other byte it read in place may
  // change. Relocating(nullptr, 0, nullptr): all of them may.
  virtual void Relocating(const char* from, size_t size, const char* to) {
    (void)from;
    (void)size;
    (void)to;
  }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes or returns false.
  virtual bool Write(const char* data, size_t size) = 0;
  // While `held`, the bytes written may yet be thrown away (they are still
  // found to be the original's): a file need not hand them to the device
  // early.
  virtual void HoldWriteBack(bool held) { (void)held; }
};

// A file opened for reading only, never locked.
class FileReader : public ByteSource {
 public:
  FileReader() = default;
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  long Read(char* buffer, size_t size) override;
  // Reads exactly `size` bytes at `offset` unless the file ends first; returns
  // the count read (negative on error).
  long ReadAt(int64_t offset, char* buffer, size_t size);
  // Length of the open file, or -1.
  int64_t Size() const;
  // True when the open file is a regular file.
  bool IsRegular() const;
  // Identity, length and date of the open file when it was opened.
  bool GetStamp(FileStamp& stamp) const;
  void Close();

 private:
  friend class FileWriter;
  int fd_ = -1;
  // What the open file was when it was opened: looked up once, as every
  // file of a run needs it several times.
  bool known_ = false;
  bool regular_ = false;
  FileStamp stamp_;
  unsigned mode_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
};

// A file created (or emptied) for writing.
class FileWriter : public ByteSink {
 public:
  FileWriter() = default;
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates the file exclusively when `exclusive` is set (fails if it exists).
  bool Create(const std::string& path, bool exclusive = false);
  // Creates a file of xbfmt's own under `path`, readable by its owner only,
  // and holds the advisory lock on it that marks it as in use until Close. A
  // file under that name that no one holds (the leftover of a run that was
  // killed) is replaced; one that another run holds is not: Taken.
  enum class HeldResult { Created, Taken, Failed };
  HeldResult CreateHeld(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  bool Write(const char* data, size_t size) override;
  void HoldWriteBack(bool held) override { writeBackHeld_ = held; }
  // Bytes written since Create.
  int64_t written() const { return written_; }
  // Identity of the open file; false when it cannot be told.
  bool GetId(uint64_t& device, uint64_t& inode) const;
  // Gives the file the permission bits of the open `source` and, where the
  // system allows it, its owner and group. False when the bits could not be
  // set. Works on the open files, so no name is looked up again.
  bool CopyPermissionsFrom(const FileReader& source);
  // Sets the file's last-modification time; the access time becomes now.
  bool SetModifyTime(const FileTime& time);
  // Hands every byte written so far to the device without waiting, so that
  // a later Sync has little left to wait for.
  void StartWriteBackOfAll();
  // Flushes the file's data to the device.
  bool Sync();
  // Closes the file; false when the close reports an error.
  bool Close();
  // Exchanges the open files of the two writers, so an open file made on one
  // thread can be handed to another.
  void Swap(FileWriter& other) {
    std::swap(fd_, other.fd_);
    std::swap(written_, other.written_);
    std::swap(writeBackStart_, other.writeBackStart_);
    std::swap(writeBackBusy_, other.writeBackBusy_);
    std::swap(writeBackHeld_, other.writeBackHeld_);
  }

 private:
  static constexpr int64_t kWriteBackStep = 4 << 20;
  void StartWriteBack();

  int fd_ = -1;
  int64_t written_ = 0;         // bytes written since Create
  int64_t writeBackStart_ = 0;  // start of the stretch not yet handed to the device
  // Set while a thread hands a stretch to the device (POSIX).
  std::shared_ptr<std::atomic<bool>> writeBackBusy_;
  bool writeBackHeld_ = false;  // HoldWriteBack: no stretch is started on the way
};

// The process's standard input, read as raw bytes (no line-end translation).
class StandardInput : public ByteSource {
 public:
  long Read(char* buffer, size_t size) override;
};

// The process's standard output, written as raw bytes past any buffering of
// the C library (flush stdout before mixing the two).
class StandardOutput : public ByteSink {
 public:
  bool Write(const char* data, size_t size) override;
};

// Collects written bytes in memory (tests, in-memory formatting).
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool Write(const char* data, size_t size) override {
    out_.append(data, size);
    return true;
  }

 private:
  std::string& out_;
};

// Serves bytes from memory.
class StringSource : public ByteSource {
 public:
  explicit StringSource(const std::string& in) : data_(in.data()), size_(in.size()) {}
  StringSource(const char* data, size_t size) : data_(data), size_(size) {}
  long Read(char* buffer, size_t size) override;

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace platform

#endif  // XBFMT_PLATFORM_FILE_H_
