// An edit that keeps a file's length and puts its old date back, as `cp -p`
// or `touch -r` do, still tells in its stamp: the time of change moves
// whatever a program sets. A stamp taken through an open reader agrees with
// one taken by path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace {

TEST(FileStampTest, AnEditThatKeepsTheLengthAndTheDateStillChangesTheStamp) {
  test_support::ScratchDir dir;
  const std::string path = dir.File("A.PRG");
  test_support::WriteFile(path, "IF a\nx = 1\nENDIF\n");
  const platform::FileTime date{1000000000, 0};
  ASSERT_TRUE(platform::SetModifyTime(path, date));
  platform::FileStamp before;
  ASSERT_TRUE(platform::GetFileStamp(path, before));
  // Past the system clock's tick, which the time of change is taken from.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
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
