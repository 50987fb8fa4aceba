// The tables and indexes of the golden case list_structure_index are made by
// the fixture writers. This test keeps the committed files equal to what the
// writers make; XBFMT_WRITE_FIXTURES=1 rewrites them.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/test_fixtures.h"

namespace {

using fixtures::CdxNode;
using fixtures::CdxTag;
using fixtures::Field;
using fixtures::MdxTag;
using fixtures::Table;

struct FixtureFile {
  std::string name;
  std::string bytes;
};

Table IndexedTable(uint8_t version, std::vector<Field> fields, uint32_t records) {
  Table t;
  t.version = version;
  t.compoundIndex = true;
  t.fields = std::move(fields);
  t.recordCount = records;
  return t;
}

std::vector<FixtureFile> IndexCaseFiles() {
  std::vector<FixtureFile> files;

  // A CDX whose tag directory spans a root node, two left siblings and a
  // right sibling; the names share prefixes; one tag has every flag.
  const std::vector<CdxTag> customerTags = {
      {"CUSTNAME", "UPPER(CUSTNAME)"},
      {"CUSTNO", "CUSTNO", "", true},
      {"CITY", "CITY"},
      {"ACTIVE", "CUSTNO", "!DELETED()", true, true},
      {"UPCITY", "UPPER(CITY)"},
  };
  const std::vector<CdxNode> customerNodes = {
      {{0, 1}, 1, 3},  // root
      {{2}, 2, 0},
      {{3}, -1, 1},
      {{4}, 0, -1},
  };
  files.push_back({"customer.dbf", fixtures::DbfBytes(IndexedTable(
                                       0x03,
                                       {{"CUSTNO", 'N', 6}, {"CUSTNAME", 'C', 30},
                                        {"CITY", 'C', 20}},
                                       10))});
  files.push_back({"CUSTOMER.CDX", fixtures::CdxBytes(customerTags, customerNodes)});

  // An MDX tag tree: root slot 2, slot 1 on its left thread, slot 3 on its
  // right, slot 4 on the left thread of slot 3. No memo file lies beside it.
  std::vector<MdxTag> orderTags = {
      {"AMOUNT", "AMOUNT"},
      {"CUSTNO", "CUSTNO", 1, 3},
      {"ORDERNO", "ORDERNO", 4, 0},
      {"ORDDATE", "DTOS(ORDDATE)"},
  };
  orderTags[0].descending = true;
  orderTags[0].filter = "AMOUNT>0";
  orderTags[1].damaged = true;
  orderTags[2].unique = true;
  files.push_back({"orders.dbf", fixtures::DbfBytes(IndexedTable(
                                     0x8B,
                                     {{"ORDERNO", 'C', 8}, {"ORDDATE", 'D', 8},
                                      {"AMOUNT", 'N', 10, 2}, {"NOTE", 'M', 10}},
                                     4))});
  files.push_back({"Orders.mdx", fixtures::MdxBytes(orderTags, 2)});

  // Both index kinds beside one table: the CDX wins.
  files.push_back(
      {"both.dbf", fixtures::DbfBytes(IndexedTable(0x03, {{"ID", 'N', 4}}, 0))});
  files.push_back({"both.cdx", fixtures::CdxBytes({{"FROMCDX", "ID"}})});
  files.push_back({"both.mdx", fixtures::MdxBytes({{"FROMMDX", "ID"}}, 1)});

  // No index beside a FoxPro table with its memo file.
  files.push_back(
      {"noindex.dbf", fixtures::DbfBytes(IndexedTable(0xF5, {{"TEXT", 'M', 10}}, 1))});
  files.push_back({"NOINDEX.FPT", fixtures::FptBytes({"one memo"})});

  files.push_back({"badver.dbf", fixtures::DbfBytes(IndexedTable(0x03, {{"ID", 'N', 4}}, 0))});
  files.push_back({"badver.mdx", fixtures::MdxBytes({{"ID", "ID"}}, 1, 1)});

  // Right threads that loop.
  files.push_back({"loop.dbf", fixtures::DbfBytes(IndexedTable(0x03, {{"ID", 'N', 4}}, 0))});
  files.push_back({"loop.mdx", fixtures::MdxBytes({{"A", "ID", 0, 2}, {"B", "ID", 0, 1}}, 1)});

  // A CDX node whose key count runs past its 512 bytes.
  std::string broken = fixtures::CdxBytes({{"ID", "ID"}});
  fixtures::PutLe16(broken, fixtures::kCdxFirstNode + 2, 200);
  files.push_back({"broken.dbf", fixtures::DbfBytes(IndexedTable(0x03, {{"ID", 'N', 4}}, 0))});
  files.push_back({"broken.cdx", broken});

  // A table cut short inside its header.
  files.push_back({"short.dbf", fixtures::DbfBytes(IndexedTable(0x03, {{"ID", 'N', 4}}, 0))
                                    .substr(0, 20)});
  return files;
}

// Visual FoxPro tables of each version byte: with and without the memo and
// compound index flags, a hidden _NullFlags field, nullable and
// autoincrement fields and every type letter they add.
std::vector<FixtureFile> VfpCaseFiles() {
  std::vector<FixtureFile> files;
  Table items = IndexedTable(0x30,
                             {{"ITEMNO", 'I', 4, 0, 0x0C},
                              {"PRICE", 'Y', 8},
                              {"ADDED", 'T', 8, 0, 0x02},
                              {"WEIGHT", 'B', 8, 2},
                              {"NOTES", 'M', 4, 0, 0x02},
                              {"_NullFlags", '0', 1, 0, 0x05}},
                             3);
  items.flags = fixtures::kHasFpt;
  files.push_back({"items.dbf", fixtures::DbfBytes(items)});
  files.push_back({"ITEMS.FPT", fixtures::FptBytes({"first", "second"})});
  files.push_back({"ITEMS.CDX", fixtures::CdxBytes({{"ITEMNO", "ITEMNO"}, {"ADDED", "TTOC(ADDED,1)"}})});

  Table counters = IndexedTable(0x31, {{"ID", 'I', 4, 0, 0x0C}, {"NAME", 'C', 20}}, 0);
  counters.compoundIndex = false;
  files.push_back({"counters.dbf", fixtures::DbfBytes(counters)});

  Table blobs = IndexedTable(0x32,
                             {{"CODE", 'V', 10, 0, 0x02},
                              {"RAW", 'Q', 16, 0, 0x06},
                              {"PICTURE", 'W', 4, 0, 0x04},
                              {"_NullFlags", '0', 1, 0, 0x05}},
                             1);
  blobs.flags = fixtures::kHasFpt | fixtures::kInDatabase;
  files.push_back({"blobs.dbf", fixtures::DbfBytes(blobs)});
  files.push_back({"BLOBS.FPT", fixtures::FptBytes({"x"})});
  files.push_back({"BLOBS.CDX", fixtures::CdxBytes({{"CODE", "CODE"}})});
  return files;
}

// Keeps the committed files of golden case `name` equal to `files`.
void ExpectCaseFilesCurrent(const std::string& name, const std::vector<FixtureFile>& files) {
  const std::string dir = std::string(XBFMT_SOURCE_DIR) + "/tests/golden/" + name + "/";
  const char* write = std::getenv("XBFMT_WRITE_FIXTURES");
  for (const FixtureFile& f : files) {
    if (write && std::string(write) == "1") {
      std::ofstream(dir + f.name, std::ios::binary) << f.bytes;
    }
    std::ifstream in(dir + f.name, std::ios::binary);
    std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(committed == f.bytes) << name << "/" << f.name << " differs from its fixture writer";
  }
}

TEST(FixtureFiles, VfpCaseFilesAreCurrent) {
  // The same tables once under --dialect=vfp, once without it.
  ExpectCaseFilesCurrent("list_structure_vfp", VfpCaseFiles());
  ExpectCaseFilesCurrent("list_structure_vfp_classic", VfpCaseFiles());
}

TEST(FixtureFiles, IndexCaseFilesAreCurrent) {
  const std::string dir = std::string(XBFMT_SOURCE_DIR) + "/tests/golden/list_structure_index/";
  const char* write = std::getenv("XBFMT_WRITE_FIXTURES");
  for (const FixtureFile& f : IndexCaseFiles()) {
    if (write && std::string(write) == "1") {
      std::ofstream(dir + f.name, std::ios::binary) << f.bytes;
    }
    std::ifstream in(dir + f.name, std::ios::binary);
    std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(committed == f.bytes) << f.name << " differs from its fixture writer";
  }
}

}  // namespace
