// The classic line loop over a large text, spread over threads. The text is
// cut into chunks of whole lines. Each chunk is formatted (in parallel) from
// a guess of the state it starts in, and the state after each of its first
// procedure lines is kept with where the output after that line begins.
// Then, in order, each chunk's lines are formatted again from the real
// start state up to the first of those lines where the real state and the
// guessed one agree: from there on the two formattings are the same, so the
// rest of the guessed output, findings and end state hold (line numbers
// shifted). A chunk with no such line is formatted again whole. The state
// is all that a line's formatting carries: the line and text state and the
// diagram's columns and the comment column (RunState).
// Directives run in order on the calling thread: a chunk in which one runs
// is formatted there again whole when its turn comes, and so is one whose
// RunState the calling thread finds changed by a listing.
// A chunk holding the end-of-file mark, and all after it, go through the
// sequential loop, as does a text that fits in one chunk.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/byte_scan.h"
#include "base/interrupt.h"
#include "base/worker_pool.h"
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
        chunks_(static_cast<size_t>(Window(main.threads_))),
        order_(chunks_.size()),
        pool_(nullptr) {}
  ~ChunkRun() {
    cancelled_.store(true);  // what is left in the pool's queue ends at once
    // Closed before it goes: a task ending meanwhile still hands the pool
    // the next settling.
    if (pool_) pool_->Close();
    pool_.reset();
  }

  void Run();

 private:
  enum Stage : int { kRead, kFormatted, kSettled };
  // The state of a formatting after a line, with counts from its start.
  struct Point {
    size_t index = 0;  // of the line, in its chunk
    size_t outAt = 0;  // where the output after the line begins
    FileState state;
    LineState line;
    RunState run;
    size_t findings = 0;
    int64_t linesRead = 0;   // what the progress marks count
    int64_t drops = 0;       // lines dropped
    int64_t directives = 0;  // lines whose directive runs
    int64_t textStarts = 0;  // TEXT lines, which set the TEXT block's first line
  };
  static constexpr int kPoints = 4;
  // Whether the lines after two formattings at these points come out the same.
  static bool SameState(const Point& a, const Point& b);
  struct Chunk {
    // Whole lines (only the text's last may lack its '\n') in its first
    // `length` bytes, then at least the scans' padding.
    std::string text;
    size_t length = 0;
    std::atomic<int> stage{kRead};
    std::exception_ptr error;
    // Formatted from the guess: the output, the findings (with line numbers
    // counted from the guess's), the points after its first procedure
    // lines, and its end.
    std::string out;
    std::vector<Finding> warnings;
    int points = 0;
    std::array<Point, kPoints> point;
    Point end;
    // Settled in order: the real start, the lines formatted again from it
    // (all of them when `settled` is -1) and what they found, the point of
    // the guess from which `out` holds, and the real line number less the
    // guessed one after it.
    FileState startState;
    LineState startLine;
    RunState startRun;
    std::string again;
    std::vector<Finding> againWarnings;
    int64_t againLinesRead = 0;
    int settled = -1;
    int64_t numberShift = 0;
    bool runsDirective = false;
    RunState endRun;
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
  // Formats the rest of the text line by line, from `chunk` on: its
  // content, carry_, then the input.
  void RunRestFrom(const Chunk& chunk);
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
  // Formats one line, counting at `at` what the caller needs to know.
  void FormatCounted(Formatter& formatter, std::string_view line, Point& at, FormatResult& result,
                     OutputFile& output) const;
  // Formats the chunk from the guess.
  void Format(Chunk& chunk);
  // Formats the chunk again from the real start up to where the guess holds.
  void Settle(Chunk& chunk);
  // Settles the chunks formatted, in order, as one task at a time.
  void SettleReady();
  void StartSettling();
  void Write(Chunk& chunk);
  // Formats the lines of `chunk` on the calling thread, from its real start.
  void FormatHere(const Chunk& chunk);
  bool Stopping() const {
    return cancelled_.load(std::memory_order_relaxed) || StopRequested(main_.stop_);
  }

  Formatter& main_;
  platform::ByteSource& input_;
  OutputFile& output_;
  FileState& state_;
  FormatResult& result_;
  // Where the formatting again in order stands.
  Point real_;
  FormatResult settleResult_;
  Point guessStart_;  // where each chunk's formatting from the guess starts
  std::atomic<bool> settling_{false};
  std::atomic<size_t> settledCount_{0};  // chunks settled
  std::atomic<size_t> read_{0};          // chunks read
  std::atomic<size_t> tail_{SIZE_MAX};
  std::string carry_;  // bytes read past the last whole line
  bool inputEnded_ = false;
  std::atomic<bool> cancelled_{false};
  // A worker's formatter, kept for the next chunk with the memory it grew.
  struct Worker {
    Worker(const FormatSettings& settings, bool progress)
        : formatter(settings, run, nullptr, &reporter, progress) {}
    RunState run;
    RecordingReporter reporter;
    Formatter formatter;
  };
  std::unique_ptr<Worker> TakeWorker();
  void GiveBack(std::unique_ptr<Worker> worker);

  std::vector<Chunk> chunks_;
  // Chunk k of the text is order_[k % size]. Atomic: a settling task that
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

bool Formatter::ChunkRun::SameState(const Point& a, const Point& b) {
  // The chunked loop runs the classic rules only: the dialects' fields do
  // not move. The TEXT block's first line is an absolute number: it is
  // carried apart. The level a SELECT statement goes back to is read only
  // inside one.
  const FileState& s = a.state;
  const FileState& t = b.state;
  return s.indentLevel == t.indentLevel && s.inTextBlock == t.inTextBlock &&
         s.inSelect == t.inSelect && (!s.inSelect || s.selectLevel == t.selectLevel) &&
         s.inProcedure == t.inProcedure && s.listingMayStand == t.listingMayStand &&
         s.commentGoesOn == t.commentGoesOn && a.line.cls.flags == b.line.cls.flags &&
         a.line.cls.KeywordIndex == b.line.cls.KeywordIndex &&
         a.line.inContinuation == b.line.inContinuation &&
         a.line.statementGoesOn == b.line.statementGoesOn && a.line.rule == b.line.rule &&
         SameRunState(a.run, b.run);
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

void Formatter::ChunkRun::FormatCounted(Formatter& formatter, std::string_view line, Point& at,
                                        FormatResult& result, OutputFile& output) const {
  const int64_t number = formatter.line_.number;
  formatter.FormatLine<false>(line, at.state, result, output);
  if (formatter.line_.number == number) {
    ++at.drops;
    return;
  }
  if (formatter.line_.cls.KeywordIndex == kKeywordText) ++at.textStarts;
  // The formatter here runs none: what would run is counted.
  if (formatter.DirectiveToRun(at.state) && main_.directives_) ++at.directives;
}

void Formatter::ChunkRun::Format(Chunk& chunk) {
  try {
    chunk.warnings.clear();
    chunk.points = 0;
    if (!Stopping()) {
      std::unique_ptr<Worker> worker = TakeWorker();
      worker->run = guessStart_.run;
      worker->reporter.found = &chunk.warnings;
      worker->reporter.linesRead = 0;
      Formatter& formatter = worker->formatter;
      formatter.line_ = LineState{};  // its line numbers count from 0
      Point& at = chunk.end;
      at.state = guessStart_.state;
      at.drops = at.directives = at.textStarts = 0;
      FormatResult result;
      platform::StringSink sink(chunk.out);
      OutputFile output(sink, 1 << 14);
      output.SetLineEnd(output_.lineEnd());
      auto mark = [&](Point& point, size_t index) {
        output.Flush();
        point.index = index;
        point.outAt = chunk.out.size();
        point.line = formatter.line_;
        point.run = worker->run;
        point.findings = chunk.warnings.size();
        point.linesRead = worker->reporter.linesRead;
      };
      size_t index = 0;
      ForEachLine(Content(chunk), [&](std::string_view line) {
        FormatCounted(formatter, line, at, result, output);
        // After a procedure line most of the state is set whatever it was.
        const LineClassRecord& cls = formatter.line_.cls;
        if (chunk.points < kPoints && cls.Has(KeywordLine) &&
            (cls.KeywordIndex == kKeywordFunction || cls.KeywordIndex == kKeywordProcedure)) {
          Point& point = chunk.point[static_cast<size_t>(chunk.points++)];
          point.state = at.state;
          point.drops = at.drops;
          point.directives = at.directives;
          point.textStarts = at.textStarts;
          mark(point, index);
        }
        ++index;
        return true;
      });
      mark(at, index);
      GiveBack(std::move(worker));
    }
  } catch (...) {
    chunk.error = std::current_exception();
  }
  chunk.stage.store(kFormatted, std::memory_order_release);
  StartSettling();
}

void Formatter::ChunkRun::Settle(Chunk& chunk) {
  chunk.startState = real_.state;
  chunk.startLine = real_.line;
  chunk.startRun = real_.run;
  chunk.again.clear();
  chunk.againWarnings.clear();
  chunk.settled = -1;
  // A worker's formatter, given the real state for the time: no formatter
  // of its own, with the memory its rewrites grow.
  std::unique_ptr<Worker> worker = TakeWorker();
  worker->run = real_.run;
  worker->reporter.found = &chunk.againWarnings;
  worker->reporter.linesRead = 0;
  Formatter& formatter = worker->formatter;
  formatter.line_ = real_.line;
  const int64_t directives = real_.directives;
  platform::StringSink sink(chunk.again);
  OutputFile output(sink, 1 << 14);
  output.SetLineEnd(output_.lineEnd());
  size_t index = 0;
  int next = 0;
  ForEachLine(Content(chunk), [&](std::string_view line) {
    FormatCounted(formatter, line, real_, settleResult_, output);
    if (next < chunk.points && chunk.point[static_cast<size_t>(next)].index == index) {
      const Point& point = chunk.point[static_cast<size_t>(next++)];
      real_.line = formatter.line_;
      real_.run = worker->run;
      if (SameState(real_, point)) {
        chunk.settled = next - 1;
        ++index;
        return false;
      }
    }
    ++index;
    return true;
  });
  output.Flush();
  chunk.againLinesRead = worker->reporter.linesRead;
  real_.line = formatter.line_;
  real_.run = worker->run;
  GiveBack(std::move(worker));
  settleResult_.linesFormattedAgain += static_cast<int64_t>(index);
  if (chunk.settled >= 0) {
    // From here on the guess's formatting is this one: its end is this
    // one's, counted from here.
    const Point& point = chunk.point[static_cast<size_t>(chunk.settled)];
    const Point& end = chunk.end;
    chunk.numberShift = real_.line.number - point.line.number;
    const int64_t textStartLine = end.textStarts != point.textStarts
                                      ? end.state.textStartLine + chunk.numberShift
                                      : real_.state.textStartLine;
    real_.state = end.state;
    real_.state.textStartLine = textStartLine;
    real_.directives += end.directives - point.directives;
    if (end.drops != point.drops) settleResult_.keepFileTime = false;
    real_.line = end.line;
    real_.line.number += chunk.numberShift;
    real_.run = end.run;
  }
  chunk.runsDirective = real_.directives != directives;
  chunk.endRun = real_.run;
}

void Formatter::ChunkRun::SettleReady() {
  for (;;) {
    for (;;) {
      const size_t k = settledCount_.load();
      if (k >= read_.load() || k == tail_.load()) break;
      Chunk& chunk = *order_[k % order_.size()].load();
      if (chunk.stage.load(std::memory_order_acquire) != kFormatted) break;
      if (!chunk.error && !Stopping()) {
        try {
          Settle(chunk);
        } catch (...) {
          chunk.error = std::current_exception();
        }
      }
      const bool failed = chunk.error || Stopping();
      settledCount_.store(k + 1);
      chunk.stage.store(kSettled, std::memory_order_release);
      // Nothing after a failed chunk can be settled; the writer meets the failure.
      if (failed) return;
    }
    settling_.store(false);
    // A chunk formatted meanwhile found the settling still on.
    const size_t k = settledCount_.load();
    if (k >= read_.load() || k == tail_.load() ||
        order_[k % order_.size()].load()->stage.load(std::memory_order_acquire) != kFormatted)
      return;
    if (settling_.exchange(true)) return;
  }
}

void Formatter::ChunkRun::StartSettling() {
  if (!settling_.exchange(true)) pool_->Submit([this] { SettleReady(); });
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
  return std::make_unique<Worker>(main_.settings_, main_.progress_);
}

void Formatter::ChunkRun::GiveBack(std::unique_ptr<Worker> worker) {
  std::lock_guard<std::mutex> lock(workersMutex_);
  workers_.push_back(std::move(worker));
}

void Formatter::ChunkRun::FormatHere(const Chunk& chunk) {
  main_.line_ = chunk.startLine;
  state_ = chunk.startState;
  int64_t lines = 0;
  ForEachLine(Content(chunk), [&](std::string_view line) {
    main_.FormatLine<false>(line, state_, result_, output_);
    ++lines;
    return true;
  });
  if (!chunk.runsDirective) result_.linesFormattedAgain += lines;
}

void Formatter::ChunkRun::Write(Chunk& chunk) {
  if (chunk.error) std::rethrow_exception(chunk.error);
  // A listing written here may have moved the columns the settling did not see.
  if (chunk.runsDirective || !SameRunState(main_.run_, chunk.startRun)) {
    FormatHere(chunk);
    return;
  }
  output_.PutBlock(chunk.again);
  const Point* point =
      chunk.settled >= 0 ? &chunk.point[static_cast<size_t>(chunk.settled)] : nullptr;
  if (point) output_.PutBlock(std::string_view(chunk.out).substr(point->outAt));
  main_.run_ = chunk.endRun;
  Reporter* reporter = main_.reporter_;
  if (!reporter) return;
  const bool marks = main_.progress_;
  int64_t shown = 0;
  auto tell = [&](const Finding& finding, int64_t linesRead, int64_t shift) {
    for (; marks && shown < linesRead; ++shown) reporter->LineRead();
    reporter->KeywordAssigned(finding.keyword, finding.line + shift);
  };
  for (const Finding& finding : chunk.againWarnings) tell(finding, finding.linesRead, 0);
  // Up to the point both read the same lines: the guess's counts go on from there.
  int64_t linesRead = chunk.againLinesRead;
  if (point) {
    for (size_t k = point->findings; k < chunk.warnings.size(); ++k)
      tell(chunk.warnings[k], chunk.warnings[k].linesRead, chunk.numberShift);
    linesRead = chunk.end.linesRead;
  }
  for (; marks && shown < linesRead; ++shown) reporter->LineRead();
}

void Formatter::ChunkRun::Run() {
  // The first chunk: a text that fits in it, holds the end-of-file mark
  // there or begins with very long lines takes the sequential loop;
  // otherwise its first line does (the line end and byte order mark), with
  // the headers /R drops after it and the line after those, and the rest
  // goes on in chunks.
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
  // The text's first line, and under /R the documentation headers that go
  // before its first line kept and that line: they take the sequential loop,
  // which gives that line's byte order mark to the file. Their end, or npos
  // when the chunk's whole lines end first.
  auto leading = [&] {
    const std::string_view text = Content(first);
    for (size_t at = 0;;) {
      const size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) return nl;
      if (!main_.IsDocHeader(text.substr(at, nl - at))) return nl + 1;
      at = nl + 1;
    }
  };
  first.length = 0;
  ReadOn(first, false);
  bool alone = sequential();
  if (!alone && !CutAfterLastLineEnd(first, 0)) {
    ReadOn(first, true);
    alone = sequential();
  }
  const size_t lead = alone ? 0 : leading();
  if (lead == std::string_view::npos) alone = true;
  if (alone) {
    // What was read goes on to the line reader, which starts with it.
    const size_t length = first.length + carry_.size();
    if (first.text.size() < length) first.text.resize(length);
    std::memcpy(first.text.data() + first.length, carry_.data(), carry_.size());
    first.length = 0;
    LineReader reader(input_, std::string_view(first.text.data(), length), main_.buffers_);
    // The reader holds its own copy: the chunk's memory goes for the rest of the run.
    std::string().swap(first.text);
    std::string().swap(carry_);
    main_.RunLineLoop<false>(reader, state_, result_, output_, true);
    return;
  }
  {
    platform::StringSource source(first.text.data(), lead);
    LineReader reader(source, kLineBufferSize, main_.buffers_);
    main_.RunLineLoop<false>(reader, state_, result_, output_, true);
    first.text.erase(0, lead);
    first.length -= lead;
  }
  real_.state = state_;
  real_.line = main_.line_;
  real_.run = main_.run_;
  // The guess: the state after the text's first line, the line's own state
  // afresh. A procedure line sets most of it whatever it was.
  guessStart_.state = state_;
  guessStart_.run = main_.run_;
  guessStart_.run.commentCursor = main_.settings_.CommentColumn;
  try {
    pool_ = std::make_unique<WorkerPool>(main_.threads_);
  } catch (const std::system_error&) {
    // No thread to spare: the rest goes line by line.
    RunRestFrom(first);
    return;
  }

  const size_t window = order_.size();
  size_t read = 0, written = 0;
  size_t inFlight = 0;  // bytes of the chunks read and not yet written
  if (!Content(first).empty()) {
    read = 1;
    inFlight = Content(first).size();
    ReserveOutput(first);
    read_.store(1);
    pool_->Submit([this, &first] { Format(first); });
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
        StartSettling();  // the settling stops before it
        break;
      }
      read_.store(++read);
      pool_->Submit([this, &chunk] { Format(chunk); });
    }
    const size_t ready = tail ? read - 1 : read;
    while (written < ready) {
      Chunk& chunk = *order_[written % window].load();
      if (chunk.stage.load(std::memory_order_acquire) != kSettled) break;
      // A chunk given up on a stop holds nothing to write: the loop ends at
      // its top, where the stop is told.
      if (StopRequested(main_.stop_)) {
        moved = true;
        break;
      }
      Write(chunk);
      inFlight -= Content(chunk).size();
      // A chunk of one very long line gives its memory back.
      if (chunk.text.capacity() > kBytesInFlight) {
        std::string().swap(chunk.text);
        chunk.length = 0;
      }
      if (chunk.out.capacity() > kBytesInFlight) std::string().swap(chunk.out);
      if (chunk.again.capacity() > kBytesInFlight) std::string().swap(chunk.again);
      free_.push_back(&chunk);
      ++written;
      moved = true;
    }
    if (written == ready && (tail || inputEnded_)) break;
    if (!moved && !pool_->RunOne()) pool_->WaitForEnded(ended);
  }
  result_.keepFileTime = result_.keepFileTime && settleResult_.keepFileTime;
  result_.linesFormattedAgain += settleResult_.linesFormattedAgain;
  main_.line_ = real_.line;
  state_ = real_.state;
  if (StopRequested(main_.stop_)) {
    result_.interrupted = true;
    return;
  }
  if (tail) RunRestFrom(*tail);
}

void Formatter::ChunkRun::RunRestFrom(const Chunk& chunk) {
  std::string rest(Content(chunk));
  rest += carry_;
  PrefixedSource source(rest, input_);
  LineReader reader(source, kLineBufferSize, main_.buffers_);
  main_.RunLineLoop<false>(reader, state_, result_, output_, false);
}

void Formatter::RunChunked(platform::ByteSource& input, OutputFile& output, FileState& state,
                           FormatResult& result) {
  ChunkRun run(*this, input, output, state, result);
  run.Run();
}
