// The tags of a FoxPro compound index (CDX), read from its tag directory, and
// the search for the compound index beside a table.
#include <cstring>
#include <set>
#include <string>

#include "listing/listing_io.h"
#include "listing/listings.h"
#include "platform/file.h"
#include "platform/platform.h"

using listing::ByteReader;
using listing::Le16;
using listing::Le32;
using listing::ListingWriter;

namespace {

constexpr size_t kFileHeaderBytes = 1024;
constexpr size_t kNodeBytes = 512;
constexpr size_t kTagHeaderBytes = 1024;
constexpr size_t kEntriesStart = 24;
constexpr int kTagNameLength = 10;
constexpr size_t kExpressionPool = 512;
// Interior nodes of a directory too large for one node: entries of key,
// record number and child offset (both big-endian) from offset 12.
constexpr size_t kInteriorEntriesStart = 12;
constexpr unsigned kRootAttribute = 0x01;
constexpr unsigned kLeafAttribute = 0x02;
// No real tag directory is deeper than this.
constexpr int kMaxDepth = 16;

uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

int32_t SiblingOffset(const unsigned char* node, size_t at) {
  return static_cast<int32_t>(Le32(node + at));
}

// Writes the line of the tag whose header lies at `offset`.
bool ListCdxTag(const char* name, uint32_t offset, ByteReader& file, ListingWriter& out) {
  unsigned char intNode[kTagHeaderBytes];
  if (!file.ReadExact(offset, intNode, sizeof intNode)) return false;
  std::string_view key;
  std::string_view filter;
  const unsigned options = intNode[14];
  const bool hasFilter = (options & 0x08) != 0;
  if (!listing::TerminatedText(intNode, sizeof intNode, kExpressionPool, key)) return false;
  if (hasFilter && !listing::TerminatedText(intNode, sizeof intNode,
                                            kExpressionPool + Le16(intNode + 510), filter))
    return false;

  std::string& line = out.Begin();
  line += "\t\tTag : ";
  listing::AppendPadded(line, listing::UpToNul(name, kTagNameLength), kTagNameLength);
  line += "  Key : ";
  listing::AppendForeign(line, key);
  if (Le16(intNode + 502) != 0) line += " DESCENDING";
  if (options & 0x01) line += " UNIQUE";
  if (hasFilter) {
    line += " FOR ";
    listing::AppendForeign(line, filter);
  }
  out.End();
  return true;
}

// True when the node is walked down as an interior node. The root must say
// so plainly (root, not leaf): a root marked neither way, as hand-made and
// older files have it, is read with the leaf layout. Below the root every
// node not marked leaf is interior.
bool IsInterior(const unsigned char* node, bool isRoot) {
  const unsigned attributes = Le16(node);
  if (isRoot) return (attributes & (kRootAttribute | kLeafAttribute)) == kRootAttribute;
  return (attributes & kLeafAttribute) == 0;
}

// Follows the first child of interior nodes down to the leftmost leaf.
bool FindLeftmostLeaf(uint32_t& offset, ByteReader& file, size_t keyLength) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    unsigned char node[kNodeBytes];
    if (!file.ReadExact(offset, node, sizeof node)) return false;
    if (!IsInterior(node, depth == 0)) return true;
    const size_t entryEnd = kInteriorEntriesStart + keyLength + 8;
    if (static_cast<int16_t>(Le16(node + 2)) <= 0 || entryEnd > kNodeBytes) return false;
    offset = Be32(node + kInteriorEntriesStart + keyLength + 4);
  }
  return false;
}

}  // namespace

bool ListCdxLeaf(const unsigned char* node, ByteReader& file, ListingWriter& out) {
  const int keyCount = static_cast<int16_t>(Le16(node + 2));
  if (keyCount > 0) {
    const uint32_t recordMask = Le32(node + 14);
    const unsigned duplicateMask = node[18];
    const unsigned trailingMask = node[19];
    const unsigned duplicateBits = node[21];
    const unsigned trailingBits = node[22];
    const size_t entryBytes = node[23];
    const size_t entriesEnd = kEntriesStart + static_cast<size_t>(keyCount) * entryBytes;
    if (entryBytes < 2 || trailingBits > 8 || duplicateBits + trailingBits > 16 ||
        entriesEnd > kNodeBytes)
      return false;

    char name[kTagNameLength + 1] = {};
    size_t keyPosition = kNodeBytes;
    for (int i = 0; i < keyCount; ++i) {
      const unsigned char* entry = node + kEntriesStart + static_cast<size_t>(i) * entryBytes;
      const unsigned last = entry[entryBytes - 1];
      const unsigned beforeLast = entry[entryBytes - 2];
      const unsigned trailing = (last >> (8 - trailingBits)) & trailingMask;
      const unsigned duplicate =
          (((last << 8) | beforeLast) >> (16 - trailingBits - duplicateBits)) & duplicateMask;
      if (duplicate + trailing > static_cast<unsigned>(kTagNameLength)) return false;
      // The record number takes four bytes even from a shorter entry; bytes
      // past the node count as zero (the mask drops them anyway).
      unsigned char number[4] = {};
      const size_t entryStart = static_cast<size_t>(entry - node);
      std::memcpy(number, entry, kNodeBytes - entryStart < 4 ? kNodeBytes - entryStart : 4);
      const uint32_t tagOffset = Le32(number) & recordMask;

      const size_t stored = kTagNameLength - duplicate - trailing;
      if (keyPosition < entriesEnd + stored) return false;
      keyPosition -= stored;
      size_t copied = 0;
      while (copied < stored && node[keyPosition + copied] != 0) {
        name[duplicate + copied] = static_cast<char>(node[keyPosition + copied]);
        ++copied;
      }
      for (; copied < stored; ++copied) name[duplicate + copied] = '\0';
      name[kTagNameLength - trailing] = '\0';

      if (!ListCdxTag(name, tagOffset, file, out)) return false;
    }
  }
  out.Line("");
  return true;
}

bool ListCdxNodes(uint32_t nodeOffset, ByteReader& file, bool followRight, bool followLeft,
                  ListingWriter& out) {
  // Every node is listed once; a sibling chain that comes back to a listed
  // node is damaged. The directory cannot have more nodes than fit the file.
  std::set<uint32_t> listed;
  const uint64_t maxNodes = file.Size() / kNodeBytes;
  unsigned char exNode[kNodeBytes];

  auto listNode = [&](uint32_t offset, int32_t& left, int32_t& right) {
    if (listed.size() >= maxNodes || !listed.insert(offset).second) return false;
    if (!file.ReadExact(offset, exNode, sizeof exNode)) return false;
    if (!ListCdxLeaf(exNode, file, out)) return false;
    left = SiblingOffset(exNode, 4);
    right = SiblingOffset(exNode, 8);
    return true;
  };

  int32_t left = -1;
  int32_t right = -1;
  if (!listNode(nodeOffset, left, right)) return false;
  if (followLeft) {
    int32_t next = left;
    while (next > 0) {
      int32_t ignored;
      if (!listNode(static_cast<uint32_t>(next), next, ignored)) return false;
    }
  }
  if (followRight) {
    int32_t next = right;
    while (next > 0) {
      int32_t ignored;
      if (!listNode(static_cast<uint32_t>(next), ignored, next)) return false;
    }
  }
  return true;
}

bool ListCdxIndex(ByteReader& file, ListingWriter& out) {
  unsigned char header[kFileHeaderBytes];
  if (!file.ReadExact(0, header, sizeof header)) return false;
  uint32_t root = Le32(header);
  const size_t keyLength = Le16(header + 12);
  if (!FindLeftmostLeaf(root, file, keyLength)) return false;
  return ListCdxNodes(root, file, true, true, out);
}

void ListIndexBytes(ByteReader& index, bool isMdx, ListingWriter& out) {
  out.Line("\tCompound Index Information");
  out.Line("");
  if (isMdx) {
    ListMdxTags(index, out);
  } else if (!ListCdxIndex(index, out)) {
    out.Line(kIndexReadError);
  }
}

void ListCompoundIndex(const std::string& tablePath, const listing::ListingTarget& target) {
  ListingWriter out(target);
  std::string found;
  bool isMdx = false;
  if (!platform::FindPathNoCase(listing::ReplaceExtension(tablePath, ".CDX"), found)) {
    isMdx = true;
    if (!platform::FindPathNoCase(listing::ReplaceExtension(tablePath, ".MDX"), found)) {
      out.Line("\tError Opening index file!");
      return;
    }
  }
  platform::FileReader file;
  if (!listing::OpenListedFile(found, file, target.host)) {
    out.Line("\tError Opening index file!");
    return;
  }
  listing::FileBytes bytes(file);
  ListIndexBytes(bytes, isMdx, out);
  file.Close();
}
