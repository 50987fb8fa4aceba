// The classic line loop over a large text, spread over threads. The text is
// cut into chunks of whole lines; each goes through three steps:
//   1. facts: each line is classified as if it had no context (in parallel);
//   2. step: the line and text state is carried over the facts in order,
//      which gives each chunk the state it starts in;
//   3. format: the chunk's lines are formatted from that state (in parallel)
//      and written in order.
// The diagram's columns and the comment column (RunState) depend on how the
// lines before were written, so a chunk is formatted from a guess of them:
// the diagram as the step foresees it, the comment column at its start.
// Where the real state differs, the lines up to the chunk's first procedure
// line are formatted again on the calling thread; from there on the guess
// and the real state agree. Chunks whose
// directives run are formatted on the calling thread when their turn comes.
// A chunk holding the end-of-file mark, and all after it, go through the
// sequential loop, as does a text that fits in one chunk.
// The step in order is kept short: with its facts, each chunk is stepped
// from a guess of its start state too (in parallel), and the state after
// each of its first procedure lines is kept. The step in order goes on only
// up to the first of those lines where it finds the same state; from there
// on both steps are the same, so the chunk's end state is the guessed one's.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_scan.h"
#include "base/interrupt.h"
#include "base/worker_pool.h"
#include "format/action_diagram.h"
#include "format/formatter.h"
#include "format/formatter_state.h"
#include "format/structure_keywords.h"

namespace {

constexpr char kEndOfFileMark = '\x1A';

// Serves `prefix`, then what `rest` gives.
class PrefixedSource : public platform::ByteSource {
 public:
  PrefixedSource(std::string_view prefix, platform::ByteSource& rest)
      : prefix_(prefix), rest_(rest) {}
  long Read(char* buffer, size_t size) override {
    if (prefix_.empty()) return rest_.Read(buffer, size);
    const size_t n = prefix_.size() < size ? prefix_.size() : size;
    std::memcpy(buffer, prefix_.data(), n);
    prefix_.remove_prefix(n);
    return static_cast<long>(n);
  }
  long ReadInPlace(char* buffer, size_t size) override {
    return prefix_.empty() ? rest_.ReadInPlace(buffer, size) : Read(buffer, size);
  }
  void Relocating(const char* from, size_t size, const char* to) override {
    rest_.Relocating(from, size, to);
  }

 private:
  std::string_view prefix_;
  platform::ByteSource& rest_;
};

// Calls `f` with each line of `text` (without its '\n'), split as the line
// reader splits: a last line without '\n' is a line, nothing after a final
// '\n' is. `text` is followed by bytescan::kPadding readable bytes. Stops
// when `f` returns false.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = bytescan::FindByteInPadded(text.data() + at, text.size() - at, '\n');
    if (!f(std::string_view(text.data() + at, length))) return;
    at += length + 1;
  }
}

// Whether the lines of `text` are so long (kilobytes each, on average) that
// they cost about what copying them costs: the sequential loop copies them
// fewer times.
bool LongLines(std::string_view text) {
  constexpr size_t kLongLine = 2048;
  size_t lines = 0;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos; ++at) ++lines;
  return text.size() / (lines + 1) > kLongLine;
}

// A "used as a variable" finding of a chunk, with the chunk's lines read
// before it (for the progress marks).
struct Finding {
  const char* keyword;
  int64_t line;
  int64_t linesRead;
};

// Keeps what a chunk's formatter tells, for the calling thread to tell again
// in order.
class RecordingReporter : public Reporter {
 public:
  void LineRead() override { ++linesRead; }
  void KeywordAssigned(const char* keyword, int64_t line) override {
    found->push_back({keyword, line, linesRead});
  }
  std::vector<Finding>* found = nullptr;
  int64_t linesRead = 0;
};

// What drawing a keyword line does to the diagram's columns
// (WriteActionDiagramLine's changes to them, without the drawing).
void ForeseeDiagram(const FormatSettings& settings, const LineState& line, RunState& run) {
  int depth = run.glyphDepth < 0                 ? 0
              : run.glyphDepth > kGlyphStackSize ? kGlyphStackSize
                                                 : run.glyphDepth;
  const int index = line.cls.KeywordIndex;
  if (index >= 0 && index < kMaxStructureKeywords)
    MoveDiagramColumns(settings.keywords[static_cast<size_t>(index)], line, run, depth);
  run.glyphDepth = static_cast<int8_t>(depth);
}

bool SameRunState(const RunState& a, const RunState& b) {
  return a.glyphDepth == b.glyphDepth && a.glyphOverflow == b.glyphOverflow &&
         a.commentCursor == b.commentCursor && a.classGlyphs == b.classGlyphs &&
         a.glyphs.first(kGlyphStackSize) == b.glyphs.first(kGlyphStackSize);
}

}  // namespace

class Formatter::ChunkRun {
 public:
  ChunkRun(Formatter& main, platform::ByteSource& input, OutputFile& output, FileState& state,
           FormatResult& result)
      : main_(main),
        input_(input),
        output_(output),
        state_(state),
        result_(result),
        stepper_(main.settings_, stepperRun_, main.directives_, nullptr, false),
        speculative_(main.settings_.ActionDiagram || main.settings_.AlignComments),
        progress_(main.progress_),
        chunks_(static_cast<size_t>(Window(main.threads_))),
        order_(chunks_.size()),
        pool_(nullptr) {}
  ~ChunkRun() {
    cancelled_.store(true);  // what is left in the pool's queue ends at once
    pool_.reset();
  }

  void Run();

 private:
  enum Stage : int { kRead, kFacts, kStepped, kFormatted };
  // The state of a step after a line, with counts from its start.
  struct Stepped {
    size_t index = 0;  // of the line, in its chunk
    FileState state;
    LineState line;
    RunState foreseen;       // under /G
    int64_t drops = 0;       // lines dropped
    int64_t directives = 0;  // lines whose directive runs
    int64_t textStarts = 0;  // TEXT lines, which set the TEXT block's first line
  };
  static constexpr int kGuessedPoints = 4;
  // Whether two steps carry the same into the lines after.
  static bool SameStepState(const FileState& a, const LineState& lineA, const FileState& b,
                            const LineState& lineB);
  struct Chunk {
    // Whole lines (only the text's last may lack its '\n') in its first
    // `length` bytes, then at least the scans' padding.
    std::string text;
    size_t length = 0;
    std::vector<LineFacts> facts;
    // The chunk stepped from a guess of its start: the state after some of
    // its procedure lines, and at its end.
    int guesses = 0;
    std::array<Stepped, kGuessedPoints> guessed;
    Stepped guessedEnd;
    std::atomic<int> stage{kRead};
    std::exception_ptr error;
    bool runsDirective = false;
    FileState startState;
    LineState startLine;
    RunState guess;  // what the chunk is formatted from
    // What the formatting step made of it.
    std::string out;
    RunState endRun;
    int64_t resyncLine = -1;  // the first line after which RunState no longer depends on the guess
    size_t resyncOffset = 0;  // where the output after that line begins
    std::vector<Finding> warnings;
    int64_t linesRead = 0;  // what the progress marks count
  };

  // The text read ahead at most (a longer line is read whole).
  static constexpr size_t kBytesInFlight = 3 << 19;
  static int Window(int threads) {
    const int window = 2 * threads + 2;
    return window > 24 ? 24 : window;
  }
  // Fills `chunk` with the next whole lines, about chunkBytes_ of them; false
  // when the input is at its end.
  bool Read(Chunk& chunk);
  // Reads on into `chunk` up to the next multiple of chunkBytes_, and on
  // past it to a line end if `wholeLines`; what follows the last line end
  // then waits in carry_.
  void ReadOn(Chunk& chunk, bool wholeLines);
  // Whole lines only: what follows the last line end of `chunk` at or past
  // `from` waits in carry_ for the next chunk. False without a line end there.
  bool CutAfterLastLineEnd(Chunk& chunk, size_t from);
  // chunk.text only grows: the bytes past its length are room (and the
  // padding), never filled again.
  static void MakeRoom(Chunk& chunk, size_t size);
  void Facts(Chunk& chunk);
  // The chunk's lines, without the padding after them.
  static std::string_view Content(const Chunk& chunk) {
    return std::string_view(chunk.text.data(), chunk.length);
  }
  // Makes room for the chunk's output on the reading thread, so that the
  // memory comes from one place and is used again by the next chunks.
  static void ReserveOutput(Chunk& chunk) {
    chunk.out.clear();
    chunk.out.reserve(chunk.length + chunk.length / 4 + 4096);
  }
  void Step(Chunk& chunk);
  // Steps one line over its facts.
  void StepOne(Formatter& stepper, const LineFacts& facts, Stepped& at, FormatResult& result) const;
  // Steps the chunk from a guess of its start.
  void Guess(Chunk& chunk, Formatter& stepper);
  // Steps the chunks whose facts are in, in order, as one task at a time.
  void StepReady();
  void StartStepping();
  void Format(Chunk& chunk);
  void Write(Chunk& chunk);
  // Formats lines of `chunk` on the calling thread: the first `count`, or
  // all when count is negative.
  void FormatHere(const Chunk& chunk, int64_t count);
  bool Stopping() const {
    return cancelled_.load(std::memory_order_relaxed) || StopRequested(main_.stop_);
  }

  Formatter& main_;
  platform::ByteSource& input_;
  OutputFile& output_;
  FileState& state_;
  FormatResult& result_;
  RunState stepperRun_;  // the stepper writes nothing: its RunState is never read
  Formatter stepper_;
  Stepped real_;        // the step in order; its line state is the stepper's
  Stepped guessStart_;  // where each chunk's guessed step starts
  FormatResult stepResult_;
  std::atomic<bool> stepping_{false};
  std::atomic<size_t> stepped_{0};  // chunks stepped
  std::atomic<size_t> read_{0};     // chunks read
  std::atomic<size_t> tail_{SIZE_MAX};
  bool speculative_;
  // Whether progress marks are counted: read here once, as the run's own
  // formatter turns them off while it formats a chunk again.
  bool progress_;
  std::string carry_;  // bytes read past the last whole line
  bool inputEnded_ = false;
  std::atomic<bool> cancelled_{false};
  // A worker's formatter, kept for the next chunk with the memory it grew.
  struct Worker {
    Worker(const FormatSettings& settings, DirectiveHandler* directives, bool progress)
        : formatter(settings, run, nullptr, &reporter, progress),
          stepper(settings, stepperRun, directives, nullptr, false) {}
    RunState run;
    RecordingReporter reporter;
    Formatter formatter;
    RunState stepperRun;  // never read
    Formatter stepper;
  };
  std::unique_ptr<Worker> TakeWorker();
  void GiveBack(std::unique_ptr<Worker> worker);

  std::vector<Chunk> chunks_;
  // Chunk k of the text is order_[k % size]. Atomic: a stepping task that
  // has just ended may still look at a slot the reading thread fills anew
  // (what it finds there is checked again before it is used).
  std::vector<std::atomic<Chunk*>> order_;
  std::vector<Chunk*> free_;  // the chunks not in use, the last freed on top
  std::mutex workersMutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Made once the text is known to be worth it; its threads end before the
  // chunks they work on go.
  std::unique_ptr<WorkerPool> pool_;
};

// What stepping the lines of a text carries, besides the line number.
bool Formatter::ChunkRun::SameStepState(const FileState& a, const LineState& lineA,
                                        const FileState& b, const LineState& lineB) {
  // The chunked loop runs the classic rules only: the dialects' fields do
  // not move. The TEXT block's first line is an absolute number: it is
  // carried apart. The level a SELECT statement goes back to is read only
  // inside one.
  return a.indentLevel == b.indentLevel && a.inTextBlock == b.inTextBlock &&
         a.inSelect == b.inSelect && (!a.inSelect || a.selectLevel == b.selectLevel) &&
         a.inProcedure == b.inProcedure && a.listingMayStand == b.listingMayStand &&
         lineA.cls.flags == lineB.cls.flags && lineA.cls.KeywordIndex == lineB.cls.KeywordIndex &&
         lineA.inContinuation == lineB.inContinuation &&
         lineA.statementGoesOn == lineB.statementGoesOn && lineA.rule == lineB.rule;
}

void Formatter::ChunkRun::MakeRoom(Chunk& chunk, size_t size) {
  if (chunk.text.size() < size + bytescan::kPadding) chunk.text.resize(size + bytescan::kPadding);
}

bool Formatter::ChunkRun::Read(Chunk& chunk) {
  MakeRoom(chunk, carry_.size());
  if (!carry_.empty()) std::memcpy(chunk.text.data(), carry_.data(), carry_.size());
  chunk.length = carry_.size();
  carry_.clear();
  ReadOn(chunk, true);
  return chunk.length > 0;
}

void Formatter::ChunkRun::ReadOn(Chunk& chunk, bool wholeLines) {
  const size_t want = main_.chunkBytes_;
  while (!inputEnded_) {
    const size_t have = chunk.length;
    const size_t piece = want - have % want;
    MakeRoom(chunk, have + piece);
    const long n = input_.Read(chunk.text.data() + have, piece);
    if (n <= 0) {
      inputEnded_ = true;
      if (n < 0) result_.readFailed = true;
      break;
    }
    chunk.length = have + static_cast<size_t>(n);
    if (chunk.length < want) continue;
    if (!wholeLines) break;
    // A line longer than a chunk makes its chunk longer.
    if (CutAfterLastLineEnd(chunk, have)) break;
  }
}

bool Formatter::ChunkRun::CutAfterLastLineEnd(Chunk& chunk, size_t from) {
  const size_t nl = std::string_view(chunk.text.data() + from, chunk.length - from).rfind('\n');
  if (nl == std::string_view::npos) return false;
  const size_t cut = from + nl + 1;
  carry_.assign(chunk.text.data() + cut, chunk.length - cut);
  chunk.length = cut;
  return true;
}

void Formatter::ChunkRun::Facts(Chunk& chunk) {
  try {
    chunk.facts.clear();
    chunk.guesses = 0;
    if (!Stopping()) {
      ForEachLine(Content(chunk), [&](std::string_view line) {
        chunk.facts.push_back(main_.FactsOf(line));
        return true;
      });
      std::unique_ptr<Worker> worker = TakeWorker();
      Guess(chunk, worker->stepper);
      GiveBack(std::move(worker));
    }
  } catch (...) {
    chunk.error = std::current_exception();
  }
  chunk.stage.store(kFacts, std::memory_order_release);
  StartStepping();
}

void Formatter::ChunkRun::StepOne(Formatter& stepper, const LineFacts& facts, Stepped& at,
                                  FormatResult& result) const {
  LineState& line = stepper.line_;
  FileState& state = at.state;
  // Most lines are plain code: no keyword, comment, continuation or
  // listing, outside a SELECT statement. They only count.
  if (facts.cls.flags == 0 && facts.drop == 0 && !state.inSelect) {
    ++line.number;
    line.cls = facts.cls;
    state.listingMayStand = false;
    line.inContinuation = false;
    line.statementGoesOn = false;
    return;
  }
  const int64_t number = line.number;
  const bool inText = state.inTextBlock;
  bool directive = false;
  stepper.StepLine(facts, state, result, directive);
  if (directive) ++at.directives;
  if (line.number == number) {
    ++at.drops;
    return;
  }
  if (line.cls.KeywordIndex == kKeywordText) ++at.textStarts;
  // A keyword line drawn outside a TEXT block moves the diagram's columns.
  if (main_.settings_.ActionDiagram && line.cls.Has(KeywordLine) &&
      (!inText || line.cls.KeywordIndex == kKeywordEndText))
    ForeseeDiagram(main_.settings_, line, at.foreseen);
}

void Formatter::ChunkRun::Guess(Chunk& chunk, Formatter& stepper) {
  // The guess: the state after the text's first line, the line's own state
  // afresh. A procedure line sets most of it whatever it was.
  Stepped& at = chunk.guessedEnd;
  at.state = guessStart_.state;
  at.foreseen = guessStart_.foreseen;
  at.drops = at.directives = at.textStarts = 0;
  stepper.line_ = LineState{};
  FormatResult result;
  for (size_t index = 0; index < chunk.facts.size(); ++index) {
    StepOne(stepper, chunk.facts[index], at, result);
    const LineClassRecord& cls = stepper.line_.cls;
    if (chunk.guesses < kGuessedPoints && cls.Has(KeywordLine) &&
        (cls.KeywordIndex == kKeywordFunction || cls.KeywordIndex == kKeywordProcedure)) {
      Stepped& point = chunk.guessed[static_cast<size_t>(chunk.guesses++)];
      point = at;
      point.index = index;
      point.line = stepper.line_;
    }
  }
  at.line = stepper.line_;
}

void Formatter::ChunkRun::Step(Chunk& chunk) {
  chunk.startState = real_.state;
  chunk.startLine = stepper_.line_;
  chunk.guess = real_.foreseen;
  chunk.guess.commentCursor = main_.settings_.CommentColumn;
  const int64_t directives = real_.directives;
  const bool diagram = main_.settings_.ActionDiagram;
  const size_t count = chunk.facts.size();
  size_t index = 0;
  for (int k = 0; k < chunk.guesses && index < count; ++k) {
    const Stepped& point = chunk.guessed[static_cast<size_t>(k)];
    for (; index <= point.index; ++index) StepOne(stepper_, chunk.facts[index], real_, stepResult_);
    if (!SameStepState(real_.state, stepper_.line_, point.state, point.line) ||
        (diagram && !SameRunState(real_.foreseen, point.foreseen)))
      continue;
    // From here on the guessed step is this one: its end is this one's,
    // counted from here.
    const Stepped& end = chunk.guessedEnd;
    const int64_t number = stepper_.line_.number;
    const int64_t textStartLine = end.textStarts != point.textStarts
                                      ? end.state.textStartLine - point.line.number + number
                                      : real_.state.textStartLine;
    real_.state = end.state;
    real_.state.textStartLine = textStartLine;
    real_.foreseen = end.foreseen;
    real_.directives += end.directives - point.directives;
    if (end.drops != point.drops) stepResult_.keepFileTime = false;
    stepper_.line_ = end.line;
    stepper_.line_.number = number + (end.line.number - point.line.number);
    stepResult_.linesSteppedInOrder += static_cast<int64_t>(index);
    chunk.runsDirective = real_.directives != directives;
    return;
  }
  for (; index < count; ++index) StepOne(stepper_, chunk.facts[index], real_, stepResult_);
  stepResult_.linesSteppedInOrder += static_cast<int64_t>(count);
  chunk.runsDirective = real_.directives != directives;
}

void Formatter::ChunkRun::StepReady() {
  for (;;) {
    for (;;) {
      const size_t k = stepped_.load();
      if (k >= read_.load() || k == tail_.load()) break;
      Chunk& chunk = *order_[k % order_.size()].load();
      if (chunk.stage.load(std::memory_order_acquire) != kFacts) break;
      if (chunk.error || Stopping()) {
        // Nothing after it can be stepped; the writer meets the failure.
        chunk.stage.store(kFormatted, std::memory_order_release);
        return;
      }
      Step(chunk);
      stepped_.store(k + 1);
      if (chunk.runsDirective) {
        chunk.stage.store(kFormatted, std::memory_order_release);
      } else {
        chunk.stage.store(kStepped, std::memory_order_release);
        pool_->Submit([this, &chunk] { Format(chunk); });
      }
    }
    stepping_.store(false);
    // A chunk whose facts came in meanwhile found the stepping still on.
    const size_t k = stepped_.load();
    if (k >= read_.load() || k == tail_.load() ||
        order_[k % order_.size()].load()->stage.load(std::memory_order_acquire) != kFacts)
      return;
    if (stepping_.exchange(true)) return;
  }
}

void Formatter::ChunkRun::StartStepping() {
  if (!stepping_.exchange(true)) pool_->Submit([this] { StepReady(); });
}

std::unique_ptr<Formatter::ChunkRun::Worker> Formatter::ChunkRun::TakeWorker() {
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (!workers_.empty()) {
      std::unique_ptr<Worker> worker = std::move(workers_.back());
      workers_.pop_back();
      return worker;
    }
  }
  return std::make_unique<Worker>(main_.settings_, main_.directives_, progress_);
}

void Formatter::ChunkRun::GiveBack(std::unique_ptr<Worker> worker) {
  std::lock_guard<std::mutex> lock(workersMutex_);
  workers_.push_back(std::move(worker));
}

void Formatter::ChunkRun::Format(Chunk& chunk) {
  try {
    chunk.warnings.clear();
    chunk.resyncLine = -1;
    if (!Stopping()) {
      std::unique_ptr<Worker> worker = TakeWorker();
      worker->run = chunk.guess;
      worker->reporter.found = &chunk.warnings;
      worker->reporter.linesRead = 0;
      Formatter& formatter = worker->formatter;
      formatter.line_ = chunk.startLine;
      FileState state = chunk.startState;
      FormatResult result;
      platform::StringSink sink(chunk.out);
      OutputFile output(sink, 1 << 14);
      output.SetLineEnd(output_.lineEnd());
      int64_t index = 0;
      ForEachLine(Content(chunk), [&](std::string_view line) {
        formatter.FormatLine<false>(line, state, result, output);
        // A procedure line outside a TEXT block starts the diagram and the
        // comment column afresh.
        const LineClassRecord& cls = formatter.line_.cls;
        if (chunk.resyncLine < 0 && cls.Has(KeywordLine) && !state.inTextBlock &&
            (cls.KeywordIndex == kKeywordFunction || cls.KeywordIndex == kKeywordProcedure)) {
          output.Flush();
          chunk.resyncLine = index;
          chunk.resyncOffset = chunk.out.size();
        }
        ++index;
        return true;
      });
      output.Flush();
      chunk.endRun = worker->run;
      chunk.linesRead = worker->reporter.linesRead;
      GiveBack(std::move(worker));
    }
  } catch (...) {
    chunk.error = std::current_exception();
  }
  chunk.stage.store(kFormatted, std::memory_order_release);
}

void Formatter::ChunkRun::FormatHere(const Chunk& chunk, int64_t count) {
  main_.line_ = chunk.startLine;
  state_ = chunk.startState;
  int64_t index = 0;
  ForEachLine(Content(chunk), [&](std::string_view line) {
    if (count >= 0 && index >= count) return false;
    main_.FormatLine<false>(line, state_, result_, output_);
    ++index;
    return true;
  });
  if (!chunk.runsDirective) result_.linesFormattedAgain += index;
}

void Formatter::ChunkRun::Write(Chunk& chunk) {
  if (chunk.error) std::rethrow_exception(chunk.error);
  if (chunk.runsDirective) {
    FormatHere(chunk, -1);
    return;
  }
  if (!speculative_ || SameRunState(main_.run_, chunk.guess)) {
    output_.PutBlock(chunk.out);
    main_.run_ = chunk.endRun;
  } else {
    // What is told comes from the chunk's own run, in order, below.
    Reporter* reporter = main_.reporter_;
    const bool progress = main_.progress_;
    main_.reporter_ = nullptr;
    main_.progress_ = false;
    if (chunk.resyncLine >= 0 && main_.run_.classGlyphs == 0) {
      FormatHere(chunk, chunk.resyncLine + 1);
      output_.PutBlock(std::string_view(chunk.out).substr(chunk.resyncOffset));
      main_.run_ = chunk.endRun;
    } else {
      FormatHere(chunk, -1);
    }
    main_.reporter_ = reporter;
    main_.progress_ = progress;
  }
  Reporter* reporter = main_.reporter_;
  if (!reporter) return;
  const bool marks = main_.progress_;
  int64_t shown = 0;
  for (const Finding& finding : chunk.warnings) {
    for (; marks && shown < finding.linesRead; ++shown) reporter->LineRead();
    reporter->KeywordAssigned(finding.keyword, finding.line);
  }
  for (; marks && shown < chunk.linesRead; ++shown) reporter->LineRead();
}

void Formatter::ChunkRun::Run() {
  // The first chunk: a text that fits in it, holds the end-of-file mark
  // there or begins with very long lines takes the sequential loop;
  // otherwise its first line does (the line end and byte order mark), and
  // the rest goes on in chunks.
  for (Chunk& chunk : chunks_) free_.push_back(&chunk);
  Chunk& first = *free_.back();
  free_.pop_back();
  order_[0].store(&first);
  // Whether the lines are long is told by the first chunkBytes_ alone, so
  // that a file of long lines goes to the line reader before its first line
  // has been read into a chunk.
  auto sequential = [&] {
    return first.length == 0 || inputEnded_ ||
           Content(first).find(kEndOfFileMark) != std::string::npos || LongLines(Content(first));
  };
  first.length = 0;
  ReadOn(first, false);
  bool alone = sequential();
  if (!alone && !CutAfterLastLineEnd(first, 0)) {
    ReadOn(first, true);
    alone = sequential();
  }
  if (alone) {
    // What was read goes on to the line reader as its buffer, uncopied.
    const size_t length = first.length + carry_.size();
    if (first.text.size() < length) first.text.resize(length);
    std::memcpy(first.text.data() + first.length, carry_.data(), carry_.size());
    first.length = 0;
    LineReader reader(input_, std::move(first.text), length, main_.buffers_);
    main_.RunLineLoop<false>(reader, state_, result_, output_, true);
    return;
  }
  {
    const size_t nl = Content(first).find('\n');
    platform::StringSource source(first.text.data(), nl + 1);
    LineReader reader(source, kLineBufferSize, main_.buffers_);
    main_.RunLineLoop<false>(reader, state_, result_, output_, true);
    first.text.erase(0, nl + 1);
    first.length -= nl + 1;
  }
  stepper_.line_ = main_.line_;
  // The diagram as the stepper foresees it (the comment column it cannot).
  real_.state = state_;
  real_.foreseen = main_.run_;
  guessStart_ = real_;
  pool_ = std::make_unique<WorkerPool>(main_.threads_);

  const size_t window = order_.size();
  size_t read = 0, written = 0;
  size_t inFlight = 0;  // bytes of the chunks read and not yet written
  if (!Content(first).empty()) {
    read = 1;
    inFlight = Content(first).size();
    ReserveOutput(first);
    read_.store(1);
    pool_->Submit([this, &first] { Facts(first); });
  } else {
    free_.push_back(&first);
  }
  const Chunk* tail = nullptr;  // the chunk with the end-of-file mark
  for (;;) {
    if (StopRequested(main_.stop_)) {
      result_.interrupted = true;
      return;
    }
    const uint64_t ended = pool_->Ended();
    bool moved = false;
    while (!tail && !inputEnded_ && read - written < window &&
           (read == written || inFlight < kBytesInFlight)) {
      Chunk& chunk = *free_.back();
      chunk.stage.store(kRead, std::memory_order_relaxed);
      if (!Read(chunk)) break;
      free_.pop_back();
      order_[read % window].store(&chunk);
      inFlight += Content(chunk).size();
      ReserveOutput(chunk);
      moved = true;
      if (Content(chunk).find(kEndOfFileMark) != std::string::npos) {
        tail = &chunk;
        tail_.store(read);
        read_.store(++read);
        StartStepping();  // the stepping stops before it
        break;
      }
      read_.store(++read);
      pool_->Submit([this, &chunk] { Facts(chunk); });
    }
    const size_t ready = tail ? read - 1 : read;
    while (written < ready) {
      Chunk& chunk = *order_[written % window].load();
      if (chunk.stage.load(std::memory_order_acquire) != kFormatted) break;
      Write(chunk);
      inFlight -= Content(chunk).size();
      // A chunk of one very long line gives its memory back.
      if (chunk.text.capacity() > kBytesInFlight) {
        std::string().swap(chunk.text);
        chunk.length = 0;
      }
      if (chunk.out.capacity() > kBytesInFlight) std::string().swap(chunk.out);
      free_.push_back(&chunk);
      ++written;
      moved = true;
    }
    if (written == ready && (tail || inputEnded_)) break;
    if (!moved && !pool_->RunOne()) pool_->WaitForEnded(ended);
  }
  result_.keepFileTime = result_.keepFileTime && stepResult_.keepFileTime;
  result_.linesSteppedInOrder += stepResult_.linesSteppedInOrder;
  main_.line_ = stepper_.line_;
  state_ = real_.state;
  if (StopRequested(main_.stop_)) {
    result_.interrupted = true;
    return;
  }
  if (tail) {
    std::string rest(Content(*tail));
    rest += carry_;
    PrefixedSource source(rest, input_);
    LineReader reader(source, kLineBufferSize, main_.buffers_);
    main_.RunLineLoop<false>(reader, state_, result_, output_, false);
  }
}

void Formatter::RunChunked(platform::ByteSource& input, OutputFile& output, FileState& state,
                           FormatResult& result) {
  ChunkRun run(*this, input, output, state, result);
  run.Run();
}
