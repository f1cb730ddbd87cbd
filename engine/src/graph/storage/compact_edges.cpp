#include "graph/storage/compact_edges.hpp"

namespace tessel::graph::storage {

// A slot's bytes are written as the low bytes of its bits.
static_assert(std::endian::native == std::endian::little, "compact links are laid out little-endian");

CompactEdges::CompactEdges(std::size_t node_slots) {
  lay_out(static_cast<unsigned>(std::bit_width(node_slots)), 0);
}

void CompactEdges::lay_out(unsigned node_bits, unsigned edge_bits) noexcept {
  node_bits_ = node_bits;
  edge_bits_ = edge_bits;
  const std::array<unsigned, 4> starts{0, node_bits, 2 * node_bits, 2 * node_bits + edge_bits};
  const std::array<unsigned, 4> widths{node_bits, node_bits, edge_bits, edge_bits};
  for (std::size_t which = 0; which < starts.size(); ++which) {
    // A field that lies whole in the first 8 bytes is read from them, as the ends are: a chain step then
    // reads those 8 bytes alone.
    const bool in_first = starts[which] < 64 && starts[which] + widths[which] <= 64;
    byte_[which] = static_cast<std::uint8_t>(in_first ? 0 : starts[which] / 8);
    shift_[which] = static_cast<std::uint8_t>(in_first ? starts[which] : starts[which] % 8);
  }
  // A slot takes 8 bytes at least, so that each of its writes is one 8-byte store inside it: the few bytes
  // more are spent only on graphs of under 2^14 node and edge slots.
  stride_ = std::max<std::size_t>(8, (2 * node_bits + 2 * edge_bits + 7) / 8);
  node_mask_ = (std::uint64_t{1} << node_bits) - 1;
  edge_mask_ = (std::uint64_t{1} << edge_bits) - 1;
  // The ends take 2 * node_bits <= 64 bits and the chain links 2 * edge_bits <= 64, so a slot is at most 16
  // bytes; where the ends fill the first 8, none of the links lie there.
  const unsigned ends_bits = 2 * node_bits;
  links_in_first_scale_ = ends_bits < 64 ? std::uint64_t{1} << ends_bits : 0;
  links_to_top_scale_ = std::uint64_t{1} << (edge_bits > 0 ? 64 - 2 * edge_bits : 0);
  unused_bits_ = static_cast<unsigned>(8 * stride_) - ends_bits - 2 * edge_bits;
}

std::span<std::byte> CompactEdges::reserve(std::size_t count, std::size_t from) {
  if (count > capacity_) {
    const unsigned edge_bits = std::max(edge_bits_, static_cast<unsigned>(std::bit_width(count)));
    CompactEdges wider(0);
    wider.lay_out(node_bits_, edge_bits);
    // Zeroed room: a large block comes as fresh pages of the system's, which are zero and are first touched
    // by the decode's threads (or by the caller, ahead of them) rather than by a serial pass here; slots are
    // then set with their chain links left zero.
    auto* bytes = static_cast<std::byte*>(std::calloc(count * wider.stride_ + kTailBytes, 1));
    if (bytes == nullptr) throw std::bad_alloc();
    wider.links_.reset(bytes);
    wider.kinds_ = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    // Room grows only while slots are set, before any is linked: a slot holds its ends at its start and
    // zero above them, so it is copied byte for byte where wider chain links leave the slot's width as it
    // was, and set again where they widen it.
    if (wider.stride_ == stride_) {
      std::copy_n(links_.get(), size_ * stride_, wider.links_.get());
    } else {
      for (std::size_t i = 0; i < size_; ++i) {
        const auto [source, target] = ends(i);
        wider.set(i, source, target, 0);
      }
    }
    std::copy_n(kinds_.get(), size_, wider.kinds_.get());
    links_ = std::move(wider.links_);
    kinds_ = std::move(wider.kinds_);
    lay_out(node_bits_, edge_bits);
    capacity_ = count;
  }
  if (from >= count) return {};
  return {links_.get() + from * stride_, (count - from) * stride_};
}

std::size_t CompactEdges::count_own_records() {
  own_bits_.assign((size_ + 63) / 64, 0);
  own_rank_.assign(own_bits_.size(), 0);
  std::uint32_t below = 0;
  for (std::size_t word = 0; word < own_bits_.size(); ++word) {
    own_rank_[word] = below;
    std::uint64_t bits = 0;
    const std::size_t end = std::min(size_, word * 64 + 64);
    for (std::size_t e = word * 64; e < end; ++e) bits |= std::uint64_t{kinds_[e] == kOwnRecord} << (e % 64);
    own_bits_[word] = bits;
    below += static_cast<std::uint32_t>(std::popcount(bits));
  }
  own_.clear();
  own_.reserve(below);
  return below;
}

}  // namespace tessel::graph::storage
