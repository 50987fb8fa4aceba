// The sorted directory search over ordinary files.
#ifndef XBFMT_BASE_FILE_SEARCH_H_
#define XBFMT_BASE_FILE_SEARCH_H_

#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"

// The folders listed during a series of searches in which no file is
// written (the checks before a run begins): each folder is read once, and
// the later searches in it look at that listing.
class FolderListings {
 public:
  class Folder {
   public:
    std::vector<platform::DirEntry> entries;
    // The entries, not hidden, whose name and extension (split at the last
    // '.') equal `base` and `ext` but for case; null when there are none.
    const std::vector<size_t>* Named(std::string_view base, std::string_view ext);

   private:
    // By name and extension in upper case with a zero byte between, made
    // at the first look.
    std::unordered_map<std::string, std::vector<size_t>> byName_;
    bool indexed_ = false;
  };
  // The folder `directory` (as found on disk: empty or ending in '/'), read
  // on the first call; null when it cannot be read.
  Folder* Of(const std::string& directory);

 private:
  std::map<std::string, std::optional<Folder>> folders_;
};

// Finds the ordinary files matching `pattern` (a directory part and a name
// with the wild cards * and ?, matched without regard to case; '\' and '/'
// both separate). Returns the bare names as found on disk, sorted by
// CompareNames, and stores their number in `count`; when nothing matches,
// returns an empty list and leaves `count` unchanged. `realDirectory`, when
// given, receives the directory as found on disk (empty or ending in '/').
// `attributes` is 0: ordinary files only. Throws FileListOutOfMemory when
// the list cannot be built. `nodeLimit`, when not negative, is the number of
// names that can be held before memory counts as run out (a test seam).
// With `listings`, the folder is read from them.
std::vector<std::string> ListMatchingFiles(int& count, std::string_view pattern, int attributes,
                                           std::string* realDirectory = nullptr,
                                           long nodeLimit = -1, FolderListings* listings = nullptr);

// The ordinary file that `path` (no wild cards) names exactly as typed,
// found without a listing of its directory: true, with the directory as
// ListMatchingFiles gives it and the bare name. False, nothing known, when
// the name begins with '.', names no ordinary file by that spelling, or
// when another spelling in case finds the same file (the file system may
// ignore case there), none can be made, or the system's file systems
// ignore case: only a listing tells then.
bool FindExactFile(std::string_view path, std::string& realDirectory, std::string& name);

// Memory ran out while the list of matching files was being built: the run
// ends at once with its own status.
class FileListOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "CurrentFile->NextFile"; }
};

#endif  // XBFMT_BASE_FILE_SEARCH_H_
