#include "indent/line_output.h"

#include "frontend/options.h"
#include "indent/action_diagram.h"

bool InContinuation = false;
int32_t LineCount = 0;

int16_t ClampLevel(int level, int change) {
  int result = level + change;
  if (result <= 0) return 0;
  if (result >= kMaxIndentLevel) return kMaxIndentLevel;
  return static_cast<int16_t>(result);
}

void WriteIndentedLine(std::string_view text, int level, OutputFile& output, bool verbatim,
                       bool inSelect) {
  if (Options.ActionDiagram && !verbatim) {
    WriteActionDiagramLine(text, output);
    return;
  }
  if (!text.empty() && !verbatim) {
    if (level > 0) output.PutRepeated(Options.IndentUnit, static_cast<size_t>(level));
    if (InContinuation && !inSelect) output.Put(std::string_view(Options.ContinuationUnit));
  }
  output.Put(text);
  output.EndLine();
}
