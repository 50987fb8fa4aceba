#include "base/write_behind.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Keeps what it is given and when the hold changed (as a '[' or ']' among the
// bytes); fails every write once `failAfter` bytes are in.
class RecordingSink : public platform::ByteSink {
 public:
  bool Write(const char* data, size_t size) override {
    ++writes;
    if (got.size() + size > failAfter) return false;
    got.append(data, size);
    return true;
  }
  void HoldWriteBack(bool held) override { got += held ? '[' : ']'; }
  std::string got;
  size_t failAfter = SIZE_MAX;
  int writes = 0;
};

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

TEST(WriteBehindTest, TheBytesArriveWholeAndInOrderWhateverThePieces) {
  struct Case {
    size_t total, piece, block;
    int buffers;
  };
  for (const Case c : {Case{0, 1, 4, 2}, Case{1, 1, 4, 2}, Case{100, 1, 7, 2},
                       Case{1000, 33, 64, 2}, Case{1000, 64, 64, 3}, Case{1000, 500, 64, 2},
                       Case{100000, 4096, 1000, 4}, Case{100000, 100000, 1 << 19, 4}}) {
    SCOPED_TRACE(testing::Message() << c.total << " in " << c.piece << ", blocks of " << c.block);
    const std::string text = Text(c.total);
    RecordingSink sink;
    {
      WriteBehind behind(sink, c.block, c.buffers);
      for (size_t at = 0; at < text.size(); at += c.piece)
        ASSERT_TRUE(behind.Write(text.data() + at, std::min(c.piece, text.size() - at)));
      EXPECT_TRUE(behind.Finish());
      EXPECT_EQ(sink.got, text);
      // Finish hands over what was owed; the writer is whole again.
      ASSERT_TRUE(behind.Write("xyz", 3));
    }
    EXPECT_EQ(sink.got, text + "xyz");  // what is owed at the end is written too
  }
}

TEST(WriteBehindTest, AChangeOfTheHoldComesInItsPlaceAmongTheBytes) {
  RecordingSink sink;
  WriteBehind behind(sink, 8, 2);
  behind.HoldWriteBack(true);
  ASSERT_TRUE(behind.Write("abcdefghijk", 11));
  behind.HoldWriteBack(false);
  ASSERT_TRUE(behind.Write("lmn", 3));
  ASSERT_TRUE(behind.Finish());
  EXPECT_EQ(sink.got, "[abcdefghijk]lmn");
}

TEST(WriteBehindTest, AFailedWriteFailsWhatFollowsAndNothingAfterItIsWritten) {
  const std::string text = Text(10000);
  RecordingSink sink;
  sink.failAfter = 2500;
  WriteBehind behind(sink, 1000, 2);
  bool failed = false;
  for (size_t at = 0; at < text.size(); at += 100)
    failed = !behind.Write(text.data() + at, 100) || failed;
  EXPECT_FALSE(behind.Finish());
  EXPECT_FALSE(behind.Write("x", 1));
  EXPECT_EQ(sink.got, text.substr(0, 2000));
  EXPECT_EQ(sink.writes, 3);  // no block is offered after the one that failed
  (void)failed;               // a Write may not yet know of the failure
}

// Throws from its second write on.
class ThrowingSink : public platform::ByteSink {
 public:
  bool Write(const char*, size_t) override {
    if (++writes > 1) throw std::bad_alloc();
    return true;
  }
  int writes = 0;
};

TEST(WriteBehindTest, WhatTheOtherSinkThrowsIsThrownToTheCaller) {
  const std::string text = Text(5000);
  ThrowingSink sink;
  bool thrown = false;
  try {
    WriteBehind behind(sink, 1000, 2);
    for (size_t at = 0; at < text.size(); at += 100) behind.Write(text.data() + at, 100);
    behind.Finish();
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(sink.writes, 2);  // nothing is offered after the throw
}

}  // namespace
