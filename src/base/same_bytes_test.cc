#include "base/same_bytes.h"

#include <gtest/gtest.h>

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
