// The small layer over the operating system. Every system call of xbfmt lives
// behind these functions, so a port to another system is one more
// implementation of this header (and of file.h).
#ifndef XBFMT_PLATFORM_PLATFORM_H_
#define XBFMT_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file's last-modification time, to the nanosecond.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

enum class EntryKind { Regular, Directory, Other };

struct DirEntry {
  std::string name;  // bare name as found on disk
  EntryKind kind = EntryKind::Other;
  bool isSymlink = false;
};

// Lists a directory ("" means the current directory). Symbolic links are
// reported with the kind of their target and isSymlink set. When `wanted` is
// given, only the names it accepts are listed (and only they are looked at).
// False when the directory cannot be read.
bool ReadDirectory(const std::string& dir, std::vector<DirEntry>& entries,
                   const std::function<bool(std::string_view)>& wanted = nullptr);

bool GetModifyTime(const std::string& path, FileTime& time);
bool SetModifyTime(const std::string& path, const FileTime& time);
// Gives `to` the permission bits of `from` and, where the system allows it,
// its owner and group. False when the bits could not be set.
bool CopyPermissions(const std::string& from, const std::string& to);
bool RenameFile(const std::string& from, const std::string& to);
// Swaps the files at the two paths in one step: neither name is ever
// missing. Unsupported where the system or the file system cannot do it.
enum class ExchangeResult { Done, Unsupported, Failed };
ExchangeResult ExchangeFiles(const std::string& first, const std::string& second);
// Gives the file at `from` the further name `to`; fails when `to` exists.
bool LinkFile(const std::string& from, const std::string& to);
// Moves `from` to `to` only when nothing is there: Exists when something is.
enum class MoveResult { Done, Exists, Failed };
MoveResult MoveFileNoReplace(const std::string& from, const std::string& to);
// Removes a file; a missing file counts as success.
bool RemoveFile(const std::string& path);
bool FileExists(const std::string& path);
// Whether the entries of directory `dir` ("" for the current one) may be
// listed by this process: its read permission.
bool CanListDirectory(const std::string& dir);
// Kind of the named entry, not following a final symbolic link when
// followLink is false. False when it does not exist.
bool GetEntryKind(const std::string& path, EntryKind& kind, bool followLink, bool* isSymlink = nullptr);

// Identity of the file or directory at `path`, following symbolic links: two
// paths name the same object exactly when both numbers are equal. False when
// it does not exist.
bool GetFileId(const std::string& path, uint64_t& device, uint64_t& inode);
// The same for an open descriptor.
bool GetDescriptorFileId(int fd, uint64_t& device, uint64_t& inode);

// What tells whether a file is still as it was: its identity, length,
// last-modification time and the time of its last change of any kind, which
// the system keeps and programs do not set (on POSIX systems none can): an
// edit that keeps the length and puts the old date back still moves it (0
// where the file system keeps none).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  uint32_t links = 1;  // the names the file has (not compared)
  // The same file, length and modification time: what a rename or a new
  // link, which move only the time of change, leaves as it was.
  bool SameButChangeTime(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.seconds == other.modified.seconds &&
           modified.nanoseconds == other.modified.nanoseconds;
  }
  bool operator==(const FileStamp& other) const {
    return SameButChangeTime(other) && changed.seconds == other.changed.seconds &&
           changed.nanoseconds == other.changed.nanoseconds;
  }
};
// The stamp of the entry at `path` itself (a final symbolic link is not
// followed). False when it does not exist.
bool GetFileStamp(const std::string& path, FileStamp& stamp);

// Finds an existing file whose path equals `path` ignoring letter case in every
// component ('/' and '\\' both separate). Tries the exact path first. On
// success `actual` holds the path as found on disk.
bool FindPathNoCase(const std::string& path, std::string& actual);

// Whether the system's file systems find a name by any spelling in case
// (Windows): there a name found by its own spelling tells nothing of how it
// is spelled on disk.
bool NamesIgnoreCase();

// Length of the start of `path` that names a drive or a network share and
// belongs to its directory part (`C:`, `C:\`, `\\server\share\`); 0 when it
// has none, and always 0 on systems without such names.
size_t RootPrefixLength(std::string_view path);

// Why the readable file at `path` is not to be rewritten, as the end of a
// sentence ("is in use by another program", "is read-only"), or nullptr.
// Only Windows has such files: a file another program holds open without
// sharing, a file marked read-only.
const char* RewriteRefusal(const std::string& path);

// The value of an environment variable, or nullptr.
const char* GetEnvironment(const char* name);

// Absolute path of the running program file. Falls back to argv0 when the
// system cannot tell.
std::string ExecutablePath(const char* argv0);

// The advisory lock that every run takes on a directory while it puts a file
// of that directory in place, so that two runs never interleave the few
// steps of one file's commit. Released when the object goes.
class DirectoryLock {
 public:
  enum class Result { Held, Busy, Unavailable };
  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  // Takes the lock on `directory` ("" is the current one), waiting up to
  // `waitMilliseconds` while another process holds it: Busy when it is still
  // held then, Unavailable when the directory cannot be locked at all.
  Result Acquire(const std::string& directory, int waitMilliseconds);
  void Release();

 private:
  int handle_ = -1;
};

// A stream whose bytes stay in memory, to be written out later: the
// messages of a run held back while earlier work is finished elsewhere.
class MemoryStream {
 public:
  MemoryStream() = default;
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  // False where the system has no such stream, or no memory is left for it.
  bool Open();
  FILE* stream() const { return file_; }
  // Closes the stream and appends what was written to it to `text`; false
  // when some of it was lost.
  bool Close(std::string& text);

 private:
  FILE* file_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Sleeps for about `milliseconds`.
void Pause(int milliseconds);

// Opens on the null device any of standard input, output and error that is
// not open, so that no file the run opens can take their place.
void OpenMissingStandardStreams();

// Has the memory of large blocks given back to the system when they are
// freed, rather than kept for later: a run's threads free their buffers
// from file to file and chunk to chunk, and what the allocator kept of them
// would stay counted against the run. Once, before any thread starts.
void GiveBackLargeBlocks();

// Console.
int StreamDescriptor(FILE* stream);
bool IsTerminal(int fd);
// Reads one key from the terminal on standard input without echo and without
// waiting for Enter, then restores the terminal. Returns at once when
// standard input is not a terminal.
void WaitForKey();

// Writes bytes straight to a descriptor, without stdio; safe inside a signal
// handler. Never blocks on a full pipe longer than the write itself.
void WriteRaw(int fd, const char* data, size_t size);

// Installs `handler` for the user's interrupt key (SIGINT), once.
void InstallBreakHandler(void (*handler)(int));
// Installs `handler` for the requests to stop that come from outside (a
// terminal hung up, a stop asked for by another program), and makes a write
// to a closed pipe or beyond the file-size limit fail as an error of its own
// instead of ending the program.
void InstallStopHandlers(void (*handler)(int));

}  // namespace platform

#endif  // XBFMT_PLATFORM_PLATFORM_H_
