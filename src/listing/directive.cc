// The directive comments "*#List Structure" and "*#List File".
#include "listing/directive.h"

#include <new>
#include <string>
#include <vector>

#include "base/chars.h"
#include "base/fatal.h"
#include "base/interrupt.h"
#include "base/file_search.h"
#include "base/line_io.h"
#include "base/text.h"
#include "listing/listing_io.h"
#include "listing/listings.h"
#include "platform/file.h"

namespace {

constexpr std::string_view kListStructure = "List Structure";
constexpr std::string_view kListFile = "List File";
// Longest piece of a listed line that one listing line holds.
constexpr size_t kListedPieceLength = 1022;

// True when `word` stands at position 2 of `text`, ignoring case.
bool HasWord(std::string_view text, std::string_view word) {
  return text.size() >= 2 && CompareNames(text.substr(2, word.size()), word) == 0;
}

// The argument after the word, without its leading blanks. Only blanks go: a
// name may begin with any byte ("\xC9cole.txt" is "École" in code page 1252).
std::string_view Argument(std::string_view text, std::string_view word) {
  std::string_view rest = text.substr(2 + word.size());
  size_t skip = 0;
  while (skip < rest.size() && IsWhiteSpace(static_cast<unsigned char>(rest[skip]))) ++skip;
  return rest.substr(skip);
}

// The directory part of a file pattern: up to and including its last
// separator.
size_t DirectoryLength(std::string_view spec) {
  size_t slash = spec.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// True when the last component of `spec` has an extension. A final "." or
// ".." names a directory, not an extension.
bool HasExtension(std::string_view spec) {
  std::string_view name = spec.substr(DirectoryLength(spec));
  if (name == "." || name == "..") return false;
  return name.find('.') != std::string_view::npos;
}

}  // namespace

bool RunDirective(std::string_view text, const listing::ListingTarget& target) {
  if (HasWord(text, kListStructure)) {
    ListStructure(Argument(text, kListStructure), target);
    return true;
  }
  if (HasWord(text, kListFile)) {
    ListTextFile(Argument(text, kListFile), target);
    return true;
  }
  return false;
}

void ListTextFile(std::string_view argument, const listing::ListingTarget& target) {
  listing::ListingWriter out(target);
  platform::FileReader file;
  if (!listing::OpenListedFile(std::string(argument), file, target.host)) {
    out.Line("\tUnable to list input file.");
    return;
  }
  try {
    std::string line;
    LineReader reader(file);
    // An interrupt stops the copy: a listed file may be endless (a device,
    // a file that grows as it is read).
    while (!StopRequested(target.stop) && reader.ReadLine(line)) {
      // The whole line loses its trailing white space and line end first, so
      // a line of exactly one piece's length gives no empty piece after it.
      TrimTrailingSpace(line);
      size_t start = 0;
      do {
        std::string_view piece = std::string_view(line).substr(start, kListedPieceLength);
        piece = piece.substr(0, TrimmedLength(piece));
        out.Line(piece);
        start += kListedPieceLength;
      } while (start < line.size());
    }
  } catch (const std::bad_alloc&) {
    Fail(FatalSite::Input);
  }
  file.Close();
}

void ListStructure(std::string_view argument, const listing::ListingTarget& target) {
  std::string spec(argument);
  for (char& c : spec) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  if (!HasExtension(spec)) spec += ".DBF";
  std::string directory = spec.substr(0, DirectoryLength(spec));
  std::string diskDirectory = directory;

  int count = 0;
  std::vector<std::string> names = ListMatchingFiles(count, spec, 0, &diskDirectory);
  if (count == 0 || names.empty()) {
    listing::ListingWriter out(target);
    std::string& line = out.Begin();
    line += "\tNo files found matching ";
    listing::AppendForeign(line, spec);
    line += '!';
    out.End();
    return;
  }
  std::string shown;
  std::string onDisk;
  for (const std::string& name : names) {
    shown = directory + name;
    onDisk = diskDirectory + name;
    ListTable(shown, target, &onDisk);
  }
}
