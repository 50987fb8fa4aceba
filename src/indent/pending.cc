// Placeholders for the indentation engine until it is built.
#include "indent/classify.h"
#include "indent/driver.h"
#include "indent/line_output.h"

bool InContinuation = false;
int32_t LineCount = 0;

int16_t ClampLevel(int level, int change) { return static_cast<int16_t>(level + change); }
void WriteIndentedLine(std::string_view text, int, OutputFile& output, bool, bool) {
  output.Put(text);
  output.EndLine();
}
RewriteResult RewriteLines(platform::ByteSource&, OutputFile&) { return {}; }
std::string FormatText(const std::string& text) { return text; }
void ProcessFile(const std::string&, const std::string&, const std::string&) {}
