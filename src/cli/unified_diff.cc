#include "cli/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The lines of `text`, each with its '\n' (the last may have none).
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

enum class Edit : char { Keep, Delete, Insert };

// The shortest edit script from a[0..n) to b[0..m) (Myers' greedy algorithm),
// appended to `edits`. The work grows with the lines times the number of
// edits; past `maxEdits` the stretch is given as deleted and inserted whole,
// which is still a correct script.
void AppendEdits(const std::string_view* a, int64_t n, const std::string_view* b, int64_t m,
                 int64_t maxEdits, std::vector<Edit>& edits) {
  const int64_t offset = n + m + 1;
  std::vector<int64_t> v(static_cast<size_t>(2 * offset + 1), 0);
  // trace[d] holds v[-d..d] after step d.
  std::vector<std::vector<int64_t>> trace;
  int64_t found = -1;
  for (int64_t d = 0; d <= std::min(n + m, maxEdits) && found < 0; ++d) {
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                      ? v[offset + k + 1]
                      : v[offset + k - 1] + 1;
      int64_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[offset + k] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.emplace_back(v.begin() + offset - d, v.begin() + offset + d + 1);
  }
  if (found < 0) {
    edits.insert(edits.end(), static_cast<size_t>(n), Edit::Delete);
    edits.insert(edits.end(), static_cast<size_t>(m), Edit::Insert);
    return;
  }
  std::vector<Edit> reversed;
  int64_t x = n, y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int64_t>& previous = trace[static_cast<size_t>(d - 1)];
    auto at = [&](int64_t k) { return previous[static_cast<size_t>(k + d - 1)]; };
    const int64_t k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const int64_t previousK = down ? k + 1 : k - 1;
    const int64_t previousX = at(previousK);
    const int64_t previousY = previousX - previousK;
    while (x > previousX + (down ? 0 : 1) && y > previousY + (down ? 1 : 0)) {
      reversed.push_back(Edit::Keep);
      --x, --y;
    }
    reversed.push_back(down ? Edit::Insert : Edit::Delete);
    x = previousX;
    y = previousY;
  }
  reversed.insert(reversed.end(), static_cast<size_t>(x), Edit::Keep);
  edits.insert(edits.end(), reversed.rbegin(), reversed.rend());
}

// "start,count" of a hunk's side; a count of 1 is left out, and an empty
// side names the line before it.
std::string Range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void AppendLine(char mark, std::string_view line, std::string& out) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

constexpr size_t kContext = 3;
// The snake steps the edit search may take, which bounds its time, and the
// most edits it looks for, which bounds the memory of its trace.
constexpr int64_t kSearchBudget = 50'000'000;
constexpr int64_t kMaxSearchedEdits = 1500;

}  // namespace

void AppendUnifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                       std::string_view afterName, std::string& out) {
  if (before == after) return;
  const std::vector<std::string_view> a = SplitLines(before);
  const std::vector<std::string_view> b = SplitLines(after);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;

  std::vector<Edit> edits(prefix, Edit::Keep);
  const int64_t n = static_cast<int64_t>(a.size() - prefix - suffix);
  const int64_t m = static_cast<int64_t>(b.size() - prefix - suffix);
  const int64_t maxEdits =
      std::min(kMaxSearchedEdits, std::max<int64_t>(64, kSearchBudget / (n + m + 1)));
  AppendEdits(a.data() + prefix, n, b.data() + prefix, m, maxEdits, edits);
  edits.insert(edits.end(), suffix, Edit::Keep);

  out.append("--- ").append(beforeName).append("\n");
  out.append("+++ ").append(afterName).append("\n");
  // Line numbers before each edit.
  std::vector<size_t> aAt(edits.size() + 1), bAt(edits.size() + 1);
  for (size_t i = 0; i < edits.size(); ++i) {
    aAt[i + 1] = aAt[i] + (edits[i] != Edit::Insert);
    bAt[i + 1] = bAt[i] + (edits[i] != Edit::Delete);
  }
  size_t i = 0;
  while (i < edits.size()) {
    if (edits[i] == Edit::Keep) {
      ++i;
      continue;
    }
    // A hunk: this change and every later one that at most twice the
    // context of kept lines separate from the one before.
    size_t last = i;
    for (size_t j = i + 1; j < edits.size() && j - last - 1 <= 2 * kContext; ++j)
      if (edits[j] != Edit::Keep) last = j;
    const size_t begin = i >= kContext ? i - kContext : 0;
    const size_t end = std::min(edits.size(), last + 1 + kContext);
    out += "@@ -" + Range(aAt[begin], aAt[end] - aAt[begin]) + " +" +
           Range(bAt[begin], bAt[end] - bAt[begin]) + " @@\n";
    for (size_t j = begin; j < end; ++j) {
      switch (edits[j]) {
        case Edit::Keep:
          AppendLine(' ', a[aAt[j]], out);
          break;
        case Edit::Delete:
          AppendLine('-', a[aAt[j]], out);
          break;
        case Edit::Insert:
          AppendLine('+', b[bAt[j]], out);
          break;
      }
    }
    i = end;
  }
}

namespace {

// The bytes a quoted name writes as a backslash and a letter; other control
// bytes are written as a backslash and three octal digits.
struct NameEscape {
  char byte, letter;
};
constexpr NameEscape kNameEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'\a', 'a'},
                                       {'\b', 'b'}, {'\t', 't'},  {'\n', 'n'},
                                       {'\v', 'v'}, {'\f', 'f'},  {'\r', 'r'}};

bool NeedsQuotes(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c == 0x7F; }

}  // namespace

std::string DiffFileName(std::string_view prefix, std::string_view path) {
  const std::string name = std::string(prefix).append(path);
  if (std::none_of(name.begin(), name.end(),
                   [](char c) { return NeedsQuotes(static_cast<unsigned char>(c)); }))
    return name.find(' ') == std::string::npos ? name : name + '\t';
  std::string out = "\"";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsQuotes(c)) {
      out += ch;
      continue;
    }
    out += '\\';
    const auto escape = std::find_if(std::begin(kNameEscapes), std::end(kNameEscapes),
                                     [ch](const NameEscape& e) { return e.byte == ch; });
    if (escape != std::end(kNameEscapes)) {
      out += escape->letter;
    } else {
      for (const int shift : {6, 3, 0}) out += static_cast<char>('0' + ((c >> shift) & 7));
    }
  }
  return out + '"';
}
