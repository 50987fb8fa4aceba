/*
 * Compares and upper-cases text one byte at a time through the same FoldUpper, and splits paths by
 * scanning back from their end.
 */
#include "base/text.h"

std::string& TrimTrailingSpace(std::string& line) {
  line.resize(TrimmedLength(line));
  return line;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  return out;
}

int CompareNames(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldUpper(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // The shared length matched, so the shorter name, a prefix of the other, sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

size_t NameStart(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return start;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const size_t nameStart = NameStart(path);
  size_t dot = path.rfind('.');
  // A '.' before nameStart belongs to a directory: in "a.b/c" dot is 1 and nameStart 4, so the
  // extension goes after the "c".
  size_t end = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
  std::string result(path.substr(0, end));
  result += extension;
  return result;
}
