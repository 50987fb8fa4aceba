// Judges the block structure of formatted xBase files: every closing line in
// its opening line's column, every body line further in, nothing closed at
// level 0, nothing left open. Lines inside strings' continuations, comments,
// TEXT blocks and C sections are not judged. It reads the keywords on its
// own, so that it measures the formatter rather than restating it.
//
//   structure_judge [--dialect=classic|vfp|harbour] [-v] file...
//
// Prints the files that are not well-structured (with -v, why) and a
// summary line; exits 0.
#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Matches the indentation of each file against a stack of open blocks and stops at the file's
// first fault. Judge walks the lines, sets aside comments and continuations, and passes the code
// that remains to Classify, which turns its leading words into a Kind for the chosen dialect. The
// Kind decides whether a block is pushed, checked or popped. What one line leaves open, such as a
// comment, a dump section or a trailing semicolon, is kept in flags that must be updated before
// the line is skipped. main counts the files for which Judge returns an empty string.
enum class Dialect { Classic, Vfp, Harbour };
// Plain also covers whatever Classify does not recognize. Procedure lines are kept apart from
// Opener because they never go on the block stack.
enum class Kind { Plain, Opener, Middle, Closer, Procedure, EndProcedure, ClassOpen, ClassClose };

std::string Upper(std::string s) {
  // The cast matters for bytes of 128 and above: toupper is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The words at the start of the text, upper case.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size() && words.size() < 3) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      ++i;
    if (i == start) break;
    words.push_back(Upper(text.substr(start, i - start)));
    // A word followed directly by something other than a blank is the last one taken, so "IF(x >
    // 1)" gives just IF, while "DO WHILE x > 1" gives DO, WHILE and X.
    if (i < text.size() && text[i] != ' ' && text[i] != '\t') break;
  }
  return words;
}

// `word` is `name` or an abbreviation of it of four letters or more.
bool Is(const std::string& word, const char* name) {
  const std::string n = name;
  if (word == n) return true;
  // PROC and PROCED match PROCEDURE, but PRO and PROCS do not. A name of four letters or fewer
  // matches only in full.
  return word.size() >= 4 && word.size() < n.size() && n.compare(0, word.size(), word) == 0;
}

// Whether the text after the first word is an assignment or a method call
// of a variable named like a keyword.
bool Assigned(const std::string& text, size_t wordEnd) {
  size_t i = wordEnd;
  // Tested before blanks are skipped, so "text.value" and "text[1]" are variables, while "IF .T."
  // and "IF [a] = b" keep their keyword.
  if (i < text.size() && (text[i] == '.' || text[i] == ':' || text[i] == '[')) return true;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size()) return false;
  // A single "=" assigns, as in "text = 1"; "==" compares and does not count. The two returns
  // below add compound forms such as "next += 1" and the alias arrow of "case->name".
  if (text[i] == '=' && (i + 1 >= text.size() || text[i + 1] != '=')) return true;
  if (i + 1 < text.size() && text[i + 1] == '=' && std::strchr(":+-*/", text[i])) return true;
  return text[i] == '-' && i + 1 < text.size() && text[i + 1] == '>';
}

// The first matching test wins, so the order counts: two-word and dialect forms stand before the
// general ones they overlap with.
Kind Classify(const std::string& text, Dialect dialect, bool inClass, bool& alone) {
  const std::vector<std::string> w = Words(text);
  if (w.empty()) return Kind::Plain;
  size_t firstEnd = 0;
  while (firstEnd < text.size() && (std::isalnum(static_cast<unsigned char>(text[firstEnd])) || text[firstEnd] == '_'))
    ++firstEnd;
  if (Assigned(text, firstEnd)) return Kind::Plain;
  const std::string& a = w[0];
  const std::string b = w.size() > 1 ? w[1] : "";
  alone = w.size() == 1 && text.find_first_not_of(" \t", firstEnd) == std::string::npos;
  const bool vfp = dialect == Dialect::Vfp, hb = dialect == Dialect::Harbour;
  const bool proc = Is(b, "PROCEDURE") || Is(b, "FUNCTION");
  if (Is(a, "PROCEDURE") || Is(a, "FUNCTION")) return Kind::Procedure;
  if (vfp && (a == "PROTECTED" || a == "HIDDEN") && proc) return Kind::Procedure;
  // The second word is required because EXIT by itself is an ordinary statement that leaves a
  // loop.
  if (hb && (Is(a, "STATIC") || a == "INIT" || a == "EXIT") && proc) return Kind::Procedure;
  // Inside a class METHOD only declares, and is judged as a body line; outside one it starts the
  // method's code.
  if (hb && Is(a, "METHOD")) return inClass ? Kind::Plain : Kind::Procedure;
  if (vfp && (Is(a, "ENDPROC") || Is(a, "ENDFUNC"))) return Kind::EndProcedure;
  if (vfp && Is(a, "DEFINE") && Is(b, "CLASS")) return Kind::ClassOpen;
  if (vfp && Is(a, "ENDDEFINE")) return Kind::ClassClose;
  if (hb && !inClass && (a == "CLASS" || (Is(a, "CREATE") && b == "CLASS"))) return Kind::ClassOpen;
  if (hb && (a == "ENDCLASS" || (a == "END" && b == "CLASS"))) return Kind::ClassClose;
  // DO opens a block only before WHILE or CASE; "DO name" is a call and falls through to Plain. A
  // "DO CASE" line returns here, before the test that makes a leading CASE a dividing line.
  if (a == "IF" || (a == "DO" && (Is(b, "WHILE") || b == "CASE")) || Is(a, "WHILE") || a == "FOR" ||
      a == "SCAN" || a == "TEXT")
    return Kind::Opener;
  if ((vfp || hb) && a == "TRY" && alone) return Kind::Opener;
  if (vfp && a == "WITH") return Kind::Opener;
  if (hb && ((Is(a, "BEGIN") && Is(b, "SEQUENCE")) || Is(a, "SWITCH") || (a == "WITH" && Is(b, "OBJECT"))))
    return Kind::Opener;
  if (a == "ELSE" || a == "ELSEIF" || a == "CASE" || Is(a, "OTHERWISE")) return Kind::Middle;
  if ((vfp || hb) && (a == "CATCH" || (Is(a, "FINALLY") && alone))) return Kind::Middle;
  // DEFAULT divides a SWITCH only when nothing follows it; "DEFAULT x TO 5" stays a plain
  // statement.
  if (hb && (Is(a, "RECOVER") || (Is(a, "ALWAYS") && alone) || (Is(a, "DEFAULT") && alone)))
    return Kind::Middle;
  if (Is(a, "ENDIF") || Is(a, "ENDDO") || Is(a, "ENDCASE") || Is(a, "ENDFOR") || a == "NEXT" ||
      Is(a, "ENDSCAN") || Is(a, "ENDTEXT") || (a == "END" && alone))
    return Kind::Closer;
  if ((vfp || hb) && (Is(a, "ENDWITH") || Is(a, "ENDTRY"))) return Kind::Closer;
  // Harbour also takes END with a word after it, such as "END SEQUENCE". "END CLASS" has already
  // returned as ClassClose.
  if (hb && (a == "END" || Is(a, "ENDSEQUENCE") || Is(a, "ENDSWITCH"))) return Kind::Closer;
  return Kind::Plain;
}

// A tab moves to the next multiple of 8: from column 3 to 8, and from 8 to 16.
int Column(const std::string& line) {
  int column = 0;
  for (char c : line) {
    if (c == ' ') ++column;
    else if (c == '\t') column = (column / 8 + 1) * 8;
    else break;
  }
  return column;
}

bool IsComment(const std::string& text, Dialect dialect) {
  if (text.empty()) return false;
  if (text[0] == '*' || text.compare(0, 2, "&&") == 0) return true;
  // The blank after NOTE is required, so a line starting with NOTES is not taken for a comment.
  if (text.size() > 4 && Upper(text.substr(0, 4)) == "NOTE" && std::isspace(static_cast<unsigned char>(text[4]))) return true;
  if (dialect == Dialect::Harbour && (text.compare(0, 2, "//") == 0 || text.compare(0, 2, "/*") == 0)) return true;
  // Preprocessor lines count as comments in each dialect, which leaves their column free.
  return text[0] == '#';
}

// With DO CASE in column 0 and CASE in column 3, column stays 0 for the closing line, while
// lastColumn becomes 3, so the body must start at column 4 or later.
struct Block {
  int column;
  int lastColumn;  // the opener's or the last dividing line's
  bool isClass;
};

// The first fault of a file, or "".
std::string Judge(const std::string& data, Dialect dialect) {
  std::istringstream in(data);
  std::string line;
  std::vector<Block> blocks;
  bool inText = false, inComment = false, inDump = false, continued = false;
  int procedureColumn = 0;
  size_t procedureDepth = 0;
  int number = 0;
  // Captures the line number by reference, so a message carries the line being read when the fault
  // is found, as in "12: closed at level 0".
  auto fault = [&](const char* what) { return std::to_string(number) + ": " + what; };
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    const std::string text = start == std::string::npos ? "" : line.substr(start);
    const bool hb = dialect == Dialect::Harbour;
    if (inComment) {
      if (line.find("*/") != std::string::npos) inComment = false;
      continue;
    }
    if (inDump) {
      if (Upper(text).find("ENDDUMP") != std::string::npos && text[0] == '#') inDump = false;
      continue;
    }
    if (text.empty()) continue;
    const bool wasContinued = continued;
    // Where the code ends: "&&", or in Harbour "//" and "/*" outside quotes.
    size_t codeEnd = text.find("&&");
    if (hb) {
      char quote = 0;
      for (size_t i = 0; i + 1 < text.size() && i < codeEnd; ++i) {
        if (quote) { if (text[i] == quote) quote = 0; continue; }
        if (text[i] == '"' || text[i] == '\'') quote = text[i];
        else if (text[i] == '/' && (text[i + 1] == '/' || text[i + 1] == '*')) {
          if (text[i + 1] == '*' && text.find("*/", i + 2) == std::string::npos) inComment = true;
          // Moving codeEnd back to i also ends the loop through its condition.
          codeEnd = i;
        }
      }
    }
    std::string code = text.substr(0, codeEnd == std::string::npos ? text.size() : codeEnd);
    while (!code.empty() && std::isspace(static_cast<unsigned char>(code.back()))) code.pop_back();
    const bool comment = IsComment(text, dialect);
    // A comment ending in a semicolon does not continue, but a "#" line does, although IsComment
    // accepts it.
    continued = (!comment || text[0] == '#') && !code.empty() && code.back() == ';';
    if (hb && text[0] == '#' && Upper(text).find("BEGINDUMP") != std::string::npos) inDump = true;
    // Comes after the flags are set, so a statement running over three or more lines is skipped to
    // its end.
    if (comment || wasContinued) continue;
    const int column = Column(line);
    const bool inClass = !blocks.empty() && blocks.back().isClass;
    bool alone = false;
    Kind kind = Classify(code, dialect, inClass, alone);
    if (inText) {
      if (kind != Kind::Closer || !Is(Words(code)[0], "ENDTEXT")) continue;
      inText = false;
    }
    switch (kind) {
      case Kind::Opener:
      case Kind::ClassOpen:
      case Kind::Plain:
        // Applies to openers as well as plain lines. At level 0 they may stand in any column.
        if (!blocks.empty() && column <= blocks.back().lastColumn) return fault("body not further in");
        if (kind != Kind::Plain) {
          blocks.push_back({column, column, kind == Kind::ClassOpen});
          if (Words(code)[0] == "TEXT") inText = true;
        }
        break;
      case Kind::Middle:
        if (blocks.empty()) return fault("dividing line at level 0");
        // ELSE may share its opener's column, and CASE may stand further in.
        if (column < blocks.back().column) return fault("dividing line left of its opener");
        blocks.back().lastColumn = column;
        break;
      case Kind::Closer:
      case Kind::ClassClose:
        if (blocks.empty()) return fault("closed at level 0");
        if (kind == Kind::ClassClose && !blocks.back().isClass) return fault("block left open in class");
        if (column != blocks.back().column) return fault("closing line not in its opener's column");
        blocks.pop_back();
        break;
      case Kind::Procedure: {
        // Only classes at the bottom of the stack may be open here. Outside a class the line must
        // be in column 0; inside, it must be further in than the class line.
        size_t keep = 0;
        while (keep < blocks.size() && blocks[keep].isClass) ++keep;
        if (blocks.size() > keep) return fault("block left open before a procedure");
        if (keep == 0 ? column != 0 : column <= blocks.back().column) return fault("procedure line out of place");
        procedureColumn = column;
        procedureDepth = keep;
        break;
      }
      case Kind::EndProcedure:
        if (blocks.size() > procedureDepth) return fault("block left open before ENDPROC");
        if (column != procedureColumn) return fault("ENDPROC not in its procedure's column");
        break;
    }
  }
  if (!blocks.empty()) return fault("left open at the end");
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Dialect dialect = Dialect::Classic;
  bool verbose = false;
  int files = 0, good = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--dialect=vfp") { dialect = Dialect::Vfp; continue; }
    if (arg == "--dialect=harbour") { dialect = Dialect::Harbour; continue; }
    if (arg == "--dialect=classic") { dialect = Dialect::Classic; continue; }
    if (arg == "-v") { verbose = true; continue; }
    std::ifstream file(arg, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ++files;
    const std::string fault = Judge(data, dialect);
    if (fault.empty()) {
      ++good;
    } else {
      // Without -v the second argument is left over; printf evaluates and ignores it.
      std::printf(verbose ? "%s:%s\n" : "%s\n", arg.c_str(), verbose ? fault.c_str() : "");
    }
  }
  // The test on files avoids dividing by zero when no file is named.
  std::printf("well-structured: %d of %d (%.1f%%)\n", good, files, files ? 100.0 * good / files : 0.0);
  return 0;
}
