// Writers of small DBF, DBT, FPT, CDX and MDX files for the listing tests and
// the fuzz targets. Header-only and free of any test framework.
#ifndef XBFMT_LISTING_TEST_FIXTURES_H_
#define XBFMT_LISTING_TEST_FIXTURES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/line_io.h"
#include "base/line_sink.h"
#include "listing/listing_io.h"
#include "listing/listings.h"
#include "platform/file.h"

namespace fixtures {

inline void PutLe16(std::string& bytes, size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

inline void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

inline void PutText(std::string& bytes, size_t at, std::string_view text) {
  if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), '\0');
  bytes.replace(at, text.size(), text);
}

// ---------------------------------------------------------------- DBF ----

// Visual FoxPro field flags (descriptor byte 18).
inline constexpr uint8_t kSystemField = 0x01;
inline constexpr uint8_t kNullableField = 0x02;
inline constexpr uint8_t kBinaryField = 0x04;
inline constexpr uint8_t kAutoincrementField = 0x0C;

struct Field {
  Field(std::string fieldName, char fieldType, uint8_t fieldLength, uint8_t fieldDecimals = 0,
        uint8_t fieldFlags = 0)
      : name(std::move(fieldName)),
        type(fieldType),
        length(fieldLength),
        decimals(fieldDecimals),
        flags(fieldFlags) {}
  std::string name;
  char type = 'C';
  uint8_t length = 10;
  uint8_t decimals = 0;
  uint8_t flags = 0;
};

// Visual FoxPro table flags (header byte 28).
inline constexpr uint8_t kHasCdx = 0x01;
inline constexpr uint8_t kHasFpt = 0x02;
inline constexpr uint8_t kInDatabase = 0x04;

// Visual FoxPro tables end their descriptors with a database back-link.
inline constexpr size_t kBacklinkBytes = 263;
inline bool IsVisualFoxProVersion(uint8_t version) { return version >= 0x30 && version <= 0x32; }

struct Table {
  uint8_t version = 0x03;
  uint8_t year = 92;
  uint8_t month = 3;
  uint8_t day = 5;
  uint32_t recordCount = 0;
  std::vector<Field> fields;
  bool encrypted = false;
  bool compoundIndex = false;
  // Further bits of byte 28 (kHasFpt, kInDatabase), or'ed with compoundIndex.
  uint8_t flags = 0;
  // 0: computed from the fields.
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  // Blank records and the end-of-file byte after the header.
  bool writeRecords = true;
};

inline uint16_t ComputedRecordLength(const Table& t) {
  unsigned sum = 1;
  for (const Field& f : t.fields) sum += f.length;
  return static_cast<uint16_t>(sum);
}

inline std::string DbfBytes(const Table& t) {
  const size_t backlink = IsVisualFoxProVersion(t.version) ? kBacklinkBytes : 0;
  const uint16_t headerLength =
      t.headerLength ? t.headerLength
                     : static_cast<uint16_t>(32 + 32 * t.fields.size() + 1 + backlink);
  const uint16_t recordLength = t.recordLength ? t.recordLength : ComputedRecordLength(t);
  std::string b(32, '\0');
  b[0] = static_cast<char>(t.version);
  b[1] = static_cast<char>(t.year);
  b[2] = static_cast<char>(t.month);
  b[3] = static_cast<char>(t.day);
  PutLe32(b, 4, t.recordCount);
  PutLe16(b, 8, headerLength);
  PutLe16(b, 10, recordLength);
  b[15] = t.encrypted ? 1 : 0;
  b[28] = static_cast<char>(t.flags | (t.compoundIndex ? 1 : 0));
  uint32_t displacement = 1;
  for (const Field& f : t.fields) {
    std::string d(32, '\0');
    PutText(d, 0, f.name.substr(0, 11));
    d[11] = f.type;
    if (backlink) PutLe32(d, 12, displacement);  // the field's place in the record
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    d[18] = static_cast<char>(f.flags);
    b += d;
    displacement += f.length;
  }
  b += '\x0D';
  if (b.size() < headerLength) b.resize(headerLength, '\0');
  if (t.writeRecords) {
    b.append(static_cast<size_t>(recordLength) * t.recordCount, ' ');
    b += '\x1A';
  }
  return b;
}

// A dBASE III memo file: 512-byte blocks, the next free block number first,
// each memo ended by two 0x1A bytes.
inline std::string DbtBytes(const std::vector<std::string>& memos) {
  std::string b(512, '\0');
  std::string body;
  for (const std::string& m : memos) {
    std::string block = m + "\x1A\x1A";
    block.resize((block.size() + 511) / 512 * 512, '\0');
    body += block;
  }
  PutLe32(b, 0, static_cast<uint32_t>(1 + body.size() / 512));
  return b + body;
}

// A FoxPro memo file: a 512-byte header with the next free block and the
// block size (big-endian), then blocks of type, length and text.
inline std::string FptBytes(const std::vector<std::string>& memos, uint16_t blockSize = 64) {
  std::string b(512, '\0');
  b[6] = static_cast<char>(blockSize >> 8);
  b[7] = static_cast<char>(blockSize & 0xFF);
  for (const std::string& m : memos) {
    std::string block(8, '\0');
    PutBe32(block, 0, 1);
    PutBe32(block, 4, static_cast<uint32_t>(m.size()));
    block += m;
    block.resize((block.size() + blockSize - 1) / blockSize * blockSize, '\0');
    b += block;
  }
  PutBe32(b, 0, static_cast<uint32_t>(b.size() / blockSize));
  return b;
}

// ---------------------------------------------------------------- CDX ----

struct CdxTag {
  CdxTag(std::string tagName, std::string tagKey, std::string tagFilter = "",
         bool isUnique = false, bool isDescending = false)
      : name(std::move(tagName)),
        key(std::move(tagKey)),
        filter(std::move(tagFilter)),
        unique(isUnique),
        descending(isDescending) {}
  std::string name;  // at most 10 characters
  std::string key;
  std::string filter;  // empty: no FOR expression
  bool unique = false;
  bool descending = false;
};

// One node of the tag directory: the tags it holds (indices into the tag
// list, in key order) and its siblings (indices into the node list, -1 for
// none).
struct CdxNode {
  std::vector<int> tags;
  int left = -1;
  int right = -1;
};

struct CdxLayout {
  uint8_t entryBytes = 4;
  uint8_t duplicateBits = 4;
  uint8_t trailingBits = 4;
};

inline constexpr uint32_t kCdxFirstNode = 1024;

inline uint32_t CdxNodeOffset(int node) { return kCdxFirstNode + 512u * static_cast<uint32_t>(node); }

// One tag name as the tag directory stores it: padded with blanks to 10
// characters, sharing `duplicate` leading characters with the name before it
// and dropping its `trailing` blanks; `stored` is what is left.
struct CdxKey {
  unsigned duplicate = 0;
  unsigned trailing = 0;
  std::string stored;
};

inline std::vector<CdxKey> CdxKeys(const std::vector<std::string>& names) {
  std::vector<CdxKey> keys;
  std::string previous;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string padded = names[i].substr(0, 10);
    padded.resize(10, ' ');
    CdxKey key;
    while (key.trailing < 10 && padded[9 - key.trailing] == ' ') ++key.trailing;
    while (i > 0 && key.duplicate < 10 - key.trailing &&
           padded[key.duplicate] == previous[key.duplicate])
      ++key.duplicate;
    key.stored = padded.substr(key.duplicate, 10 - key.duplicate - key.trailing);
    keys.push_back(key);
    previous = padded;
  }
  return keys;
}

// True when the entries and stored keys of `names` fit one leaf node.
inline bool CdxLeafHolds(const std::vector<std::string>& names, const CdxLayout& layout = {}) {
  size_t used = 24 + names.size() * layout.entryBytes;
  for (const CdxKey& key : CdxKeys(names)) used += key.stored.size();
  return used <= 512;
}

// The tag directory's 512-byte leaf node holding `names`, whose tag headers
// lie at `offsets`.
inline std::string CdxLeafNode(const std::vector<std::string>& names,
                               const std::vector<uint32_t>& offsets, int32_t left, int32_t right,
                               uint16_t attributes, const CdxLayout& layout = {}) {
  std::string node(512, '\0');
  const unsigned recordBits = 8u * layout.entryBytes - layout.duplicateBits - layout.trailingBits;
  const uint32_t recordMask = recordBits >= 32 ? 0xFFFFFFFFu : (1u << recordBits) - 1;
  PutLe16(node, 0, attributes);
  PutLe16(node, 2, static_cast<uint16_t>(names.size()));
  PutLe32(node, 4, static_cast<uint32_t>(left));
  PutLe32(node, 8, static_cast<uint32_t>(right));
  PutLe32(node, 14, recordMask);
  node[18] = static_cast<char>((1u << layout.duplicateBits) - 1);
  node[19] = static_cast<char>((1u << layout.trailingBits) - 1);
  node[20] = static_cast<char>(recordBits);
  node[21] = static_cast<char>(layout.duplicateBits);
  node[22] = static_cast<char>(layout.trailingBits);
  node[23] = static_cast<char>(layout.entryBytes);
  size_t keyEnd = 512;
  const std::vector<CdxKey> keys = CdxKeys(names);
  for (size_t i = 0; i < keys.size(); ++i) {
    const CdxKey& key = keys[i];
    keyEnd -= key.stored.size();
    PutText(node, keyEnd, key.stored);
    const uint64_t value = (offsets[i] & recordMask) |
                           (static_cast<uint64_t>(key.duplicate) << recordBits) |
                           (static_cast<uint64_t>(key.trailing) << (recordBits + layout.duplicateBits));
    for (unsigned byte = 0; byte < layout.entryBytes; ++byte)
      node[24 + i * layout.entryBytes + byte] = static_cast<char>((value >> (8 * byte)) & 0xFF);
  }
  PutLe16(node, 12, static_cast<uint16_t>(keyEnd - 24 - names.size() * layout.entryBytes));
  return node;
}

// A 1024-byte CDX tag header.
inline std::string CdxTagHeader(const CdxTag& tag) {
  std::string h(1024, '\0');
  PutLe16(h, 12, 10);
  h[14] = static_cast<char>((tag.unique ? 0x01 : 0) | (tag.filter.empty() ? 0 : 0x08) | 0x60);
  PutLe16(h, 502, tag.descending ? 1 : 0);
  PutLe16(h, 510, static_cast<uint16_t>(tag.key.size() + 1));
  PutText(h, 512, tag.key);
  if (!tag.filter.empty()) {
    PutLe16(h, 506, static_cast<uint16_t>(tag.filter.size() + 1));
    PutText(h, 512 + tag.key.size() + 1, tag.filter);
  }
  return h;
}

// A CDX file: the tag directory's header at 0 (root node offset, key length
// 10), its nodes from offset 1024, then one tag header per tag.
inline std::string CdxBytes(const std::vector<CdxTag>& tags, const std::vector<CdxNode>& nodes,
                            int root = 0, const CdxLayout& layout = {}) {
  std::string b(1024, '\0');
  PutLe32(b, 0, CdxNodeOffset(root));
  PutLe16(b, 12, 10);
  b[14] = static_cast<char>(0xE0);
  const uint32_t firstTagHeader = CdxNodeOffset(static_cast<int>(nodes.size()));
  for (size_t n = 0; n < nodes.size(); ++n) {
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    for (int t : nodes[n].tags) {
      names.push_back(tags[static_cast<size_t>(t)].name);
      offsets.push_back(firstTagHeader + 1024u * static_cast<uint32_t>(t));
    }
    const int32_t left = nodes[n].left < 0 ? -1 : static_cast<int32_t>(CdxNodeOffset(nodes[n].left));
    const int32_t right =
        nodes[n].right < 0 ? -1 : static_cast<int32_t>(CdxNodeOffset(nodes[n].right));
    const uint16_t attributes = static_cast<uint16_t>(static_cast<int>(n) == root ? 3 : 2);
    b += CdxLeafNode(names, offsets, left, right, attributes, layout);
  }
  for (const CdxTag& tag : tags) b += CdxTagHeader(tag);
  return b;
}

// All tags in one node.
inline std::string CdxBytes(const std::vector<CdxTag>& tags, const CdxLayout& layout = {}) {
  CdxNode node;
  for (size_t i = 0; i < tags.size(); ++i) node.tags.push_back(static_cast<int>(i));
  return CdxBytes(tags, {node}, 0, layout);
}

// A CDX file whose tag directory is too large for one node: the tags fill
// leaves in order, each as full as it can be, linked as siblings; an interior
// root (attribute 1) above them holds per leaf its last name, blank-padded to
// the key length 10, the record number 0 and the leaf's offset, big-endian.
inline std::string CdxTreeBytes(const std::vector<CdxTag>& tags) {
  std::vector<CdxNode> leaves;
  std::vector<std::string> names;
  for (size_t i = 0; i < tags.size(); ++i) {
    names.push_back(tags[i].name);
    if (leaves.empty() || !CdxLeafHolds(names)) {
      leaves.push_back({});
      names = {tags[i].name};
    }
    leaves.back().tags.push_back(static_cast<int>(i));
  }
  // Node 0 is the root; leaf k is node k + 1.
  std::vector<CdxNode> nodes = {{}};
  for (size_t k = 0; k < leaves.size(); ++k) {
    leaves[k].left = k == 0 ? -1 : static_cast<int>(k);
    leaves[k].right = k + 1 == leaves.size() ? -1 : static_cast<int>(k + 2);
    nodes.push_back(leaves[k]);
  }
  std::string b = CdxBytes(tags, nodes);
  std::string root(512, '\0');
  PutLe16(root, 0, 1);
  PutLe16(root, 2, static_cast<uint16_t>(leaves.size()));
  PutLe32(root, 4, 0xFFFFFFFFu);
  PutLe32(root, 8, 0xFFFFFFFFu);
  for (size_t k = 0; k < leaves.size(); ++k) {
    const size_t entry = 12 + 18 * k;
    std::string key = tags[static_cast<size_t>(leaves[k].tags.back())].name.substr(0, 10);
    key.resize(10, ' ');
    PutText(root, entry, key);
    PutBe32(root, entry + 14, CdxNodeOffset(static_cast<int>(k + 1)));
  }
  b.replace(CdxNodeOffset(0), 512, root);
  return b;
}

// ---------------------------------------------------------------- MDX ----

struct MdxTag {
  MdxTag(std::string tagName, std::string tagKey, uint8_t leftSlot = 0, uint8_t rightSlot = 0)
      : name(std::move(tagName)), key(std::move(tagKey)), left(leftSlot), right(rightSlot) {}
  std::string name;  // at most 10 characters
  std::string key;
  std::string filter;
  bool descending = false;
  bool unique = false;
  bool damaged = false;
  bool encrypted = false;
  uint8_t left = 0;   // slot numbers, 0 for none
  uint8_t right = 0;
};

inline constexpr uint32_t kMdxFirstTagPage = 4;  // after the header and the tag table

// Offset of the slot of tag number `slot` (1 to 47).
inline size_t MdxSlotOffset(int slot) { return 512 + 32 * static_cast<size_t>(slot); }

// An MDX file: header (version byte), the 48-slot tag table at 512 (slot k
// describes tags[k - 1]; slot 0's byte 17 names the root), then the tag
// headers, 1024 bytes each.
inline std::string MdxBytes(const std::vector<MdxTag>& tags, uint8_t root, uint8_t version = 2) {
  std::string b(2048, '\0');
  b[0] = static_cast<char>(version);
  b[25] = 48;
  b[26] = 32;
  b[MdxSlotOffset(0) + 17] = static_cast<char>(root);
  for (size_t i = 0; i < tags.size(); ++i) {
    const MdxTag& tag = tags[i];
    const size_t slot = MdxSlotOffset(static_cast<int>(i + 1));
    const uint32_t page = kMdxFirstTagPage + 2 * static_cast<uint32_t>(i);
    PutLe32(b, slot, page);
    PutText(b, slot + 4, tag.name.substr(0, 10));
    b[slot + 16] = static_cast<char>(tag.left);
    b[slot + 17] = static_cast<char>(tag.right);
    std::string h(1024, '\0');
    h[8] = static_cast<char>(tag.descending ? 0x08 : 0);
    h[21] = tag.encrypted ? 1 : 0;
    h[22] = tag.damaged ? 1 : 0;
    h[23] = tag.unique ? 0x40 : 0;
    PutText(h, 24, tag.key);
    PutText(h, 762, tag.filter);
    b += h;
  }
  return b;
}

// ------------------------------------------------------------ helpers ----

// The prefix the listing tests write with; each test starts from "*|".
inline char ListingPrefix[3] = "*|";
inline void ResetListingOptions() { std::strcpy(ListingPrefix, "*|"); }

// Collects listing lines, each ended by a line feed.
class CollectedLines : public LineSink {
 public:
  void Line(std::string_view line) override {
    text.append(line);
    text += '\n';
  }
  std::string text;
};

inline listing::ListingTarget TargetFor(LineSink& sink, listing::ListingHost* host = nullptr,
                                        const listing::ListingSettings& settings = {}) {
  return listing::ListingTarget{sink, std::string_view(ListingPrefix, 2), host, settings};
}

// Listing lines: `prefix` and each text, each ended by a line feed.
inline std::string ListingLines(const std::vector<std::string>& texts,
                                const std::string& prefix = "*|") {
  std::string out;
  for (const std::string& t : texts) out += prefix + t + "\n";
  return out;
}

// Lines written by `write`.
template <typename Write>
std::string CaptureListing(Write&& write) {
  CollectedLines lines;
  const listing::ListingTarget target = TargetFor(lines);
  listing::ListingWriter out(target);
  write(out);
  return lines.text;
}

inline std::string ListIndex(const std::string& bytes, bool isMdx) {
  listing::MemoryBytes index(bytes);
  return CaptureListing([&](listing::ListingWriter& out) { ListIndexBytes(index, isMdx, out); });
}

// Companions of a table held in memory: a memo size and index bytes.
class MemoryCompanions : public TableCompanions {
 public:
  uint64_t memoSize = 0;
  std::string index;
  bool indexIsMdx = false;
  bool hasIndex = true;
  uint64_t MemoSize(uint8_t) override { return memoSize; }
  void ListIndex(listing::ListingWriter& out) override {
    if (!hasIndex) {
      out.Line("\tError Opening index file!");
      return;
    }
    listing::MemoryBytes bytes(index);
    ListIndexBytes(bytes, indexIsMdx, out);
  }
};

inline std::string ListTableFrom(const std::string& bytes, std::string_view name,
                                 MemoryCompanions& companions,
                                 const listing::ListingSettings& settings = {}) {
  listing::MemoryBytes table(bytes);
  return CaptureListing([&](listing::ListingWriter& out) {
    ListTableBytes(table, name, companions, out, settings);
  });
}

}  // namespace fixtures

#endif  // XBFMT_LISTING_TEST_FIXTURES_H_
