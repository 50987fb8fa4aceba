// POSIX implementation of the operating-system layer.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_stamp.h"

namespace platform {

namespace {

// Wraps POSIX calls for directory listing, file metadata, renames, locks, signals and the
// terminal, and reports failure through return values instead of exceptions. ReadDirectory and
// GetEntryKind both turn a stat mode into an EntryKind here, and FindPathNoCase lists directories
// through ReadDirectory to repair the letter case of a path. DirectoryLock and MemoryStream keep a
// descriptor or stream between calls, and each drops what it holds before taking a new one.
// WaitForKey shares the saved terminal settings with its signal handler, so they must be filled in
// before that handler is installed.
EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

// A backslash counts too, so a path such as "src\main" splits into the same components as
// "src/main".
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Folds ASCII letters only and independently of the locale; bytes of a multi-byte UTF-8 character
// pass through unchanged and must match exactly.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

}  // namespace

// Appends to `entries` without clearing it, in the order readdir gives, which is not sorted. False
// means the directory could not be opened, and `entries` is then untouched.
bool ReadDirectory(const std::string& dir, std::vector<DirEntry>& entries,
                   const std::function<bool(std::string_view)>& wanted) {
  std::string path = dir.empty() ? std::string(".") : dir;
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  std::string full;
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    // The filter runs before any lstat, so a rejected name costs no look at the file.
    if (name == "." || name == ".." || (wanted && !wanted(name))) continue;
    DirEntry entry;
    entry.name = name;
#ifdef _DIRENT_HAVE_D_TYPE
    // Most file systems record the kind in the directory itself: only a
    // link, or an entry of unknown kind, costs a look at the file.
    if (e->d_type == DT_REG || e->d_type == DT_DIR) {
      entry.kind = e->d_type == DT_REG ? EntryKind::Regular : EntryKind::Directory;
      entries.push_back(std::move(entry));
      continue;
    }
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      entries.push_back(std::move(entry));  // a device, FIFO or socket: EntryKind::Other
      continue;
    }
#endif
    full = path;
    if (!IsSeparator(full.back())) full += '/';
    full += entry.name;
    struct stat st;
    // An entry that can't be examined, such as one deleted since readdir returned it, is left out
    // and the listing goes on.
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      entry.isSymlink = true;
      // Overwrites `st` with the link's target, so KindOf below reports the target's kind while
      // isSymlink still records the link.
      if (::stat(full.c_str(), &st) != 0) {
        entry.kind = EntryKind::Other;  // dangling link
        entries.push_back(std::move(entry));
        continue;
      }
    }
    entry.kind = KindOf(st.st_mode);
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

bool GetModifyTime(const std::string& path, FileTime& time) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  time.seconds = st.st_mtim.tv_sec;
  time.nanoseconds = st.st_mtim.tv_nsec;
  return true;
}

// Follows a symbolic link, since the flags argument is 0. With UTIME_NOW in tv_nsec the seconds of
// that entry are ignored.
bool SetModifyTime(const std::string& path, const FileTime& time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;  // access time: now
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// The result depends on stat and chmod alone; a refused chown does not make it false.
bool CopyPermissions(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  // Owner first: changing it may clear set-id bits, which chmod then restores.
  if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
    // Not permitted for an ordinary user on another's file; the bits still apply.
  }
  // The mask drops the file-type bits and keeps set-id, sticky and rwx bits: 0100644 becomes 0644.
  return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

// An existing `to` is replaced in one step, so other processes see either the old file or the new
// one under that name.
bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Unsupported is kept apart from Failed so that a caller can tell a missing facility from an
// exchange that was tried and refused.
ExchangeResult ExchangeFiles(const std::string& first, const std::string& second) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
    return ExchangeResult::Done;
  // EINVAL: a file system without the exchange; ENOSYS: a kernel without it.
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? ExchangeResult::Unsupported
                                                                : ExchangeResult::Failed;
#else
  (void)first;
  (void)second;
  return ExchangeResult::Unsupported;
#endif
}

// Fails when `to` exists or lies on another file system.
bool LinkFile(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::Done;
  if (errno == EEXIST) return MoveResult::Exists;
  // Only these three errors, which mean the flag isn't available, go on to the link and unlink
  // method below; any other one is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return MoveResult::Failed;
#endif
  // Without the flag: a second name, which is refused when taken, then the
  // first name goes.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno == EEXIST ? MoveResult::Exists : MoveResult::Failed;
  // If the old name can't be removed, the new one is taken back, so that a failed move does not
  // leave the file under two names.
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return MoveResult::Failed;
  }
  return MoveResult::Done;
}

// Busy means another holder kept the lock for the whole wait; Unavailable means the directory
// could not be opened or locked at all. A wait of 0 makes a single attempt.
DirectoryLock::Result DirectoryLock::Acquire(const std::string& directory, int waitMilliseconds) {
  // Drops a lock held from an earlier call, whose descriptor would otherwise be overwritten and
  // leak.
  Release();
  do {
    handle_ = ::open(directory.empty() ? "." : directory.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } while (handle_ < 0 && errno == EINTR);
  if (handle_ < 0) return Result::Unavailable;
  for (int waited = 0;; ++waited) {
    // Non-blocking, so that the loop can limit the wait itself. The lock belongs to this open of
    // the directory, so a second open conflicts with it even within one process.
    if (::flock(handle_, LOCK_EX | LOCK_NB) == 0) return Result::Held;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    // `waited` counts pauses of about 1 ms, not measured time: with a wait of 3, the fourth failed
    // attempt returns Busy.
    if (waited >= waitMilliseconds) {
      Release();
      return Result::Busy;
    }
    Pause(1);
  }
  Release();
  return Result::Unavailable;
}

// Harmless to repeat, because -1 marks that nothing is held.
void DirectoryLock::Release() {
  if (handle_ >= 0) ::close(handle_);  // the lock goes with the descriptor
  handle_ = -1;
}

MemoryStream::~MemoryStream() {
  std::string lost;
  Close(lost);
}

// Text still held from an earlier Open is discarded.
bool MemoryStream::Open() {
  std::string lost;
  Close(lost);
  file_ = ::open_memstream(&data_, &size_);
  return file_ != nullptr;
}

// Appends the collected text to `text` and frees the buffer. Text is handed over even after a
// write error, with false as the sign that it may be incomplete. Without an open stream it returns
// true and leaves `text` alone.
bool MemoryStream::Close(std::string& text) {
  if (!file_) return true;
  const bool whole = std::ferror(file_) == 0 && std::fflush(file_) == 0;
  // open_memstream sets data_ and size_ on a flush or close, so they are read only after this; the
  // buffer then belongs to the caller and must be freed.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (data_) text.append(data_, size_);
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  return whole && closed;
}

void Pause(int milliseconds) {
  // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into `wait`, so an
  // interrupted pause resumes instead of starting over.
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Keeps a file opened later from landing on descriptor 0, 1 or 2 and receiving the program's
// messages. Going upward matters: once the lower ones are filled, open returns `fd`.
void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void GiveBackLargeBlocks() {
#if defined(__GLIBC__)
  // Blocks from 64 KB on are mapped on their own and unmapped when freed.
  // The default threshold starts higher and rises with each large block
  // freed, after which such blocks stay in the heap.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
#endif
}

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Checks with the effective user and group, the ones opendir is judged by, not the real ones that
// plain access() uses.
bool CanListDirectory(const std::string& dir) {
  return ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), R_OK, AT_EACCESS) == 0;
}

// False only when the path itself can't be examined. A dangling link is still an entry and gives
// true with Other, as does a link that isn't to be followed. `isSymlink` may be null.
bool GetEntryKind(const std::string& path, EntryKind& kind, bool followLink, bool* isSymlink) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  bool link = S_ISLNK(st.st_mode);
  if (isSymlink) *isSymlink = link;
  if (link && followLink && ::stat(path.c_str(), &st) != 0) {
    kind = EntryKind::Other;
    return true;
  }
  kind = link && !followLink ? EntryKind::Other : KindOf(st.st_mode);
  return true;
}

// Follows links, so a link and its target give the same pair; an empty path means the current
// directory.
bool GetFileId(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool GetDescriptorFileId(int fd, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// Uses lstat, so a symbolic link gets its own stamp, unlike in GetFileId.
bool GetFileStamp(const std::string& path, FileStamp& stamp) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  StampFromStat(st, stamp);
  return true;
}

// Finds an existing path that differs from `path` at most in letter case and separators. If
// "Src\MAIN.c" is stored as "src/main.c", the walk lists "." and finds "src", then lists "src/"
// and finds "main.c". `actual` is written only on success.
bool FindPathNoCase(const std::string& path, std::string& actual) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    actual = path;
    return true;
  }
  // Walk the components, matching each one without regard to case.
  std::string built;
  size_t i = 0;
  if (IsSeparator(path[0])) {
    built = "/";
    while (i < path.size() && IsSeparator(path[i])) ++i;
  }
  std::vector<DirEntry> entries;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string part = path.substr(i, j - i);
    while (j < path.size() && IsSeparator(path[j])) ++j;
    bool last = j >= path.size();
    // These are never among the entries ReadDirectory returns, so they are copied without a
    // search.
    if (part == "." || part == "..") {
      built += part;
      if (!last) built += '/';
      i = j;
      continue;
    }
    std::string candidate = built + part;
    // The directory is read only when the component doesn't exist as spelled.
    if (::lstat(candidate.c_str(), &st) != 0) {
      // ReadDirectory appends, so names from the previous level must go first.
      entries.clear();
      if (!ReadDirectory(built, entries)) return false;
      const DirEntry* found = nullptr;
      for (const DirEntry& e : entries) {
        if (EqualNoCase(e.name, part)) {
          // Prefer an exact match; otherwise the first in name order.
          if (!found || e.name < found->name) found = &e;
        }
      }
      if (!found) return false;
      candidate = built + found->name;
    }
    built = candidate;
    if (!last) built += '/';
    i = j;
  }
  // lstat accepted dangling links along the way; this check requires the final target to exist.
  if (::stat(built.c_str(), &st) != 0) return false;
  actual = built;
  return true;
}

const char* GetEnvironment(const char* name) { return std::getenv(name); }

std::string ExecutablePath(const char* argv0) {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating null, so the length must come from `n`.
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return argv0 ? std::string(argv0) : std::string();
}

int StreamDescriptor(FILE* stream) { return stream ? ::fileno(stream) : -1; }

bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

namespace {

// The terminal settings WaitForKey changed, put back if a signal ends the
// program during the wait.
struct termios SavedTerminal;
// WaitForKey stores the previous action of each signal at the same index as here.
constexpr int kWaitSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The signal is blocked while its own handler runs, so the raised one takes effect when this
// returns.
void RestoreTerminalAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // the default action, with the terminal as it was
}

}  // namespace

void WaitForKey() {
  if (!IsTerminal(STDIN_FILENO)) return;
  if (::tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) return;
  struct termios raw = SavedTerminal;
  // Without ICANON a key arrives without Enter. ISIG is left as it was, so Ctrl-C can still raise
  // SIGINT.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  struct sigaction restore, previous[std::size(kWaitSignals)];
  std::memset(&restore, 0, sizeof restore);
  restore.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&restore.sa_mask);
  // Installed before the terminal changes and removed after it is restored, so there is no moment
  // when one of these signals could leave it without echo.
  for (size_t k = 0; k < std::size(kWaitSignals); ++k)
    ::sigaction(kWaitSignals[k], &restore, &previous[k]);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char c;
    // Retries only after an interruption; end of input or another error ends the wait like a key.
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  }
  for (size_t k = 0; k < std::size(kWaitSignals); ++k)
    ::sigaction(kWaitSignals[k], &previous[k], nullptr);
}

// Uses nothing but write and puts errno back, so a signal handler can call it without disturbing
// the interrupted code. Short writes continue with the rest; an error ends the output silently.
void WriteRaw(int fd, const char* data, size_t size) {
  if (fd < 0) return;
  int saved = errno;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    size -= static_cast<size_t>(n);
  }
  errno = saved;
}

void InstallBreakHandler(void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Restartable system calls resume after the handler instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
}

// With SIGPIPE and SIGXFSZ ignored, a write to a closed pipe or past the file-size limit fails
// with EPIPE or EFBIG instead of ending the process.
void InstallStopHandlers(void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
