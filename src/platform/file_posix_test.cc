// A file large enough that its writeback is started on the way comes back
// whole, also when its writer was handed to another one half way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/platform.h"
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

// An edit that keeps the file's length and puts its old date back, as
// `cp -p` or `touch -r` do, still tells in its stamp: the time of change
// moves whatever a program sets. A stamp taken through an open reader
// agrees with one taken by path.
TEST(FileStampTest, AnEditThatKeepsTheLengthAndTheDateStillChangesTheStamp) {
  test_support::ScratchDir dir;
  const std::string path = dir.File("A.PRG");
  test_support::WriteFile(path, "IF a\nx = 1\nENDIF\n");
  const platform::FileTime date{1000000000, 0};
  ASSERT_TRUE(platform::SetModifyTime(path, date));
  platform::FileStamp before;
  ASSERT_TRUE(platform::GetFileStamp(path, before));
  // Past the system clock's tick, which the time of change is taken from.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 3, SEEK_SET);
  std::fputc('b', file);
  std::fclose(file);
  ASSERT_TRUE(platform::SetModifyTime(path, date));
  platform::FileStamp after;
  ASSERT_TRUE(platform::GetFileStamp(path, after));
  EXPECT_TRUE(after.SameButChangeTime(before));
  EXPECT_FALSE(after == before);
  platform::FileReader reader;
  ASSERT_TRUE(reader.Open(path));
  platform::FileStamp opened;
  ASSERT_TRUE(reader.GetStamp(opened));
  EXPECT_TRUE(opened == after);
}

}  // namespace
