// The leader of a line: the old indentation and the action-diagram drawing
// in front of its text.
#ifndef XBFMT_FORMAT_LEADER_H_
#define XBFMT_FORMAT_LEADER_H_

#include <cstddef>
#include <string_view>

// Offset of the line's text: past the white space and the pieces of drawing
// that the action diagram writes, and nothing else. A vertical glyph counts
// when a blank or the end of the line follows it; a keyword's glyph pair, or
// an arrow head with its run of double lines, when a word begins right after
// it. Any other byte, high bytes included, is text.
size_t SkipLeader(std::string_view line);

#endif  // XBFMT_FORMAT_LEADER_H_
