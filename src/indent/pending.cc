// Placeholders for the indentation engine until it is built.
#include "indent/classify.h"
#include "indent/driver.h"
#include "indent/line_output.h"


RewriteResult RewriteLines(platform::ByteSource&, OutputFile&) { return {}; }
std::string FormatText(const std::string& text) { return text; }
void ProcessFile(const std::string&, const std::string&, const std::string&) {}
