// Action-diagram output: box-drawing glyphs down the left margin that show
// each open block, instead of plain indentation.
#ifndef XBFMT_FORMAT_ACTION_DIAGRAM_H_
#define XBFMT_FORMAT_ACTION_DIAGRAM_H_

#include <cstdint>
#include <string_view>

#include "base/line_io.h"

constexpr int kGlyphStackSize = 64;

// Vertical glyphs of the open blocks, outermost first; they live for the whole
// run and carry over from file to file.
extern char GlyphStack[kGlyphStackSize];
extern int8_t GlyphDepth;
// Blocks opened while every entry of GlyphStack was in use: counted, so that
// their closing keywords are matched, but given no column of their own.
extern int32_t GlyphOverflow;

// Empties the stack (program start; tests).
void ResetActionDiagram();

// Writes one line with its drawing; reads LineClass and InContinuation.
void WriteActionDiagramLine(std::string_view text, OutputFile& output);

#endif  // XBFMT_FORMAT_ACTION_DIAGRAM_H_
