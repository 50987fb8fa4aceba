// The sorted directory search over ordinary files.
#include "base/file_search.h"

#include <algorithm>
#include <new>

#include "base/chars.h"
#include "platform/platform.h"

namespace {

// Matches one part of a name (the name or the extension) against its wild
// card pattern: '*' any run of characters, '?' exactly one, letters without
// regard to case.
bool MatchPart(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldUpper(pattern[p]) == FoldUpper(text[t]))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Splits a name at its last '.': the name before it and the extension after
// it (empty when there is no '.').
void SplitAtExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

// Finds the directory that `dir` names, each component matched without regard
// to case (an exact spelling wins, then the first in byte order), and stores
// it as found on disk: empty for the current directory, otherwise ending in
// '/'. False when some component names no directory.
bool ResolveDirectory(std::string_view dir, std::string& found) {
  // A drive or share prefix is kept as typed.
  size_t i = platform::RootPrefixLength(dir);
  found.assign(dir.substr(0, i));
  if (i == 0 && !dir.empty() && IsSeparator(dir[0])) found.push_back('/');
  std::vector<platform::DirEntry> entries;
  std::string candidate;
  while (i < dir.size()) {
    while (i < dir.size() && IsSeparator(dir[i])) ++i;
    size_t j = i;
    while (j < dir.size() && !IsSeparator(dir[j])) ++j;
    if (j == i) break;
    std::string_view part = dir.substr(i, j - i);
    i = j;
    if (part == ".") continue;
    if (part == "..") {
      found += "../";
      continue;
    }
    candidate = found;
    candidate += part;
    platform::EntryKind kind;
    if (platform::GetEntryKind(candidate, kind, true) && kind == platform::EntryKind::Directory) {
      found = candidate + '/';
      continue;
    }
    entries.clear();
    if (!platform::ReadDirectory(found, entries)) return false;
    const platform::DirEntry* best = nullptr;
    for (const platform::DirEntry& e : entries) {
      if (e.kind == platform::EntryKind::Directory && CompareNames(e.name, part) == 0 &&
          (!best || e.name < best->name))
        best = &e;
    }
    if (!best) return false;
    found += best->name;
    found += '/';
  }
  return true;
}

// A name the pattern selects: not hidden, its name and extension matching
// their parts of the pattern.
bool NameMatches(std::string_view name, std::string_view namePattern,
                 std::string_view extPattern) {
  if (name.empty() || name[0] == '.') return false;
  std::string_view base, ext;
  SplitAtExtension(name, base, ext);
  return MatchPart(namePattern, base) && MatchPart(extPattern, ext);
}

// Only ordinary files are selected: no directories, devices, sockets or
// FIFOs, and no symbolic links (rewriting through a link would replace the
// link by a file and leave its target unchanged).
bool IsSelectable(const platform::DirEntry& entry) {
  return entry.kind == platform::EntryKind::Regular && !entry.isSymlink;
}

// A name and extension in upper case with a zero byte between: two names
// have the same key exactly when each part matches the other's as a
// pattern without wild cards.
std::string NameKey(std::string_view base, std::string_view ext) {
  std::string key = UpperCase(base);
  key.push_back('\0');
  key += UpperCase(ext);
  return key;
}

// Where the directory part of `path` ends: at the last separator, or with a
// drive prefix. False for a drive prefix on a system without drives, which
// names no directory.
bool DirectoryPartEnd(std::string_view path, size_t& cut) {
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':' &&
      platform::RootPrefixLength(path) == 0)
    return false;
  const size_t root = platform::RootPrefixLength(path);
  cut = path.size();
  while (cut > root && !IsSeparator(path[cut - 1])) --cut;
  return true;
}

}  // namespace

const std::vector<size_t>* FolderListings::Folder::Named(std::string_view base,
                                                         std::string_view ext) {
  if (!indexed_) {
    for (size_t k = 0; k < entries.size(); ++k) {
      const std::string& name = entries[k].name;
      if (name.empty() || name[0] == '.') continue;
      std::string_view nameBase, nameExt;
      SplitAtExtension(name, nameBase, nameExt);
      byName_[NameKey(nameBase, nameExt)].push_back(k);
    }
    indexed_ = true;
  }
  const auto found = byName_.find(NameKey(base, ext));
  return found != byName_.end() ? &found->second : nullptr;
}

FolderListings::Folder* FolderListings::Of(const std::string& directory) {
  auto [at, added] = folders_.try_emplace(directory);
  if (added) {
    Folder folder;
    if (platform::ReadDirectory(directory, folder.entries)) at->second = std::move(folder);
  }
  return at->second ? &*at->second : nullptr;
}

std::vector<std::string> ListMatchingFiles(int& count, std::string_view pattern, int attributes,
                                           std::string* realDirectory, long nodeLimit,
                                           FolderListings* listings) {
  (void)attributes;  // every caller passes 0: ordinary files only
  std::vector<std::string> names;
  size_t cut = 0;
  if (!DirectoryPartEnd(pattern, cut)) return names;
  std::string_view namePattern, extPattern;
  SplitAtExtension(pattern.substr(cut), namePattern, extPattern);

  // Every memory failure while the list is built is the same failure.
  try {
    std::string directory;
    if (!ResolveDirectory(pattern.substr(0, cut), directory)) return names;
    // Names are matched first, so only the matches are looked at on disk.
    auto matches = [&](std::string_view name) {
      return NameMatches(name, namePattern, extPattern);
    };
    std::vector<platform::DirEntry> read;
    std::vector<const platform::DirEntry*> candidates;
    if (listings) {
      FolderListings::Folder* folder = listings->Of(directory);
      if (!folder) return names;
      if (namePattern.find_first_of("*?") == std::string_view::npos &&
          extPattern.find_first_of("*?") == std::string_view::npos) {
        // No wild cards: the names equal to the pattern but for case.
        if (const std::vector<size_t>* named = folder->Named(namePattern, extPattern))
          for (const size_t k : *named) candidates.push_back(&folder->entries[k]);
      } else {
        for (const platform::DirEntry& entry : folder->entries)
          if (matches(entry.name)) candidates.push_back(&entry);
      }
    } else {
      if (!platform::ReadDirectory(directory, read, matches)) return names;
      for (const platform::DirEntry& entry : read) candidates.push_back(&entry);
    }

    for (const platform::DirEntry* candidate : candidates) {
      const platform::DirEntry& entry = *candidate;
      if (!IsSelectable(entry)) continue;
      if (nodeLimit == 0) throw FileListOutOfMemory();
      if (nodeLimit > 0) --nodeLimit;
      names.push_back(entry.name);
    }
    if (names.empty()) return names;

    // Names equal but for case are ordered by their bytes, so the order never
    // depends on the directory's own order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      int c = CompareNames(a, b);
      return c != 0 ? c < 0 : a < b;
    });
    if (realDirectory) *realDirectory = std::move(directory);
  } catch (const std::bad_alloc&) {
    throw FileListOutOfMemory();
  }
  count = static_cast<int>(names.size());
  return names;
}

bool FindExactFile(std::string_view path, std::string& realDirectory, std::string& name) {
  size_t cut = 0;
  if (platform::NamesIgnoreCase() || !DirectoryPartEnd(path, cut)) return false;
  const std::string_view typed = path.substr(cut);
  if (typed.empty() || typed[0] == '.' || typed.find_first_of("*?") != std::string_view::npos)
    return false;
  // Another spelling in case: a file system that finds the same file by it
  // may find this name by another spelling too, which only a listing tells.
  std::string other(typed);
  for (char& c : other) c = static_cast<char>(IsLetter(c) ? c ^ 0x20 : c);
  if (other == typed) return false;
  try {
    std::string directory;
    // A folder that can be searched but not listed gives no names to a
    // listing: the name is found no more than that would find it.
    if (!ResolveDirectory(path.substr(0, cut), directory) || !platform::CanListDirectory(directory))
      return false;
    const std::string full = directory + std::string(typed);
    platform::EntryKind kind;
    bool link = false;
    if (!platform::GetEntryKind(full, kind, false, &link) || kind != platform::EntryKind::Regular ||
        link)
      return false;
    uint64_t device = 0, inode = 0, otherDevice = 0, otherInode = 0;
    if (!platform::GetFileId(full, device, inode)) return false;
    if (platform::GetFileId(directory + other, otherDevice, otherInode) && otherDevice == device &&
        otherInode == inode)
      return false;
    realDirectory = std::move(directory);
    name.assign(typed);
    return true;
  } catch (const std::bad_alloc&) {
    throw FileListOutOfMemory();
  }
}
