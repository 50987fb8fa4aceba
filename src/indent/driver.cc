#include "indent/driver.h"

#include <cstdio>
#include <string_view>

#include "frontend/file_selection.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "indent/classify.h"
#include "indent/line_output.h"
#include "indent/structure_keywords.h"
#include "listing/directive.h"
#include "platform/platform.h"
#include "rewrite/rewrites.h"

namespace {

// Set by ProcessFile while it streams a file with the console as the message
// destination; in-memory formatting shows no progress.
bool ShowProgress = false;

// Per-file state of the line loop.
struct FileState {
  int16_t indentLevel = 0;
  bool inTextBlock = false;
  int32_t textStartLine = 0;
  bool inSelect = false;
  int16_t selectLevel = 0;
  bool inProcedure = false;
};

// A listing line of an earlier run, or a documentation tool's header line.
bool IsDroppedLine(std::string_view text) {
  if (text.size() < 2 || text[0] != '*') return false;
  if (Options.StripListings && text[1] == Options.DirectivePrefix[1]) return true;
  return Options.RemoveDocHeaders && (text[1] == '!' || text[1] == ':');
}

void ApplyKeywordRules(FileState& state) {
  switch (LineClass.KeywordIndex) {
    case kKeywordEndText:
      state.inTextBlock = false;
      break;
    case kKeywordFunction:
    case kKeywordProcedure:
      Options.CommentCursor = Options.CommentColumn;
      state.inProcedure = true;
      state.indentLevel = 0;
      break;
    case kKeywordReturn:
      if (state.indentLevel == 1 && Options.IndentProcs && state.inProcedure)
        state.indentLevel = 0;
      break;
    case kKeywordSelect:
      // A SELECT that is not continued chooses a work area: an ordinary line.
      if (!Options.ActionDiagram && LineClass.Has(Continued)) {
        state.inSelect = true;
        state.selectLevel = state.indentLevel;
      } else {
        if (Options.ActionDiagram) state.inSelect = false;
        LineClass.Clear(KeywordLine);
        LineClass.KeywordIndex = -1;
      }
      break;
    default:
      break;
  }
}

const StructureKeyword* LineKeyword() {
  return LineClass.Has(KeywordLine) ? &StructureKeywords[LineClass.KeywordIndex] : nullptr;
}

void ApplyLevelBefore(FileState& state) {
  const StructureKeyword* keyword = LineKeyword();
  if (keyword && (keyword->action == ChangeBefore || keyword->action == ChangeThisLine))
    state.indentLevel = ClampLevel(state.indentLevel, keyword->amount);
}

void ApplyLevelAfter(FileState& state) {
  const StructureKeyword* keyword = LineKeyword();
  if (!keyword) return;
  if (keyword->action == ChangeAfter)
    state.indentLevel = ClampLevel(state.indentLevel, keyword->amount);
  else if (keyword->action == ChangeThisLine)
    state.indentLevel = ClampLevel(state.indentLevel, -keyword->amount);
}

// The enabled rewrites of a code line, in their fixed order.
void RewriteText(std::string& text) {
  if (text.empty() || LineClass.Has(CommentLine) || LineClass.Has(BackslashLine)) return;
  if (Options.ExpandKeywords) ExpandCompressKeywords(text, ExpandMode::Expand);
  if (Options.CapKeywords) ConvertKeywordCase(text);
  if (Options.CompressKeywords) ExpandCompressKeywords(text, ExpandMode::Compress);
  if (Options.SqueezeSpaces) SqueezeLine(text);
  if (Options.SpaceOperators) {
    SpaceOperatorPass(text, true);
    SpaceOperatorPass(text, false);
  }
}

}  // namespace

RewriteResult RewriteLines(platform::ByteSource& input, OutputFile& output) {
  // The rewrites work on a copy of the line's text; kept across lines and
  // files so the steady state allocates nothing.
  static std::string text;

  RewriteResult result;
  FileState state;
  LineCount = 0;
  InContinuation = false;
  Options.CommentCursor = Options.CommentColumn;
  output.SetLineEnd("\n");

  // Without any rewrite a line is written straight from the read buffer.
  const bool rewrites = Options.ExpandKeywords || Options.CapKeywords ||
                        Options.CompressKeywords || Options.SqueezeSpaces ||
                        Options.SpaceOperators || Options.AlignComments;

  LineReader reader(input);
  bool firstLine = true;
  bool endsWithNewline = false;
  std::string_view line;  // views the reader's buffer until the next read
  while (reader.NextLine(line, &endsWithNewline)) {
    if (firstLine) {
      firstLine = false;
      if (endsWithNewline && !line.empty() && line.back() == '\r') output.SetLineEnd("\r\n");
    }
    if (BreakRequested) {
      result.interrupted = true;
      break;
    }
    ++LineCount;
    if (ShowProgress) std::fwrite(".\b", 1, 2, stdout);

    line = line.substr(0, TrimmedLength(line));
    std::string_view leaderless = line.substr(SkipLeader(line));
    ClassifyLine(leaderless, LineClass, state.inTextBlock);

    if (!state.inTextBlock && IsDroppedLine(leaderless)) {
      --LineCount;
      result.keepFileTime = false;
      continue;
    }

    ApplyKeywordRules(state);

    std::string_view written = leaderless;
    if (state.inTextBlock) {
      WriteIndentedLine(line, state.indentLevel, output, true, state.inSelect);
    } else {
      ApplyLevelBefore(state);
      if (rewrites) {
        text.assign(leaderless);
        RewriteText(text);
        if (LineClass.Has(InlineComment) && Options.AlignComments && !text.empty() &&
            text[0] != '*')
          AlignInlineComment(text, state.indentLevel);
        written = text;
      }
      WriteIndentedLine(written, state.indentLevel, output, false, state.inSelect);
      ApplyLevelAfter(state);
    }

    if (LineClass.KeywordIndex == kKeywordText) {
      state.inTextBlock = true;
      state.textStartLine = LineCount;
    }

    if (LineClass.Has(DirectiveLine) && Options.RunDirectives && !state.inTextBlock &&
        RunDirective(written, state.indentLevel, output))
      result.keepFileTime = false;

    if (state.inSelect && !LineClass.Has(Continued)) {
      state.inSelect = false;
      state.indentLevel = state.selectLevel;
    }
    InContinuation = LineClass.Has(Continued) && !state.inSelect;
  }
  if (BreakRequested) result.interrupted = true;
  result.readFailed = reader.failed();
  result.lineCount = LineCount;
  result.textBlockOpen = state.inTextBlock;
  result.textStartLine = state.textStartLine;
  return result;
}

std::string FormatText(const std::string& text) {
  platform::StringSource source(text);
  std::string formatted;
  platform::StringSink sink(formatted);
  OutputFile output(sink);
  RewriteLines(source, output);
  output.Flush();
  return formatted;
}

namespace {

// The path with the extension of its last component replaced by ".BAK".
std::string WithBackupExtension(const std::string& path) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  std::string result = path;
  if (dot != std::string::npos && dot >= nameStart) result.resize(dot);
  result += ".BAK";
  return result;
}

// Creates the file that receives the new text: a hidden name beside the
// source, so the source's name only ever holds complete text, and file
// selection never picks the new file up. Never replaces an existing file.
bool CreateNewFile(const std::string& sourcePath, platform::FileWriter& writer,
                   std::string& newPath) {
  size_t nameStart = sourcePath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  const std::string base = sourcePath.substr(0, nameStart) + "." + sourcePath.substr(nameStart) +
                           ".xbfmt-new";
  for (int attempt = 0; attempt < 100; ++attempt) {
    newPath = attempt == 0 ? base : base + std::to_string(attempt);
    if (writer.Create(newPath, true)) return true;
    // A name already taken (a leftover of an earlier run) means the next
    // name; any other failure ends the attempts.
    if (!platform::FileExists(newPath)) return false;
  }
  return false;
}

struct FileNames {
  const std::string& backupPath;
  const std::string& sourcePath;
  const std::string& shownPath;
  std::string shownBackup;
};

// The file being rewritten, while its original lies under the backup name:
// any end of the run in that time (a fatal report, memory running out) puts
// the original back first.
struct FileInProgress {
  const FileNames* names = nullptr;
  const std::string* newPath = nullptr;  // empty until the new file exists
};
FileInProgress InProgress;

// Moves the original back under its own name and says where its content is.
void PutOriginalBack(const FileNames& names) {
  if (platform::RenameFile(names.backupPath, names.sourcePath)) {
    std::fprintf(MessageStream, "The file %s is unchanged: its original content is intact.\n",
                 names.shownPath.c_str());
  } else {
    std::fprintf(MessageStream, "\nError renaming file:\t%s\n", names.shownBackup.c_str());
    std::fprintf(MessageStream, "The original content of %s is intact in %s.\n",
                 names.shownPath.c_str(), names.shownBackup.c_str());
  }
}

void ForgetFileInProgress() {
  InProgress = {};
  SetRunCleanup(nullptr);
}

void RestoreFileInProgress() {
  const FileInProgress file = InProgress;
  ForgetFileInProgress();
  if (!file.names) return;
  if (file.newPath && !file.newPath->empty()) platform::RemoveFile(*file.newPath);
  std::fputc('\n', MessageStream);
  PutOriginalBack(*file.names);
}

// Registers the file for RestoreFileInProgress until its fate is settled.
// Leaving the scope unsettled (an exception) restores it too.
class InProgressGuard {
 public:
  InProgressGuard(const FileNames& names, const std::string& newPath) {
    InProgress = {&names, &newPath};
    SetRunCleanup(RestoreFileInProgress);
  }
  ~InProgressGuard() { RestoreFileInProgress(); }
  // The file's fate is settled (restored or rewritten): nothing left to undo.
  void Release() { ForgetFileInProgress(); }
};

// Puts the original back under its own name after a failure, reports, and
// ends the run. `what` is the message that names the failure.
[[noreturn]] void RestoreAndFail(const FileNames& names, const char* what) {
  ForgetFileInProgress();
  std::fprintf(MessageStream, what, names.shownPath.c_str());
  PutOriginalBack(names);
  ExitRun(ExitStatus::Failure);
}

}  // namespace

void (*AfterSourceOpened)(const std::string& sourcePath) = nullptr;
void (*AfterBackupMade)() = nullptr;

namespace {

bool IsSameFile(const platform::FileReader& reader, const std::string& path) {
  uint64_t openDevice = 0, openInode = 0, device = 0, inode = 0;
  if (!reader.GetFileId(openDevice, openInode) || !platform::GetFileId(path, device, inode))
    return true;  // cannot tell: go on as before
  return openDevice == device && openInode == inode;
}

}  // namespace

void ProcessFile(const std::string& backupPath, const std::string& sourcePath,
                 const std::string& shownPath) {
  const FileNames names{backupPath, sourcePath, shownPath, WithBackupExtension(shownPath)};
  std::fprintf(MessageStream, "\nProcessing file %s...", shownPath.c_str());

  // Open the original before anything is moved: a file that cannot be read
  // leaves both it and its old backup alone.
  platform::FileReader reader;
  if (!reader.Open(sourcePath)) {
    // A file deleted since the list was made cannot be moved either: that
    // failure is reported and the run goes on with the next file.
    if (!platform::FileExists(sourcePath)) {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
      return;
    }
    std::fprintf(MessageStream, "\nError opening file:\t%s\n", shownPath.c_str());
    std::fprintf(MessageStream, "The file %s is unchanged.\n", shownPath.c_str());
    ExitRun(ExitStatus::Failure);
  }
  // Replaced by a directory, FIFO or device since the list was made: such a
  // thing is neither moved nor rewritten.
  if (!reader.IsRegular()) {
    std::fprintf(MessageStream, "\nError opening file:\t%s\n", shownPath.c_str());
    std::fprintf(MessageStream, "%s is not an ordinary file; it is left as it is.\n",
                 shownPath.c_str());
    return;
  }
  // The rename replaces an old backup in one step; if it fails, the old
  // backup is still there.
  if (AfterSourceOpened) AfterSourceOpened(sourcePath);
  if (!platform::RenameFile(sourcePath, backupPath)) {
    std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
    return;
  }
  // The name must still be the file that was opened: if it was replaced in
  // between, the rewrite would put the older text under the name and leave
  // the newer one in the backup. Such a file is put back and left alone.
  if (!IsSameFile(reader, backupPath)) {
    if (!platform::RenameFile(backupPath, sourcePath)) {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
      std::fprintf(MessageStream, "The content of %s is intact in %s.\n", shownPath.c_str(),
                   names.shownBackup.c_str());
      ExitRun(ExitStatus::Failure);
    }
    std::fprintf(MessageStream, "\nError opening file:\t%s\n", shownPath.c_str());
    std::fprintf(MessageStream, "%s changed while it was being opened; it is left as it is.\n",
                 shownPath.c_str());
    return;
  }

  std::string newPath;
  InProgressGuard inProgress(names, newPath);
  if (AfterBackupMade) AfterBackupMade();
  platform::FileWriter writer;
  if (!CreateNewFile(sourcePath, writer, newPath))
    RestoreAndFail(names, "\nError opening file:\t%s\n");
  // The rewritten file keeps the original's permission bits (and, where
  // allowed, its owner), so an executable or group-writable file stays so.
  writer.CopyPermissionsFrom(reader);

  RewriteResult result;
  bool written = true;
  {
    OutputFile output(writer);
    ShowProgress = MessageStreamIsConsole();
    result = RewriteLines(reader, output);
    ShowProgress = false;
    written = output.Flush();
  }
  // The original's date, from the file just read (now the backup).
  platform::FileTime backupTime;
  const bool haveTime = reader.GetModifyTime(backupTime);
  reader.Close();
  written = written && writer.Sync();
  // The date goes on through the open file, once the last byte is written.
  const bool timeKept = !result.keepFileTime || (haveTime && writer.SetModifyTime(backupTime));
  written = writer.Close() && written;

  if (result.interrupted || BreakRequested) {
    inProgress.Release();
    platform::RemoveFile(newPath);
    if (!platform::RenameFile(backupPath, sourcePath)) {
      std::fprintf(MessageStream, "\nError renaming file:\t%s\n", shownPath.c_str());
      std::fprintf(MessageStream, "The original content of %s is intact in %s.\n",
                   shownPath.c_str(), names.shownBackup.c_str());
      ExitRun(ExitStatus::Failure);
    }
  } else if (result.readFailed || !written) {
    platform::RemoveFile(newPath);
    RestoreAndFail(names, result.readFailed ? "\nError reading file:\t%s\n"
                                            : "\nError writing file:\t%s\n");
  } else {
    if (!timeKept)
      std::fprintf(MessageStream, "\nWarning: the date and time of %s could not be kept.\n",
                   shownPath.c_str());
    if (!platform::RenameFile(newPath, sourcePath)) {
      platform::RemoveFile(newPath);
      RestoreAndFail(names, "\nError renaming file:\t%s\n");
    }
    inProgress.Release();
  }

  if (result.textBlockOpen)
    std::fprintf(MessageStream,
                 "\n\nWarning: TEXT statement started on line %li.  No matching ENDTEXT found!\n\n",
                 static_cast<long>(result.textStartLine));
  std::fprintf(MessageStream, "\t %6li lines indented.\n", static_cast<long>(result.lineCount));
}
