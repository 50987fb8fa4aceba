// Action-diagram output: box-drawing glyphs down the left margin that show
// each open block, instead of plain indentation.
#ifndef XBFMT_FORMAT_ACTION_DIAGRAM_H_
#define XBFMT_FORMAT_ACTION_DIAGRAM_H_

#include <string_view>

#include "base/line_io.h"
#include "format/settings.h"
#include "format/state.h"

// What a keyword line (entry `entry` of the table) does to the diagram's
// open blocks before it is drawn: a procedure or class line starts them
// afresh, a closing keyword closes the innermost, an opening one opens one.
// `depth` is the drawn depth, kept in step. True when the keyword's own
// column is on the stack.
bool MoveDiagramColumns(const StructureKeyword& entry, const LineState& line, RunState& run,
                        int& depth);

// Writes one line of class `line.cls` with its drawing, updating the open
// blocks in `run`.
void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run);

#endif  // XBFMT_FORMAT_ACTION_DIAGRAM_H_
