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

}  // namespace

std::vector<std::string> ListMatchingFiles(int& count, std::string_view pattern, int attributes,
                                           std::string* realDirectory, long nodeLimit) {
  (void)attributes;  // every caller passes 0: ordinary files only
  std::vector<std::string> names;
  // A drive prefix names no directory on a system without drives.
  if (pattern.size() >= 2 && IsLetter(pattern[0]) && pattern[1] == ':' &&
      platform::RootPrefixLength(pattern) == 0)
    return names;

  // The directory part ends at the last separator, or with a drive prefix.
  const size_t root = platform::RootPrefixLength(pattern);
  size_t cut = pattern.size();
  while (cut > root && !IsSeparator(pattern[cut - 1])) --cut;
  std::string_view namePattern, extPattern;
  SplitAtExtension(pattern.substr(cut), namePattern, extPattern);

  // Every memory failure while the list is built is the same failure.
  try {
    std::string directory;
    if (!ResolveDirectory(pattern.substr(0, cut), directory)) return names;
    // Names are matched first, so only the matches are looked at on disk.
    std::vector<platform::DirEntry> entries;
    if (!platform::ReadDirectory(directory, entries, [&](std::string_view name) {
          return NameMatches(name, namePattern, extPattern);
        }))
      return names;

    for (const platform::DirEntry& entry : entries) {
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
