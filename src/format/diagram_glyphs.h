// The fixed pieces of the action diagram's drawing, shared by the writer and
// by the leader skip that takes a drawing off again.
#ifndef XBFMT_FORMAT_DIAGRAM_GLYPHS_H_
#define XBFMT_FORMAT_DIAGRAM_GLYPHS_H_

#include <string_view>

namespace diagram {

// Two spaces in front of most lines, and between the columns and the text of
// a line that opens no block.
inline constexpr std::string_view kMargin = "  ";
// One per block that an EXIT, LOOP or RETURN arrow crosses.
inline constexpr std::string_view kArrowExtension = "\xCD\xCD\xCD\xCD";
// Before the text of a continuation line: a blank, the single vertical line
// and three blanks.
inline constexpr std::string_view kContinuationMark = " \xB3   ";
inline constexpr char kContinuationGlyph = '\xB3';

}  // namespace diagram

#endif  // XBFMT_FORMAT_DIAGRAM_GLYPHS_H_
