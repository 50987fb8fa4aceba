// The tags of a dBASE IV multiple index (MDX), in the order of its tag tree.
#include <cstring>
#include <string>

#include "listing/listing_io.h"
#include "listing/listings.h"

using listing::ByteReader;
using listing::ListingWriter;

namespace {

constexpr size_t kHeaderBytes = 512;
constexpr int kSlots = 48;
constexpr size_t kSlotBytes = 32;
constexpr uint64_t kTagTableOffset = 512;
constexpr size_t kTagHeaderBytes = 1024;
constexpr uint64_t kPageBytes = 512;
constexpr int kMaxVisits = 48;
constexpr size_t kKeyExpression = 24;
constexpr size_t kForExpression = 762;

// One walk of the tag tree.
struct MdxWalk {
  const unsigned char* table;  // the 48 slots
  ByteReader& file;
  ListingWriter& out;
  int TagVisits = 0;
  // Left threads followed on the way to the current slot: a valid tree has
  // fewer than kSlots, a loop among left threads would never end.
  int leftDepth = 0;
  bool failed = false;  // a damaged part ended the walk
  bool overrun = false;  // more visits than slots: the walk ends, said once
};

void Fail(MdxWalk& walk, std::string_view line) {
  walk.out.Line(line);
  walk.failed = true;
}

// Writes the line of the tag in `slot`; false when its header is damaged.
bool ListMdxTag(const unsigned char* slot, MdxWalk& walk) {
  unsigned char header[kTagHeaderBytes];
  const uint64_t offset = static_cast<uint64_t>(listing::Le32(slot)) * kPageBytes;
  if (!walk.file.ReadExact(offset, header, sizeof header)) return false;
  std::string_view key;
  std::string_view filter;
  const bool hasFilter = header[kForExpression] != 0;
  if (!listing::TerminatedText(header, sizeof header, kKeyExpression, key)) return false;
  if (hasFilter && !listing::TerminatedText(header, sizeof header, kForExpression, filter))
    return false;

  std::string& line = walk.out.Begin();
  line += "\t\tTag :";
  listing::AppendPadded(line, listing::UpToNul(reinterpret_cast<const char*>(slot) + 4, 11), 10);
  line += "  Key : ";
  listing::AppendForeign(line, key);
  if (header[8] & 0x08) line += " DESCENDING";
  if (header[22]) line += " Damaged!";
  if (header[21]) line += " Encrypted!";
  if (header[23]) line += " UNIQUE";
  if (hasFilter) {
    line += " FOR ";
    listing::AppendForeign(line, filter);
  }
  walk.out.End();
  return true;
}

// Lists the subtree of slot `k`: its left thread, the tag itself, its right
// thread.
void ListMdxTagTree(int k, MdxWalk& walk) {
  if (walk.failed || walk.overrun || k == 0) return;
  if (k >= kSlots || walk.leftDepth >= kMaxVisits) {
    Fail(walk, kTreeError);
    return;
  }
  const unsigned char* slot = walk.table + kSlotBytes * static_cast<size_t>(k);
  ++walk.leftDepth;
  ListMdxTagTree(slot[16], walk);
  --walk.leftDepth;
  if (walk.failed || walk.overrun) return;
  if (++walk.TagVisits > kMaxVisits) {
    walk.out.Line(kTreeError);
    walk.overrun = true;
    return;
  }
  if (!ListMdxTag(slot, walk)) {
    Fail(walk, kIndexReadError);
    return;
  }
  ListMdxTagTree(slot[17], walk);
}

}  // namespace

void ListMdxTags(ByteReader& file, ListingWriter& out) {
  unsigned char header[kHeaderBytes];
  unsigned char table[kSlots * kSlotBytes];
  std::memset(table, 0, sizeof table);
  if (file.ReadAt(0, header, sizeof header) == 0) {
    out.Line(kIndexReadError);
    return;
  }
  if (header[0] != 2) {
    out.Line("\tInvalid MDX Version!");
    return;
  }
  file.ReadAt(kTagTableOffset, table, sizeof table);
  MdxWalk walk{table, file, out};
  ListMdxTagTree(table[17], walk);
  if (!walk.failed) out.Line("");
}
