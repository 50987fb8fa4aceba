#include "format/formatter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/chars.h"
#include "base/interrupt.h"
#include "base/text.h"
#include "format/classify.h"
#include "format/formatter_state.h"
#include "format/dialect.h"
#include "format/keyword_file.h"
#include "format/line_output.h"
#include "format/structure_keywords.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The keywords ApplyKeywordRules has a rule for.
constexpr bool HasKeywordRules(int index) {
  return index == kKeywordEndText || index == kKeywordFunction || index == kKeywordProcedure ||
         index == kKeywordReturn || index == kKeywordSelect;
}

}  // namespace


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
      dialect_(settings.dialect != Dialect::Classic),
      fill_(settings),
      spaceBefore_(MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore)),
      spaceAfter_(MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter)),
      writer_(settings.AnyRewrite()    ? LineWriter::Rewrite
              : settings.ActionDiagram ? LineWriter::Diagram
                                       : LineWriter::Indent) {
  for (size_t k = 0; k < steps_.size(); ++k) {
    const StructureKeyword& keyword = settings.keywords[k];
    KeywordStep& step = steps_[k];
    if (keyword.action == ChangeBefore || keyword.action == ChangeThisLine)
      step.before = keyword.amount;
    if (keyword.action == ChangeAfter) step.after = keyword.amount;
    if (keyword.action == ChangeThisLine) step.after = -keyword.amount;
    step.rules = HasKeywordRules(static_cast<int>(k));
  }
}

namespace {

// Whether the comment `text` ("*!" or "*:" first) may be a documentation
// tool's header line. Its rules of '*' and its lines of text are; a line
// that "*!*" begins and no further '*' is code or a note that Visual
// FoxPro's editor commented out, and a line that ends in ';' goes on in
// the next, which would be read as code without it.
bool MayBeDocHeader(std::string_view text) {
  if (text.back() == ';') return false;
  return !(text.starts_with("*!*") && (text.size() == 3 || text[3] != '*'));
}

}  // namespace

// A listing line of an earlier run, or a documentation tool's header line.
// A line with the listing prefix is a listing's only where a listing stands:
// right after its directive line, or after another of its lines. Anywhere
// else it is the user's comment ("*| field | type |").
uint8_t Formatter::DropBits(std::string_view text) const {
  if (text.size() < 2 || text[0] != '*') return 0;
  uint8_t bits = 0;
  if (settings_.StripListings && text[1] == settings_.DirectivePrefix[1]) bits |= drop_bits::kListing;
  if (settings_.RemoveDocHeaders && (text[1] == '!' || text[1] == ':') && MayBeDocHeader(text))
    bits |= drop_bits::kDocHeader;
  return bits;
}

bool Formatter::IsDocHeader(std::string_view line) const {
  return (DropBits(line.substr(SkipLeader(line))) & drop_bits::kDocHeader) != 0;
}

Formatter::Drop Formatter::DropOf(uint8_t bits, bool listingMayStand) {
  if ((bits & drop_bits::kListing) && listingMayStand) return Drop::Listing;
  if (bits & drop_bits::kDocHeader) return Drop::DocHeader;
  return Drop::None;
}

bool Formatter::Dropped(uint8_t dropBits, bool endsInSemicolon, FileState& state,
                        FormatResult& result) {
  Drop drop = state.inTextBlock ? Drop::None : DropOf(dropBits, state.listingMayStand);
  // A header line that a comment before it goes on into stays: without it,
  // the comment would go on into the next line.
  if (drop == Drop::DocHeader && state.commentGoesOn) drop = Drop::None;
  // A dropped line is no line before the next.
  if (drop == Drop::None) state.commentGoesOn = endsInSemicolon;
  // A documentation header that goes leaves the listing's place as it was:
  // the line after it stands where the header's line will no longer be, and
  // the next run must read the new text as this one does.
  if (drop != Drop::DocHeader)
    state.listingMayStand = drop == Drop::Listing || line_.cls.Has(DirectiveLine);
  if (drop == Drop::None) return false;
  --line_.number;
  result.keepFileTime = false;
  return true;
}

void Formatter::ApplyKeywordRules(FileState& state) {
  LineClassRecord& cls = line_.cls;
  switch (cls.KeywordIndex) {
    case kKeywordEndText:
      state.inTextBlock = false;
      break;
    case kKeywordFunction:
    case kKeywordProcedure:
      state.inProcedure = true;
      state.indentLevel = 0;
      break;
    case kKeywordReturn:
      // The dialects' procedures end with their own keyword or the next one.
      if (state.indentLevel == 1 && settings_.IndentProcs && state.inProcedure && !dialect_)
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

// A change of 0 leaves the level as it is: it never leaves 0..kMaxIndentLevel.
void Formatter::ApplyLevelBefore(FileState& state) {
  if (!line_.cls.Has(KeywordLine)) return;
  state.indentLevel = ClampLevel(
      state.indentLevel, steps_[static_cast<size_t>(line_.cls.KeywordIndex)].before);
}

void Formatter::ApplyLevelAfter(FileState& state) {
  if (!line_.cls.Has(KeywordLine)) return;
  state.indentLevel = ClampLevel(
      state.indentLevel, steps_[static_cast<size_t>(line_.cls.KeywordIndex)].after);
}

Formatter::DialectLine Formatter::ReadDialectLine(std::string_view line,
                                                 std::string_view& leaderless, size_t& commentAt,
                                                 FileState& state) {
  if (state.inBlockComment) {
    if (EndsBlockComment(line)) state.inBlockComment = false;
    return DialectLine::Verbatim;
  }
  leaderless = line.substr(SkipLeader(line));
  if (state.inDump) {
    if (!IsDumpPragma(leaderless, false)) return DialectLine::Verbatim;
    state.inDump = false;
  }
  LineClassRecord& cls = line_.cls;
  ClassifyLine(leaderless, cls, state.inTextBlock, line_.inContinuation);
  line_.rule = RulePlain;
  if (settings_.dialect == Dialect::Harbour && !state.inTextBlock) {
    if (!leaderless.empty() && leaderless[0] == '#') {
      // A directive that ends in ';' goes on in the next line.
      cls.flags = static_cast<uint8_t>(CommentLine | (cls.flags & Continued));
      cls.KeywordIndex = 0;
      if (IsDumpPragma(leaderless, true)) state.inDump = true;
      return DialectLine::ColumnZero;
    }
    if (leaderless.size() >= 2 && leaderless[0] == '/' &&
        (leaderless[1] == '/' || leaderless[1] == '*')) {
      cls.flags = CommentLine;
      cls.KeywordIndex = 0;
      if (leaderless[1] == '*' && leaderless.find("*/", 2) == leaderless.npos)
        state.inBlockComment = true;
      return DialectLine::Code;
    }
    if (!cls.Has(CommentLine) && !cls.Has(BackslashLine)) {
      bool openBlock = false;
      commentAt = FindTrailingComment(leaderless, openBlock);
      if (commentAt != leaderless.npos) {
        if (openBlock) state.inBlockComment = true;
        // The statement goes on when its last character before either
        // comment is ';'.
        size_t end = std::min(commentAt, leaderless.find("&&"));
        while (end > 0 && IsWhiteSpace(static_cast<unsigned char>(leaderless[end - 1]))) --end;
        if (end > 0 && leaderless[end - 1] == ';') {
          cls.Set(Continued);
        } else {
          cls.Clear(Continued);
        }
      }
    }
  }
  // Inside a TEXT block only its ENDTEXT counts.
  if (state.inTextBlock && cls.Has(KeywordLine) && cls.KeywordIndex != kKeywordEndText) {
    cls.Clear(KeywordLine);
    cls.KeywordIndex = 0;
  }
  if (cls.Has(CommentLine) || cls.Has(BackslashLine) || line_.inContinuation ||
      state.inTextBlock)
    return DialectLine::Code;
  if (cls.Has(KeywordLine) && !DialectExtends(settings_.dialect, cls.KeywordIndex))
    return DialectLine::Code;
  const DialectMatch match = FindDialectKeyword(leaderless, settings_.dialect);
  if (match.entry < 0) return DialectLine::Code;
  // Inside a class declaration its METHOD lines declare, and a class does
  // not nest.
  if (state.inClass && (match.rule == RuleMethod || match.rule == RuleClassOpen)) {
    cls.Clear(KeywordLine);
    cls.KeywordIndex = 0;
    return DialectLine::Code;
  }
  cls.Set(KeywordLine);
  cls.KeywordIndex = static_cast<int8_t>(match.entry);
  line_.rule = match.rule;
  return DialectLine::Code;
}

void Formatter::ApplyDialectKeywordRules(FileState& state) {
  switch (line_.cls.KeywordIndex) {
    case kKeywordFunction:
    case kKeywordProcedure:
      // Inside a class a procedure is a method: it stands at the class
      // body's level.
      if (state.inClass) {
        state.indentLevel = ClampLevel(state.classLevel, 1);
        state.blocks.Truncate(state.classDepth);
      } else {
        state.blocks.Truncate(0);
      }
      state.procedureLevel = state.indentLevel;
      state.procedureDepth = state.blocks.depth();
      break;
    case kKeywordSelect:
      if (line_.cls.Has(KeywordLine)) state.selectDepth = state.blocks.depth();
      break;
    default:
      break;
  }
  switch (line_.rule) {
    case RuleClassOpen:
      // A class stands outside every procedure, at the left edge.
      state.indentLevel = 0;
      state.blocks.Truncate(0);
      break;
    case RuleEndProcedure:
      state.indentLevel = state.procedureLevel;
      state.blocks.Truncate(state.procedureDepth);
      break;
    case RuleClassClose:
      // The blocks left open inside the class close with it.
      if (state.inClass) state.blocks.Truncate(state.classDepth);
      state.inClass = false;
      break;
    default:
      break;
  }
}

void Formatter::ApplyDialectLevelBefore(FileState& state) {
  const StructureKeyword& keyword = settings_.keywords[static_cast<size_t>(line_.cls.KeywordIndex)];
  if (keyword.action == ChangeBefore) {
    if (!state.blocks.Pop(state.indentLevel))
      state.indentLevel = ClampLevel(state.indentLevel, keyword.amount);
  } else if (keyword.action == ChangeThisLine) {
    state.indentLevel = ClampLevel(state.indentLevel, keyword.amount);
  }
}

void Formatter::ApplyDialectLevelAfter(FileState& state) {
  const StructureKeyword& keyword = settings_.keywords[static_cast<size_t>(line_.cls.KeywordIndex)];
  if (keyword.action == ChangeAfter) {
    if (keyword.amount > 0) {
      state.blocks.Push(state.indentLevel);
      if (line_.rule == RuleClassOpen) {
        state.inClass = true;
        state.classLevel = state.indentLevel;
        state.classDepth = state.blocks.depth();
      }
    }
    state.indentLevel = ClampLevel(state.indentLevel, keyword.amount);
  } else if (keyword.action == ChangeThisLine) {
    state.indentLevel = ClampLevel(state.indentLevel, -keyword.amount);
  }
}

// The end of a line that was not dropped: a SELECT statement ends with its
// first line that is not continued.
[[gnu::always_inline]] inline void Formatter::EndLine(FileState& state) {
  if (state.inSelect && !line_.cls.Has(Continued)) {
    state.inSelect = false;
    state.indentLevel = state.selectLevel;
    if (dialect_) state.blocks.Truncate(state.selectDepth);
  }
  line_.inContinuation = line_.cls.Has(Continued) && !state.inSelect;
  line_.statementGoesOn = line_.cls.Has(Continued);
}

// The enabled rewrites of a code line, in their fixed order: in one pass
// where it takes the line, else pass by pass. The new text views `line`,
// the single pass's storage or text_, until the next line is rewritten.
std::string_view Formatter::RewriteText(std::string_view line) {
  if (line.empty() || line_.cls.Has(CommentLine) || line_.cls.Has(BackslashLine)) return line;
  const rewrite::LineContext context = ContextOf(line_, settings_);
  if (!onePass_)
    onePass_ = &(rewriters_ ? *rewriters_ : ownRewriter_).For(settings_, spaceBefore_, spaceAfter_);
  assigned_.clear();
  std::string_view text;
  if (!onePass_->Rewrite(line, text, context, assigned_)) {
    text_.assign(line);
    RewriteByPasses(text_, context, settings_, spaceBefore_, spaceAfter_, before_, scratch_,
                    assigned_);
    text = text_;
  }
  // A rewrite makes no byte order mark of the file's first line's start
  // (squeezing "\xEF \xBB\xBF"): the next run would take it for one.
  if (line_.number == 1 && text.starts_with(kByteOrderMark) && !line.starts_with(kByteOrderMark))
      [[unlikely]] {
    assigned_.clear();
    return line;
  }
  if (reporter_)
    for (const char* keyword : assigned_) reporter_->KeywordAssigned(keyword, line_.number);
  return text;
}

// The DOS end-of-file mark, Ctrl-Z: the file's last byte but white space,
// which comes back after it as it was.
constexpr char kEndOfFileMark = '\x1A';

namespace {

// Where the end-of-file mark stands in `line` (without its '\n') when only
// white space follows it there: carriage returns, or blanks that trimming
// would take off and so leave the mark at the file's end for the next run;
// npos otherwise.
size_t EndOfFileMark(std::string_view line) {
  const size_t end = TrimmedLength(line);
  return end > 0 && line[end - 1] == kEndOfFileMark ? end - 1 : std::string_view::npos;
}

// TrimmedLength, with a quick answer for the usual line that ends in text,
// or in text and one carriage return (no byte above ' ' is white space).
[[gnu::always_inline]] inline size_t TrimmedLineLength(std::string_view line) {
  const size_t size = line.size();
  if (size >= 2) {
    const auto last = static_cast<unsigned char>(line[size - 1]);
    if (last > ' ') return size;
    if (last == '\r' && static_cast<unsigned char>(line[size - 2]) > ' ') return size - 1;
  }
  return TrimmedLength(line);
}

// A line after the mark that holds only white space goes with it: written
// as a line, its blanks would go, and the next run would find the mark at
// the file's end.
bool OnlyWhiteSpace(std::string_view line) { return TrimmedLength(line) == 0; }

}  // namespace

template <bool kDialect>
void Formatter::FormatLine(std::string_view line, FileState& state, FormatResult& result,
                           OutputFile& output) {
  line = std::string_view(line.data(), TrimmedLength(line));
  switch (writer_) {
    case LineWriter::Indent:
      FormatTrimmedLine<kDialect, LineWriter::Indent>(line, state, result, output);
      break;
    case LineWriter::Diagram:
      FormatTrimmedLine<kDialect, LineWriter::Diagram>(line, state, result, output);
      break;
    case LineWriter::Rewrite:
      FormatTrimmedLine<kDialect, LineWriter::Rewrite>(line, state, result, output);
      break;
  }
}

template <bool kDialect, Formatter::LineWriter kWriter>
[[gnu::always_inline]] inline void Formatter::FormatTrimmedLine(std::string_view line,
                                                                FileState& state,
                                                                FormatResult& result,
                                                                OutputFile& output) {
  ++line_.number;
  if (progress_) reporter_->LineRead();

  std::string_view leaderless;
  size_t commentAt = std::string_view::npos;  // a dialect's comment after the code
  // Under the classic rules without rewrites, what the line's end makes it (a
  // comment after the code, a ';') is read once the line is written: nothing
  // before depends on it but a SELECT line's rule, and the copy of the text
  // tells whether it holds '&' at all.
  constexpr bool kEndRead = kDialect || kWriter == LineWriter::Rewrite;
  bool endLater = false;
  if constexpr (kDialect) {
    switch (ReadDialectLine(line, leaderless, commentAt, state)) {
      case DialectLine::Verbatim:
        WriteIndentedLine(line, state.indentLevel, output, true, state.inSelect, settings_, line_,
                          run_, true);
        return;
      case DialectLine::ColumnZero:
        WriteIndentedLine(leaderless, 0, output, true, false, settings_, line_, run_, true);
        EndLine(state);
        return;
      case DialectLine::Code:
        break;
    }
  } else {
    const size_t lead = SkipLeader<true>(line);
    leaderless = std::string_view(line.data() + lead, line.size() - lead);
    if constexpr (kEndRead) {
      ClassifyLine<true>(leaderless, line_.cls, state.inTextBlock, line_.inContinuation);
    } else {
      ClassifyLineStart<true>(leaderless, line_.cls, line_.inContinuation);
      // A SELECT line's rule reads the end; a comment line may be dropped.
      // Lines in a TEXT block and backslash lines have none to read.
      const LineClassRecord cls = line_.cls;
      if (cls.Has(CommentLine) || (cls.Has(KeywordLine) && cls.KeywordIndex == kKeywordSelect)) {
        ClassifyLineEnd<true>(leaderless, line_.cls, state.inTextBlock);
      } else {
        endLater = !state.inTextBlock && !cls.Has(BackslashLine);
      }
    }
  }

  // Only comment lines are dropped, or let a listing stand after them.
  if (line_.cls.Has(CommentLine)) {
    if (Dropped(DropBits(leaderless), !leaderless.empty() && leaderless.back() == ';', state,
                result))
      return;
  } else {
    state.listingMayStand = false;
    state.commentGoesOn = false;
  }

  // About half the lines begin with no structure keyword: the keyword
  // rules and level changes are looked at only for the others.
  if (line_.cls.Has(KeywordLine)) {
    if (steps_[static_cast<size_t>(line_.cls.KeywordIndex)].rules) {
      ApplyKeywordRules(state);
      // A procedure starts the comment column afresh.
      if (line_.cls.KeywordIndex == kKeywordFunction ||
          line_.cls.KeywordIndex == kKeywordProcedure)
        run_.commentCursor = settings_.CommentColumn;
    }
    if constexpr (kDialect) ApplyDialectKeywordRules(state);
  }

  std::string_view written = leaderless;
  if (state.inTextBlock) {
    WriteIndentedLine(line, state.indentLevel, output, true, state.inSelect, settings_, line_, run_,
                      true);
  } else {
    if (line_.cls.Has(KeywordLine)) {
      if constexpr (kDialect) {
        ApplyDialectLevelBefore(state);
      } else {
        ApplyLevelBefore(state);
      }
    }
    if constexpr (kWriter == LineWriter::Rewrite) {
      // text_ holds the new text where it is built from pieces.
      auto hold = [this](std::string_view text) {
        if (text.data() != text_.data() || text.size() != text_.size()) text_.assign(text);
      };
      if (!kDialect || commentAt == std::string_view::npos) {
        written = RewriteText(leaderless);
      } else {
        // The comment, with the blanks before it, is kept as it stands.
        size_t code = commentAt;
        while (code > 0 && IsWhiteSpace(static_cast<unsigned char>(leaderless[code - 1]))) --code;
        hold(RewriteText(leaderless.substr(0, code)));
        text_.append(leaderless.substr(code));
        written = text_;
      }
      if (line_.cls.Has(InlineComment) && settings_.AlignComments && !written.empty() &&
          written[0] != '*') {
        hold(written);
        AlignInlineComment(text_, state.indentLevel, settings_, line_, run_.commentCursor,
                           scratch_);
        written = text_;
      }
    }
    // Without rewrites the text is the line's own, in a padded buffer.
    if constexpr (kWriter == LineWriter::Rewrite) {
      WriteIndentedLine(written, state.indentLevel, output, false, state.inSelect, settings_,
                        line_, run_);
    } else if constexpr (kWriter == LineWriter::Diagram) {
      const bool ampersand = WriteDiagramLineInline(written, output, settings_, line_, run_, true);
      if (endLater) ClassifyCodeEnd<true>(leaderless, line_.cls, false, ampersand);
    } else {
      const bool ampersand = WritePaddedCodeLine(written, state.indentLevel, output,
                                                 state.inSelect, settings_, fill_, line_, run_);
      if (endLater) ClassifyCodeEnd<true>(leaderless, line_.cls, false, ampersand);
    }
    if (line_.cls.Has(KeywordLine)) {
      if constexpr (kDialect) {
        ApplyDialectLevelAfter(state);
      } else {
        ApplyLevelAfter(state);
      }
    }
  }

  // Most lines are plain code outside a SELECT statement: no TEXT line, no
  // directive, and no statement that goes on.
  if (line_.cls.flags == 0 && !state.inSelect) {
    line_.inContinuation = false;
    line_.statementGoesOn = false;
    return;
  }

  if (line_.cls.KeywordIndex == kKeywordText) {
    state.inTextBlock = true;
    state.textStartLine = line_.number;
  }

  if (DirectiveToRun(state) && directives_) {
    ListingLines listing(*this, state.indentLevel, output);
    if (directives_->RunDirective(written, listing)) result.keepFileTime = false;
  }

  EndLine(state);
}

// The line loop, made once for the classic rules and once for a dialect's,
// so that the classic loop carries none of a dialect's steps.
template <bool kDialect>
FormatResult Formatter::RunLines(platform::ByteSource& input, OutputFile& output) {
  FormatResult result;
  FileState state;
  line_ = LineState{};
  run_.commentCursor = settings_.CommentColumn;
  output.SetLineEnd("\n");
  owedLineEnd_ = {};
  if (!kDialect && threads_ > 0) {
    RunChunked(input, output, state, result);
  } else {
    LineReader reader(input, kLineBufferSize, buffers_);
    RunLineLoop<kDialect>(reader, state, result, output, true);
    // The text goes out while the reader still holds the lines it was
    // made from: a sink that compares the two then needs no copy of them.
    output.Flush();
  }
  result.lineCount = line_.number;
  result.textBlockOpen = state.inTextBlock;
  result.textStartLine = state.textStartLine;
  return result;
}

template <bool kDialect>
void Formatter::RunLineLoop(LineReader& reader, FileState& state, FormatResult& result,
                            OutputFile& output, bool firstLine) {
  switch (writer_) {
    case LineWriter::Indent:
      RunLineLoopOf<kDialect, LineWriter::Indent>(reader, state, result, output, firstLine);
      break;
    case LineWriter::Diagram:
      RunLineLoopOf<kDialect, LineWriter::Diagram>(reader, state, result, output, firstLine);
      break;
    case LineWriter::Rewrite:
      RunLineLoopOf<kDialect, LineWriter::Rewrite>(reader, state, result, output, firstLine);
      break;
  }
}

template <bool kDialect, Formatter::LineWriter kWriter>
void Formatter::RunLineLoopOf(LineReader& reader, FileState& callerState, FormatResult& result,
                              OutputFile& output, bool firstLine) {
  // The loop works on a copy of the state in its own frame, given back
  // however it ends: the state is then reached without a pointer to load.
  FileState state = callerState;
  struct GiveBack {
    FileState& to;
    const FileState& from;
    ~GiveBack() { to = from; }
  } giveBack{callerState, state};
  // Views the reader's buffer until the next read; no data() at the end.
  std::string_view line;
  // A line that ends in the end-of-file mark waits until the input is known
  // to end there (or not); the lines of bare line ends after it wait too.
  bool holding = false;
  std::string held;  // the line, then padding
  size_t heldMark = 0;
  std::string heldTail;     // what follows the held line: line ends only
  size_t heldLineEnds = 0;  // lines in heldTail
  size_t heldSize = 0;
  // A bare line end is an empty line (a view with a place, never null).
  static constexpr char kEmptyLine[bytescan::kPadding] = {};
  auto releaseHeld = [&] {
    FormatLine<kDialect>(std::string_view(held.data(), heldSize), state, result, output);
    for (size_t k = 0; k < heldLineEnds; ++k)
      FormatLine<kDialect>(std::string_view(kEmptyLine, 0), state, result, output);
    holding = false;
  };
  std::string firstWithoutMark;
  // A UTF-8 byte order mark stays in front of the file; the line is the text
  // after it. A mark behind the line's leader (an old diagram drawn in front
  // of it) goes in front too, as the next run would find it there once the
  // leader is gone. False when the line has no mark; the mark alone leaves
  // an empty line.
  auto takeMark = [&](std::string_view& text) {
    if (text.starts_with(kByteOrderMark)) {
      output.Put(kByteOrderMark);
      text.remove_prefix(kByteOrderMark.size());
      return true;
    }
    const size_t lead = SkipLeader(text);
    if (lead == 0 || !text.substr(lead).starts_with(kByteOrderMark)) return false;
    output.Put(kByteOrderMark);
    firstWithoutMark.assign(text.substr(0, lead));
    firstWithoutMark.append(text.substr(lead + kByteOrderMark.size()));
    const size_t size = firstWithoutMark.size();
    firstWithoutMark.append(bytescan::kPadding, '\0');
    text = std::string_view(firstWithoutMark.data(), size);
    return true;
  };
  reader.StopOn(stop_);  // the loop ends at the reader's next read once stopped
  line = reader.Next();
  if (line.data() && firstLine) {
    if (reader.EndedWithNewline() && !line.empty() && line.back() == '\r')
      output.SetLineEnd("\r\n");
    bool took = takeMark(line);
    // The file's text begins with its first line that is written: behind
    // the documentation headers that /R drops, that line's mark is the
    // file's too. (A header that ends in the end-of-file mark waits in the
    // loop below.)
    if (!took && settings_.RemoveDocHeaders) [[unlikely]] {
      while (line.data() && line_.number == 0) {
        const size_t trimmed = TrimmedLineLength(line);
        if ((trimmed > 0 && line[trimmed - 1] == kEndOfFileMark) || !IsDocHeader(line)) break;
        FormatLine<kDialect>(line, state, result, output);  // out of the loop's way
        line = reader.Next();
      }
      took = line.data() && line_.number == 0 && takeMark(line);
    }
    // The mark alone: no line.
    if (took && line.empty() && !reader.EndedWithNewline()) line = reader.Next();
  }
  for (; line.data(); line = reader.Next()) {
    // The end-of-file mark is not white space: a line whose mark only
    // carriage returns follow ends in it once trimmed.
    const size_t trimmed = TrimmedLineLength(line);
    if (holding || (trimmed > 0 && line[trimmed - 1] == kEndOfFileMark)) [[unlikely]] {
      if (holding) {
        if (OnlyWhiteSpace(line)) {
          heldTail.append(line);
          if (reader.EndedWithNewline()) heldTail += '\n';
          ++heldLineEnds;
          continue;
        }
        releaseHeld();  // the mark was text in the middle of the file
      }
      const size_t mark = EndOfFileMark(line);
      if (mark != std::string_view::npos) {
        holding = true;
        held.assign(line);
        heldSize = line.size();
        held.append(bytescan::kPadding, '\0');
        heldMark = mark;
        heldTail.assign(line.substr(mark));
        if (reader.EndedWithNewline()) heldTail += '\n';
        heldLineEnds = 0;
        continue;
      }
    }
    FormatTrimmedLine<kDialect, kWriter>(std::string_view(line.data(), trimmed), state, result,
                                          output);
  }
  if (StopRequested(stop_)) result.interrupted = true;
  if (holding && !result.interrupted) {
    // The end-of-file mark: the text before it is the file's last line, which
    // keeps having no line end if it had none; the mark and what follows it
    // are written back as they were. Blanks alone are no line, neither as
    // read nor as written: a diagram writes its margin alone for an old
    // leader alone, which the next run would find to be blanks. Such a line
    // is not counted either.
    if (TrimmedLength(std::string_view(held).substr(0, heldMark)) > 0) {
      const auto counted = line_.number;
      lastLine_.clear();
      {
        platform::StringSink sink(lastLine_);
        OutputFile last(sink, 4096);  // one line (and a listing, should it run)
        last.SetLineEnd("");
        owedLineEnd_ = output.lineEnd();
        FormatLine<kDialect>(std::string_view(held).substr(0, heldMark), state, result, last);
        owedLineEnd_ = {};
        last.Flush();
      }
      if (TrimmedLength(lastLine_) > 0)
        output.Put(lastLine_);
      else if (line_.number > counted)
        --line_.number;
    }
    output.Put(heldTail);
  }
  if (reader.failed()) result.readFailed = true;
}

FormatResult Formatter::Run(platform::ByteSource& input, OutputFile& output) {
  return dialect_ ? RunLines<true>(input, output) : RunLines<false>(input, output);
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

// The chunked loop (formatter_chunks.cc) formats lines with these.
template void Formatter::FormatLine<false>(std::string_view, FileState&, FormatResult&,
                                           OutputFile&);
template void Formatter::RunLineLoop<false>(LineReader&, FileState&, FormatResult&, OutputFile&,
                                            bool);
