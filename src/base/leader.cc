#include "base/leader.h"

#include <array>

#include "base/chars.h"

namespace {

// The double horizontal line that follows the arrow heads of EXIT, LOOP and
// RETURN in an action diagram.
constexpr unsigned char kArrowLine = 0xCD;

}  // namespace

namespace {

// The bytes that belong to a leader by themselves: white space, and the
// glyphs above 0xA9. One look-up per byte, as most lines start with a run of
// them.
constexpr std::array<bool, 256> kLeaderBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = IsWhiteSpace(static_cast<unsigned char>(c)) || c > 0xA9;
  return table;
}();

}  // namespace

size_t SkipLeader(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (kLeaderBytes[c]) {
      ++i;
    } else if ((c == '<' || c == '^' || c == 'v') && i + 1 < line.size() &&
               static_cast<unsigned char>(line[i + 1]) == kArrowLine) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}
