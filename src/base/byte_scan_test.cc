#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// Texts of 0 to 40 bytes (across the block width) of the bytes the scans
// look for and their near neighbours, high bytes and zero included.
class RandomTexts {
 public:
  std::string Next() {
    static constexpr char kAlphabet[] = "&&\n\r \t\v\f;._=AZaz@[`{09\x80\xB3\xCD\xFF\x08\x0E";
    std::string text(random_() % 41, ' ');
    for (char& c : text) c = kAlphabet[random_() % (sizeof kAlphabet)];  // the final '\0' too
    return text;
  }

 private:
  std::mt19937 random_{2024};
};

constexpr int kRounds = 100000;

#if defined(__SSE2__)
TEST(ByteScanTest, SimdBlocksAnswerAsThePlainOnes) {
  RandomTexts texts;
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = texts.Next();
    const size_t n = text.size() < bytescan::kBlockSize ? text.size() : bytescan::kBlockSize;
    const bytescan::plain::Block plain = bytescan::plain::LoadPartialBlock(text.data(), n);
    const bytescan::sse2::Block simd = n == bytescan::kBlockSize
                                           ? bytescan::sse2::LoadBlock(text.data())
                                           : bytescan::sse2::LoadPartialBlock(text.data(), n);
    const std::string shown = '"' + text.substr(0, n) + '"';
    for (char c : {'&', '\n', '\0', '\xCD'})
      ASSERT_EQ(bytescan::sse2::EqualMask(simd, c), bytescan::plain::EqualMask(plain, c)) << shown;
    ASSERT_EQ(bytescan::sse2::BlankMask(simd), bytescan::plain::BlankMask(plain)) << shown;
    ASSERT_EQ(bytescan::sse2::WordMask(simd), bytescan::plain::WordMask(plain)) << shown;
    ASSERT_EQ(bytescan::sse2::Bytes2To9(simd), bytescan::plain::Bytes2To9(plain)) << shown;
  }
}
#endif

TEST(ByteScanTest, ScansFindWhatAPlainLoopFinds) {
  RandomTexts texts;
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = texts.Next();
    const std::string_view view = text;
    const std::string shown = '"' + text + '"';
    const size_t notBlank = view.find_first_not_of(" \t\n\v\f\r");
    ASSERT_EQ(bytescan::FirstNotBlank(text.data(), text.size()),
              notBlank == view.npos ? text.size() : notBlank)
        << shown;
    const size_t pair = view.find("&&");
    ASSERT_EQ(bytescan::FindPair(text.data(), text.size(), '&'),
              pair == view.npos ? text.size() : pair)
        << shown;
    // The padded search may read past the end: the text stands in a longer one.
    const std::string padded = text + std::string(bytescan::kPadding, '\n');
    // Pairs that the bytes after the end would make do not count.
    const std::string ampersands = text + std::string(bytescan::kPadding, '&');
    ASSERT_EQ(bytescan::FindPairPadded(ampersands.data(), text.size(), '&'),
              pair == view.npos ? text.size() : pair)
        << shown;
    const size_t newline = view.find('\n');
    ASSERT_EQ(bytescan::FindByteInPadded(padded.data(), text.size(), '\n'),
              newline == view.npos ? text.size() : newline)
        << shown;
    std::string copy(text.size() + bytescan::kPadding, '#');
    ASSERT_EQ(bytescan::CopyShort(copy.data(), text.data(), text.size()), copy.data() + text.size());
    ASSERT_EQ(copy.substr(0, text.size()), text);
    // The padded copy may store past the end; it sees the byte wherever the
    // text holds it, and never when neither text nor padding does.
    for (const char c : {'&', '#'}) {
      std::string to(text.size() + bytescan::kPadding, '#');
      bool seen = false;
      ASSERT_EQ(bytescan::CopyPaddedSeeing(to.data(), padded.data(), text.size(), c, seen),
                to.data() + text.size());
      ASSERT_EQ(to.substr(0, text.size()), text);
      const bool held = view.find(c) != view.npos;
      if (held || c == '#') {
        ASSERT_EQ(seen, held) << shown;
      }
    }
    uint64_t word = 0;
    std::memcpy(&word, text.data(), text.size() < 8 ? text.size() : 8);
    ASSERT_EQ(bytescan::LoadUpTo8(text.data(), text.size()), word) << shown;
  }
}

TEST(ByteScanTest, LongTextsAreScannedToTheirEnd) {
  // Past the inline blocks the padded search hands over to the library's.
  std::string text(1000, 'x');
  for (size_t at : {0u, 15u, 16u, 63u, 64u, 65u, 999u}) {
    std::string line = text;
    line[at] = '\n';
    line += std::string(bytescan::kPadding, '\n');
    EXPECT_EQ(bytescan::FindByteInPadded(line.data(), text.size(), '\n'), at);
    line = text;
    line[at] = '&';
    if (at + 1 < text.size()) line[at + 1] = '&';
    EXPECT_EQ(bytescan::FindPair(line.data(), line.size(), '&'), at + 1 < text.size() ? at : text.size());
    line += std::string(bytescan::kPadding, '&');
    EXPECT_EQ(bytescan::FindPairPadded(line.data(), text.size(), '&'),
              at + 1 < text.size() ? at : text.size());
  }
  EXPECT_EQ(bytescan::FindByteInPadded((text + std::string(16, '\n')).data(), text.size(), '\n'),
            text.size());
}

}  // namespace
