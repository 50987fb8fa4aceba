#include "base/same_bytes.h"

#include <gtest/gtest.h>

#include "base/line_io.h"

#include <string>
#include <vector>

namespace {

// Serves its text in pieces of `step` bytes.
class PieceSource : public platform::ByteSource {
 public:
  PieceSource(const std::string& text, size_t step) : text_(text), step_(step) {}
  long Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, step_, text_.size() - pos_});
    text_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  const std::string& text_;
  size_t step_;
  size_t pos_ = 0;
};

// Reads all of `in` in pieces of `readStep` while writing `out` in pieces of
// at most `writeStep` each time a piece was read, never ahead of what was
// read, the rest at the end: as a formatter lagging behind its input does.
bool Compare(const std::string& in, const std::string& out, size_t readStep, size_t writeStep) {
  PieceSource source(in, readStep);
  std::string written;
  platform::StringSink sink(written);
  SameBytes same(source, sink);
  std::vector<char> buffer(readStep + 1);
  size_t put = 0, read = 0;
  long got;
  while ((got = same.source().Read(buffer.data(), buffer.size())) > 0) {
    read += static_cast<size_t>(got);
    const size_t n = std::min({writeStep, out.size() - put, read > put ? read - put : 0});
    same.sink().Write(out.data() + put, n);
    put += n;
  }
  same.sink().Write(out.data() + put, out.size() - put);
  EXPECT_EQ(written, out) << "the writes must pass through whole";
  return same.Same();
}

TEST(SameBytesTest, TellsWhetherTheWrittenBytesAreTheReadOnes) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  std::string changedLate = big;
  changedLate[big.size() - 3] = 'x';
  struct Case {
    const char* name;
    std::string in, out;
    bool same;
  };
  const Case cases[] = {
      {"empty", "", "", true},
      {"identical", big, big, true},
      {"one byte changed near the end", big, changedLate, false},
      {"a byte more", big, big + "\n", false},
      {"a byte less", big, big.substr(0, big.size() - 1), false},
      {"nothing written", big, "", false},
      {"written into an empty input", "", "x", false},
  };
  for (const Case& c : cases) {
    for (size_t readStep : {1u, 7u, 4096u}) {
      for (size_t writeStep : {1u, 5u, 3000u}) {
        SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(readStep) + ", write " +
                     std::to_string(writeStep));
        EXPECT_EQ(Compare(c.in, c.out, readStep, writeStep), c.same);
      }
    }
  }
}

// Collects what is written and whether its writeback is held.
class HoldingSink : public platform::ByteSink {
 public:
  bool Write(const char* data, size_t size) override {
    written.append(data, size);
    return true;
  }
  void HoldWriteBack(bool now) override { held = now; }
  std::string written;
  bool held = false;
};

// As the formatter uses it: lines read in place by a line reader, whose
// buffer moves and grows under them, and written back through an output
// buffer, a long line straight from where it was read. The copy is found
// the same; a byte changed anywhere is found, and gives up the hold on the
// writeback at once.
TEST(SameBytesTest, LinesReadInPlaceAndWrittenBackAreCompared) {
  std::string shortLines, longLines;
  for (int i = 0; i < 3000; ++i) shortLines += "line " + std::to_string(i) + "\n";
  for (int i = 0; i < 30; ++i) longLines += std::string(2000 + (i * 7) % 40, static_cast<char>('a' + i % 26)) + "\n";
  longLines += "no line end";
  for (const std::string* text : {&shortLines, &longLines}) {
    for (size_t change : {std::string::npos, size_t{0}, text->size() / 2, text->size() - 1}) {
      for (size_t readBuffer : {16, 100, 4096}) {
        for (size_t writeBuffer : {16, 4096}) {
          SCOPED_TRACE("change at " + std::to_string(change) + ", buffers " +
                       std::to_string(readBuffer) + " and " + std::to_string(writeBuffer));
          platform::StringSource source(*text);
          HoldingSink sink;
          bool same, heldToTheEnd;
          {
            SameBytes compared(source, sink);
            EXPECT_TRUE(sink.held);
            {
              LineReader reader(compared.source(), readBuffer);
              OutputFile output(compared.sink(), writeBuffer);
              std::string_view line;
              bool newline = false;
              size_t at = 0;
              std::string changed;
              while (reader.NextLine(line, &newline)) {
                if (change >= at && change < at + line.size()) {
                  changed.assign(line);
                  changed[change - at] ^= 1;
                  line = changed;
                }
                at += line.size() + 1;
                output.Put(line);
                if (newline) output.EndLine();
              }
              output.Flush();
            }
            same = compared.Same();
            heldToTheEnd = sink.held;
          }
          const bool changed = change < text->size() && (*text)[change] != '\n';
          EXPECT_EQ(same, !changed);
          EXPECT_EQ(heldToTheEnd, !changed);
          EXPECT_FALSE(sink.held) << "the hold outlives the comparison";
          EXPECT_EQ(sink.written.size(), text->size());
        }
      }
    }
  }
}

// The input is not read to its end: nothing can be said to be the same.
TEST(SameBytesTest, InputNotReadToItsEndIsNeverTheSame) {
  const std::string text = "abc\n";
  PieceSource source(text, 2);
  std::string written;
  platform::StringSink sink(written);
  SameBytes same(source, sink);
  char buffer[2];
  ASSERT_EQ(same.source().Read(buffer, 2), 2);
  same.sink().Write("ab", 2);
  EXPECT_FALSE(same.Same());
}

}  // namespace
