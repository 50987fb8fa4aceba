// POSIX implementation of the raw byte files.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/posix_stamp.h"

namespace platform {

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  struct stat st;
  known_ = ::fstat(fd_, &st) == 0;
  regular_ = known_ && S_ISREG(st.st_mode);
  if (known_) {
    StampFromStat(st, stamp_);
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }
  // O_NONBLOCK only keeps a FIFO from blocking the open; reads of anything but
  // a regular file (which ignores the flag) then block as usual.
  if (!regular_) {
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  return true;
}

long FileReader::Read(char* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long FileReader::ReadAt(int64_t offset, char* buffer, size_t size) {
  if (fd_ < 0 || offset < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

int64_t FileReader::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileReader::IsRegular() const { return fd_ >= 0 && regular_; }

bool FileReader::GetStamp(FileStamp& stamp) const {
  if (fd_ < 0 || !known_) return false;
  stamp = stamp_;
  return true;
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  known_ = regular_ = false;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWriter::Create(const std::string& path, bool exclusive) {
  if (fd_ >= 0) Close();
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
  if (exclusive) flags |= O_EXCL;
  written_ = writeBackStart_ = 0;
  writeBackHeld_ = false;
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

FileWriter::HeldResult FileWriter::CreateHeld(const std::string& path) {
  if (fd_ >= 0) Close();
  written_ = writeBackStart_ = 0;
  writeBackHeld_ = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // Another run that found the name stale in the same instant holds it:
      // it is theirs.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return HeldResult::Taken;
      }
      fd_ = fd;
      return HeldResult::Created;
    }
    if (errno != EEXIST) return HeldResult::Failed;
    // Something is there: a leftover is replaced only when it is a plain
    // file that no one holds, and only while this run holds it, so that two
    // runs never both take it for stale.
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (old < 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: try again
      return HeldResult::Taken;
    }
    struct stat held, named;
    const bool stale = ::fstat(old, &held) == 0 && S_ISREG(held.st_mode) &&
                       ::flock(old, LOCK_EX | LOCK_NB) == 0 &&
                       ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                       named.st_ino == held.st_ino;
    const bool removed = stale && ::unlink(path.c_str()) == 0;
    ::close(old);
    if (!removed) return HeldResult::Taken;
  }
  return HeldResult::Taken;
}

bool FileWriter::GetId(uint64_t& device, uint64_t& inode) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool FileWriter::Write(const char* data, size_t size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    written_ += n;
  }
  StartWriteBack();
  return true;
}

// Hands every full stretch of kWriteBackStep bytes to the device as soon as it
// is written, without waiting, so that the disk works while the rest of the
// file is made and the closing Sync has little left to wait for. Starting the
// device's work takes the caller's time (the pages are walked and queued), so
// a thread of its own does it, on a descriptor of its own, one stretch at a
// time: while it is busy the next stretches wait and go together. While the
// writeback is held, nothing is started: the bytes may never reach the disk
// (an unchanged file's new text is removed), and the first write after the
// hold starts all that waited.
void FileWriter::StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
  if (writeBackHeld_) return;
  const int64_t length = (written_ - writeBackStart_) / kWriteBackStep * kWriteBackStep;
  if (length == 0) return;
  if (!writeBackBusy_) writeBackBusy_ = std::make_shared<std::atomic<bool>>(false);
  if (writeBackBusy_->exchange(true)) return;  // the thread is still at the last stretch
  const int64_t start = writeBackStart_;
  writeBackStart_ += length;
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) {
    try {
      std::thread([fd, start, length, busy = writeBackBusy_] {
        // Only a hint: a file system that cannot do it still syncs in Sync().
        ::sync_file_range(fd, start, length, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
        busy->store(false);
      }).detach();
      return;
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }
  // No descriptor or thread to spare: the stretch is started here.
  ::sync_file_range(fd_, start, length, SYNC_FILE_RANGE_WRITE);
  writeBackBusy_->store(false);
#endif
}

void FileWriter::StartWriteBackOfAll() {
#ifdef SYNC_FILE_RANGE_WRITE
  if (fd_ >= 0 && written_ > writeBackStart_) {
    ::sync_file_range(fd_, writeBackStart_, 0, SYNC_FILE_RANGE_WRITE);  // 0: to the end
    writeBackStart_ = written_;
  }
#endif
}

bool FileWriter::CopyPermissionsFrom(const FileReader& source) {
  if (fd_ < 0 || source.fd_ < 0 || !source.known_) return false;
  // Owner first: changing it may clear set-id bits, which the mode then restores.
  if (::fchown(fd_, source.owner_, source.group_) != 0) {
    // Not permitted for an ordinary user on another's file; the bits still apply.
  }
  return ::fchmod(fd_, source.mode_) == 0;
}

bool FileWriter::SetModifyTime(const FileTime& time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;  // access time: now
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return fd_ >= 0 && ::futimens(fd_, times) == 0;
}

bool FileWriter::Sync() {
  if (fd_ < 0) return false;
  // Pipes and character devices cannot be synced; that is no write failure.
  if (::fsync(fd_) == 0) return true;
  return errno == EINVAL || errno == EROFS;
}

bool FileWriter::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || errno == EINTR;
}

long StringSource::Read(char* buffer, size_t size) {
  size_t n = size_ - pos_ < size ? size_ - pos_ : size;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

long StandardInput::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool StandardOutput::Write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
