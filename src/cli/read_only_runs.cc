/*
 * Formats whole texts in memory and leaves the input files as they are: standard input comes out
 * formatted on standard output, while a check writes the paths or diffs of the files whose text
 * would change. Both ways go through ReadAll and then FormatInMemory, which shares one rewriter
 * across files and uses the global options, settings and run state. In a check, the file selection
 * calls CheckFiles for each file, and its lines gather in one buffered output. Both entry points
 * end in ExitRun, so the exit status carries the outcome.
 */
#include "cli/read_only_runs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/line_io.h"
#include "cli/file_selection.h"
#include "cli/messages.h"
#include "cli/prefetch.h"
#include "cli/safe_rewrite.h"
#include "cli/unified_diff.h"
#include "format/formatter.h"
#include "listing/directive.h"
#include "platform/file.h"

namespace {

// Runs the directives of a text formatted in memory, relative to the current
// directory. The file being checked is, to a listing, not there, as when it
// is rewritten; standard input excludes nothing.
class MemoryDirectives : public DirectiveHandler, public listing::ListingHost {
 public:
  explicit MemoryDirectives(const platform::FileStamp* excluded) : excluded_(excluded) {}
  bool RunDirective(std::string_view text, LineSink& lines) override {
    return ::RunDirective(text, ListingTargetFor(lines, this));
  }
  // Compares device and inode rather than paths, so the checked file is also recognised under
  // another name or a hard link. A file whose stamp cannot be read is listed, and a null
  // `excluded_` lets everything through.
  bool MayList(const platform::FileReader& file) override {
    platform::FileStamp stamp;
    return !(excluded_ && file.GetStamp(stamp) && stamp.device == excluded_->device &&
             stamp.inode == excluded_->inode);
  }

 private:
  // Not owned: points at the caller's stamp, which must live until formatting ends.
  const platform::FileStamp* excluded_;
};

// The formatter's warnings, written only when the run is verbose.
class WarningReporter : public Reporter {
 public:
  void KeywordAssigned(const char* keyword, int64_t line) override {
    if (Options.verbose)
      std::fprintf(MessageStream, "\nKeyword %s used as a variable on line %li.", keyword,
                   static_cast<long>(line));
  }
};

void WarnOfOpenTextBlock(const FormatResult& result) {
  if (Options.verbose && result.textBlockOpen)
    std::fprintf(MessageStream,
                 "\n\nWarning: TEXT statement started on line %li.  No matching ENDTEXT found!\n\n",
                 static_cast<long>(result.textStartLine));
}

// Reads all of `source` into `text`. False on a read error.
bool ReadAll(platform::ByteSource& source, std::string& text) {
  // The size is not asked for beforehand, so the loop serves standard input as well as files; a
  // read of zero bytes is the end. After an error `text` still holds what was read up to then,
  // which callers must not use.
  text.clear();
  std::string buffer(kLineBufferSize, '\0');
  for (;;) {
    const long n = source.Read(buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer.data(), static_cast<size_t>(n));
  }
}

// The single-pass rewriter, kept from one file to the next.
RewriterKeep Rewriters;

// Formats `source` in memory into `formatted`. False when an interrupt
// stopped it.
bool FormatInMemory(const std::string& source, const platform::FileStamp* excluded,
                    std::string& formatted, FormatResult& result) {
  formatted.clear();
  platform::StringSource input(source);
  platform::StringSink sink(formatted);
  OutputFile output(sink);
  MemoryDirectives directives(excluded);
  WarningReporter reporter;
  Formatter formatter(Settings, CurrentRun, &directives, &reporter, false);
  formatter.StopOn(&BreakRequested);
  formatter.UseRewriter(&Rewriters);
  // Threads are worth starting only for a text of more than four chunks. FileWorkers caps them at
  // 8: `--jobs=16` gives 8, and `--jobs=1` gives 0.
  if (source.size() > 4 * Formatter::kChunkBytes) formatter.UseThreads(FileWorkers(Options.jobs));
  result = formatter.Run(input, output);
  // The text reaches `formatted` through the output's buffer, so it is complete only after this
  // flush.
  output.Flush();
  // The flag is tested again because an interrupt may come after the formatter's last look at it;
  // the result is then given up too.
  return !(result.interrupted || BreakRequested);
}

// Checks or diffs each selected file, writing the results to standard
// output.
class CheckFiles : public SelectedFileHandler {
 public:
  explicit CheckFiles(OutputFile& out) : out_(out) {}

  void File(const std::string& path, const std::string& /*shownPath*/) override {
    // After an interrupt the remaining files are passed over unopened, yet count as failed, so a
    // partial check cannot end as a success.
    if (BreakRequested) {
      failed_ = true;
      return;
    }
    platform::FileReader reader;
    if (!reader.Open(path) || !reader.IsRegular()) {
      std::fprintf(MessageStream, "Error opening file:\t%s\n", path.c_str());
      failed_ = true;
      return;
    }
    platform::FileStamp stamp;
    // A missing stamp is no error here: the file is still checked, but a listing in it then
    // excludes nothing.
    const bool haveStamp = reader.GetStamp(stamp);
    std::string original;
    if (!ReadAll(reader, original)) {
      std::fprintf(MessageStream, "Error reading file:\t%s\n", path.c_str());
      failed_ = true;
      return;
    }
    reader.Close();
    if (Options.verbose) std::fprintf(MessageStream, "\nChecking file %s...", path.c_str());
    FormatResult result;
    if (!FormatInMemory(original, haveStamp ? &stamp : nullptr, formatted_, result)) {
      failed_ = true;
      return;
    }
    WarnOfOpenTextBlock(result);
    if (Options.verbose) std::fputc('\n', MessageStream);
    if (formatted_ == original) {
      if (Options.verbose) out_.Put("unchanged: " + path + "\n");
      return;
    }
    changed_ = true;
    if (Options.mode == RunMode::Diff) {
      diff_.clear();
      AppendUnifiedDiff(original, formatted_, DiffFileName("a/", path), DiffFileName("b/", path),
                        diff_);
      out_.Put(diff_);
    } else {
      out_.Put(path + "\n");
    }
  }

  bool changed() const { return changed_; }
  bool failed() const { return failed_; }

 private:
  OutputFile& out_;
  // Members rather than locals, so that one file's buffers can serve the next.
  std::string formatted_;
  std::string diff_;
  bool changed_ = false;
  bool failed_ = false;
};

}  // namespace

void RunStandardInput() {
  const std::string name = Options.stdinNameGiven ? Options.stdinName : "<stdin>";
  platform::StandardInput input;
  std::string source;
  if (!ReadAll(input, source)) {
    std::fprintf(MessageStream, "Error reading standard input:\t%s\n", name.c_str());
    ExitRun(ExitStatus::Failure);
  }
  if (Options.verbose) std::fprintf(MessageStream, "\nProcessing file %s...", name.c_str());
  std::string formatted;
  FormatResult result;
  if (!FormatInMemory(source, nullptr, formatted, result)) {
    std::fprintf(MessageStream, "\nInterrupted: nothing was written for %s.\n", name.c_str());
    ExitRun(ExitStatus::Failure);
  }
  WarnOfOpenTextBlock(result);
  if (Options.verbose)
    std::fprintf(MessageStream, "\t %6li lines indented.\n", static_cast<long>(result.lineCount));
  // Anything stdio still holds for stdout must go out before the text written through
  // StandardOutput.
  std::fflush(stdout);
  platform::StandardOutput output;
  if (!output.Write(formatted.data(), formatted.size())) {
    std::fprintf(MessageStream, "Error writing standard output:\t%s\n", name.c_str());
    ExitRun(ExitStatus::Failure);
  }
  ExitRun(ExitStatus::Success);
}

namespace {

// The results of a check or diff so far: a run that ends early (a list file
// that cannot be opened) still writes those of the files before.
OutputFile* CheckResults = nullptr;
// Without a check under way there is nothing to write, which counts as success.
bool WriteCheckResults() { return !CheckResults || CheckResults->Flush(); }

}  // namespace

void RunCheck(const FileSpecs& fileSpecs) {
  std::fflush(stdout);
  platform::StandardOutput sink;
  bool allHandled = true;
  bool written = true;
  bool changed = false;
  {
    OutputFile out(sink);
    CheckResults = &out;
    // The hook reaches `out` through CheckResults, so the pointer is set first. Both are cleared
    // before the block ends, since `out` is destroyed there and a later cleanup would use a dead
    // object.
    SetRunCleanup(WriteCheckResults);
    CheckFiles check(out);
    for (const std::string& spec : fileSpecs) {
      const bool handled =
          spec[0] == '@' ? ProcessListFile(spec, &check) : ProcessFileSpec(spec, &check);
      // A failed pattern does not stop the loop; the later ones are still checked.
      if (!handled) allHandled = false;
    }
    written = out.Flush();
    SetRunCleanup(nullptr);
    CheckResults = nullptr;
    changed = check.changed();
    if (check.failed()) allHandled = false;
  }
  if (!written) std::fputs("Error writing standard output.\n", MessageStream);
  // Failure outranks a change: if one file would change and another cannot be opened, the first is
  // still reported, but the status is Failure, not WouldChange.
  if (!allHandled || !written) ExitRun(ExitStatus::Failure);
  ExitRun(changed ? ExitStatus::WouldChange : ExitStatus::Success);
}
