// Small text helpers shared by file selection, the driver and the listings.
#include "base/chars.h"
#include "base/file_search.h"
#include "cli/file_selection.h"

std::string& TrimTrailingSpace(std::string& line) {
  line.resize(TrimmedLength(line));
  return line;
}

int CompareNames(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldUpper(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
