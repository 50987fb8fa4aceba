/*
 * Checks the listing of compound index tags by comparing complete output texts. Most tests have
 * the fixtures build an index image in memory, patch bytes in it where needed, and list it through
 * fixtures::ListIndex. The CdxOnDisk tests write files to a scratch directory instead and go
 * through ListCompoundIndex, which also covers the choice between CDX and MDX. The damage tests
 * depend on the fixed layout of a two-tag image, so their offsets must follow any change to the
 * fixture builder.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "listing/listings.h"
#include "listing/test_fixtures.h"

namespace {

using fixtures::ListingLines;

using fixtures::CdxBytes;
using fixtures::CdxLayout;
using fixtures::CdxNode;
using fixtures::CdxTag;

// Both texts are spelled out here instead of being shared with the listing code, so a changed
// wording there fails these tests.
const char kHeading[] = "\tCompound Index Information";
const char kError[] = "\tError reading index file!";

// Listing options are reset before each test, so no result depends on what an earlier test left
// set. CdxOnDisk inherits this.
class CdxListing : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::ResetListingOptions();
  }
};

// The caller supplies the padding: a name fills ten columns and two spaces follow, so NAME has
// eight spaces before "Key".
std::string TagLine(const std::string& text) { return "\t\tTag : " + text; }

// CUSTNO shares CUSTN with CUSTNAME, so a leaf needs to store just its O, with a duplicate count
// of 5 and a trailing count of 4. The trailing count also matters for the reused name buffer: it
// cuts off the ME left over from CUSTNAME. CUSTOMERID fills all ten columns and gets no padding.
TEST_F(CdxListing, SharedPrefixesAreRebuiltAndNamesPadded) {
  const std::vector<CdxTag> tags = {
      {"CUSTNAME", "UPPER(CUSTNAME)"},
      {"CUSTNO", "CUSTNO", "", true},
      {"CUSTOMERID", "CUSTOMERID"},
      {"NAME", "UPPER(NAME)"},
  };
  EXPECT_EQ(fixtures::ListIndex(CdxBytes(tags), false),
            ListingLines({kHeading, "", TagLine("CUSTNAME    Key : UPPER(CUSTNAME)"),
                   TagLine("CUSTNO      Key : CUSTNO UNIQUE"),
                   TagLine("CUSTOMERID  Key : CUSTOMERID"), TagLine("NAME        Key : UPPER(NAME)"),
                   ""}));
}

// The two flags of a tag are given as unique, then descending, but the line prints DESCENDING
// first. An empty filter must give no FOR.
TEST_F(CdxListing, FlagsComeInTheirFixedOrder) {
  const std::vector<CdxTag> tags = {
      {"ALL", "ID", "DELETED()=.F.", true, true},
      {"DOWN", "ID", "", false, true},
      {"SOME", "ID", "ID>10"},
  };
  EXPECT_EQ(fixtures::ListIndex(CdxBytes(tags), false),
            ListingLines({kHeading, "", TagLine("ALL         Key : ID DESCENDING UNIQUE FOR DELETED()=.F."),
                   TagLine("DOWN        Key : ID DESCENDING"),
                   TagLine("SOME        Key : ID FOR ID>10"), ""}));
}

TEST_F(CdxListing, EntryLayoutsDecodeAlike) {
  const std::vector<CdxTag> tags = {{"ABC", "A"}, {"ABD", "B"}, {"X", "C"}};
  const std::string expected =
      ListingLines({kHeading, "", TagLine("ABC         Key : A"), TagLine("ABD         Key : B"),
             TagLine("X           Key : C"), ""});
  // The counts sit in the top bits of an entry and the header offset in the low bits. A three-byte
  // entry makes the four-byte offset read run into the next entry, whose bits the record mask must
  // drop. 8 and 8 bits reach the accepted limit of 16, and 5 and 4 bits put a count across a byte
  // boundary.
  const CdxLayout layouts[] = {{3, 4, 4}, {4, 4, 4}, {4, 8, 8}, {5, 4, 4}, {4, 5, 4}};
  for (const CdxLayout& layout : layouts) {
    SCOPED_TRACE(::testing::Message() << int(layout.entryBytes) << "/" << int(layout.duplicateBits)
                                      << "/" << int(layout.trailingBits));
    EXPECT_EQ(fixtures::ListIndex(CdxBytes(tags, layout), false), expected);
  }
}

// Expects the starting node first, then the whole left chain, then the whole right chain, even
// though that is not key order. The left walk ignores the links pointing back right, so the root
// is not met a second time.
TEST_F(CdxListing, RootThenLeftSiblingsThenRightSiblings) {
  std::vector<CdxTag> tags;
  for (const char* name : {"R1", "R2", "L1", "L2", "S1", "S2"}) tags.push_back({name, name});
  // Node 0 is the root; the chains are linked both ways, as in a real file.
  const std::vector<CdxNode> nodes = {
      {{0, 1}, 1, 3},  // root
      {{2}, 2, 0},     // its left sibling
      {{3}, -1, 1},    // the left sibling's left sibling
      {{4}, 0, 4},     // right sibling
      {{5}, 3, -1},    // the right sibling's right sibling
  };
  EXPECT_EQ(fixtures::ListIndex(CdxBytes(tags, nodes), false),
            ListingLines({kHeading, "", TagLine("R1          Key : R1"), TagLine("R2          Key : R2"), "",
                   TagLine("L1          Key : L1"), "", TagLine("L2          Key : L2"), "",
                   TagLine("S1          Key : S1"), "", TagLine("S2          Key : S2"), ""}));
}

TEST_F(CdxListing, NodeWithoutKeysGivesOneEmptyLine) {
  // The first empty line belongs to the heading; the second is the one that closes each node, keys
  // or not.
  EXPECT_EQ(fixtures::ListIndex(CdxBytes({}), false), ListingLines({kHeading, "", ""}));
  // A negative key count lists no key either.
  std::string bytes = CdxBytes({{"A", "A"}});
  // The count is read as a signed 16-bit number, so 0x8000 is -32768.
  fixtures::PutLe16(bytes, fixtures::kCdxFirstNode + 2, 0x8000);
  EXPECT_EQ(fixtures::ListIndex(bytes, false), ListingLines({kHeading, "", ""}));
}

// A directory too large for one node: an interior root over two leaves.
TEST_F(CdxListing, InteriorRootIsFollowedDownToItsLeaves) {
  std::vector<CdxTag> tags = {{"A", "KA"}, {"B", "KB"}, {"C", "KC"}};
  // Leaves at nodes 1 and 2, the interior root at node 0.
  std::string bytes = CdxBytes(tags, {{{}, -1, -1}, {{0, 1}, -1, 2}, {{2}, 1, -1}}, 0);
  std::string root(512, '\0');
  fixtures::PutLe16(root, 0, 1);  // root, not a leaf
  // Two entries of 18 bytes each: a 10-byte key, a 4-byte record number and a 4-byte child offset.
  // They start at 12 and 30.
  fixtures::PutLe16(root, 2, 2);
  fixtures::PutLe32(root, 4, 0xFFFFFFFF);
  fixtures::PutLe32(root, 8, 0xFFFFFFFF);
  fixtures::PutText(root, 12, "B         ");
  // The child offset lies at 12 + 10 + 4 = 26 and is big-endian, unlike the sibling links. Only
  // this first child is followed; the second leaf is reached through the right link of the first.
  fixtures::PutBe32(root, 26, fixtures::CdxNodeOffset(1));
  fixtures::PutText(root, 30, "C         ");
  fixtures::PutBe32(root, 44, fixtures::CdxNodeOffset(2));
  // Node 0 was built empty to reserve its place and is replaced here.
  bytes.replace(fixtures::CdxNodeOffset(0), 512, root);
  EXPECT_EQ(fixtures::ListIndex(bytes, false),
            ListingLines({kHeading, "", TagLine("A           Key : KA"), TagLine("B           Key : KB"),
                   "", TagLine("C           Key : KC"), ""}));
}

// Only a root marked root and not leaf is walked down; any other root is read
// with the leaf layout, a root marked neither way (attribute 0) included.
TEST_F(CdxListing, RootIsInteriorOnlyWhenMarkedRootAndNotLeaf) {
  const std::string listed =
      ListingLines({kHeading, "", TagLine("A           Key : KA"), TagLine("B           Key : KB"), ""});
  struct Case {
    uint16_t attributes;
    std::string expected;
  };
  // Only the two lowest bits decide. 3 has both set and is read as a leaf, while 0xFF02 and 0x0101
  // act like 2 and 1.
  const Case cases[] = {
      {0, listed},
      {2, listed},
      {3, listed},
      {0xFF02, listed},
      // Read as interior, the leaf's entries name no node of the file.
      {1, ListingLines({kHeading, "", kError})},
      {0x0101, ListingLines({kHeading, "", kError})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::string bytes = CdxBytes({{"A", "KA"}, {"B", "KB"}});
    fixtures::PutLe16(bytes, fixtures::kCdxFirstNode, c.attributes);
    EXPECT_EQ(fixtures::ListIndex(bytes, false), c.expected);
  }
}

// More tags than one node holds: an interior root over a chain of full leaves.
TEST_F(CdxListing, DirectoryOfManyNodesListsEveryTagInOrder) {
  std::vector<CdxTag> tags;
  std::vector<std::string> names;
  std::vector<std::string> tagLines;
  for (int i = 0; i < 100; ++i) {
    std::string name = "T";
    // Adding 100 and dropping the first digit gives two digits, so 7 becomes T07KEYNAME. All names
    // are then ten characters long and already in key order.
    name += std::to_string(100 + i).substr(1);
    name += "KEYNAME";
    tags.push_back({name, "KEY" + std::to_string(i)});
    names.push_back(name);
    tagLines.push_back(TagLine(name + "  Key : KEY" + std::to_string(i)));
  }
  // Guards the premise of the test: if the names fitted in one leaf, no interior node would be
  // needed.
  ASSERT_FALSE(fixtures::CdxLeafHolds(names));
  const std::string text = fixtures::ListIndex(fixtures::CdxTreeBytes(tags), false);
  ASSERT_EQ(text.rfind(ListingLines({kHeading, ""}), 0), 0u) << text;
  // Each leaf ends with an empty line; without those, the tags in key order.
  std::vector<std::string> lines;
  int leaves = 0;
  for (size_t at = ListingLines({kHeading, ""}).size(); at < text.size();) {
    const size_t end = text.find('\n', at);
    // Two characters precede the text of each collected line; skipping them leaves a blank line
    // empty.
    const std::string line = text.substr(at + 2, end - at - 2);
    if (line.empty()) ++leaves;
    else lines.push_back(line);
    at = end + 1;
  }
  EXPECT_EQ(lines, tagLines);
  // With four-byte entries, T00KEYNAME to T39KEYNAME take 160 bytes of entries and 325 of key
  // text, 485 of the 488 available. A leaf thus holds 40 names, and 100 names need three.
  EXPECT_EQ(leaves, 3);
}

// Each CR or LF becomes one question mark, so CR LF gives two. Name, key and filter are all
// covered.
TEST_F(CdxListing, LineBreaksInExpressionsCannotSplitTheLine) {
  EXPECT_EQ(fixtures::ListIndex(CdxBytes({{"A\nB", "X\r\nY", "Z\n"}}), false),
            ListingLines({kHeading, "", TagLine("A?B         Key : X??Y FOR Z?"), ""}));
}

// ------------------------------------------------------ damaged files ----

struct Damage {
  const char* what;
  // Patches a copy of the intact image in place.
  std::function<void(std::string&)> apply;
  // Tag lines listed before the damage is found.
  std::vector<std::string> before;
};

// One node at 1024 holding tags A and B; their headers at 1536 and 2560.
constexpr size_t kNode = fixtures::kCdxFirstNode;
// The tag header follows the 512-byte node directly. Headers are 1024 bytes long, so B's ends the
// file at 3584 and losing one byte damages only B.
constexpr size_t kFirstTagHeader = kNode + 512;

TEST_F(CdxListing, DamagedFilesEndWithAnErrorLine) {
  const std::string tagA = TagLine("A           Key : KA");
  // Limits are crossed narrowly where possible: 123 entries of 4 bytes end at 24 + 492 = 516, past
  // the 512-byte node, while 122 would just fit. Bit counts of 12 and 5 add up to 17, one over the
  // limit. Tags are written as they are decoded, so damage to B's entry or header still leaves A's
  // line in the output.
  const Damage cases[] = {
      {"file shorter than its header", [](std::string& b) { b.resize(1000); }, {}},
      {"root past the end", [](std::string& b) { fixtures::PutLe32(b, 0, 0x7FFFFF00); }, {}},
      {"root node cut short", [](std::string& b) { fixtures::PutLe32(b, 0, uint32_t(b.size()) - 100); },
       {}},
      {"key count past the node",
       [](std::string& b) { fixtures::PutLe16(b, kNode + 2, 0x7FFF); }, {}},
      {"entries past the node", [](std::string& b) { fixtures::PutLe16(b, kNode + 2, 123); }, {}},
      {"entry size 0", [](std::string& b) { b[kNode + 23] = 0; }, {}},
      {"entry size 1", [](std::string& b) { b[kNode + 23] = 1; }, {}},
      {"trailing bits over 8", [](std::string& b) { b[kNode + 22] = 9; }, {}},
      {"count bits over 16", [](std::string& b) { b[kNode + 21] = 12; b[kNode + 22] = 5; }, {}},
      {"duplicate and trailing counts over 10",
       [](std::string& b) { b[kNode + 24 + 3] = char(0xFF); }, {}},
      {"tag header past the end",
       [](std::string& b) { fixtures::PutLe32(b, kNode + 24 + 4, 0x00FFFFF0); }, {tagA}},
      {"tag header cut short", [](std::string& b) { b.resize(b.size() - 1); }, {tagA}},
      {"key expression without NUL",
       [](std::string& b) { b.replace(kFirstTagHeader + 512, 512, std::string(512, 'K')); }, {}},
      {"FOR offset past the header",
       [](std::string& b) {
         // Bit 0x08 announces a filter, and its offset counts from 512 within the header: 512 +
         // 600 = 1112 lies beyond the 1024 bytes.
         b[kFirstTagHeader + 14] = 0x08;
         fixtures::PutLe16(b, kFirstTagHeader + 510, 600);
       },
       {}},
      {"FOR offset at the end of the header",
       [](std::string& b) {
         // 512 + 512 = 1024 is the first position past the header, the exact boundary.
         b[kFirstTagHeader + 14] = 0x08;
         fixtures::PutLe16(b, kFirstTagHeader + 510, 512);
       },
       {}},
      {"FOR expression without NUL",
       [](std::string& b) {
         // The filter starts at 512 + 488 = 1000 and fills the last 24 bytes. The search for its
         // NUL must stop at the header's end and not run on into the next header.
         b[kFirstTagHeader + 14] = 0x08;
         b.replace(kFirstTagHeader + 1000, 24, std::string(24, 'F'));
         fixtures::PutLe16(b, kFirstTagHeader + 510, 488);
       },
       {}},
      {"right sibling is the node itself",
       [](std::string& b) { fixtures::PutLe32(b, kNode + 8, kNode); },
       {tagA, TagLine("B           Key : KB"), ""}},
      {"left sibling is the node itself",
       [](std::string& b) { fixtures::PutLe32(b, kNode + 4, kNode); },
       {tagA, TagLine("B           Key : KB"), ""}},
      {"interior root pointing at itself",
       [](std::string& b) {
         // With the leaf bit clear, the node counts as interior at every depth, so the descent
         // ends only at its depth limit.
         fixtures::PutLe16(b, kNode, 1);
         fixtures::PutBe32(b, kNode + 12 + 10 + 4, kNode);
       },
       {}},
  };
  const std::string good = CdxBytes({{"A", "KA"}, {"B", "KB"}});
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each case keeps the damages from adding up.
    std::string bytes = good;
    d.apply(bytes);
    std::vector<std::string> expected = {kHeading, ""};
    expected.insert(expected.end(), d.before.begin(), d.before.end());
    expected.emplace_back(kError);
    EXPECT_EQ(fixtures::ListIndex(bytes, false), ListingLines(expected));
  }
}

TEST_F(CdxListing, KeysRunningIntoTheEntriesEndWithAnErrorLine) {
  std::string bytes = CdxBytes({{"A", "KA"}, {"B", "KB"}});
  // 40 entries: the 38 zeroed ones store 10 characters each, more than the
  // node has room for, and name the file header as their tag header.
  fixtures::PutLe16(bytes, kNode + 2, 40);
  // The entries now end at 24 + 160 = 184. After A and B the key text position is 510, and 32
  // blank names bring it down to 190. The next would need 194, so the listing stops there.
  const std::string text = fixtures::ListIndex(bytes, false);
  EXPECT_EQ(text.rfind(ListingLines({kHeading, "", TagLine("A           Key : KA")}), 0), 0u);
  const std::string tail = ListingLines({TagLine("            Key : "), kError});
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The offsets already listed are remembered, so each chain prints every node once and then reports
// the error. In the second image the link to node 0 is a real offset, not an end mark, so the
// starting node must be remembered too.
TEST_F(CdxListing, SiblingChainsThatLoopEnd) {
  std::vector<CdxTag> tags = {{"R", "R"}, {"S", "S"}, {"T", "T"}};
  // Right siblings: root -> 1 -> 2 -> 1 ...
  std::string text = fixtures::ListIndex(
      CdxBytes(tags, {{{0}, -1, 1}, {{1}, -1, 2}, {{2}, -1, 1}}), false);
  EXPECT_EQ(text, ListingLines({kHeading, "", TagLine("R           Key : R"), "",
                         TagLine("S           Key : S"), "", TagLine("T           Key : T"), "",
                         kError}));
  // Left siblings: root -> 1 -> 2 -> root.
  text = fixtures::ListIndex(CdxBytes(tags, {{{0}, 1, -1}, {{1}, 2, -1}, {{2}, 0, -1}}), false);
  EXPECT_EQ(text, ListingLines({kHeading, "", TagLine("R           Key : R"), "",
                         TagLine("S           Key : S"), "", TagLine("T           Key : T"), "",
                         kError}));
}

// ---------------------------------------------------------- on disk ----

class CdxOnDisk : public CdxListing {
 protected:
  // The table itself need not exist, because only its path is used, with the extension replaced.
  std::string List(const std::string& tablePath) {
    fixtures::CollectedLines lines;
    ListCompoundIndex(tablePath, fixtures::TargetFor(lines));
    return lines.text;
  }
  test_support::ScratchDir dir_;
};

// The MDX is looked for only when no CDX is found, so its tag must not appear.
TEST_F(CdxOnDisk, CdxIsPreferredOverMdx) {
  dir_.Write("T.CDX", CdxBytes({{"FROMCDX", "K"}}));
  dir_.Write("T.MDX", fixtures::MdxBytes({{"FROMMDX", "K"}}, 1));
  EXPECT_EQ(List(dir_ / "T.DBF"), ListingLines({kHeading, "", TagLine("FROMCDX     Key : K"), ""}));
}

TEST_F(CdxOnDisk, MdxIsFoundWithoutRegardToCase) {
  dir_.Write("t.mdx", fixtures::MdxBytes({{"FROMMDX", "K"}}, 1));
  // MDX lines have no space after "Tag :", so TagLine cannot be used here.
  EXPECT_EQ(List(dir_ / "T.DBF"), ListingLines({kHeading, "", "\t\tTag :FROMMDX     Key : K", ""}));
}

// The heading is written only once an index file is open, so the error line stands alone.
TEST_F(CdxOnDisk, NoIndexFileGivesOneLineAndNoHeading) {
  EXPECT_EQ(List(dir_ / "T.DBF"), ListingLines({"\tError Opening index file!"}));
  dir_.MakeDir("U.CDX");  // a directory is no index file
  EXPECT_EQ(List(dir_ / "U.DBF"), ListingLines({"\tError Opening index file!"}));
}

}  // namespace
