/*
 * Makes the always-inlined diagram drawing callable as an ordinary function.
 */
#include "format/action_diagram.h"

void WriteActionDiagramLine(std::string_view text, OutputFile& output,
                            const FormatSettings& settings, const LineState& line, RunState& run,
                            bool padded) {
  // The result, false when the text surely holds no '&', is dropped.
  WriteDiagramLineInline(text, output, settings, line, run, padded);
}
