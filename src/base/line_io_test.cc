#include "base/line_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A sink that fails once `limit` bytes have been written.
class LimitedSink : public platform::ByteSink {
 public:
  explicit LimitedSink(size_t limit) : limit_(limit) {}
  bool Write(const char* data, size_t size) override {
    if (written.size() + size > limit_) return false;
    written.append(data, size);
    return true;
  }
  std::string written;

 private:
  size_t limit_;
};

// Serves its text in small pieces of varying size, then fails if asked to.
class TricklingSource : public platform::ByteSource {
 public:
  TricklingSource(std::string text, bool failAtEnd) : text_(std::move(text)), fail_(failAtEnd) {}
  long Read(char* buffer, size_t size) override {
    if (pos_ == text_.size()) return fail_ ? -1 : 0;
    size_t n = std::min({size, text_.size() - pos_, 1 + (calls_++ % 7)});
    text_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string text_;
  bool fail_;
  size_t pos_ = 0;
  size_t calls_ = 0;
};

std::vector<std::string> ReadAll(const std::string& input, size_t bufferSize,
                                 std::vector<bool>* newlines = nullptr) {
  platform::StringSource source(input);
  LineReader reader(source, bufferSize);
  std::vector<std::string> lines;
  std::string line;
  bool nl = false;
  while (reader.ReadLine(line, &nl)) {
    lines.push_back(line);
    if (newlines) newlines->push_back(nl);
  }
  return lines;
}

TEST(LineReaderTest, LinesOfAnyLengthComeOutWholeWhateverTheBufferSize) {
  std::string longLine(5000, 'x');
  longLine[2500] = '\0';  // a NUL byte is an ordinary byte
  const std::string input = "a\r\n\n" + longLine + "\nlast";
  for (size_t bufferSize : {16, 17, 100, 4096, 65536}) {
    std::vector<bool> newlines;
    auto lines = ReadAll(input, bufferSize, &newlines);
    ASSERT_EQ(lines.size(), 4u) << bufferSize;
    EXPECT_EQ(lines[0], "a\r");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], longLine);
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(newlines, (std::vector<bool>{true, true, true, false}));
  }
}

TEST(LineReaderTest, ShortReadsAndAGrowingBufferKeepEveryLineWhole) {
  // Lines that cross the ends of many small reads, and one far longer than the
  // buffer, which the buffer grows to hold.
  std::string input;
  std::vector<std::string> expected;
  for (size_t length : {0, 1, 15, 16, 17, 40, 3, 1000, 2}) {
    expected.push_back(std::string(length, static_cast<char>('a' + length % 26)));
    input += expected.back() + "\n";
  }
  TricklingSource source(input, false);
  LineReader reader(source, 16);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.NextLine(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(reader.failed());
}

TEST(LineReaderTest, AReadErrorKeepsTheCompleteLinesAndDropsThePartOne) {
  TricklingSource source("one\ntwo\npart", true);
  LineReader reader(source, 16);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.NextLine(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(reader.failed());
}

TEST(LineReaderTest, EmptyInputHasNoLinesAndFinalNewlineAddsNone) {
  EXPECT_TRUE(ReadAll("", 16).empty());
  EXPECT_EQ(ReadAll("x\n", 16), std::vector<std::string>{"x"});
}

// Serves its text in pieces of at most `step` bytes, read in place, and
// checks the reader's promise: every stretch read stays where it was read,
// unchanged, until the reader reads over it or tells of its move.
class WatchingSource : public platform::ByteSource {
 public:
  WatchingSource(const std::string& text, size_t step) : text_(text), step_(step) {}
  ~WatchingSource() override { EXPECT_TRUE(held_.empty()) << "the reader went without a word"; }
  long Read(char*, size_t) override {
    ADD_FAILURE() << "a read not in place";
    return -1;
  }
  long ReadInPlace(char* buffer, size_t size) override {
    CheckIntact();
    for (const Stretch& stretch : held_) {
      const char* start = std::max(stretch.at, static_cast<const char*>(buffer));
      const char* end =
          std::min(stretch.at + stretch.bytes.size(), static_cast<const char*>(buffer) + size);
      if (start < end) overwritten += static_cast<size_t>(end - start);
    }
    Forget(buffer, size);  // what the read overwrites goes
    const size_t n = std::min({size, step_, text_.size() - pos_});
    text_.copy(buffer, n, pos_);
    if (n > 0 && !held_.empty() && held_.back().at + held_.back().bytes.size() == buffer) {
      held_.back().bytes.append(text_, pos_, n);  // right after the last: one stretch
    } else if (n > 0) {
      held_.push_back({buffer, text_.substr(pos_, n)});
    }
    pos_ += n;
    return static_cast<long>(n);
  }
  void Relocating(const char* from, size_t size, const char* to) override {
    CheckIntact();
    moved += size;
    std::vector<Stretch> kept;
    for (const Stretch& stretch : held_) {
      const char* start = std::max(stretch.at, from);
      const char* end = std::min(stretch.at + stretch.bytes.size(), from + size);
      if (to != nullptr && start < end)
        kept.push_back({to + (start - from), stretch.bytes.substr(static_cast<size_t>(start - stretch.at),
                                                                  static_cast<size_t>(end - start))});
    }
    held_ = std::move(kept);
  }
  void CheckIntact() const {
    for (const Stretch& stretch : held_)
      ASSERT_EQ(std::string_view(stretch.at, stretch.bytes.size()), stretch.bytes)
          << "bytes read in place changed unannounced";
  }
  size_t moved = 0;        // bytes the reader told it moved
  size_t overwritten = 0;  // bytes read over while still held

 private:
  struct Stretch {
    const char* at;
    std::string bytes;
  };
  // Drops the parts of the stretches held that lie in [at, at + size).
  void Forget(const char* at, size_t size) {
    std::vector<Stretch> kept;
    for (const Stretch& stretch : held_) {
      const char* end = stretch.at + stretch.bytes.size();
      if (end <= at || stretch.at >= at + size) {
        kept.push_back(stretch);
        continue;
      }
      if (stretch.at < at) kept.push_back({stretch.at, stretch.bytes.substr(0, static_cast<size_t>(at - stretch.at))});
      if (end > at + size)
        kept.push_back({at + size, stretch.bytes.substr(static_cast<size_t>(at + size - stretch.at))});
    }
    held_ = std::move(kept);
  }
  const std::string& text_;
  size_t step_;
  size_t pos_ = 0;
  std::vector<Stretch> held_;
};

// Lines longer than the buffer, crossing its refills at every place, of like
// lengths, growing, and one far longer than the rest: each comes out whole,
// the bytes read stay in place until the reader says otherwise, and a file
// of long lines of like lengths is read with little of it moved.
TEST(LineReaderTest, LongLinesAcrossRefillsComeOutWholeAndReadInPlace) {
  struct Shape {
    const char* name;
    std::vector<size_t> lengths;
    bool fewMoved;
  };
  std::vector<size_t> alike, growing, oneGiant, mixed;
  for (size_t k = 0; k < 100; ++k) alike.push_back(3000 + (k * 37) % 50);
  for (size_t k = 0; k < 40; ++k) {
    growing.push_back(100 + k * 150);
    oneGiant.push_back(k == 20 ? 50000 : 10 + k % 7);
    mixed.push_back(k % 3 == 0 ? 2000 + k : k % 5);
  }
  const Shape shapes[] = {{"alike", alike, true},
                          {"growing", growing, false},
                          {"one giant", oneGiant, false},
                          {"mixed", mixed, false}};
  for (const Shape& shape : shapes) {
    std::string input;
    std::vector<std::string> expected;
    for (size_t k = 0; k < shape.lengths.size(); ++k) {
      expected.push_back(std::string(shape.lengths[k], static_cast<char>('a' + k % 26)));
      input += expected.back() + "\n";
    }
    input += "last";
    expected.push_back("last");
    for (size_t bufferSize : {16, 100, 1000, 4096}) {
      for (size_t step : {size_t{7}, size_t{1000}, input.size()}) {
        SCOPED_TRACE(std::string(shape.name) + ", buffer " + std::to_string(bufferSize) +
                     ", step " + std::to_string(step));
        WatchingSource source(input, step);
        size_t moved;
        {
          LineReader reader(source, bufferSize);
          std::vector<std::string> lines;
          std::string_view line;
          while (reader.NextLine(line)) {
            source.CheckIntact();
            lines.emplace_back(line);
          }
          EXPECT_EQ(lines, expected);
          EXPECT_FALSE(reader.failed());
          moved = source.moved;
        }
        if (shape.fewMoved && step > 1000) {
          EXPECT_LT(moved, input.size() / 16);
        }
      }
    }
  }
}

// A text that fills little of the buffer is read to its end without a read
// over the bytes it was read into: the last read, which only finds the end,
// goes after them, so a source comparing them with the new text need not
// copy them first. One that fills the buffer starts again at its front.
TEST(LineReaderTest, AShortTextIsReadToItsEndWithoutAReadOverIt) {
  const struct {
    size_t size;
    bool overwritten;
  } cases[] = {{10, false}, {4096 / 8 - 10, false}, {4096 - 10, true}};
  for (const auto& c : cases) {
    std::string input;
    while (input.size() < c.size) input += "line " + std::to_string(input.size()) + "\n";
    WatchingSource source(input, input.size());
    LineReader reader(source, 4096);
    std::string_view line;
    std::string all;
    while (reader.NextLine(line)) all += std::string(line) + "\n";
    EXPECT_EQ(all, input);
    EXPECT_EQ(source.overwritten > 0, c.overwritten) << c.size;
  }
}

TEST(LineReaderTest, TextReadAheadIsTakenOverThenTheSourceRead) {
  const std::string rest = std::string(70000, 'r') + "\nend\n";
  for (size_t ahead : {0, 5, 300000}) {
    SCOPED_TRACE(ahead);
    std::string text(ahead, 'a');
    text += "\nb";  // the line ends in what the source gives
    const size_t length = text.size();
    text.append(40, '#');  // bytes after it, never to be read as text
    platform::StringSource source(rest);
    LineReader reader(source, std::string_view(text.data(), length));
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(ahead, 'a'), "b" + std::string(70000, 'r'), "end"}));
  }
}

// Buffers are lent again as they were left: nothing of the text a writer
// left in one may show in the lines a reader hands out of it.
TEST(BufferPoolTest, AReusedBufferShowsNothingOfItsLastText) {
  BufferPool pool;
  for (const std::string input : {"ab\ncd", "ab\ncd\n", "", "\n"}) {
    SCOPED_TRACE(input);
    std::string written;
    {
      platform::StringSink sink(written);
      OutputFile out(sink, 1 << 12, &pool);
      out.Put(std::string(3000, 'x'));
    }
    platform::StringSource source(input);
    LineReader reader(source, 1 << 12, &pool);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    std::vector<std::string> expected;
    if (input == "\n") expected = {""};
    if (input.starts_with("ab")) expected = {"ab", "cd"};
    EXPECT_EQ(lines, expected);
  }
}

TEST(LineReaderTest, PiecesSplitLongLinesAndKeepTheirNewline) {
  const std::string input = "abcdefg\nhi\n";
  platform::StringSource source(input);
  LineReader reader(source, 16);
  std::string piece;
  std::vector<std::string> pieces;
  while (reader.ReadPiece(piece, 3)) pieces.push_back(piece);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "g\n", "hi\n"}));
}

TEST(OutputFileTest, RemembersTheFirstFailure) {
  LimitedSink sink(10);
  OutputFile out(sink, 16);
  out.Put("0123456789");
  EXPECT_TRUE(out.Flush());
  out.Put('x');
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.failed());
  out.Put("more");
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(sink.written, "0123456789");
}

TEST(OutputFileTest, LargeWritesPassThroughInOrder) {
  std::string result;
  platform::StringSink sink(result);
  {
    OutputFile out(sink, 16);
    out.SetLineEnd("\r\n");
    out.Put("ab");
    out.Put(std::string(100, 'z'));
    out.EndLine();
    out.PutRepeated("\t", 3);
  }
  EXPECT_EQ(result, "ab" + std::string(100, 'z') + "\r\n\t\t\t");
}

TEST(OutputFileTest, RepeatedTextAcrossTheBufferEnd) {
  std::string result;
  platform::StringSink sink(result);
  {
    OutputFile out(sink, 16);
    out.Put(std::string(10, 'x'));
    out.PutRepeated(" ", 20);  // more than the room left, and than the buffer
    out.PutRepeated("ab", 9);
  }
  EXPECT_EQ(result, std::string(10, 'x') + std::string(20, ' ') + "ababababababababab");
}

TEST(OutputFileTest, IndentsAndLineEndsAreExactAtEveryPlaceInTheBuffer) {
  // Indentation and line ends are stored a fixed number of bytes at a time,
  // more than they count: whatever the buffer's fill, only the counted bytes
  // may come out, and none may be lost at the buffer's end.
  // The same with whole lines copied in blocks from a padded text, and line
  // ends of every size (a longer one takes the piece-by-piece way).
  for (std::string_view lineEnd : {"", "\n", "\r\n", "<end>\n"}) {
    for (size_t bufferSize : {16, 17, 31, 40, 100}) {
      for (const bool padded : {false, true}) {
        std::string result;
        std::string expected;
        platform::StringSink sink(result);
        {
          OutputFile out(sink, bufferSize);
          out.SetLineEnd(lineEnd);
          for (size_t line = 0; line < 60; ++line) {
            const size_t tabs = (line * 7) % 20;
            std::string text(line % 5 + (line % 3) * 14, static_cast<char>('a' + line % 26));
            if (padded && tabs <= OutputFile::kShortFill) {
              const size_t size = text.size();
              text.append(bytescan::kPadding, '#');  // never to be written
              out.PutPaddedLine('\t', tabs, std::string_view(text.data(), size));
              text.resize(size);
            } else {
              out.PutRepeated("\t", tabs);
              out.Put(text);
              out.EndLine();
            }
            expected += std::string(tabs, '\t') + text;
            expected += lineEnd;
          }
        }
        EXPECT_EQ(result, expected) << "buffer " << bufferSize << ", line end size "
                                    << lineEnd.size() << (padded ? ", padded" : "");
      }
    }
  }
}

// Records the size of every write.
class RecordingSink : public platform::ByteSink {
 public:
  bool Write(const char* data, size_t size) override {
    written.append(data, size);
    sizes.push_back(size);
    return true;
  }
  std::string written;
  std::vector<size_t> sizes;
};

TEST(LineIoTest, BuffersHandedOnBetweenReadersAndWritersCarryNothingOver) {
  // Finished readers and writers hand their buffers to the next ones: a buffer
  // grown for a long line, or full of an earlier file's bytes, must neither
  // show through nor change the size of the next one's blocks.
  const std::string first = std::string(3000, 'L') + "\nshort\n";
  const std::string second = "one\r\ntwo\n\nthree\nfour\nfive";
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ReadAll(first, 16), (std::vector<std::string>{std::string(3000, 'L'), "short"}));
    RecordingSink sink;
    {
      OutputFile out(sink, 16);
      for (const std::string& text : ReadAll(second, 17)) {
        out.Put(text);
        out.EndLine();
      }
    }
    EXPECT_EQ(sink.written, "one\r\ntwo\n\nthree\nfour\nfive\n");
    for (size_t size : sink.sizes) EXPECT_LE(size, 16u);
    // A reader still open (a list file) while others come and go.
    platform::StringSource outer(second);
    LineReader outerReader(outer, 16);
    std::string_view line;
    ASSERT_TRUE(outerReader.NextLine(line));
    EXPECT_EQ(line, "one\r");
    EXPECT_EQ(ReadAll(first, 16), (std::vector<std::string>{std::string(3000, 'L'), "short"}));
    std::vector<std::string> rest;
    while (outerReader.NextLine(line)) rest.emplace_back(line);
    EXPECT_EQ(rest, (std::vector<std::string>{"two", "", "three", "four", "five"}));
  }
}

}  // namespace
