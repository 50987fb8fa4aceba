#include "format/formatter.h"

#include <string_view>

#include "base/interrupt.h"
#include "base/text.h"
#include "format/classify.h"
#include "format/keyword_file.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Per-text state of the line loop.
struct Formatter::FileState {
  int16_t indentLevel = 0;
  bool inTextBlock = false;
  int64_t textStartLine = 0;
  bool inSelect = false;
  int16_t selectLevel = 0;
  bool inProcedure = false;
  bool listingMayStand = false;  // the line before is a directive or a listing's
};

// Writes listing lines right after their directive, at its level, as
// ordinary lines of the directive's class.
class Formatter::ListingLines : public LineSink {
 public:
  ListingLines(Formatter& formatter, int level, OutputFile& output)
      : formatter_(formatter), level_(level), output_(output) {}
  void Line(std::string_view text) override {
    // A listing after the file's last line: that line gets its line end.
    if (!formatter_.owedLineEnd_.empty()) {
      output_.SetLineEnd(formatter_.owedLineEnd_);
      output_.EndLine();
      formatter_.owedLineEnd_ = {};
    }
    formatter_.Write(text, level_, output_, false, false);
  }

 private:
  Formatter& formatter_;
  int level_;
  OutputFile& output_;
};

Formatter::Formatter(const FormatSettings& settings, RunState& run, DirectiveHandler* directives,
                     Reporter* reporter, bool progress)
    : settings_(settings),
      run_(run),
      directives_(directives),
      reporter_(reporter),
      progress_(progress && reporter),
      spaceBefore_(MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore)),
      spaceAfter_(MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter)),
      rewrites_(settings.AnyRewrite()) {}

// A listing line of an earlier run, or a documentation tool's header line.
// A line with the listing prefix is a listing's only where a listing stands:
// right after its directive line, or after another of its lines. Anywhere
// else it is the user's comment ("*| field | type |").
Formatter::Drop Formatter::DropOf(std::string_view text, bool listingMayStand) const {
  if (text.size() < 2 || text[0] != '*') return Drop::None;
  if (settings_.StripListings && listingMayStand && text[1] == settings_.DirectivePrefix[1])
    return Drop::Listing;
  if (settings_.RemoveDocHeaders && (text[1] == '!' || text[1] == ':')) return Drop::DocHeader;
  return Drop::None;
}

void Formatter::ApplyKeywordRules(FileState& state) {
  LineClassRecord& cls = line_.cls;
  switch (cls.KeywordIndex) {
    case kKeywordEndText:
      state.inTextBlock = false;
      break;
    case kKeywordFunction:
    case kKeywordProcedure:
      run_.commentCursor = settings_.CommentColumn;
      state.inProcedure = true;
      state.indentLevel = 0;
      break;
    case kKeywordReturn:
      if (state.indentLevel == 1 && settings_.IndentProcs && state.inProcedure)
        state.indentLevel = 0;
      break;
    case kKeywordSelect:
      // A SELECT that is not continued chooses a work area: an ordinary line.
      if (!settings_.ActionDiagram && cls.Has(Continued)) {
        state.inSelect = true;
        state.selectLevel = state.indentLevel;
      } else {
        if (settings_.ActionDiagram) state.inSelect = false;
        cls.Clear(KeywordLine);
        cls.KeywordIndex = -1;
      }
      break;
    default:
      break;
  }
}

void Formatter::ApplyLevelBefore(FileState& state) {
  if (!line_.cls.Has(KeywordLine)) return;
  const StructureKeyword& keyword = settings_.keywords[static_cast<size_t>(line_.cls.KeywordIndex)];
  if (keyword.action == ChangeBefore || keyword.action == ChangeThisLine)
    state.indentLevel = ClampLevel(state.indentLevel, keyword.amount);
}

void Formatter::ApplyLevelAfter(FileState& state) {
  if (!line_.cls.Has(KeywordLine)) return;
  const StructureKeyword& keyword = settings_.keywords[static_cast<size_t>(line_.cls.KeywordIndex)];
  if (keyword.action == ChangeAfter)
    state.indentLevel = ClampLevel(state.indentLevel, keyword.amount);
  else if (keyword.action == ChangeThisLine)
    state.indentLevel = ClampLevel(state.indentLevel, -keyword.amount);
}

// The enabled rewrites of a code line, in their fixed order.
void Formatter::RewriteText(std::string& text) {
  if (text.empty() || line_.cls.Has(CommentLine) || line_.cls.Has(BackslashLine)) return;
  const KeywordTables* words = settings_.words.get();
  const rewrite::LineContext context = ContextOf(line_, settings_);
  auto keepingStart = [&](rewrite::LeadKept kept, bool squeezes, auto apply) {
    RewriteKeepingLineStart(text, context, kept, squeezes, before_, apply);
  };
  auto keywords = [&](ExpandMode mode) {
    keepingStart(rewrite::LeadKept::Token, false, [&](std::string& t, size_t from) {
      ExpandCompressKeywords(t, mode, *words, scratch_, from);
    });
  };
  if (words && settings_.ExpandKeywords) keywords(ExpandMode::Expand);
  if (words && settings_.CapKeywords) {
    assigned_.clear();
    ConvertKeywordCase(text, settings_, *words, &assigned_);
    if (reporter_)
      for (const char* keyword : assigned_) reporter_->KeywordAssigned(keyword, line_.number);
  }
  if (words && settings_.CompressKeywords) keywords(ExpandMode::Compress);
  // The text of a RUN or ! command goes to the operating system as it is.
  if (context.statementStart && IsRunCommand(text)) return;
  if (settings_.SqueezeSpaces) {
    keepingStart(rewrite::LeadKept::KeywordAndBlank, true,
                 [&](std::string& t, size_t from) { SqueezeLine(t, scratch_, from); });
  }
  if (settings_.SpaceOperators) {
    for (const SpacingSet* set : {&spaceBefore_, &spaceAfter_}) {
      keepingStart(rewrite::LeadKept::KeywordAndBlank, false, [&](std::string& t, size_t from) {
        SpaceOperatorPass(t, *set, set == &spaceBefore_, scratch_, from);
      });
    }
  }
}

// The DOS end-of-file mark, Ctrl-Z, and the line-end bytes that may follow it.
constexpr char kEndOfFileMark = '\x1A';

namespace {

// Where the end-of-file mark stands in `line` (without its '\n') when only
// carriage returns follow it there; npos otherwise.
size_t EndOfFileMark(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == '\r') --end;
  return end > 0 && line[end - 1] == kEndOfFileMark ? end - 1 : std::string_view::npos;
}

bool OnlyLineEnds(std::string_view line) {
  return line.find_first_not_of('\r') == std::string_view::npos;
}

}  // namespace

void Formatter::FormatLine(std::string_view line, FileState& state, FormatResult& result,
                           OutputFile& output) {
  ++line_.number;
  if (progress_) reporter_->LineRead();

  line = line.substr(0, TrimmedLength(line));
  std::string_view leaderless = line.substr(SkipLeader(line));
  ClassifyLine(leaderless, line_.cls, state.inTextBlock, line_.inContinuation);

  const Drop drop = state.inTextBlock ? Drop::None : DropOf(leaderless, state.listingMayStand);
  state.listingMayStand = drop == Drop::Listing || line_.cls.Has(DirectiveLine);
  if (drop != Drop::None) {
    --line_.number;
    result.keepFileTime = false;
    return;
  }

  // About half the lines begin with no structure keyword: the keyword
  // rules and level changes are looked at only for the others.
  if (line_.cls.Has(KeywordLine)) ApplyKeywordRules(state);

  std::string_view written = leaderless;
  if (state.inTextBlock) {
    Write(line, state.indentLevel, output, true, state.inSelect);
  } else {
    if (line_.cls.Has(KeywordLine)) ApplyLevelBefore(state);
    if (rewrites_) {
      text_.assign(leaderless);
      RewriteText(text_);
      if (line_.cls.Has(InlineComment) && settings_.AlignComments && !text_.empty() &&
          text_[0] != '*')
        AlignInlineComment(text_, state.indentLevel, settings_, line_, run_.commentCursor,
                           scratch_);
      written = text_;
    }
    Write(written, state.indentLevel, output, false, state.inSelect);
    if (line_.cls.Has(KeywordLine)) ApplyLevelAfter(state);
  }

  if (line_.cls.KeywordIndex == kKeywordText) {
    state.inTextBlock = true;
    state.textStartLine = line_.number;
  }

  if (line_.cls.Has(DirectiveLine) && settings_.RunDirectives && !state.inTextBlock &&
      directives_) {
    ListingLines listing(*this, state.indentLevel, output);
    if (directives_->RunDirective(written, listing)) result.keepFileTime = false;
  }

  if (state.inSelect && !line_.cls.Has(Continued)) {
    state.inSelect = false;
    state.indentLevel = state.selectLevel;
  }
  line_.inContinuation = line_.cls.Has(Continued) && !state.inSelect;
  line_.statementGoesOn = line_.cls.Has(Continued);
}

FormatResult Formatter::Run(platform::ByteSource& input, OutputFile& output) {
  FormatResult result;
  FileState state;
  line_ = LineState{};
  run_.commentCursor = settings_.CommentColumn;
  output.SetLineEnd("\n");
  owedLineEnd_ = {};

  LineReader reader(input, kLineBufferSize, buffers_);
  bool firstLine = true;
  bool endsWithNewline = false;
  std::string_view line;  // views the reader's buffer until the next read
  // A line that ends in the end-of-file mark waits until the input is known
  // to end there (or not); the lines of bare line ends after it wait too.
  bool holding = false;
  std::string held;
  size_t heldMark = 0;
  std::string heldTail;     // what follows the held line: line ends only
  size_t heldLineEnds = 0;  // lines in heldTail
  auto releaseHeld = [&] {
    FormatLine(held, state, result, output);
    for (size_t k = 0; k < heldLineEnds; ++k) FormatLine({}, state, result, output);
    holding = false;
  };
  while (reader.NextLine(line, &endsWithNewline)) {
    if (firstLine) {
      firstLine = false;
      if (endsWithNewline && !line.empty() && line.back() == '\r') output.SetLineEnd("\r\n");
      // A UTF-8 byte order mark stays in front of the file; the first line is
      // the text after it.
      if (line.starts_with(kByteOrderMark)) {
        output.Put(kByteOrderMark);
        line.remove_prefix(kByteOrderMark.size());
      }
    }
    if (BreakRequested) {
      result.interrupted = true;
      break;
    }
    if (holding) {
      if (OnlyLineEnds(line)) {
        heldTail.append(line);
        if (endsWithNewline) heldTail += '\n';
        ++heldLineEnds;
        continue;
      }
      releaseHeld();  // the mark was text in the middle of the file
    }
    const size_t mark = EndOfFileMark(line);
    if (mark != std::string_view::npos) {
      holding = true;
      held.assign(line);
      heldMark = mark;
      heldTail.assign(line.substr(mark));
      if (endsWithNewline) heldTail += '\n';
      heldLineEnds = 0;
      continue;
    }
    FormatLine(line, state, result, output);
  }
  if (BreakRequested) result.interrupted = true;
  if (holding && !result.interrupted) {
    // The end-of-file mark: the text before it is the file's last line, which
    // keeps having no line end if it had none (blanks alone are no line);
    // the mark and what follows it are written back as they were.
    if (TrimmedLength(std::string_view(held).substr(0, heldMark)) > 0) {
      const std::string_view lineEnd = output.lineEnd();
      owedLineEnd_ = lineEnd;
      output.SetLineEnd("");
      FormatLine(std::string_view(held).substr(0, heldMark), state, result, output);
      output.SetLineEnd(lineEnd);
      owedLineEnd_ = {};
    }
    output.Put(heldTail);
  }
  result.readFailed = reader.failed();
  result.lineCount = line_.number;
  result.textBlockOpen = state.inTextBlock;
  result.textStartLine = state.textStartLine;
  return result;
}

std::string FormatText(std::string_view text, const FormatSettings& settings) {
  platform::StringSource source(text.data(), text.size());
  std::string formatted;
  platform::StringSink sink(formatted);
  RunState run;
  {
    OutputFile output(sink);
    Formatter(settings, run).Run(source, output);
    output.Flush();
  }
  return formatted;
}
