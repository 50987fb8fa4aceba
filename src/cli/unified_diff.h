// A unified diff of two texts, line by line, as `diff -u` writes it and
// `patch` reads it.
#ifndef XBFMT_CLI_UNIFIED_DIFF_H_
#define XBFMT_CLI_UNIFIED_DIFF_H_

#include <string>
#include <string_view>

// Appends to `out` the diff that turns `before` into `after`: the headers
// "--- beforeName" and "+++ afterName", then hunks with three lines of
// context. A last line without a line end is marked "\ No newline at end of
// file". Appends nothing when the texts are equal. Bytes are compared and
// written as they are; a CR before the LF is part of the line.
void AppendUnifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                       std::string_view afterName, std::string& out);

// The name of a header line for `prefix` (as "a/") and `path`, as git writes
// it so that `patch` finds the file: in C-style double quotes when the path
// holds a quote, a backslash or a control byte (a tab, a line end), and
// followed by a tab when it holds a blank, where `patch` would end it.
std::string DiffFileName(std::string_view prefix, std::string_view path);

#endif  // XBFMT_CLI_UNIFIED_DIFF_H_
