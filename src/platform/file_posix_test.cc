// A file large enough that its writeback is started on the way comes back
// whole, also when its writer was handed to another one half way.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "support/test_files.h"

namespace {

TEST(FileWriterTest, ALargeFileWrittenInPiecesReadsBackWhole) {
  test_support::ScratchDir dir;
  std::string text;
  for (int k = 0; text.size() < 13u << 20; ++k) text += "line " + std::to_string(k) + "\n";
  platform::FileWriter writer;
  ASSERT_TRUE(writer.Create(dir.File("BIG.PRG"), true));
  platform::FileWriter other;
  const size_t piece = 1 << 16;
  for (size_t at = 0; at < text.size(); at += piece) {
    if (at == text.size() / 2 / piece * piece) writer.Swap(other);  // half way, another writer
    platform::FileWriter& now = at < text.size() / 2 / piece * piece ? writer : other;
    ASSERT_TRUE(now.Write(text.data() + at, std::min(piece, text.size() - at)));
  }
  EXPECT_EQ(other.written(), static_cast<int64_t>(text.size()));
  EXPECT_TRUE(other.Sync());
  EXPECT_TRUE(other.Close());
  EXPECT_TRUE(writer.Close());
  EXPECT_TRUE(test_support::ReadFile(dir.File("BIG.PRG")) == text);
}

}  // namespace
