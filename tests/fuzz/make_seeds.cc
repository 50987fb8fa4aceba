// Writes the generated fuzz seeds: tables, CDX and MDX files built with the
// listing fixtures, and rewrite inputs from the xBase program generator.
// Built with the fuzz targets; run from the checkout as
//   build-fuzz/make_seeds tests/fuzz
// The hand-written seeds beside them are not touched.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../xbase_generator.h"
#include "listing/test_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::CdxBytes;
using fixtures::CdxLayout;
using fixtures::CdxNode;
using fixtures::CdxTag;
using fixtures::DbfBytes;
using fixtures::Field;
using fixtures::MdxBytes;
using fixtures::MdxTag;
using fixtures::Table;

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

void TableSeeds(const fs::path& dir) {
  // The table target reads one byte of memo size before the table.
  const std::vector<Field> fields = {{"NAME", 'C', 30},   {"BALANCE", 'N', 12, 2},
                                     {"JOINED", 'D', 8},  {"ACTIVE", 'L', 1},
                                     {"NOTES", 'M', 10},  {"RATE", 'F', 8, 3},
                                     {"PHOTO", 'G', 10},  {"ODD", 'Z', 4}};
  Table plain;
  plain.fields = {fields[0], fields[1], fields[2]};
  plain.recordCount = 3;
  Write(dir, "plain", std::string(1, '\0') + DbfBytes(plain));

  Table memo = plain;
  memo.version = 0x83;
  memo.fields = fields;
  memo.recordCount = 1;
  Write(dir, "dbase3_memo", std::string(1, '\x90') + DbfBytes(memo));
  memo.version = 0x8B;
  memo.encrypted = true;
  memo.compoundIndex = true;
  Write(dir, "dbase4_encrypted_index", std::string(1, '\xF0') + DbfBytes(memo));
  memo.version = 0xF5;
  memo.encrypted = false;
  Write(dir, "foxpro_index", std::string(1, '\x50') + DbfBytes(memo));

  Table unknown = plain;
  unknown.version = 0x30;
  Write(dir, "unknown_version", std::string(1, '\0') + DbfBytes(unknown));

  // A Visual FoxPro table of every new field type, with field flags and the
  // null flags, a memo file and a compound index.
  Table vfp;
  vfp.version = 0x31;
  vfp.flags = fixtures::kHasFpt;
  vfp.compoundIndex = true;
  vfp.recordCount = 2;
  vfp.fields = {{"ID", 'I', 4, 0, fixtures::kAutoincrementField},
                {"PRICE", 'Y', 8, 4},
                {"STAMP", 'T', 8, 0, fixtures::kNullableField},
                {"RATIO", 'B', 8, 2},
                {"NAME", 'V', 20, 0, fixtures::kNullableField},
                {"CODE", 'Q', 10, 0, fixtures::kBinaryField},
                {"PHOTO", 'W', 4},
                {"_NullFlags", '0', 1, 0, fixtures::kSystemField | fixtures::kBinaryField}};
  Write(dir, "visual_foxpro", std::string(1, '\x50') + DbfBytes(vfp));

  Table overlong = plain;
  overlong.recordLength = 2000;  // more than the fields add up to
  overlong.writeRecords = false;
  Write(dir, "record_length_past_fields", std::string(1, '\0') + DbfBytes(overlong));
  Table zero = plain;
  zero.recordLength = 1;
  Write(dir, "record_length_one", std::string(1, '\0') + DbfBytes(zero));
  Table zeroFields = plain;
  zeroFields.fields = {{"EMPTY", 'C', 0}, {"TINY", 'C', 1}};
  zeroFields.recordLength = 40;
  Write(dir, "zero_length_fields", std::string(1, '\0') + DbfBytes(zeroFields));

  std::string cut = DbfBytes(memo);
  cut.resize(50);
  Write(dir, "truncated", std::string(1, '\0') + cut);
  Write(dir, "header_only", std::string(1, '\0') + DbfBytes(plain).substr(0, 29));
}

void CdxSeeds(const fs::path& dir) {
  const std::vector<CdxTag> tags = {{"CUSTNO", "CUSTNO", "", true},
                                    {"CUSTNAME", "UPPER(NAME)"},
                                    {"CUSTZIP", "ZIP+STR(BALANCE,12,2)", "ACTIVE", false, true},
                                    {"BALANCE", "BALANCE", "BALANCE > 0", true, true},
                                    {"A", "A"}};
  Write(dir, "one_node", CdxBytes(tags));
  Write(dir, "empty", CdxBytes({}));
  CdxLayout wide;
  wide.entryBytes = 6;
  wide.duplicateBits = 5;
  wide.trailingBits = 5;
  Write(dir, "wide_entries", CdxBytes(tags, wide));
  // Root in the middle, one sibling on each side.
  Write(dir, "siblings", CdxBytes(tags, {{{0, 1}, -1, 1}, {{2}, 0, 2}, {{3, 4}, 1, -1}}, 1));
  // A right-sibling chain that leads back to the root.
  Write(dir, "sibling_loop", CdxBytes(tags, {{{0}, -1, 1}, {{1}, 0, 0}}, 0));
  // An interior root over two leaves, and a root marked neither root nor leaf.
  std::vector<CdxTag> many;
  for (int i = 0; i < 45; ++i)
    many.push_back({"T" + std::to_string(100 + i).substr(1) + "KEYNAME", "K"});
  Write(dir, "interior_root", fixtures::CdxTreeBytes(many));
  std::string unmarked = CdxBytes(tags);
  fixtures::PutLe16(unmarked, fixtures::kCdxFirstNode, 0);
  Write(dir, "unmarked_root", unmarked);
  std::string cut = CdxBytes(tags);
  cut.resize(1024 + 300);
  Write(dir, "truncated_node", cut);
}

void MdxSeeds(const fs::path& dir) {
  std::vector<MdxTag> tags = {{"NAME", "UPPER(NAME)", 2, 3}, {"CITY", "CITY"},
                              {"ZIP", "ZIP", 0, 4},          {"BALANCE", "BALANCE"}};
  tags[1].descending = true;
  tags[2].unique = true;
  tags[2].filter = "ACTIVE";
  tags[3].damaged = true;
  tags[3].encrypted = true;
  Write(dir, "tree", MdxBytes(tags, 1));
  Write(dir, "no_root", MdxBytes(tags, 0));
  Write(dir, "bad_version", MdxBytes(tags, 1, 3));
  std::vector<MdxTag> loop = {{"A", "A", 0, 2}, {"B", "B", 0, 1}};
  Write(dir, "right_loop", MdxBytes(loop, 1));
  std::vector<MdxTag> leftLoop = {{"A", "A", 2, 0}, {"B", "B", 1, 0}};
  Write(dir, "left_loop", MdxBytes(leftLoop, 1));
  std::vector<MdxTag> outside = {{"A", "A", 60, 200}};
  Write(dir, "slot_out_of_range", MdxBytes(outside, 1));
  std::string cut = MdxBytes(tags, 1);
  cut.resize(700);
  Write(dir, "short_tag_table", cut);
}

void RewriteSeeds(const fs::path& dir) {
  // Each seed: a line of switches, then a generated program.
  const char* const switches[] = {"",          "/S3FC",     "/G",  "/GF",          "/D",
                                  "/M",        "/KUVL",     "/XU", "/A'=+'B'-*'D", "/R/#+",
                                  "/IT2/M8:40:4:12"};
  int n = 0;
  for (const char* words : switches) {
    xbase::Generator generator(1000 + static_cast<unsigned>(n));
    xbase::GeneratorSettings settings;
    settings.maxLongLine = 3000;
    settings.procedures = 2;
    Write(dir, "generated_" + std::to_string(n++), std::string(words) + "\n" +
                                                       generator.Program(settings));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <tests/fuzz directory>\n", argv[0]);
    return 1;
  }
  const fs::path root = argv[1];
  TableSeeds(root / "table");
  CdxSeeds(root / "cdx");
  MdxSeeds(root / "mdx");
  RewriteSeeds(root / "rewrite");
  return 0;
}
