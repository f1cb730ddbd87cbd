#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datatypes/hashers.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/scan/id_column_snapshot.hpp"
#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::parallel {
class WorkerTeam;
}

namespace tessel::graph::dir_graph {

// The lowest level of a type's id index over the type's id column: for every member whose id is a plain
// text of the column (not one in the list-text form), a slot of the text's hash, its row and its node, and
// the text itself when it is short; 24 bytes a slot, a longer text never copied. A long key is compared
// against the column's text of the slot's row, read through a snapshot of the column taken when the base was
// built, so that the base never changes: what changed since is decided by the layer above it. Of the members
// sharing a text the first one in member order keeps it.
//
// The slots are spread over a fixed number of shards by the top bits of the hash, each shard an open table
// probed linearly from a place drawn from the middle bits, so that a type's base is filled by several
// threads at once, each filling its own shards in member order. The shards lie one after another in one
// block on huge pages: lookups land anywhere in it, and with small pages nearly each is a TLB miss too.
class TextIdBase {
 public:
  // How the base hashes a text. Keyed by a key drawn at random once per process for every base, so that
  // colliding ids cannot be prepared in advance and a text hashed once is looked up in the bases of all types.
  using Hash = std::uint64_t (*)(std::string_view text, const datatypes::SipKey& key);
  static std::uint64_t keyed_hash(std::string_view text, const datatypes::SipKey& key);

  // The row of a member's id in the column, or none when the column does not hold its id.
  using RowOf = std::function<std::optional<std::uint32_t>(std::uint32_t node)>;
  // What a build leaves to the caller: the positions, in member order, of the members the base does not
  // hold (no row, or a row whose id is not a plain text), and the number of members the base took an id
  // from, repeats included.
  struct Built {
    std::shared_ptr<const TextIdBase> base;
    std::vector<std::uint32_t> left;
    std::uint64_t entered = 0;
  };
  // The base of `members` over `column`, by row_of(node), which runs on up to `threads` threads side by side
  // and must then only read shared state.
  static Built build(storage::column_store::IdColumnSnapshot column, std::span<const std::uint32_t> members,
                     unsigned threads, const RowOf& row_of, Hash hash = keyed_hash);

  std::optional<std::uint32_t> find(std::string_view text) const;
  // The same for an id value: none for a value that is not a text.
  std::optional<std::uint32_t> find_value(const datatypes::Value& id) const {
    return id.is(datatypes::ValueKind::String) ? find(id.as_string()) : std::nullopt;
  }
  // Starts fetching the slot a lookup of `text` reads first.
  void prefetch(std::string_view text) const;
  // find(texts[i]) into nodes[i] for every i (the spans are of one length). The texts are taken in runs:
  // a run's texts are hashed once each and their first slots asked for before any of them is probed, so
  // that the run's misses overlap instead of following one another.
  void find_each(std::span<const std::string_view> texts, std::span<std::optional<std::uint32_t>> nodes) const;
  // find_each(texts) in every base of `bases` (the bases of several types), each text hashed once for all of
  // them: hits[i] counts the bases that hold texts[i] (at most 255) and nodes[i] is the node of the last
  // of them, or none. False, with nothing written, when the bases do not hash alike (a base built with
  // another hash); the caller then asks each base in turn.
  static bool find_each_in_all(std::span<const TextIdBase* const> bases, std::span<const std::string_view> texts,
                               std::span<std::uint8_t> hits, std::span<std::optional<std::uint32_t>> nodes);
  std::size_t size() const noexcept { return size_; }
  // The bytes of one slot, and of the base's slots (the texts themselves stay in the column).
  static constexpr std::size_t kSlotBytes = 24;
  std::uint64_t slot_bytes() const noexcept { return slots_.size() * sizeof(Slot); }
  // Whether `text` is of the form the base may hold (a plain text, not a list text).
  static bool may_hold(std::string_view text) noexcept { return !text.starts_with("[\""); }
  // Whether a member whose id is the plain text `held` answers a lookup of `key`: when the bytes are the
  // same. The base compares its slots so (a slot's short text is a copy of the column's), and so does a scan
  // of the column that answers a lookup in its stead.
  static bool text_matches(std::string_view held, std::string_view key) noexcept { return held == key; }

  // Every entry, shard by shard (the order means nothing).
  void for_each(const std::function<void(std::string_view text, std::uint32_t node)>& visit) const;

 private:
  friend class TextIdUnion;
  // A text of at most kInlineBytes bytes (most ids) is kept in its slot as well: a probe compares it there
  // instead of reading the column's cells and bytes, two or three more misses. A longer one is marked
  // kLongText and compared with the column's text of the row.
  static constexpr std::size_t kInlineBytes = 11;
  static constexpr std::uint8_t kLongText = 0xFF;
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
    std::uint32_t node;
    std::uint8_t length;
    std::array<char, kInlineBytes> bytes;
  };
  static_assert(sizeof(Slot) == kSlotBytes, "a slot is its tag, row and node and a short text");
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr Slot kEmptySlot{0, 0, kEmpty, 0, {}};
  static Slot slot_of(std::uint64_t hash, std::uint32_t row, std::uint32_t node, std::string_view text) noexcept;
  // Whether the slot (a full one whose tag is the text's) holds `text`.
  bool holds(const Slot& slot, std::string_view text) const;
  static constexpr unsigned kShardBits = 4;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  static std::size_t shard_of(std::uint64_t hash) noexcept { return hash >> (64 - kShardBits); }
  std::span<const Slot> shard_slots(std::uint64_t hash) const noexcept {
    const std::size_t s = shard_of(hash);
    return std::span<const Slot>(slots_).subspan(shard_begin_[s], shard_begin_[s + 1] - shard_begin_[s]);
  }
  static std::size_t start_of(std::uint64_t hash, std::size_t capacity) noexcept {
    return static_cast<std::size_t>((((hash >> 28) & 0xFFFFFFFFu) * capacity) >> 32);
  }
  // The place of the slot holding `text` (hash `hash`) in its shard, a shard with slots, or of the empty slot
  // that ends its probe sequence.
  std::size_t probe(std::uint64_t hash, std::string_view text) const;
  // find(text) for a text of hash `hash` by this base's key.
  std::optional<std::uint32_t> find_hashed(std::uint64_t hash, std::string_view text) const;
  void prefetch_hashed(std::uint64_t hash) const;
  // find_hashed of a run of texts (at most kRun) whose hashes are known, the run's misses overlapping.
  static constexpr std::size_t kRun = 16;
  void find_run_hashed(std::span<const std::uint64_t> hashes, std::span<const std::string_view> texts,
                       std::span<std::optional<std::uint32_t>> nodes) const;

  storage::column_store::IdColumnSnapshot column_;
  Hash hash_ = keyed_hash;
  datatypes::SipKey key_;
  // The slots of shard s are slots_[shard_begin_[s], shard_begin_[s + 1]).
  std::vector<Slot, storage::HugePageAllocator<Slot>> slots_;
  std::array<std::size_t, kShards + 1> shard_begin_{};
  std::size_t size_ = 0;
};

// The bases of several types as one open table, for the lookups of ids that name no type: a text is found by
// one probe instead of one per type. Each slot says how many of the bases hold its text (at most 255) and
// the node of the last of them, so that find_each answers exactly what TextIdBase::find_each_in_all answers
// over the same bases, in the same order. A text the slot cannot hold is read from its base's column: the
// bases must outlive the union, and like them it never changes.
class TextIdUnion {
 public:
  // The union of `bases`, in their order; none when they do not hash alike, hold more than a slot can
  // number, or its slots would take more than `max_slot_bytes` or more memory than there is: the union only
  // spares probes, and its caller then asks the bases one after another. The texts are hashed in pieces on
  // `team`'s helpers and the calling thread; they enter the table on the calling thread, in the bases' order.
  static std::optional<TextIdUnion> build(std::span<const TextIdBase* const> bases, std::uint64_t max_slot_bytes,
                                          parallel::WorkerTeam& team);

  // As TextIdBase::find_each_in_all over the bases it was built from.
  void find_each(std::span<const std::string_view> texts, std::span<std::uint8_t> hits,
                 std::span<std::optional<std::uint32_t>> nodes) const;
  // The distinct texts held, and the bytes of the slots.
  std::size_t size() const noexcept { return size_; }
  std::uint64_t slot_bytes() const noexcept { return slots_.size() * sizeof(Slot); }

 private:
  // A text of at most kInlineBytes bytes is kept in its slot; a longer one is marked kLongText, and its slot
  // names the base and the row of the column that hold it.
  static constexpr std::size_t kInlineBytes = 14;
  static constexpr std::uint8_t kLongText = 0xFF;
  struct Slot {
    std::uint32_t tag;
    std::uint32_t node;
    std::uint8_t hits;
    std::uint8_t length;
    std::array<char, kInlineBytes> bytes;
  };
  static_assert(sizeof(Slot) == 24, "a slot is its tag, node, count and a short text");
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct LongRef {
    std::uint8_t base;
    std::uint32_t row;
  };

  std::size_t start_of(std::uint64_t hash) const noexcept { return static_cast<std::size_t>(hash >> shift_); }
  std::string_view text_of(const Slot& slot) const;
  // The place of the slot holding `text`, or of the empty slot that ends its probe sequence.
  std::size_t probe(std::uint64_t hash, std::string_view text) const;

  std::vector<const TextIdBase*> bases_;
  TextIdBase::Hash hash_ = TextIdBase::keyed_hash;
  datatypes::SipKey key_;
  std::vector<Slot, storage::HugePageAllocator<Slot>> slots_;
  unsigned shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace tessel::graph::dir_graph
