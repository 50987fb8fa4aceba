#include "indent/line_output.h"

#include <cstring>

#include "frontend/options.h"
#include "indent/action_diagram.h"

bool InContinuation = false;
int32_t LineCount = 0;

namespace {

// The text of an indentation unit. The units are read afresh for every line
// (they change between runs); the usual ones, a tab or a single space, cost
// no length scan.
template <size_t N>
std::string_view Unit(const char (&unit)[N]) {
  if (unit[0] == '\0') return std::string_view(unit, 0);
  if (unit[1] == '\0') return std::string_view(unit, 1);
  return std::string_view(unit, strnlen(unit, N));
}

}  // namespace

void WriteIndentedLine(std::string_view text, int level, OutputFile& output, bool verbatim,
                       bool inSelect) {
  if (Options.ActionDiagram && !verbatim) {
    WriteActionDiagramLine(text, output);
    return;
  }
  if (!text.empty() && !verbatim) {
    if (level > 0) output.PutRepeated(Unit(Options.IndentUnit), static_cast<size_t>(level));
    if (InContinuation && !inSelect) output.Put(Unit(Options.ContinuationUnit));
  }
  output.Put(text);
  output.EndLine();
}
