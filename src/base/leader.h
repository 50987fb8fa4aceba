// The leader of a line: the old indentation and action-diagram glyphs before
// its text.
#ifndef XBFMT_BASE_LEADER_H_
#define XBFMT_BASE_LEADER_H_

#include <cstddef>
#include <string_view>

// Offset of the line's text: the first byte after white space, bytes above
// 0xA9 and the arrow heads '<', '^', 'v' that precede 0xCD.
size_t SkipLeader(std::string_view line);

#endif  // XBFMT_BASE_LEADER_H_
