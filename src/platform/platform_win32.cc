// Win32 implementation of the operating-system layer. Names are UTF-8 inside
// the program and UTF-16 at every call.
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/platform.h"
#include "platform/win32_util.h"

namespace platform {

using win32::OpenForQuery;
using win32::OsHandle;
using win32::Utf8;
using win32::Wide;
using win32::WidePath;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Files are written as bytes; messages to a pipe or a file end their lines
// with LF as on Linux, and only a console gets CR LF, as it expects. Set
// before main, so every stream the program opens is binary too.
struct BinaryStreams {
  BinaryStreams() {
    _fmode = _O_BINARY;
    for (FILE* stream : {stdin, stdout, stderr}) {
      DWORD mode;
      HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
      if (!::GetConsoleMode(handle, &mode)) _setmode(_fileno(stream), _O_BINARY);
    }
  }
};
const BinaryStreams SetBinaryStreams;

}  // namespace

bool ReadDirectory(const std::string& dir, std::vector<DirEntry>& entries,
                   const std::function<bool(std::string_view)>& wanted) {
  std::string pattern = dir;
  // "C:" is the current directory of drive C: its names follow directly.
  if (!pattern.empty() && !IsSeparator(pattern.back()) && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  // The basic level leaves out the 8.3 short names: only long names match.
  HANDLE find = ::FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = Utf8(data.cFileName);
    if (name == "." || name == ".." || (wanted && !wanted(name))) continue;
    DirEntry entry;
    entry.name = name;
    const DWORD attributes = data.dwFileAttributes;
    entry.isSymlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && win32::IsLinkTag(data.dwReserved0);
    if (entry.isSymlink) {
      // The kind of the link's target; a dangling link is Other.
      std::string full = dir;
      if (!full.empty() && !IsSeparator(full.back()) && full.back() != ':') full += '\\';
      full += name;
      EntryKind kind;
      entry.kind = GetEntryKind(full, kind, true) ? kind : EntryKind::Other;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = EntryKind::Directory;
    } else if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
      // Hidden and system files are never selected, as dot-files are not on
      // POSIX.
      entry.kind = EntryKind::Other;
    } else {
      entry.kind = EntryKind::Regular;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return true;
}

bool GetModifyTime(const std::string& path, FileTime& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
  time = win32::FromFileTime(data.ftLastWriteTime);
  return true;
}

bool SetModifyTime(const std::string& path, const FileTime& time) {
  HANDLE h = ::CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME now, modified = win32::ToFileTime(time);
  ::GetSystemTimeAsFileTime(&now);
  const bool ok = ::SetFileTime(h, nullptr, &now, &modified) != 0;
  ::CloseHandle(h);
  return ok;
}

bool CopyPermissions(const std::string& from, const std::string& to) {
  // Windows keeps no permission bits in the file; what a user sees of them
  // are the archive and content-index attributes (read-only files are never
  // rewritten).
  const DWORD source = ::GetFileAttributesW(WidePath(from).c_str());
  const DWORD target = ::GetFileAttributesW(WidePath(to).c_str());
  if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES) return false;
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD wanted = (target & ~kKept) | (source & kKept);
  return wanted == target || ::SetFileAttributesW(WidePath(to).c_str(), wanted) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  // A read-only file is not moved away: Windows would let it go, but the
  // attribute says the file is not to be changed (a file not checked out).
  const DWORD attributes = ::GetFileAttributesW(WidePath(from).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Replacing a name is one step of the file system; WRITE_THROUGH returns
  // only once the move is on the disk.
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

ExchangeResult ExchangeFiles(const std::string&, const std::string&) {
  // Windows has no call that swaps two names in one step.
  return ExchangeResult::Unsupported;
}

bool LinkFile(const std::string& from, const std::string& to) {
  // Refused when `to` exists; fails on file systems without hard links (FAT).
  return ::CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr) != 0;
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move is refused when `to` exists.
  if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return MoveResult::Done;
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::Exists
                                                                       : MoveResult::Failed;
}

namespace {

// The lock of a directory is a hidden empty file in it, open with no
// sharing at all, so that a second open of it fails while one handle
// exists, on a local disk and on a network share alike. It is deleted when
// its handle closes, also when the holder is killed. What is left by a
// machine that stopped while a run held it is taken over.
constexpr wchar_t kLockName[] = L".xbfmt-lock";

// Opens the lock file of `path`, or INVALID_HANDLE_VALUE with `error` set.
HANDLE OpenLockFile(const std::wstring& path, DWORD& error) {
  constexpr DWORD kAccess = DELETE | FILE_READ_ATTRIBUTES;
  HANDLE h = ::CreateFileW(path.c_str(), kAccess, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) return h;
  error = ::GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return h;
  h = ::CreateFileW(path.c_str(), kAccess, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                    nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return h;
  }
  // Taken over only when it is what a run leaves: an empty plain file.
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h, &info) && info.nFileSizeHigh == 0 &&
      info.nFileSizeLow == 0 &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      win32::DeleteOnClose(h))
    return h;
  ::CloseHandle(h);
  error = ERROR_INVALID_FUNCTION;
  return INVALID_HANDLE_VALUE;
}

}  // namespace

DirectoryLock::Result DirectoryLock::Acquire(const std::string& directory, int waitMilliseconds) {
  Release();
  std::wstring path = Wide(directory);
  // "C:" is the current directory of drive C: the name follows directly.
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && path.back() != L':')
    path += L'\\';
  path += kLockName;
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds);
  for (;;) {
    DWORD error = NO_ERROR;
    HANDLE h = OpenLockFile(path, error);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = win32::Wrap(h, _O_RDONLY);
      return handle_ >= 0 ? Result::Held : Result::Unavailable;
    }
    // Held by another run (a sharing violation), or just let go and not yet
    // deleted (access denied while the delete is pending): wait. Anything
    // else cannot be locked.
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (error == ERROR_FILE_NOT_FOUND) continue;  // deleted between the two opens
    if (!held && error != ERROR_ACCESS_DENIED) return Result::Unavailable;
    if (::GetTickCount64() >= deadline) return held ? Result::Busy : Result::Unavailable;
    Pause(1);
  }
}

void DirectoryLock::Release() {
  if (handle_ >= 0) _close(handle_);  // the lock file goes with its handle
  handle_ = -1;
}

void Pause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

// The system heap gives large blocks back when they are freed.
void GiveBackLargeBlocks() {}

void OpenMissingStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd <= 2; ++fd) {
    const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    // The descriptor first: the first file opened would otherwise take it.
    if (!win32::IsOpenHandle(OsHandle(fd))) {
      const int null = ::_wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (null >= 0 && null != fd) {
        ::_dup2(null, fd);
        ::_close(null);
      }
    }
    // A process started without the handle gets a stream with no descriptor
    // at all (-2), whose every write fails; it gets the descriptor just
    // opened. freopen refuses such a stream, so the field is set directly
    // (msvcrt's FILE).
    FILE* stream = streams[fd];
    if (::_fileno(stream) < 0 && win32::IsOpenHandle(OsHandle(fd))) {
      stream->_file = fd;
      std::clearerr(stream);
    }
    // Then the system's standard handle, which StandardInput and
    // StandardOutput use.
    if (!win32::IsOpenHandle(::GetStdHandle(which)) && win32::IsOpenHandle(OsHandle(fd)))
      ::SetStdHandle(which, OsHandle(fd));
  }
}

bool RemoveFile(const std::string& path) {
  if (::DeleteFileW(Wide(path).c_str())) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool FileExists(const std::string& path) {
  return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool GetEntryKind(const std::string& path, EntryKind& kind, bool followLink, bool* isSymlink) {
  WIN32_FIND_DATAW data;
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool link = false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The reparse tag tells a link from other reparse points.
    HANDLE find = ::FindFirstFileExW(Wide(path).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      link = win32::IsLinkTag(data.dwReserved0);
      ::FindClose(find);
    }
  }
  if (isSymlink) *isSymlink = link;
  if (link && !followLink) {
    kind = EntryKind::Other;
    return true;
  }
  DWORD target = attributes;
  if (link) {
    HANDLE h = OpenForQuery(path, true);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!known) {
      kind = EntryKind::Other;  // dangling link
      return true;
    }
    target = info.dwFileAttributes;
  }
  kind = (target & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory
         : (target & FILE_ATTRIBUTE_DEVICE)  ? EntryKind::Other
                                             : EntryKind::Regular;
  return true;
}

bool GetFileId(const std::string& path, uint64_t& device, uint64_t& inode) {
  HANDLE h = OpenForQuery(path, true);
  if (h == INVALID_HANDLE_VALUE) return false;
  FileStamp stamp;
  const bool ok = win32::StampOfHandle(h, stamp);
  ::CloseHandle(h);
  if (!ok) return false;
  device = stamp.device;
  inode = stamp.inode;
  return true;
}

bool GetDescriptorFileId(int fd, uint64_t& device, uint64_t& inode) {
  HANDLE h = OsHandle(fd);
  FileStamp stamp;
  if (h == INVALID_HANDLE_VALUE || !win32::StampOfHandle(h, stamp)) return false;
  device = stamp.device;
  inode = stamp.inode;
  return true;
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
  HANDLE h = OpenForQuery(path, false);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = win32::StampOfHandle(h, stamp);
  ::CloseHandle(h);
  return ok;
}

bool FindPathNoCase(const std::string& path, std::string& actual) {
  // The file system itself ignores letter case.
  if (path.empty() || !FileExists(path)) return false;
  actual = path;
  return true;
}

bool NamesIgnoreCase() { return true; }

// Listing a folder needs no right apart from the one to open it, which
// reading its entries tries.
bool CanListDirectory(const std::string&) { return true; }

size_t RootPrefixLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  // \\server\share\ (either separator), through the separator after the share.
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2]))
    return 0;
  size_t i = 2;
  for (int part = 0; part < 2; ++part) {
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i < path.size()) ++i;
  }
  return i;
}

const char* RewriteRefusal(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return "is read-only";
  // Opened as the rewrite opens it: another program that holds the file
  // without sharing refuses that.
  HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return nullptr;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
             ? "is in use by another program"
             : nullptr;
}

const char* GetEnvironment(const char* name) {
  // The values are kept, so a pointer handed out stays valid for the run.
  static std::map<std::string, std::string> values;
  const wchar_t* value = ::_wgetenv(Wide(name).c_str());
  if (!value) return nullptr;
  std::string& kept = values[name];
  kept = Utf8(value);
  return kept.c_str();
}

std::string ExecutablePath(const char* argv0) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) {
      buffer.resize(n);
      // '/' separates as well as '\' for Windows, and the program's name is
      // whatever follows the last '/'.
      std::string path = Utf8(buffer);
      for (char& c : path)
        if (c == '\\') c = '/';
      return path;
    }
    buffer.resize(buffer.size() * 2);
  }
  return argv0 ? std::string(argv0) : std::string();
}

int StreamDescriptor(FILE* stream) { return stream ? _fileno(stream) : -1; }

bool IsTerminal(int fd) {
  DWORD mode;
  HANDLE h = OsHandle(fd);
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

namespace {

// The console input mode WaitForKey changed, put back if Ctrl-C or
// Ctrl-Break ends the program during the wait.
HANDLE WaitInput = INVALID_HANDLE_VALUE;
DWORD SavedInputMode = 0;

BOOL WINAPI RestoreConsoleAndExit(DWORD event) {
  if (WaitInput != INVALID_HANDLE_VALUE) ::SetConsoleMode(WaitInput, SavedInputMode);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

void WaitForKey() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!::GetConsoleMode(input, &SavedInputMode)) return;
  WaitInput = input;
  ::SetConsoleCtrlHandler(RestoreConsoleAndExit, TRUE);
  // One key, no echo, no Enter; Ctrl-C still reaches the handler.
  if (::SetConsoleMode(input, ENABLE_PROCESSED_INPUT)) {
    INPUT_RECORD record;
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1 &&
           !(record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)) {
    }
    ::SetConsoleMode(input, SavedInputMode);
  }
  ::SetConsoleCtrlHandler(RestoreConsoleAndExit, FALSE);
  WaitInput = INVALID_HANDLE_VALUE;
}

void WriteRaw(int fd, const char* data, size_t size) {
  HANDLE h = OsHandle(fd);
  if (h == INVALID_HANDLE_VALUE) return;
  const DWORD saved = ::GetLastError();
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr) || n == 0) break;
    data += n;
    size -= n;
  }
  ::SetLastError(saved);
}

namespace {

void (*BreakHandler)(int) = nullptr;
void (*StopHandler)(int) = nullptr;

// Runs on a thread of its own, which Windows starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!BreakHandler) return FALSE;
      BreakHandler(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (!StopHandler) return FALSE;
      StopHandler(SIGTERM);
      // Windows ends the process as soon as this returns. Until the time it
      // allows runs out, the run finishes as after Ctrl-C and exits by
      // itself, which ends this thread too.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallConsoleHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) gets it
  // back: the user's key is always heard.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace

void InstallBreakHandler(void (*handler)(int)) {
  BreakHandler = handler;
  InstallConsoleHandler();
}

void InstallStopHandlers(void (*handler)(int)) {
  // A closed console window, a logoff and a shutdown. Windows has no
  // signals for a closed pipe or a file-size limit: such writes fail as
  // errors already.
  StopHandler = handler;
  InstallConsoleHandler();
}

// No stream in memory here: a run writes its messages as they come.
MemoryStream::~MemoryStream() = default;
bool MemoryStream::Open() { return false; }
bool MemoryStream::Close(std::string&) { return true; }

}  // namespace platform
