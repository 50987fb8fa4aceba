// The formatter: streams a text line by line through classification, the
// level rules, the enabled rewrites and the directives into an output, with
// its line and run state explicit. No file system is involved: the caller
// owns the input, the output and what becomes of them.
#ifndef XBFMT_FORMAT_FORMATTER_H_
#define XBFMT_FORMAT_FORMATTER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_io.h"
#include "base/interrupt.h"
#include "base/line_sink.h"
#include "format/line_output.h"
#include "format/line_rewrite.h"
#include "format/rewrites.h"
#include "format/settings.h"
#include "format/state.h"
#include "platform/file.h"

// What one pass over a text's lines found.
struct FormatResult {
  int64_t lineCount = 0;      // lines written (dropped lines not counted)
  bool keepFileTime = true;   // no line dropped and no directive ran
  bool interrupted = false;   // the stop flag was seen
  bool readFailed = false;    // the input could not be read to its end
  bool textBlockOpen = false; // a TEXT block had no ENDTEXT
  int64_t textStartLine = 0;
  // Lines the chunked loop formatted a second time, its guess of their
  // chunk's start not yet holding there (only a cost).
  int64_t linesFormattedAgain = 0;
};

// Runs the directive lines ("*#..."): the caller decides what a listing may
// read and what must happen before it.
class DirectiveHandler {
 public:
  virtual ~DirectiveHandler() = default;
  // `text` is the directive line as written. Writes its listing into
  // `listing`, one line a call, the prefix included. True when the line
  // named a directive (the file then gets a new date).
  virtual bool RunDirective(std::string_view text, LineSink& listing) = 0;
};

// Hears what the formatter has to tell, in the order it happens.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // A line was read (the progress mark), when progress is asked for.
  virtual void LineRead() {}
  // A listed keyword stands before '=' on line `line`: used as a variable.
  virtual void KeywordAssigned(const char* /*keyword*/, int64_t /*line*/) {}
};

class Formatter {
 public:
  // `directives` may be null: directive lines are then written as they are.
  Formatter(const FormatSettings& settings, RunState& run, DirectiveHandler* directives = nullptr,
            Reporter* reporter = nullptr, bool progress = false);

  // Formats every line of `input` into `output`. The output keeps the
  // input's line-end convention: CR LF when the first line ends in CR LF, LF
  // otherwise.
  FormatResult Run(platform::ByteSource& input, OutputFile& output);

  // Stops before the next line once `stop` is set (the interrupt key).
  void StopOn(const StopFlag* stop) { stop_ = stop; }

  // Lends the line reader its buffer (a run over many files reuses them).
  void UseBuffers(BufferPool* pool) { buffers_ = pool; }

  // Lends the single-pass rewriter, kept from one text to the next of a run
  // (one formatter at a time); without, the formatter makes its own.
  void UseRewriter(RewriterKeep* keep) { rewriters_ = keep; }

  // Lets a large text spread its lines over `threads` threads besides the
  // caller's (0, the default: none), in pieces of about `chunkBytes`.
  // Everything written, and in what order, is the same as without.
  static constexpr size_t kChunkBytes = 1 << 17;
  void UseThreads(int threads, size_t chunkBytes = kChunkBytes) {
    threads_ = threads;
    chunkBytes_ = chunkBytes < 1 ? 1 : chunkBytes;
  }

 private:
  struct FileState;
  class ListingLines;
  class ChunkRun;

  enum class Drop { None, Listing, DocHeader };
  uint8_t DropBits(std::string_view text) const;
  // Whether the line (its leader too) is a documentation header /R drops.
  bool IsDocHeader(std::string_view line) const;
  static Drop DropOf(uint8_t bits, bool listingMayStand);
  // Drops the line (not counted, the file gets a new date) when it is a
  // listing or header line to drop; keeps track of where a listing may stand.
  bool Dropped(uint8_t dropBits, bool endsInSemicolon, FileState& state, FormatResult& result);
  enum class DialectLine { Code, Verbatim, ColumnZero };

  template <bool kDialect>
  FormatResult RunLines(platform::ByteSource& input, OutputFile& output);
  // The lines of `reader` in order; `firstLine`: the text's first line is
  // among them (its line end and byte order mark set the output's).
  template <bool kDialect>
  void RunLineLoop(LineReader& reader, FileState& state, FormatResult& result,
                   OutputFile& output, bool firstLine);
  // How the loop writes its code lines: indented or drawn from the line as
  // read, or rewritten first. The loop is made once for each, with only its
  // own writer.
  enum class LineWriter { Indent, Diagram, Rewrite };
  template <bool kDialect, LineWriter kWriter>
  void RunLineLoopOf(LineReader& reader, FileState& state, FormatResult& result,
                     OutputFile& output, bool firstLine);
  // The classic loop spread over threads (formatter_chunks.cc).
  void RunChunked(platform::ByteSource& input, OutputFile& output, FileState& state,
                  FormatResult& result);
  // Formats one line as read (without its '\n') into `output`.
  // bytescan::kPadding bytes after the line must be readable.
  template <bool kDialect>
  void FormatLine(std::string_view line, FileState& state, FormatResult& result,
                  OutputFile& output);
  // The same for a line without its trailing white space.
  template <bool kDialect, LineWriter kWriter>
  void FormatTrimmedLine(std::string_view line, FileState& state, FormatResult& result,
                         OutputFile& output);
  void ApplyKeywordRules(FileState& state);
  void ApplyLevelBefore(FileState& state);
  void ApplyLevelAfter(FileState& state);
  // The same steps for a dialect: its comments, sections and keyword rows,
  // and closing keywords that go back to their opening line's level.
  DialectLine ReadDialectLine(std::string_view line, std::string_view& leaderless,
                              size_t& commentAt, FileState& state);
  void ApplyDialectKeywordRules(FileState& state);
  void ApplyDialectLevelBefore(FileState& state);
  void ApplyDialectLevelAfter(FileState& state);
  void EndLine(FileState& state);
  // Whether the line just formatted is a directive that runs, where a
  // handler is given.
  bool DirectiveToRun(const FileState& state) const;
  // The enabled rewrites of `line`: a view of the new text, valid until the
  // next line is rewritten.
  std::string_view RewriteText(std::string_view line);
  [[gnu::always_inline]] void Write(std::string_view text, int level, OutputFile& output,
                                    bool verbatim, bool inSelect) {
    WriteIndentedLine(text, level, output, verbatim, inSelect, settings_, line_, run_);
  }

  const FormatSettings& settings_;
  RunState& run_;
  DirectiveHandler* directives_;
  Reporter* reporter_;
  bool progress_;
  BufferPool* buffers_ = nullptr;
  const StopFlag* stop_ = nullptr;
  int threads_ = 0;
  size_t chunkBytes_ = kChunkBytes;
  bool dialect_;  // a dialect other than the classic one
  LineState line_;
  // What a keyword line of each table entry does under the classic rules:
  // the level change before it is written and after, and whether
  // ApplyKeywordRules has anything to do.
  struct KeywordStep {
    int before = 0;
    int after = 0;
    bool rules = false;
  };
  std::array<KeywordStep, kMaxStructureKeywords> steps_;
  IndentFill fill_;
  SpacingSet spaceBefore_;
  SpacingSet spaceAfter_;
  // Without any rewrite a line is written straight from the read buffer.
  LineWriter writer_;
  // The line end the last line did not get, while that line is the one
  // before the end-of-file mark; a listing after it gives it back.
  std::string_view owedLineEnd_;
  std::string lastLine_;  // the line before the end-of-file mark, as written
  // The rewrites work on a copy of the line's text and build into the
  // scratch strings; kept for the whole text so lines allocate nothing.
  std::string text_;
  std::string scratch_;
  std::string before_;  // the text before a rewrite, for the line-start guard
  std::vector<const char*> assigned_;
  // The rewrites in one pass, made (or taken from the lent keep) for the
  // first line that has any.
  RewriterKeep ownRewriter_;
  RewriterKeep* rewriters_ = nullptr;
  OnePassRewriter* onePass_ = nullptr;
};

// Formats `text` with `settings` and a fresh run state, no directives run.
std::string FormatText(std::string_view text, const FormatSettings& settings);

#endif  // XBFMT_FORMAT_FORMATTER_H_
