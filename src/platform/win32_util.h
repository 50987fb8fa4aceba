// Helpers shared by the Win32 units: UTF-8 and UTF-16 names, file times,
// the stamp of an open handle, and handles wrapped in C runtime descriptors.
#ifndef XBFMT_PLATFORM_WIN32_UTIL_H_
#define XBFMT_PLATFORM_WIN32_UTIL_H_

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::win32 {

// The program works in UTF-8; Windows names are UTF-16.
inline std::wstring Wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

inline std::string Utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// A path as Windows wants it: "" is the current directory.
inline std::wstring WidePath(const std::string& path) {
  return path.empty() ? std::wstring(L".") : Wide(path);
}

// FILETIME counts 100 ns steps from 1601; FileTime counts from 1970.
constexpr int64_t kEpochDifference = 116444736000000000LL;

inline FileTime FromFileTime(const FILETIME& ft) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                       ft.dwLowDateTime) -
                  kEpochDifference;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return FileTime{seconds, rest * 100};
}

inline FILETIME ToFileTime(const FileTime& time) {
  uint64_t ticks = static_cast<uint64_t>(time.seconds * 10000000 + time.nanoseconds / 100 +
                                         kEpochDifference);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// Identity (volume and file index), length and date of an open handle.
inline bool StampOfHandle(HANDLE handle, FileStamp& stamp, DWORD* attributes = nullptr) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                    info.nFileSizeLow);
  stamp.modified = FromFileTime(info.ftLastWriteTime);
  stamp.links = info.nNumberOfLinks;
  // The time of the last change of any kind, which programs leave to the
  // system (0 where the file system keeps none).
  stamp.changed = FileTime{};
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    FILETIME changed;
    changed.dwLowDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart);
    changed.dwHighDateTime =
        static_cast<DWORD>(static_cast<uint64_t>(basic.ChangeTime.QuadPart) >> 32);
    stamp.changed = FromFileTime(changed);
  }
  if (attributes) *attributes = info.dwFileAttributes;
  return true;
}

// Opens the entry itself for a look at its attributes, whatever other
// programs share (attribute access needs no sharing). A final link is
// followed unless `followLink` is false. INVALID_HANDLE_VALUE when absent.
inline HANDLE OpenForQuery(const std::string& path, bool followLink) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// Reparse points that are links; other kinds (cloud placeholders,
// deduplicated files) are ordinary files to the user.
inline bool IsLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The Win32 handle behind a C runtime descriptor.
inline HANDLE OsHandle(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Wraps an open handle in a descriptor; closes the handle when that fails.
inline int Wrap(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

// True when `h` is an open handle of this process (a file, pipe, console
// or device), not null, not INVALID_HANDLE_VALUE and not a stale value.
inline bool IsOpenHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(h) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// Marks the file open under `h` for deletion when its last handle closes.
inline bool DeleteOnClose(HANDLE h) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

}  // namespace platform::win32

#endif  // XBFMT_PLATFORM_WIN32_UTIL_H_
