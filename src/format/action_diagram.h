// Action-diagram output: box-drawing glyphs down the left margin that show
// each open block, instead of plain indentation.
#ifndef XBFMT_FORMAT_ACTION_DIAGRAM_H_
#define XBFMT_FORMAT_ACTION_DIAGRAM_H_

#include <string_view>

#include "base/line_io.h"
#include "format/settings.h"
#include "format/state.h"

// Writes one line of class `line.cls` with its drawing, updating the open
// blocks in `run`.
void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run);

#endif  // XBFMT_FORMAT_ACTION_DIAGRAM_H_
