// The invariants every rewrite must keep, checked on generated programs
// (invariants_test.cc) and on fuzzed input (fuzz/rewrite_check.h):
//
//  - indentation alone never changes a line's text after its leader, except
//    for the lines the drop rules remove; the other rewrites, apart from
//    keyword expansion and compression, change only blanks (and letter case
//    under /K);
//  - running twice with the same switches gives what running once gave (for
//    indentation, /G, /D, /M, and /A and /B without '&' or quotes);
//  - /G followed by a plain run gives what a plain run gives;
//  - no output line is split or cut: the output has the input's lines, less
//    the dropped ones, plus the inserted listing lines, each ended by the
//    file's line end.
//
// Everything here reads the bytes only; the leader and the drop rules are
// worked out independently of the engine's own code.
#ifndef XBFMT_TESTS_INVARIANTS_H_
#define XBFMT_TESTS_INVARIANTS_H_

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/option_words.h"
#include "cli/options.h"
#include "format/action_diagram.h"
#include "format/classify.h"
#include "format/formatter.h"
#include "base/line_io.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"
#include "platform/file.h"
#include "format/keyword_file.h"
#include "listing/directive.h"

namespace invariants {

// A keyword file of our own for /K, /X and /U.
inline constexpr std::string_view kKeywordText =
    "* keywords for the invariant checks\n"
    "Accept\nActivate\nAlltrim\n@Append\nAverage\nBrowse\nCase\nClear\nClose\nContinue\nCount\n"
    "Create\nDeactivate\nDefine\nDelete\nDisplay\nDo\nDO CASE\nDO WHILE\nElse\nEndCase\nEndDo\n"
    "EndFor\nEndIf\nEndScan\nEndText\nEof\nExit\nFor\nFound\nFunction\nGo\nIf\nIndex\nInput\n"
    "Locate\nLoop\nNext\nOtherwise\nPack\nParameters\nPicture\nPrivate\nProcedure\nPublic\n"
    "Recno\nRelease\nReplace\nReturn\nSay\nScan\nSeek\nSelect\nSkip\nSpace\nStore\nSubstr\n"
    "Text\nTop\nTrim\nUpper\nUse\nWait\nWhile\nWith\n!Name\n_PAGENO\nFrom\nWhere\nInto\nUnion\n"
    "Order By\nGroup By\nHaving\nLabel\nKey\nOn\nTo\n";

// Puts every process-wide record back to the state of a fresh run.
inline void ResetRunState() {
  SetDefaultOptions();
  BreakRequested = 0;
}

struct Applied {
  bool accepted = false;
  std::string refusal;  // why the words were not accepted
};

// Sets every process-wide record as a fresh run with these option words
// would: the defaults, the words, the finishing steps, and the word tables
// loaded from kKeywordText (no keyword file is read from disk). A /O= word
// must not be given. Without `directives` no directive runs (no file is read).
inline Applied ApplyOptionWords(const std::vector<std::string>& words, bool directives) {
  ResetRunState();
  Applied applied;
  FileSpecs fileSpecs;
  for (const std::string& word : words) {
    const OptionsVerdict verdict = ReadOptionWord(word, fileSpecs);
    if (verdict != OptionsVerdict::Accepted) {
      applied.refusal = "the parser refused " + word;
      return applied;
    }
  }
  // The keyword file is ours: keep FinishOptions from looking for one.
  const uint8_t cap = Settings.CapKeywords;
  const uint8_t expand = Settings.ExpandKeywords;
  const uint8_t compress = Settings.CompressKeywords;
  Settings.CapKeywords = Settings.ExpandKeywords = Settings.CompressKeywords = 0;
  if (fileSpecs.empty()) fileSpecs.push_back("X.PRG");
  if (FinishOptions(fileSpecs) != OptionsVerdict::Accepted) {
    applied.refusal = "the finishing steps refused the words";
    return applied;
  }
  Settings.CapKeywords = cap;
  Settings.ExpandKeywords = expand;
  Settings.CompressKeywords = compress;
  if (cap || expand || compress) Settings.words = LoadKeywordText(kKeywordText, Settings);
  if (!directives) Settings.RunDirectives = 0;
  applied.accepted = true;
  return applied;
}

inline FILE* QuietStream() {
  static FILE* const stream = std::fopen("/dev/null", "w");
  return stream;
}

struct RunOutput {
  std::string text;
  FormatResult result;
};

// Runs directives as a run does for its first file: nothing waits, no file
// is being rewritten.
class PlainDirectives : public DirectiveHandler {
 public:
  bool RunDirective(std::string_view text, LineSink& lines) override {
    const std::string_view prefix(Settings.DirectivePrefix, strnlen(Settings.DirectivePrefix, 2));
    return ::RunDirective(text, listing::ListingTarget{lines, prefix, nullptr});
  }
};

// One file's rewrite, as the first file of a run: the action diagram starts
// empty. With `chunkBytes`, spread over two threads in pieces of about that
// many bytes.
inline RunOutput RewriteAsFirstFile(const std::string& input, size_t chunkBytes = 0,
                                    RunState* carried = nullptr) {
  RunOutput output;
  RunState fresh;
  RunState& run = carried ? *carried : fresh;
  PlainDirectives directives;
  platform::StringSource source(input);
  platform::StringSink sink(output.text);
  OutputFile file(sink);
  Formatter formatter(Settings, run, &directives);
  if (chunkBytes > 0) formatter.UseThreads(2, chunkBytes);
  output.result = formatter.Run(source, file);
  file.Flush();
  return output;
}

// ---- reading the bytes ----------------------------------------------------

inline bool IsBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Lines without their '\n'; a last line without one counts.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string_view TrimTrailing(std::string_view line) {
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  return line;
}

inline std::string_view TextAfterLeader(std::string_view line);

// Whether a line of `text` begins, after its leader, with SELECT.
inline bool HasSelectLine(std::string_view text) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (FindStructureKeyword(TextAfterLeader(text.substr(at, end - at))) == kKeywordSelect)
      return true;
    at = end + 1;
  }
  return false;
}

// The text after the leader, trailing blanks removed. The leader is what an
// action diagram draws: blanks; a vertical line (B3, BA) before a blank or
// the end; a keyword's glyph pair, or an arrow head ('<', '^', 'v') and its
// run of CD, right before a letter.
inline std::string_view TextAfterLeader(std::string_view line) {
  static constexpr std::string_view kPairs[] = {"\xC6\xCD", "\xD5\xCD", "\xC9\xCD", "\xC3\xC4",
                                                "\xC0\xC4", "\xD4\xCD", "\xC8\xCD", "\xD3\xC4",
                                                "\xD6\xC4", "\xDA\xC4"};
  auto letterAt = [&line](size_t at) {
    return at < line.size() && ((line[at] >= 'A' && line[at] <= 'Z') || (line[at] >= 'a' && line[at] <= 'z'));
  };
  line = TrimTrailing(line);
  size_t i = 0;
  for (;;) {
    if (i >= line.size()) break;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if ((c == 0xB3 || c == 0xBA) &&
        (i + 1 == line.size() || IsBlank(static_cast<unsigned char>(line[i + 1])))) {
      ++i;
      continue;
    }
    bool pair = false;
    for (std::string_view glyphs : kPairs) pair = pair || line.substr(i, 2) == glyphs;
    if (pair && letterAt(i + 2)) {
      i += 2;
      continue;
    }
    if (c == '<' || c == '^' || c == 'v') {
      size_t end = i + 1;
      while (end < line.size() && static_cast<unsigned char>(line[end]) == 0xCD) ++end;
      if (end > i + 1 && letterAt(end)) {
        i = end;
        continue;
      }
    }
    break;
  }
  return line.substr(i);
}

inline bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char a = text[i], b = word[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

inline bool IsListingLine(std::string_view text) {
  return text.size() >= 2 && text[0] == '*' && text[1] == Settings.DirectivePrefix[1];
}

// A line the drop rules may remove (outside TEXT blocks): an old listing's
// line where a listing may stand (right after a directive line or a dropped
// listing line, with only dropped headers between), or a documentation
// header's: "*!" or "*:", but not Visual FoxPro's commented-out code ("*!*"
// and no '*' after it) nor a line that ends in ';'.
inline bool IsDropCandidate(std::string_view text, bool listingMayStand) {
  if (text.size() < 2 || text[0] != '*') return false;
  if (Settings.StripListings && listingMayStand && IsListingLine(text)) return true;
  const std::string_view trimmed = TrimTrailing(text);
  return Settings.RemoveDocHeaders && (text[1] == '!' || text[1] == ':') && trimmed.back() != ';' &&
         !(trimmed.starts_with("*!*") && (trimmed.size() == 3 || trimmed[3] != '*'));
}

inline bool IsListFileDirective(std::string_view text) {
  return StartsWithNoCase(text, "*#List File");
}

// What a rewrite may not change in a line's text.
enum class Kept {
  Exact,      // indentation alone: every byte
  NonBlank,   // the rewrites that move blanks: every non-blank byte
  NonBlankFolded,  // and /K, /V: every non-blank byte, letter case aside
};

inline std::string KeptPart(std::string_view text, Kept kept) {
  if (kept == Kept::Exact) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsBlank(static_cast<unsigned char>(c))) continue;
    if (kept == Kept::NonBlankFolded && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    out += c;
  }
  return out;
}

inline std::string Show(std::string_view bytes, size_t limit = 120) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += '"';
  if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// ---- the checks -------------------------------------------------------------

// Output lines are whole: each ends with the file's line end (CR LF when the
// input's first line ended so, LF otherwise), and their number is what the
// driver reports plus the listing lines.
// A file's last 0x1A, with only CR and LF after it, is the DOS end-of-file
// mark: the output must end with it and what follows it, as they were. The
// line before it may end without a line end (and keeps having none): for the
// line checks both texts are given one. A UTF-8 byte order mark that begins
// the input must begin the output. `input` and `output` become the texts
// between the marks.
inline std::string SplitFileMarks(std::string& input, std::string& output) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark of the file's first line that is kept (only documentation
  // headers go before it: a listing line needs a directive line first), at
  // its start or behind its leader, goes in front.
  for (size_t start = 0;;) {
    const size_t end = input.find('\n', start);
    const std::string_view line(input.data() + start,
                                (end == std::string::npos ? input.size() : end) - start);
    const std::string_view text = TextAfterLeader(line);
    const size_t at = line.starts_with(kByteOrderMark) ? 0
                      : text.starts_with(kByteOrderMark)
                          ? static_cast<size_t>(text.data() - line.data())
                          : std::string::npos;
    if (at != std::string::npos) {
      if (!output.starts_with(kByteOrderMark))
        return at == 0 ? "the byte order mark is not kept in front"
                       : "the byte order mark behind a line's leader is not put in front";
      input.erase(start + at, kByteOrderMark.size());
      output.erase(0, kByteOrderMark.size());
      break;
    }
    if (end == std::string::npos || !IsDropCandidate(text, false)) break;
    start = end + 1;
  }
  // The mark: the last byte but white space.
  const size_t last = input.find_last_not_of(" \t\n\v\f\r");
  if (last == std::string::npos || input[last] != '\x1A') return "";
  const std::string tail = input.substr(last);
  if (output.size() < tail.size() || output.compare(output.size() - tail.size(), tail.size(), tail) != 0)
    return "the end-of-file mark and the bytes after it are not kept";
  input.resize(last);
  output.resize(output.size() - tail.size());
  const size_t lineStart = input.find_last_of('\n') + 1;  // 0 when there is none
  if (lineStart < input.size()) {
    const std::string_view lastLine = std::string_view(input).substr(lineStart);
    if (TrimTrailing(lastLine).empty()) {
      input.resize(lineStart);  // blanks before the mark are no line
    } else if (TextAfterLeader(lastLine).empty() && (output.empty() || output.back() == '\n')) {
      // Nor is an old leader alone, once it goes (or is written as the
      // diagram's margin alone, blanks again).
      input.resize(lineStart);
    } else {
      const size_t firstEnd = input.find('\n');
      const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && input[firstEnd - 1] == '\r';
      // Written, that line keeps having no line end; dropped (a header or a
      // listing line), it leaves the output ending where the line before it
      // ended, or empty.
      const bool dropped = (output.empty() || output.back() == '\n') &&
                           IsDropCandidate(TextAfterLeader(lastLine), true);
      if (!dropped && !output.empty() && output.back() == '\n')
        return "the line before the mark got a line end";
      // In a file with no line end at all, carriage returns before the mark
      // are the line's trailing blanks, not half of a CR LF: the line end
      // both are given is LF, as the output's is.
      if (firstEnd == std::string::npos) input.resize(input.find_last_not_of('\r') + 1);
      input += '\n';
      if (!dropped) output += crlf ? "\r\n" : "\n";
    }
  }
  return "";
}

inline std::string CheckLineEnds(const std::string& input, const std::string& output,
                                 std::vector<std::string_view>& outLines) {
  const size_t firstEnd = input.find('\n');
  const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && input[firstEnd - 1] == '\r';
  if (!output.empty() && output.back() != '\n') return "the output's last line has no line end";
  outLines = SplitLines(output);
  for (size_t i = 0; i < outLines.size(); ++i) {
    std::string_view& line = outLines[i];
    if (crlf) {
      if (line.empty() || line.back() != '\r')
        return "output line " + std::to_string(i + 1) + " does not end in CR LF";
      line.remove_suffix(1);
    }
  }
  return "";
}

// Walks input and output side by side: every input line is either in the
// output with its kept part unchanged, or a line the drop rules remove;
// after each "List File" directive that runs, its listing lines follow.
// `listingLines` is the number of lines one such listing inserts (-1: none
// are expected, directives do not run).
inline std::string CheckLinesKept(const std::string& wholeInput, const std::string& wholeOutput,
                                  const FormatResult& result, Kept kept, int listingLines) {
  std::string input = wholeInput;
  std::string output = wholeOutput;
  if (std::string failure = SplitFileMarks(input, output); !failure.empty()) return failure;
  std::vector<std::string_view> outLines;
  if (std::string failure = CheckLineEnds(input, output, outLines); !failure.empty())
    return failure;
  const std::vector<std::string_view> inLines = SplitLines(input);
  size_t j = 0;
  size_t dropped = 0;
  size_t inserted = 0;
  bool listingMayStand = false;
  for (size_t i = 0; i < inLines.size(); ++i) {
    const std::string_view in = TextAfterLeader(inLines[i]);
    const bool mayStand = listingMayStand;
    const bool candidate = IsDropCandidate(in, mayStand);
    listingMayStand = in.size() >= 2 && in[0] == '*' && in[1] == '#';
    // A line the drop rules may remove begins with '*': it is a comment line,
    // which no rewrite touches, so where it is kept (in a TEXT block) it is
    // kept byte for byte. Matching it exactly keeps "*: x" (dropped under /R)
    // from standing for a following "* : x".
    const bool matched =
        j < outLines.size() &&
        (candidate ? TextAfterLeader(outLines[j]) == in
                   : KeptPart(TextAfterLeader(outLines[j]), kept) == KeptPart(in, kept));
    if (matched) {
      ++j;
      if (listingLines >= 0 && IsListFileDirective(in) && Settings.RunDirectives) {
        // The listing runs unless the directive stands in a TEXT block, where
        // the next output line is the next input line.
        size_t k = 0;
        while (j + k < outLines.size() && k < static_cast<size_t>(listingLines) &&
               IsListingLine(TextAfterLeader(outLines[j + k])))
          ++k;
        if (k == static_cast<size_t>(listingLines)) {
          j += k;
          inserted += k;
        }
      }
      continue;
    }
    if (candidate) {
      ++dropped;
      // A dropped line leaves the listing's place as it was: a listing's
      // line stood where a listing may, and a header's is no longer there.
      listingMayStand = mayStand;
      continue;
    }
    return "input line " + std::to_string(i + 1) + " " + Show(in) + " is not in the output" +
           (j < outLines.size() ? "; output line " + std::to_string(j + 1) + " is " +
                                      Show(TextAfterLeader(outLines[j]))
                                : "; the output has ended");
  }
  if (j != outLines.size())
    return "the output has " + std::to_string(outLines.size() - j) +
           " lines more than the input, first " + Show(outLines[j]);
  if (static_cast<size_t>(result.lineCount) != inLines.size() - dropped)
    return "the driver counted " + std::to_string(result.lineCount) + " lines; " +
           std::to_string(inLines.size()) + " read less " + std::to_string(dropped) +
           " dropped";
  if (outLines.size() != inLines.size() - dropped + inserted)
    return "output line count is not input less dropped plus inserted";
  return "";
}

// Which of the invariants apply to the options now in force.
struct Applicable {
  Kept kept = Kept::Exact;
  bool textChecked = true;  // false for /X and /U, which rewrite words
  bool idempotent = false;
  bool indentationOnly = false;
};

inline bool SetHas(const char (&set)[20], char c) {
  return std::memchr(set, c, std::strlen(set)) != nullptr;
}

inline Applicable ApplicableNow() {
  Applicable a;
  const bool rewrites = Settings.CapKeywords || Settings.ExpandKeywords ||
                        Settings.CompressKeywords || Settings.SqueezeSpaces ||
                        Settings.SpaceOperators || Settings.AlignComments;
  a.indentationOnly = !rewrites;
  if (Settings.ExpandKeywords || Settings.CompressKeywords) {
    a.textChecked = false;
  } else if (Settings.CapKeywords) {
    a.kept = Kept::NonBlankFolded;
  } else if (rewrites) {
    a.kept = Kept::NonBlank;
  }
  // Sets holding '&' or a quote space what they would protect; sets holding
  // a blank ask for blanks beside blanks, which squeezing takes away again.
  bool quotedSets = false;
  for (char c : {'&', '\'', '"', ' ', '\t', '\n', '\v', '\f', '\r'})
    quotedSets = quotedSets || SetHas(Settings.SpaceAfter, c) || SetHas(Settings.SpaceBefore, c);
  // Sets holding bytes above 127 space the action diagram's own glyphs,
  // which the next run strips as a leader where a line begins with them.
  for (const char* set : {Settings.SpaceAfter, Settings.SpaceBefore})
    for (const char* c = set; *c; ++c) quotedSets = quotedSets || static_cast<unsigned char>(*c) > 127;
  a.idempotent = !Settings.CapKeywords && !Settings.ExpandKeywords && !Settings.CompressKeywords &&
                 !(Settings.SpaceOperators && quotedSets);
  return a;
}

// "line N: <in a> became <in b>" for the first line where a and b differ.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string_view> la = SplitLines(a);
  const std::vector<std::string_view> lb = SplitLines(b);
  size_t k = 0;
  while (k < la.size() && k < lb.size() && la[k] == lb[k]) ++k;
  return "line " + std::to_string(k + 1) + ": " + (k < la.size() ? Show(la[k]) : "(none)") +
         " became " + (k < lb.size() ? Show(lb[k]) : "(none)");
}

// The words as a failure message shows them, each after a blank.
inline std::string ShownWords(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& w : words) {
    shown += ' ';  // appended: GCC 12 warns falsely on " " + ... when optimising
    shown += Show(w);
  }
  return shown;
}

// Every invariant for `input` under `words` (no /O=). `listingLines` as for
// CheckLinesKept; at -1 no directive runs. Returns "" or what broke.
inline std::string CheckAll(const std::string& input, const std::vector<std::string>& words,
                            int listingLines) {
  const std::string shownWords = ShownWords(words);
  const bool directives = listingLines >= 0;
  const Applied applied = ApplyOptionWords(words, directives);
  if (!applied.accepted) return "";  // nothing to check: the run would not start
  const Applicable a = ApplicableNow();
  const RunOutput once = RewriteAsFirstFile(input);
  std::string failure;
  if (a.textChecked) {
    failure = CheckLinesKept(input, once.text, once.result, a.kept, listingLines);
  } else {
    std::vector<std::string_view> outLines;
    std::string in = input;
    std::string out = once.text;
    failure = SplitFileMarks(in, out);
    if (failure.empty()) failure = CheckLineEnds(in, out, outLines);
    if (failure.empty() && listingLines < 0 &&
        outLines.size() != static_cast<size_t>(once.result.lineCount))
      failure = "the output has " + std::to_string(outLines.size()) +
                " lines, the driver counted " + std::to_string(once.result.lineCount);
  }
  if (!failure.empty()) return "[" + shownWords + " ] " + failure;

  // Spread over threads, each piece formatted from a guess of its start,
  // the text comes out the same.
  for (const size_t piece : {size_t{300}}) {
    const RunOutput spread = RewriteAsFirstFile(input, piece);
    const FormatResult& x = spread.result;
    const FormatResult& y = once.result;
    if (spread.text != once.text || x.lineCount != y.lineCount ||
        x.keepFileTime != y.keepFileTime || x.textBlockOpen != y.textBlockOpen ||
        (y.textBlockOpen && x.textStartLine != y.textStartLine))
      return "[" + shownWords + " ] in pieces of " + std::to_string(piece) +
             " bytes on threads: " + FirstDifference(once.text, spread.text) + ", lines " +
             std::to_string(x.lineCount) + " / " + std::to_string(y.lineCount);
  }

  if (a.idempotent) {
    const RunOutput twice = RewriteAsFirstFile(once.text);
    if (twice.text != once.text)
      return "[" + shownWords + " ] a second run changed " + FirstDifference(once.text, twice.text);
  }

  if (Settings.ActionDiagram && a.indentationOnly) {
    // The same words without /G (a plain run) over the diagram.
    std::vector<std::string> plainWords;
    for (const std::string& w : words) {
      std::string p;
      for (size_t i = 0; i < w.size(); ++i) {
        if (i > 0 && (w[i] == 'G' || w[i] == 'g')) continue;
        p += w[i];
      }
      plainWords.push_back(p);
    }
    // Only when taking the letters out changed nothing but /G itself.
    FormatSettings drawn = Settings;
    drawn.ActionDiagram = 0;
    const bool plainAccepted = ApplyOptionWords(plainWords, directives).accepted;
    FormatSettings plainSettings = Settings;
    plainSettings.ContinuationWidth = drawn.ContinuationWidth;
    // The diagram withdraws every SELECT statement, so the lines after one
    // may be read otherwise there (a TEXT after a continued SELECT starts no
    // text block in a plain run): such input is left out.
    if (plainAccepted && plainSettings == drawn && !HasSelectLine(input)) {
      const RunOutput plain = RewriteAsFirstFile(input);
      const RunOutput undrawn = RewriteAsFirstFile(once.text);
      if (undrawn.text != plain.text)
        return "[" + shownWords + " ] a plain run over the diagram differs from a plain run: " +
               FirstDifference(plain.text, undrawn.text);
    }
  }
  return "";
}

// `second` rewritten after `first` in one run, so that what the diagram
// has open carries into it: its lines are kept as in CheckAll, and threads
// change nothing. "" or what broke.
inline std::string CheckAfterFile(const std::string& first, const std::string& second,
                                  const std::vector<std::string>& words) {
  const std::string shownWords = ShownWords(words);
  if (!ApplyOptionWords(words, false).accepted) return "";
  const Applicable a = ApplicableNow();
  RunState run;
  RewriteAsFirstFile(first, 0, &run);
  RunState spreadRun = run;
  const RunOutput once = RewriteAsFirstFile(second, 0, &run);
  if (a.textChecked) {
    const std::string failure = CheckLinesKept(second, once.text, once.result, a.kept, -1);
    if (!failure.empty()) return "[" + shownWords + " ] after a first file: " + failure;
  }
  const RunOutput spread = RewriteAsFirstFile(second, 300, &spreadRun);
  if (spread.text != once.text)
    return "[" + shownWords + " ] after a first file, in pieces on threads: " +
           FirstDifference(once.text, spread.text);
  return "";
}

}  // namespace invariants

#endif  // XBFMT_TESTS_INVARIANTS_H_
