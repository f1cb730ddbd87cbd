#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "graph/io/learnt_bytes.hpp"

// The layout nearly every edge slot of a saved graph has: present (1), a source and a target of at most four
// varint bytes each, the connection type's name (a one-byte length and its bytes) and no properties (0). The
// walk of a decode in runs measures millions of such slots one after another on one thread; this measures
// one from a word and a pair of words, without a branch per field, for one type name learnt from a slot
// measured before. A slot of any other layout, or of another type, is left to the general measure.
namespace tessel::graph::io {

class UsualEdgeSlot {
 public:
  // Bytes a measure reads from the slot's first: its head word, and the two words of the name after
  // endpoints of eight bytes at most.
  static constexpr std::size_t kReach = 1 + 8 + LearntBytes::kReach;
  // Longest tail (length byte, name, property count) that is learnt.
  static constexpr std::size_t kLongestTail = LearntBytes::kLongest;

  // Takes `tail`, the type name's length byte, the name and the property count 0 of a slot whose name the
  // caller has read (and interned) before, as the usual one from here on. A tail longer than kLongestTail
  // leaves no usual one.
  void learn(std::span<const std::uint8_t> tail) noexcept { tail_.learn(tail); }

  struct Read {
    std::size_t end = 0;
    std::uint32_t source = 0;
    std::uint32_t target = 0;
  };

  // Whether the slot at `pos` has the usual layout and the learnt tail; its endpoints and end, as the
  // checked reader reads them, then go to `slot`. False for any other slot, and whenever fewer than kReach
  // bytes are left from `pos`.
  bool read(const std::uint8_t* bytes, std::size_t size, std::size_t pos, Read& slot) const noexcept {
    Layout layout;
    if (!measure_layout(bytes, size, pos, layout)) return false;
    slot.end = layout.end;
    slot.source = varint_value(layout.head, layout.source_bytes);
    slot.target = varint_value(layout.head >> (8 * layout.source_bytes), layout.endpoint_bytes - layout.source_bytes);
    return true;
  }

  // The end of the slot at `pos` when `read` would read it, else 0 (no slot ends there), for a walk that
  // only measures.
  std::size_t end_of(const std::uint8_t* bytes, std::size_t size, std::size_t pos) const noexcept {
    Layout layout;
    return measure_layout(bytes, size, pos, layout) ? layout.end : 0;
  }

 private:
  struct Layout {
    std::uint64_t head = 0;
    unsigned source_bytes = 0;
    unsigned endpoint_bytes = 0;
    std::size_t end = 0;
  };

  bool measure_layout(const std::uint8_t* bytes, std::size_t size, std::size_t pos, Layout& layout) const noexcept {
    // The words are read as little-endian ones.
    if constexpr (std::endian::native != std::endian::little) return false;
    if (!tail_.learnt() || pos > size || size - pos < kReach || bytes[pos] != 1) return false;
    const std::uint8_t* const slot = bytes + pos;
    std::memcpy(&layout.head, slot + 1, 8);
    // The last byte of a varint is the first without its high bit.
    std::uint64_t ends = ~layout.head & 0x8080808080808080ULL;
    layout.source_bytes = static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1;
    ends &= ends - 1;
    layout.endpoint_bytes = static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1;
    // A varint of five bytes may carry bits a 32-bit endpoint lacks: the checked reader decides those.
    if (ends == 0 || layout.source_bytes > 4 || layout.endpoint_bytes - layout.source_bytes > 4) return false;
    const std::size_t tail_size = tail_.length_at(slot + 1 + layout.endpoint_bytes);
    if (tail_size == 0) return false;
    layout.end = pos + 1 + layout.endpoint_bytes + tail_size;
    return true;
  }

  // The value of the varint of `bytes` bytes (one to four) at the low end of `word`: seven bits a byte.
  static constexpr std::uint32_t varint_value(std::uint64_t word, unsigned bytes) noexcept {
    const std::uint64_t x = word & byte_mask(bytes);
    return static_cast<std::uint32_t>((x & 0x7F) | ((x >> 1) & 0x3F80) | ((x >> 2) & 0x1FC000) | ((x >> 3) & 0xFE00000));
  }

  static constexpr std::uint64_t byte_mask(unsigned bytes) noexcept { return (std::uint64_t{1} << (8 * bytes)) - 1; }

  LearntBytes tail_;
};

}  // namespace tessel::graph::io
