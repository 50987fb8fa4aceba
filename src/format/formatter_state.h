// What the line loop keeps between the lines of one text, shared by the
// sequential loop and the one that spreads a large text over threads.
#ifndef XBFMT_FORMAT_FORMATTER_STATE_H_
#define XBFMT_FORMAT_FORMATTER_STATE_H_

#include <array>
#include <cstdint>

#include "format/classify.h"
#include "format/formatter.h"

namespace format_detail {

// A dialect's open blocks: the level of each opening line, so that its
// closing line goes back there. Blocks opened past the last entry are only
// counted; their closing lines take the level down by their amount.
class OpenBlocks {
 public:
  int depth() const { return depth_ + (overflow_ > 0 ? 1 : 0); }
  void Push(int16_t level) {
    if (depth_ < kSize && overflow_ == 0) {
      levels_[static_cast<size_t>(depth_++)] = level;
    } else if (overflow_ < INT32_MAX) {
      ++overflow_;
    }
  }
  // The opening level of the innermost block, which closes; false when none
  // is known.
  bool Pop(int16_t& level) {
    if (overflow_ > 0) {
      --overflow_;
      return false;
    }
    if (depth_ == 0) return false;
    level = levels_[static_cast<size_t>(--depth_)];
    return true;
  }
  // Closes every block opened after the first `depth`.
  void Truncate(int depth) {
    if (depth < depth_) {
      depth_ = depth < 0 ? 0 : depth;
      overflow_ = 0;
    } else if (depth == depth_) {
      overflow_ = 0;
    }
  }

 private:
  static constexpr int kSize = 256;
  std::array<int16_t, kSize> levels_{};
  int depth_ = 0;
  int32_t overflow_ = 0;
};


}  // namespace format_detail

// Per-text state of the line loop.
struct Formatter::FileState {
  int16_t indentLevel = 0;
  bool inTextBlock = false;
  int64_t textStartLine = 0;
  bool inSelect = false;
  int16_t selectLevel = 0;
  bool inProcedure = false;
  bool listingMayStand = false;  // the line before is a directive or a listing's
  bool commentGoesOn = false;    // the line before is a comment that ends in ';'

  // Only a dialect uses these.
  format_detail::OpenBlocks blocks;
  int selectDepth = 0;
  bool inBlockComment = false;  // inside a "/* */" comment begun on an earlier line
  bool inDump = false;          // between "#pragma BEGINDUMP" and "#pragma ENDDUMP"
  bool inClass = false;
  int16_t classLevel = 0;       // the class line's level
  int classDepth = 0;           // open blocks, the class's included
  int16_t procedureLevel = 0;   // the last procedure line's level
  int procedureDepth = 0;       // open blocks before that line
};

inline bool Formatter::DirectiveToRun(const FileState& state) const {
  return line_.cls.Has(DirectiveLine) && settings_.RunDirectives && !state.inTextBlock;
}

// Why a comment line may be dropped (Formatter::DropBits).
namespace drop_bits {
constexpr uint8_t kListing = 1;    // dropped where a listing may stand
constexpr uint8_t kDocHeader = 2;  // dropped under /R
}  // namespace drop_bits

#endif  // XBFMT_FORMAT_FORMATTER_STATE_H_
