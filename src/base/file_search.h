// The sorted directory search over ordinary files.
#ifndef XBFMT_BASE_FILE_SEARCH_H_
#define XBFMT_BASE_FILE_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

// Finds the ordinary files matching `pattern` (a directory part and a name
// with the wild cards * and ?, matched without regard to case; '\' and '/'
// both separate). Returns the bare names as found on disk, sorted by
// CompareNames, and stores their number in `count`; when nothing matches,
// returns an empty list and leaves `count` unchanged. `realDirectory`, when
// given, receives the directory as found on disk (empty or ending in '/').
// `attributes` is 0: ordinary files only.
std::vector<std::string> ListMatchingFiles(int& count, std::string_view pattern, int attributes,
                                           std::string* realDirectory = nullptr);

// Test seam: when not negative, the number of chain nodes that can still be
// obtained; the next one fails as if memory had run out. -1 in normal runs.
extern long FileNodeAllocationLimit;

// Sorting comparison: a-z folded onto A-Z, unsigned bytes.
int CompareNames(std::string_view a, std::string_view b);

#endif  // XBFMT_BASE_FILE_SEARCH_H_
