#pragma once

#include "hashing/flat_hash.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "datatypes/value.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/layer_stack.hpp"
#include "graph/storage/disk/id_index_file.hpp"

namespace tessel::graph::dir_graph {

// The lowest level of a type's id index when a published id index file holds the type: its integer or
// int64 entry, searched in place in the mapping.
struct PublishedIds {
  storage::disk::SharedDiskIdIndex file;
  storage::disk::IdIndexFileEntry entry;
};

// One node type's lookup from id value to node index; of the nodes sharing an id the first one entered
// keeps it. The entries are spread over a fixed number of shards by the top bits of their keyed hash, so
// that a whole type's index is built by several threads at once, each filling its own shards in member
// order. Every shard hashes with the same keys, and an id is hashed once per call.
//
// An index opened over a published file's entry holds only what changed since in its shards, a layer over
// the file: an id the layer holds is decided there (a removal mark hides the file's entry), any other id by
// the file. The file is never written.
class IdIndex {
 public:
  IdIndex();
  // The index of a published integer or int64 entry, with nothing changed over it yet.
  static IdIndex over_published(PublishedIds published);

  // The node entered for `id`, or none.
  std::optional<NodeIndex> find(const datatypes::Value& id) const;
  // Starts fetching the memory a lookup of `id` will read, for a caller that looks up many ids in turn.
  void prefetch(const datatypes::Value& id) const;
  // The node entered for `id`; an internal fault when there is none.
  NodeIndex at(const datatypes::Value& id) const;
  // Enters `id` for `node` unless the id has a node already; whether it was entered.
  bool try_emplace(datatypes::Value id, NodeIndex node);
  // Takes `id` out when it is entered for `node`; whether it was.
  bool erase_if_entered_for(const datatypes::Value& id, NodeIndex node);
  // Room for `entries` in all, so that entering them does not grow a shard.
  void reserve(std::size_t entries);
  std::size_t size() const noexcept;
  // Whether every id entered is a plain text, none of them a text in the list-text form ("[\"...\"]") nor a
  // value of another kind: a lookup of such a form then finds nothing.
  bool holds_only_plain_texts() const noexcept;

  // Every entry: the published ones the layer does not decide, then the layer's, shard by shard (the order
  // means nothing).
  template <class Visit>
  void for_each(Visit&& visit) const {
    if (published_) {
      const auto& file = *published_->file;
      const auto& entry = published_->entry;
      for (std::uint32_t i = 0; i < entry.count; ++i) {
        const datatypes::Value id = published_key(file.key_at(entry, i));
        if (!layer_holds(id)) visit(id, file.node_at(entry, i));
      }
    }
    for (const Shard& shard : shards_) {
      for (const auto& [id, node] : shard) {
        if (node != kRemoved) visit(id, node);
      }
    }
  }

  // The published entry under the layer, or null.
  const PublishedIds* published() const noexcept { return published_ ? &*published_ : nullptr; }
  // Whether nothing changed over the published entry (or the index holds no entry at all).
  bool layer_empty() const noexcept;

  // The index of `members` in member order, by read(node) (the node's id, or none), which runs on up to
  // `threads` threads side by side and must then only read shared state. `entered` counts the members with
  // an id.
  static IdIndex of_members(std::span<const std::uint32_t> members, unsigned threads,
                            const std::function<std::optional<datatypes::Value>(std::uint32_t)>& read,
                            std::uint64_t& entered);

 private:
  // A key with its hash by this index's keys, worked out once.
  struct HashedId {
    const datatypes::Value* id;
    std::size_t hash;
  };
  // The layers' keyed hash and equality, which also take a HashedId: its hash is the one it carries.
  struct ShardHash : LayerKeyHash {
    using is_transparent = void;
    using LayerKeyHash::operator();
    std::size_t operator()(const HashedId& id) const noexcept { return id.hash; }
  };
  struct ShardEq : LayerKeyEq {
    using is_transparent = void;
    using LayerKeyEq::operator();
    bool operator()(const datatypes::Value& a, const HashedId& b) const noexcept { return a.eq(*b.id); }
    bool operator()(const HashedId& a, const datatypes::Value& b) const noexcept { return a.id->eq(b); }
  };
  using Shard = hashing::FlatHashMap<datatypes::Value, NodeIndex, ShardHash, ShardEq>;
  // Ids that are not plain text are rare (a text id is looked up under its list-text and date forms as
  // well): each shard counts the entries of the two rarer forms it holds, so that a lookup of a form no
  // entry has answers without hashing. Counted per shard, as a shard is filled by one thread at a time.
  enum class IdForm : std::uint8_t { Text, ListText, Other };
  static IdForm form_of(const datatypes::Value& id) noexcept;
  bool may_hold(const datatypes::Value& id) const noexcept;
  void count_entry(std::size_t shard, const datatypes::Value& id, int change) noexcept;
  // A layer entry under this node hides the published entry of its id.
  static constexpr NodeIndex kRemoved = 0xFFFFFFFFu;
  datatypes::Value published_key(std::int64_t key) const;
  std::optional<NodeIndex> published_find(const datatypes::Value& id) const;
  bool layer_holds(const datatypes::Value& id) const;
  static constexpr unsigned kShardBits = 4;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  static std::size_t shard_of(std::size_t hash) noexcept { return hash >> (64 - kShardBits); }
  HashedId hashed(const datatypes::Value& id) const { return HashedId{&id, hash_(id)}; }
  bool enter(Shard& shard, const HashedId& key, datatypes::Value&& id, NodeIndex node);

  ShardHash hash_;
  std::array<Shard, kShards> shards_;
  std::array<std::uint64_t, kShards> list_text_entries_{};
  std::array<std::uint64_t, kShards> other_entries_{};
  std::optional<PublishedIds> published_;
  // Removal marks in the layer, and published ids the layer decides (by a mark or a node of its own).
  std::size_t marks_ = 0;
  std::size_t published_hidden_ = 0;
};

}  // namespace tessel::graph::dir_graph
