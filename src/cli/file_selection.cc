// File selection: turns a file specification, or the lines of a list file,
// into the files the driver rewrites, with their backup paths.
#include "cli/file_selection.h"

#include <cstdio>
#include <deque>
#include <set>
#include <vector>

#include "base/chars.h"
#include "base/file_search.h"
#include "base/line_io.h"
#include "base/text.h"
#include "cli/messages.h"
#include "cli/prefetch.h"
#include "cli/safe_rewrite.h"
#include "platform/file.h"
#include "platform/platform.h"

namespace {

// The four parts of a file pattern, as lengths so that the same split
// serves the text as given and its upper-case copy.
struct SpecParts {
  size_t drive = 0;      // 2 when the text begins with a letter and ':'
  size_t directory = 0;  // up to and including the last separator
  size_t name = 0;
  size_t extension = 0;  // from the last '.' of the final component, or 0
};

SpecParts SplitSpec(std::string_view spec) {
  SpecParts parts;
  if (spec.size() >= 2 && IsLetter(spec[0]) && spec[1] == ':') parts.drive = 2;
  size_t cut = spec.size();
  while (cut > parts.drive && !IsSeparator(spec[cut - 1])) --cut;
  parts.directory = cut - parts.drive;
  std::string_view last = spec.substr(cut);
  size_t dot = last.rfind('.');
  // A final "." or ".." refers to a directory and holds no extension.
  if (dot != std::string_view::npos && last != "." && last != "..") {
    parts.name = dot;
    parts.extension = last.size() - dot;
  } else {
    parts.name = last.size();
  }
  return parts;
}

// The backup of a matched name: its extension replaced by .BAK, or .BAK
// appended to a name without one.
std::string BackupName(const std::string& name) {
  size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".BAK";
}

// Backups made during this run, by the identity of their directory and their
// name folded to upper case. A rewrite replaces whatever lies under a backup
// path, so a second file with the same backup path (A.PRG and A.TXT, or one
// file named twice; on a file system that ignores case, also main.prg and
// MAIN.CH) would destroy the only copy of the first one's original.
std::set<std::string>& BackupsMade() {
  static std::set<std::string> made;
  return made;
}

// The part of a backup's key that names its directory: the directory's
// identity, or its path when that cannot be found.
std::string DirectoryKey(const std::string& directory) {
  uint64_t device = 0, inode = 0;
  if (!platform::GetFileId(directory, device, inode)) return directory;
  return std::to_string(device) + ":" + std::to_string(inode) + "/";
}

// The open message file, found once for a pattern's files: rewriting
// it would move the file the messages are being written to.
class MessageFile {
 public:
  MessageFile()
      : known_(!MessageStreamIsConsole() &&
               platform::GetDescriptorFileId(platform::StreamDescriptor(MessageDestination()), device_,
                                             inode_)) {}
  // True when `path` names the message file.
  bool Is(const std::string& path) const {
    uint64_t device = 0, inode = 0;
    return known_ && platform::GetFileId(path, device, inode) && device == device_ &&
           inode == inode_;
  }

 private:
  uint64_t device_ = 0, inode_ = 0;
  bool known_;
};

// The file pattern `spec` stands for (".PRG" added when it names no
// extension), its split, and the files it matches; with `typedAlone`, a name
// without wild cards found exactly as typed matches alone. False when its
// extension is refused; `extension` then holds it upper-cased.
struct MatchedFiles {
  SpecParts parts;
  std::string pattern;
  std::string extension;  // upper-cased, as given, or empty
  int count = 0;
  std::string directory;
  std::vector<std::string> names;
};

bool MatchSpec(std::string_view spec, bool typedAlone, MatchedFiles& matched,
               FolderListings* listings = nullptr) {
  matched.parts = SplitSpec(spec);
  const size_t stem = matched.parts.drive + matched.parts.directory + matched.parts.name;
  matched.pattern = spec.substr(0, stem);
  if (matched.parts.extension == 0) {
    matched.pattern += ".PRG";
  } else {
    matched.extension = UpperCase(spec.substr(stem));
    if (!IsValidExtension(matched.extension)) return false;
    matched.pattern += spec.substr(stem);
  }
  // A name without wild cards that exists exactly as typed selects that file
  // alone; the names that differ from it only in case are other files. Most
  // such files are found so without a listing of their directory (a run
  // over many files named one by one would read it once for each).
  const std::string typedName =
      matched.pattern.substr(matched.parts.drive + matched.parts.directory);
  const bool exactName = typedAlone && typedName.find_first_of("*?") == std::string::npos;
  std::string directory, found;
  if (exactName && FindExactFile(matched.pattern, directory, found) && found == typedName) {
    matched.directory = std::move(directory);
    matched.names = {found};
    matched.count = 1;
    return true;
  }
  matched.names =
      ListMatchingFiles(matched.count, matched.pattern, 0, &matched.directory, -1, listings);
  if (exactName) {
    for (const std::string& name : matched.names) {
      if (name == typedName) {
        matched.names = {typedName};
        break;
      }
    }
  }
  return true;
}

// True when the one file pattern `spec` selects the file `device:inode`.
bool SpecSelects(std::string_view spec, uint64_t device, uint64_t inode, FolderListings& listings) {
  const size_t start = spec.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  spec.remove_prefix(start);
  MatchedFiles matched;
  if (!MatchSpec(spec, false, matched, &listings)) return false;
  for (const std::string& name : matched.names) {
    uint64_t d = 0, i = 0;
    if (platform::GetFileId(matched.directory + name, d, i) && d == device && i == inode)
      return true;
  }
  return false;
}

}  // namespace

bool RunWouldRead(std::string_view fileSpec, const std::string& path, FolderListings& listings) {
  uint64_t device = 0, inode = 0;
  if (fileSpec.empty() || !platform::GetFileId(path, device, inode)) return false;
  if (fileSpec[0] != '@') return SpecSelects(fileSpec, device, inode, listings);
  std::string listPath;
  platform::FileReader file;
  if (!platform::FindPathNoCase(std::string(fileSpec.substr(1)), listPath) || !file.Open(listPath))
    return false;
  uint64_t d = 0, i = 0;
  if (platform::GetFileId(listPath, d, i) && d == device && i == inode) return true;
  LineReader reader(file);
  std::string line;
  while (reader.ReadLine(line)) {
    if (!TrimTrailingSpace(line).empty() && SpecSelects(line, device, inode, listings)) return true;
  }
  return false;
}

void ResetFileSelection() { BackupsMade().clear(); }

bool IsValidExtension(std::string_view extension) {
  if (extension.empty() || extension.size() > 4 || extension[0] != '.') return false;
  if (UpperCase(extension) == ".BAK") return false;
  return extension.substr(1).find_first_of("?*.|<>") == std::string_view::npos;
}

namespace {

// Skips the spaces a file pattern may begin with.
std::string_view SkipLeadingSpaces(std::string_view spec) {
  size_t start = 0;
  while (start < spec.size() && spec[start] == ' ') ++start;
  return spec.substr(start);
}

// The next file patterns of a list file, read before the run comes to them
// so that the workers go on from one pattern to the next: the files each
// matches now are queued ahead. When the run comes to a pattern it lists
// its files again, and only what it finds then is rewritten.
class PatternsAhead {
 public:
  explicit PatternsAhead(LineReader& reader) : reader_(reader) {}
  // The next pattern of the list file; false at its end.
  bool Next(std::string& line) {
    if (lines_.empty() && !Read()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    if (queued_ > 0) {
      queuedFiles_ -= counts_.front();
      counts_.pop_front();
      --queued_;
    }
    return true;
  }
  // Queues the files of the patterns after the current one, once each.
  void QueueAhead() {
    while (queued_ < kPatternsAhead && queuedFiles_ < kFilesAhead) {
      if (queued_ == lines_.size() && !Read()) return;
      std::vector<std::string> paths;
      MatchedFiles matched;
      try {
        if (MatchSpec(SkipLeadingSpaces(lines_[queued_]), true, matched)) {
          for (const std::string& name : matched.names) paths.push_back(matched.directory + name);
        }
      } catch (...) {
        paths.clear();  // memory running out: the run meets it in its place
      }
      Prefetch->Queue(paths);
      counts_.push_back(paths.size());
      queuedFiles_ += paths.size();
      ++queued_;
    }
  }

 private:
  // Enough files ahead to keep every worker busy past a pattern's end.
  static constexpr size_t kPatternsAhead = 16;
  static constexpr size_t kFilesAhead = 256;

  bool Read() {
    std::string line;
    while (reader_.ReadLine(line)) {
      if (!TrimTrailingSpace(line).empty()) {
        lines_.push_back(std::move(line));
        return true;
      }
    }
    return false;
  }

  LineReader& reader_;
  std::deque<std::string> lines_;  // read, not yet processed
  size_t queued_ = 0;              // of those, the first ones queued ahead
  std::deque<size_t> counts_;      // the files queued for each of them
  size_t queuedFiles_ = 0;
};

bool ProcessSpec(std::string_view spec, SelectedFileHandler* handler, PatternsAhead* ahead) {
  spec = SkipLeadingSpaces(spec);
  // Matching uses the text as given (so an exact spelling wins among names
  // that differ only in case); messages use the upper-case copy.
  const std::string upper = UpperCase(spec);
  MatchedFiles matched;
  if (!MatchSpec(spec, true, matched)) {
    std::fprintf(MessageStream,
                 "\nInvalid file extension %s.  Extension may not be .BAK or \ncontain DOS "
                 "wildcard characters ? or *.",
                 matched.extension.c_str());
    return false;
  }
  const SpecParts& parts = matched.parts;
  const std::string shownPattern = upper.substr(0, parts.drive + parts.directory + parts.name) +
                                   (parts.extension == 0 ? ".PRG" : matched.extension);
  if (matched.count == 0) {
    std::fprintf(MessageStream, "\nNo files matching %s found!\n", shownPattern.c_str());
    return false;
  }
  const std::string& directory = matched.directory;
  std::vector<std::string>& names = matched.names;
  std::string shownDirectory = upper.substr(0, parts.drive + parts.directory);
  const std::string directoryKey = DirectoryKey(directory);
  const MessageFile messageFile;
  if (Prefetch && !handler) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(directory + name);
    Prefetch->Expect(paths);
    if (ahead) ahead->QueueAhead();
  }
  for (std::string& name : names) {
    // A check or a diff skips what the rewrite would skip.
    std::string backupName = BackupName(name);
    std::string backupPath = directory + backupName;
    std::string shownPath = shownDirectory + name;
    if (messageFile.Is(directory + name)) {
      std::fprintf(MessageStream, "\nSkipped file %s: it is the message file.\n",
                   shownPath.c_str());
      continue;
    }
    if (!BackupsMade().insert(directoryKey + UpperCase(backupName)).second) {
      std::fprintf(MessageStream, "\nSkipped file %s: its backup %s was already made in this run.\n",
                   shownPath.c_str(), (shownDirectory + backupName).c_str());
      continue;
    }
    if (handler) {
      handler->File(directory + name, shownPath);
      continue;
    }
    {
      HeldFileMessages held(shownPath);
      ProcessFile(backupPath, directory + name, shownPath);
    }
    std::string().swap(name);
  }
  return true;
}

}  // namespace

bool ProcessFileSpec(std::string_view spec, SelectedFileHandler* handler) {
  return ProcessSpec(spec, handler, nullptr);
}

bool ProcessListFile(std::string_view listSpec, SelectedFileHandler* handler) {
  std::string listName(listSpec.substr(listSpec.empty() ? 0 : 1));
  std::string path;
  platform::FileReader file;
  platform::EntryKind kind;
  if (!platform::FindPathNoCase(listName, path) ||
      (platform::GetEntryKind(path, kind, true) && kind == platform::EntryKind::Directory) ||
      !file.Open(path)) {
    std::fprintf(MessageStream, "\nError opening list file:\t%s\n", UpperCase(listName).c_str());
    ExitRun(ExitStatus::Failure);
  }

  // Lines of any length: each is one file pattern. With workers, the next
  // patterns are read ahead (a failure to read is told where a run without
  // them meets it: after the patterns before it).
  LineReader reader(file);
  std::string line;
  bool allHandled = true;
  if (Prefetch && !handler) {
    PatternsAhead ahead(reader);
    while (ahead.Next(line)) {
      if (!ProcessSpec(line, handler, &ahead)) allHandled = false;
    }
  } else {
    while (reader.ReadLine(line)) {
      if (!TrimTrailingSpace(line).empty() && !ProcessSpec(line, handler, nullptr))
        allHandled = false;
    }
  }
  if (reader.failed()) {
    std::fprintf(MessageStream, "\nError reading list file:\t%s\n", UpperCase(listName).c_str());
    ExitRun(ExitStatus::Failure);
  }
  return allHandled;
}
