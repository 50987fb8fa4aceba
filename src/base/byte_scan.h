// Scans of the bytes of a line sixteen at a time: where a byte, a pair of
// bytes or the first non-blank stands, and short copies. Each block kind has
// a plain-C++ form and, on x86-64, an SSE2 form (always present there); the
// unqualified names use the best one, and the tests hold the two to the same
// answers. No scan reads outside the bytes it is given, except the ones
// named Padded, whose caller vouches for the bytes after the end.
#ifndef XBFMT_BASE_BYTE_SCAN_H_
#define XBFMT_BASE_BYTE_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/chars.h"

namespace bytescan {

constexpr size_t kBlockSize = 16;

// Bytes that must be readable after the end of a text given to FindByteInPadded.
constexpr size_t kPadding = kBlockSize;

inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first min(n, 8) bytes at p as a little-endian word, zero above them;
// reads those bytes only.
inline uint64_t LoadUpTo8(const char* p, size_t n) {
  if (n >= 8) return Load64(p);
  if (n >= 4) {
    const uint64_t low = Load32(p);
    const uint64_t high = Load32(p + n - 4);
    return low | (high << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const uint64_t first = static_cast<unsigned char>(p[0]);
  const uint64_t middle = static_cast<unsigned char>(p[n / 2]);
  const uint64_t last = static_cast<unsigned char>(p[n - 1]);
  return first | (middle << (8 * (n / 2))) | (last << (8 * (n - 1)));
}

// The bytes of a block as little-endian words: byte k is bits 8k..8k+7 of
// word k / 8. The 16 answers of a block query are a mask, bit k for byte k.
namespace plain {

struct Block {
  std::array<unsigned char, kBlockSize> bytes;
};

inline Block LoadBlock(const char* p) {
  Block block;
  std::memcpy(block.bytes.data(), p, kBlockSize);
  return block;
}

inline void StoreBlock(char* p, const Block& block) {
  std::memcpy(p, block.bytes.data(), kBlockSize);
}

// Bytes 0..n-1 from p (n at most 16), zero after them.
inline Block LoadPartialBlock(const char* p, size_t n) {
  Block block{};
  for (size_t k = 0; k < n; ++k) block.bytes[k] = static_cast<unsigned char>(p[k]);
  return block;
}

template <typename Test>
uint32_t MaskOf(const Block& block, Test test) {
  uint32_t mask = 0;
  for (size_t k = 0; k < kBlockSize; ++k)
    if (test(block.bytes[k])) mask |= 1u << k;
  return mask;
}

inline uint32_t EqualMask(const Block& block, char c) {
  return MaskOf(block, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
}
inline uint32_t BlankMask(const Block& block) { return MaskOf(block, IsWhiteSpace); }
// Letters, '.' and '_': the characters of a leading word.
inline uint32_t WordMask(const Block& block) {
  return MaskOf(block, [](unsigned char b) { return IsLetter(b) || b == '.' || b == '_'; });
}
// Bytes 2..9 as a word (the part of a keyword name after its first two letters).
inline uint64_t Bytes2To9(const Block& block) {
  uint64_t v;
  std::memcpy(&v, block.bytes.data() + 2, sizeof v);
  return v;
}

}  // namespace plain

#if defined(__SSE2__)
namespace sse2 {

struct Block {
  __m128i bytes;
};

inline Block LoadBlock(const char* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}

inline void StoreBlock(char* p, Block block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block.bytes);
}

inline Block LoadPartialBlock(const char* p, size_t n) {
  if (n > 8) {
    // Two overlapping words: the second ends at the text's end, and moves up
    // into place.
    const uint64_t high = Load64(p + n - 8) >> (8 * (16 - n));
    return {_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(Load64(p)))};
  }
  return {_mm_cvtsi64_si128(static_cast<long long>(LoadUpTo8(p, n)))};
}

inline uint32_t EqualMask(Block block, char c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(c))));
}

inline uint32_t BlankMask(Block block) {
  // Space, or 9 to 13: the bytes that clamping to 9..13 leaves as they are.
  const __m128i space = _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(' '));
  const __m128i clamped =
      _mm_max_epu8(_mm_min_epu8(block.bytes, _mm_set1_epi8(13)), _mm_set1_epi8(9));
  const __m128i control = _mm_cmpeq_epi8(clamped, block.bytes);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}

inline uint32_t WordMask(Block block) {
  const __m128i folded = _mm_or_si128(block.bytes, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
  const __m128i dot = _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8('.'));
  const __m128i underscore = _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8('_'));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(letter, _mm_or_si128(dot, underscore))));
}

inline uint64_t Bytes2To9(Block block) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(block.bytes, 2)));
}

}  // namespace sse2
using namespace sse2;
#else
using namespace plain;
#endif

inline unsigned LowestBit(uint32_t mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

// The block at `at` of a text of n bytes: whole, or its last bytes zero-filled.
[[gnu::always_inline]] inline Block BlockAt(const char* p, size_t n, size_t at) {
  return n - at >= kBlockSize ? LoadBlock(p + at) : LoadPartialBlock(p + at, n - at);
}

// Offset of the first byte of p[0..n) that is not white space, or n.
// kPadded: p[n..n + kPadding) can be read, and whole blocks are loaded.
template <bool kPadded = false>
[[gnu::always_inline]] inline size_t FirstNotBlank(const char* p, size_t n) {
  for (size_t at = 0; at < n; at += kBlockSize) {
    const Block block = kPadded ? LoadBlock(p + at) : BlockAt(p, n, at);
    const uint32_t others = ~BlankMask(block) & 0xFFFF;
    if (others != 0) {
      const size_t found = at + LowestBit(others);
      return found < n ? found : n;  // a zero filler byte counts as no blank
    }
  }
  return n;
}

// Offset of the first i with p[i] == p[i + 1] == c in p[0..n), or n.
// `first` is BlockAt(p, n, 0), which the caller may have loaded already, or
// the whole block at p (its bytes past n do not count).
[[gnu::always_inline]] inline size_t FindPair(const char* p, size_t n, char c, Block first) {
  if (n <= kBlockSize) {
    const uint32_t equal = EqualMask(first, c) & ((1u << n) - 1);
    const uint32_t pairs = equal & (equal >> 1);
    return pairs != 0 ? LowestBit(pairs) : n;
  }
  // Windows of 17 bytes: the pairs that begin in their first 16. The last
  // window ends at the text's end, overlapping the one before.
  auto pairsAt = [p, c](size_t at, Block block) {
    return EqualMask(block, c) & EqualMask(LoadBlock(p + at + 1), c);
  };
  uint32_t pairs = pairsAt(0, first);
  size_t at = 0;
  while (pairs == 0 && at + 2 * kBlockSize + 1 <= n) {
    at += kBlockSize;
    pairs = pairsAt(at, LoadBlock(p + at));
  }
  if (pairs == 0 && at + kBlockSize + 1 < n) {
    at = n - kBlockSize - 1;
    pairs = pairsAt(at, LoadBlock(p + at));
  }
  return pairs != 0 ? at + LowestBit(pairs) : n;
}

[[gnu::always_inline]] inline size_t FindPair(const char* p, size_t n, char c) {
  return FindPair(p, n, c, BlockAt(p, n, 0));
}

// FindPair where p[n..n + kPadding) can be read: each block is loaded once,
// and a pair across two blocks is seen from the second.
[[gnu::always_inline]] inline size_t FindPairPadded(const char* p, size_t n, char c) {
  uint32_t carry = 0;  // bit 0: the last byte of the block before is c
  for (size_t at = 0; at < n; at += kBlockSize) {
    const uint32_t equal = EqualMask(LoadBlock(p + at), c);
    const uint32_t ends = equal & ((equal << 1) | carry);  // second bytes of pairs
    if (ends != 0) {
      const size_t second = at + LowestBit(ends);
      return second < n ? second - 1 : n;
    }
    carry = equal >> (kBlockSize - 1);
  }
  return n;
}

// Offset of the first c in p[0..n), or n. p[n..n + kPadding) must be
// readable (their content does not matter). Short texts are scanned here;
// past the first blocks the library's search takes over.
[[gnu::always_inline]] inline size_t FindByteInPadded(const char* p, size_t n, char c) {
  constexpr size_t kInlineBytes = 4 * kBlockSize;
  for (size_t at = 0; at < kInlineBytes; at += kBlockSize) {
    const uint32_t equal = EqualMask(LoadBlock(p + at), c);
    if (equal != 0) {
      const size_t found = at + LowestBit(equal);
      return found < n ? found : n;
    }
    if (at + kBlockSize >= n) return n;
  }
  const void* found = std::memchr(p + kInlineBytes, c, n - kInlineBytes);
  return found ? static_cast<size_t>(static_cast<const char*>(found) - p) : n;
}

// Copies n bytes from src to dst and returns dst + n. Reads only src[0..n);
// a short copy is done with a few overlapping loads and stores.
[[gnu::always_inline]] inline char* CopyShort(char* dst, const char* src, size_t n) {
  if (n <= kBlockSize) {
    if (n >= 8) {
      const uint64_t head = Load64(src), tail = Load64(src + n - 8);
      std::memcpy(dst, &head, 8);
      std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
      const uint32_t head = Load32(src), tail = Load32(src + n - 4);
      std::memcpy(dst, &head, 4);
      std::memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
      const char first = src[0], middle = src[n / 2], last = src[n - 1];
      dst[0] = first;
      dst[n / 2] = middle;
      dst[n - 1] = last;
    }
  } else if (n <= 2 * kBlockSize) {
    char head[kBlockSize], tail[kBlockSize];
    std::memcpy(head, src, kBlockSize);
    std::memcpy(tail, src + n - kBlockSize, kBlockSize);
    std::memcpy(dst, head, kBlockSize);
    std::memcpy(dst + n - kBlockSize, tail, kBlockSize);
  } else {
    std::memcpy(dst, src, n);
  }
  return dst + n;
}

// Copies n bytes from src to dst in whole blocks and returns dst + n: reads
// and writes up to kPadding - 1 bytes more than n, which the caller vouches
// for at both ends.
[[gnu::always_inline]] inline char* CopyPadded(char* dst, const char* src, size_t n) {
  for (size_t at = 0; at < n; at += kBlockSize) std::memcpy(dst + at, src + at, kBlockSize);
  return dst + n;
}

// CopyPadded that also tells whether its blocks hold the byte c: `seen` is
// false when none of the n bytes copied is c (true may come from a byte
// after them). It reads and writes a whole block even when n is 0: up to
// kPadding bytes more than n.
[[gnu::always_inline]] inline char* CopyPaddedSeeing(char* dst, const char* src, size_t n, char c,
                                                     bool& seen) {
  // The first block is copied whatever n is: the usual line takes one or two.
  Block block = LoadBlock(src);
  uint32_t equal = EqualMask(block, c);
  StoreBlock(dst, block);
  for (size_t at = kBlockSize; at < n; at += kBlockSize) {
    block = LoadBlock(src + at);
    equal |= EqualMask(block, c);
    StoreBlock(dst + at, block);
  }
  seen = equal != 0;
  return dst + n;
}

}  // namespace bytescan

#endif  // XBFMT_BASE_BYTE_SCAN_H_
