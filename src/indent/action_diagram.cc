#include "indent/action_diagram.h"

char GlyphStack[kGlyphStackSize];
int8_t GlyphDepth = 0;

void ResetActionDiagram() {
  for (char& c : GlyphStack) c = 0;
  GlyphDepth = 0;
}

// Placeholder until the drawing is built: writes the text alone.
void WriteActionDiagramLine(std::string_view text, OutputFile& output) {
  output.Put(text);
  output.EndLine();
}
