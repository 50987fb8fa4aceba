// Win32 implementation of the raw byte files. Each file is a Win32 handle
// wrapped in a C runtime descriptor, so the descriptor number the interface
// keeps also serves StreamDescriptor and GetDescriptorFileId.
#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "platform/file.h"
#include "platform/win32_util.h"

namespace platform {

using win32::OsHandle;
using win32::Wrap;

namespace {

// ReadFile and WriteFile take at most 4 GB at a time.
DWORD Chunk(size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size); }

}  // namespace

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& path) {
  Close();
  // Shared for writing and deleting too: another program may go on with the
  // file, and the stamp check sees any change it makes.
  HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  fd_ = Wrap(h, _O_RDONLY);
  if (fd_ < 0) return false;
  DWORD attributes = 0;
  known_ = win32::StampOfHandle(h, stamp_, &attributes);
  regular_ = known_ && ::GetFileType(h) == FILE_TYPE_DISK &&
             !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  mode_ = attributes;
  return true;
}

long FileReader::Read(char* buffer, size_t size) {
  DWORD n = 0;
  if (fd_ < 0) return -1;
  if (!::ReadFile(OsHandle(fd_), buffer, Chunk(size), &n, nullptr))
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<long>(n);
}

long FileReader::ReadAt(int64_t offset, char* buffer, size_t size) {
  if (fd_ < 0 || offset < 0) return -1;
  HANDLE h = OsHandle(fd_);
  // A positioned read moves the file pointer on Windows; it is put back, so
  // Read goes on where it was, as after pread.
  LARGE_INTEGER zero{}, saved;
  if (!::SetFilePointerEx(h, zero, &saved, FILE_CURRENT)) return -1;
  size_t done = 0;
  long result = 0;
  while (done < size) {
    OVERLAPPED at{};
    const uint64_t position = static_cast<uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!::ReadFile(h, buffer + done, Chunk(size - done), &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      result = -1;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  ::SetFilePointerEx(h, saved, nullptr, FILE_BEGIN);
  return result < 0 ? -1 : static_cast<long>(done);
}

int64_t FileReader::Size() const {
  LARGE_INTEGER size;
  if (fd_ < 0 || !::GetFileSizeEx(OsHandle(fd_), &size)) return -1;
  return size.QuadPart;
}

bool FileReader::IsRegular() const { return fd_ >= 0 && regular_; }

bool FileReader::GetStamp(FileStamp& stamp) const {
  if (fd_ < 0 || !known_) return false;
  stamp = stamp_;
  return true;
}

void FileReader::Close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  known_ = regular_ = false;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) _close(fd_);
}

bool FileWriter::Create(const std::string& path, bool exclusive) {
  if (fd_ >= 0) Close();
  written_ = writeBackStart_ = 0;
  writeBackHeld_ = false;
  // Not shared for writing while it is made; it may be read, and renamed
  // or removed by name, once it is complete.
  HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  fd_ = Wrap(h, _O_WRONLY);
  return fd_ >= 0;
}

FileWriter::HeldResult FileWriter::CreateHeld(const std::string& path) {
  if (fd_ >= 0) Close();
  written_ = writeBackStart_ = 0;
  writeBackHeld_ = false;
  const std::wstring name = win32::Wide(path);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Held by its handle while it exists: shared with no one for reading or
    // writing (no other program sees the new text while it is made), only
    // for the renames that put it in place. Another run's check below fails
    // on that handle.
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = Wrap(h, _O_WRONLY);
      return fd_ >= 0 ? HeldResult::Created : HeldResult::Failed;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return HeldResult::Failed;
    // Something is there. Opened shared with no one, it opens only when no
    // other handle has it: no run holds it, it is the leftover of a run that
    // was killed. It is removed through that handle, so nothing else can
    // take the name in between, and only when it is a plain file.
    HANDLE old = ::CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
      const DWORD why = ::GetLastError();
      if (why == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile: try again
      return HeldResult::Taken;  // held, or not a file of ours to remove
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool stale =
        ::GetFileInformationByHandle(old, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_READONLY)) &&
        win32::DeleteOnClose(old);
    ::CloseHandle(old);  // the last handle: a stale file goes now
    if (!stale) return HeldResult::Taken;
  }
  return HeldResult::Taken;
}

bool FileWriter::GetId(uint64_t& device, uint64_t& inode) const {
  FileStamp stamp;
  if (fd_ < 0 || !win32::StampOfHandle(OsHandle(fd_), stamp)) return false;
  device = stamp.device;
  inode = stamp.inode;
  return true;
}

bool FileWriter::Write(const char* data, size_t size) {
  if (fd_ < 0) return false;
  HANDLE h = OsHandle(fd_);
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(h, data, Chunk(size), &n, nullptr) || n == 0) return false;
    data += n;
    size -= n;
    written_ += n;
  }
  return true;
}

// Windows has no call that starts the writeback of a range without waiting
// for it; FlushFileBuffers in Sync does all of it.
void FileWriter::StartWriteBack() {}

void FileWriter::StartWriteBackOfAll() {}

bool FileWriter::CopyPermissionsFrom(const FileReader& source) {
  if (fd_ < 0 || source.fd_ < 0 || !source.known_) return false;
  // What Windows keeps of a file besides its text and date: its creation
  // time and the archive and content-index attributes. The read-only
  // attribute is never carried over (such a file is never rewritten).
  FILE_BASIC_INFO from, to;
  if (!::GetFileInformationByHandleEx(OsHandle(source.fd_), FileBasicInfo, &from, sizeof from))
    return false;
  std::memset(&to, 0, sizeof to);  // zero: leave the time as it is
  to.CreationTime = from.CreationTime;
  to.FileAttributes = (from.FileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  if (to.FileAttributes == 0) to.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(OsHandle(fd_), FileBasicInfo, &to, sizeof to) != 0;
}

bool FileWriter::SetModifyTime(const FileTime& time) {
  if (fd_ < 0) return false;
  FILETIME now, modified = win32::ToFileTime(time);
  ::GetSystemTimeAsFileTime(&now);
  return ::SetFileTime(OsHandle(fd_), nullptr, &now, &modified) != 0;
}

bool FileWriter::Sync() {
  if (fd_ < 0) return false;
  HANDLE h = OsHandle(fd_);
  // Pipes and consoles cannot be flushed to a disk; that is no write failure.
  return ::FlushFileBuffers(h) != 0 || ::GetFileType(h) != FILE_TYPE_DISK;
}

bool FileWriter::Close() {
  if (fd_ < 0) return true;
  int rc = _close(fd_);
  fd_ = -1;
  return rc == 0;
}

long StringSource::Read(char* buffer, size_t size) {
  size_t n = size_ - pos_ < size ? size_ - pos_ : size;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

long StandardInput::Read(char* buffer, size_t size) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr) return -1;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(in, buffer, want, &got, nullptr)) {
    // The writer of a pipe closing its end is the end of the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

bool StandardOutput::Write(const char* data, size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace platform
