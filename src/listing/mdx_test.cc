/*
 * Builds MDX images in memory, some of them damaged, and compares the whole index listing with the
 * expected lines, so an extra, missing or reordered line fails the test. MdxBytes takes the tags,
 * which fill the slots from 1 on, and the root slot; the third and fourth values of a tag are its
 * left and right thread, 0 for none. How a listing ends is part of what is tested: an empty line
 * closes a finished walk and one stopped by the visit limit, but does not follow the other errors.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/listings.h"
#include "listing/test_fixtures.h"

namespace {

using fixtures::ListingLines;

using fixtures::MdxBytes;
using fixtures::MdxTag;

const char kHeading[] = "\tCompound Index Information";
// Inside this namespace the name hides the constant of the same name from listings.h, so the
// expected text is spelled out here and a changed message in the code makes the tests fail.
const char kTreeError[] = "\tError traversing tree!";
const char kReadError[] = "\tError reading index file!";

// MDX tag lines have no space between the colon and the name, unlike the CDX lines.
std::string TagLine(const std::string& text) { return "\t\tTag :" + text; }

class MdxListing : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::ResetListingOptions();
  }
  static std::string List(const std::string& bytes) { return fixtures::ListIndex(bytes, true); }
};

TEST_F(MdxListing, TagsComeInTreeOrder) {
  // Slot 2 is the root; slot 1 hangs on its left thread, slot 3 on its right,
  // and slot 4 on the left thread of slot 3.
  const std::vector<MdxTag> tags = {
      {"AGE", "AGE"},
      {"MIDDLE", "MIDDLE", 1, 3},
      {"ZIP", "ZIP", 4, 0},
      {"NAME", "UPPER(NAME)"},
  };
  EXPECT_EQ(List(MdxBytes(tags, 2)),
            ListingLines({kHeading, "", TagLine("AGE         Key : AGE"),
                   TagLine("MIDDLE      Key : MIDDLE"), TagLine("NAME        Key : UPPER(NAME)"),
                   TagLine("ZIP         Key : ZIP"), ""}));
}

// The root is slot 2 with slot 1 on its left, so ALL is listed first. The damaged mark is just a
// word on the line: it does not end the walk, and SOME still follows.
TEST_F(MdxListing, FlagsComeInTheirFixedOrder) {
  std::vector<MdxTag> tags = {{"ALL", "ID"}, {"SOME", "ID", 1, 0}};
  tags[0].descending = tags[0].damaged = tags[0].encrypted = tags[0].unique = true;
  tags[0].filter = "ID>1";
  tags[1].unique = true;
  EXPECT_EQ(List(MdxBytes(tags, 2)),
            ListingLines({kHeading, "",
                   TagLine("ALL         Key : ID DESCENDING Damaged! Encrypted! UNIQUE FOR ID>1"),
                   TagLine("SOME        Key : ID UNIQUE"), ""}));
}

// A root slot of 0 means no tree, so the tag that does exist in slot 1 is not reached. The second
// empty line is the one that closes the walk.
TEST_F(MdxListing, EmptyTreeGivesOnlyTheEmptyLine) {
  EXPECT_EQ(List(MdxBytes({{"A", "A"}}, 0)), ListingLines({kHeading, "", ""}));
}

TEST_F(MdxListing, OtherVersionsAreRejected) {
  for (uint8_t version : {0, 1, 3, 0x8B}) {
    EXPECT_EQ(List(MdxBytes({{"A", "A"}}, 1, version)),
              ListingLines({kHeading, "", "\tInvalid MDX Version!"}));
  }
}

// The limit counts visits, not distinct slots: A and B alternate 24 times each, and the 49th visit
// writes the error instead of a tag. That sets overrun and not failed, hence the closing empty
// line after the error.
TEST_F(MdxListing, RightThreadLoopGives48TagsThenTheError) {
  std::vector<std::string> expected = {kHeading, ""};
  for (int i = 0; i < 48; ++i)
    expected.push_back(TagLine(i % 2 ? "B           Key : KB" : "A           Key : KA"));
  expected.push_back(kTreeError);
  expected.push_back("");
  EXPECT_EQ(List(MdxBytes({{"A", "KA", 0, 2}, {"B", "KB", 0, 1}}, 1)), ListingLines(expected));
}

// Visits that wait on a left thread whose right threads loop end with the
// loop: the error is said once, not once for each of them.
TEST_F(MdxListing, LoopBelowWaitingVisitsIsReportedOnce) {
  struct Case {
    const char* name;
    std::vector<fixtures::MdxTag> tags;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      // Root 1 waits on its left thread (slot 2), whose right threads loop.
      {"one waiting visit",
       {{"A", "KA", 2, 0}, {"B", "KB", 0, 3}, {"C", "KC", 0, 2}},
       "B           Key : KB",
       "C           Key : KC"},
      // A left chain of many slots down to one whose right thread is itself.
      {"left chain onto a right self-loop",
       {{"A", "KA", 2, 0}, {"B", "KB", 3, 0}, {"C", "KC", 4, 0}, {"D", "KD", 5, 0},
        {"E", "KE", 0, 5}},
       "E           Key : KE",
       "E           Key : KE"},
  };
  // The slots waiting on their left thread are never listed, because the overrun makes them return
  // before their own tag. The 48 lines therefore come from the loop alone, starting with the slot
  // reached first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = {kHeading, ""};
    for (int i = 0; i < 48; ++i) expected.push_back(TagLine(i % 2 ? c.second : c.first));
    expected.push_back(kTreeError);
    expected.push_back("");
    EXPECT_EQ(List(MdxBytes(c.tags, 1)), ListingLines(expected));
  }
}

// 1100 bytes leave 588 of the slot table, 18 whole slots and part of another; the rest of the
// buffer stays zero. The file is still long enough for a 1024-byte tag header read at page 0. Its
// FOR expression at byte 762 then falls into slot 7, which holds no tag, so no filter is shown.
TEST_F(MdxListing, ShortFileLeavesTheUnreadSlotsEmpty) {
  std::string bytes = MdxBytes({{"ONLY", "K"}}, 1);
  // Keep the header and the first slots; the tag header moves to page 0,
  // where the key expression is placed.
  bytes.resize(1100);
  fixtures::PutLe32(bytes, fixtures::MdxSlotOffset(1), 0);
  fixtures::PutText(bytes, 24, std::string("KEY\0", 4));
  EXPECT_EQ(List(bytes), ListingLines({kHeading, "", TagLine("ONLY        Key : KEY"), ""}));
}

// ------------------------------------------------------ damaged files ----

TEST_F(MdxListing, DamagedTreesAndHeadersEndWithAnErrorLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // after the heading and its empty line
  };
  const std::vector<MdxTag> two = {{"A", "KA", 0, 2}, {"B", "KB"}};
  const std::string good = MdxBytes(two, 1);
  const std::string tagA = TagLine("A           Key : KA");
  auto patched = [&](size_t at, const std::string& text) {
    std::string b = good;
    fixtures::PutText(b, at, text);
    return b;
  };
  // Tag headers take two 512-byte pages each, so the header of B starts two pages after that of A.
  // The fills below run exactly to its end: 24 + 1000 and 762 + 262 are both 1024.
  const size_t headerB = 512 * (fixtures::kMdxFirstTagPage + 2);
  // A comes before B by its right thread, so damage in B leaves the line of A in the listing. A
  // loop of left threads lists nothing, since each slot waits for its left side and the depth
  // limit of 48 is reached before the first tag.
  const Case cases[] = {
      {"empty file", std::string(), {kReadError}},
      {"root slot 48", MdxBytes(two, 48), {kTreeError}},
      {"root slot 255", MdxBytes(two, 255), {kTreeError}},
      {"right thread to slot 200", patched(fixtures::MdxSlotOffset(1) + 17, "\xC8"),
       {tagA, kTreeError}},
      {"left thread to itself", patched(fixtures::MdxSlotOffset(1) + 16, "\x01"), {kTreeError}},
      {"left threads in a ring",
       MdxBytes({{"A", "KA", 2, 0}, {"B", "KB", 3, 0}, {"C", "KC", 1, 0}}, 1), {kTreeError}},
      {"tag header past the end", patched(fixtures::MdxSlotOffset(2), "\xFF\xFF\xFF\x00"),
       {tagA, kReadError}},
      {"tag header cut short", good.substr(0, good.size() - 1), {tagA, kReadError}},
      {"key expression without NUL", patched(headerB + 24, std::string(1000, 'K')),
       {tagA, kReadError}},
      {"FOR expression without NUL", patched(headerB + 762, std::string(262, 'F')),
       {tagA, kReadError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected = {kHeading, ""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(List(c.bytes), ListingLines(expected));
  }
}

// The name is cut at 11 bytes but the column is 10 wide, and padding does not shorten it, so the
// rest of the line moves right by one.
TEST_F(MdxListing, NameWithoutNulStopsAtElevenBytes) {
  std::string bytes = MdxBytes({{"A", "K"}}, 1);
  fixtures::PutText(bytes, fixtures::MdxSlotOffset(1) + 4, "ABCDEFGHIJK");
  EXPECT_EQ(List(bytes), ListingLines({kHeading, "", TagLine("ABCDEFGHIJK  Key : K"), ""}));
}

}  // namespace
