#pragma once

#include "hashing/flat_hash.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/id_number_forms.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/layer_stack.hpp"
#include "graph/dir_graph/text_id_base.hpp"
#include "graph/storage/scan/id_index_file_entry.hpp"

namespace tessel::graph::dir_graph {

// The lowest level of a type's id index when a published id index file holds the type: its integer, int64
// or text entry, searched in place in the mapping.
struct PublishedIds {
  storage::disk::SharedDiskIdIndex file;
  storage::disk::IdIndexFileEntry entry;
};

// One node type's lookup from id value to node index. Numeric ids are one number space: a UniqueId, an Int64
// and a whole Float64 of one value find the same node, and the index holds at most one of those forms of a
// number. Of the nodes sharing an id the first one entered keeps it.
//
// Two forms: while every id entered is a UniqueId, the integer form keeps the payloads in tables of u32 key
// and u32 node (8 bytes an id); the first id of another kind turns the index into the general form, tables of
// id value and node, for good. In either form the entries are spread over a fixed number of shards by the
// top bits of their keyed hash, so that a whole type's index is built by several threads at once, each
// filling its own shards in member order. A number hashes alike in all its forms, so its forms meet in one
// shard and one probe sequence.
//
// An index opened over a published file's entry holds only what changed since in its shards, a layer over
// the file: an id the layer holds is decided there (a removal mark hides the file's entry), any other id by
// the file. The file is never written. An index built over the type's id column is a layer over a
// `TextIdBase` the same way: the base holds the plain text ids the column held, the layer every other id and
// what changed since. An index has at most one of the two under its layer.
class IdIndex {
 public:
  IdIndex();
  // The index of a published integer, int64 or text entry, with nothing changed over it yet.
  static IdIndex over_published(PublishedIds published);
  // The index with `base` under it, with nothing changed over it yet.
  static IdIndex over_base(std::shared_ptr<const TextIdBase> base);

  // The node entered for `id` or for another form of its number, or none.
  std::optional<NodeIndex> find(const datatypes::Value& id) const;
  // find(text) of every text of `texts` into `nodes` (the spans are of one length). With nothing changed
  // over a base, the base answers them in runs, each text hashed once (`TextIdBase::find_each`).
  void find_texts(std::span<const std::string_view> texts, std::span<std::optional<NodeIndex>> nodes) const;
  // Starts fetching the memory a lookup of `id` will read, for a caller that looks up many ids in turn.
  void prefetch(const datatypes::Value& id) const;
  // The node entered for `id`; an internal fault when there is none.
  NodeIndex at(const datatypes::Value& id) const;
  // Enters `id` for `node` unless the id (in any form of its number) has a node already; whether it was
  // entered.
  bool try_emplace(datatypes::Value id, NodeIndex node);
  // Enters `id` for `node`, replacing the node of the id and every other form of its number: the newest form
  // is the one kept. Whether exactly `id` (its kind too) was entered before.
  bool insert(datatypes::Value id, NodeIndex node);
  // Takes `id` out when it (in any form of its number) is entered for `node`; whether it was.
  bool erase_if_entered_for(const datatypes::Value& id, NodeIndex node);
  // Room for `entries` in all, so that entering them does not grow a shard.
  void reserve(std::size_t entries);
  std::size_t size() const noexcept;
  // What the layer's own tables hold, a slot and a control byte for each place in them; the published file
  // and the base under the layer, and the heap of text ids, are not counted.
  std::uint64_t table_bytes() const noexcept;
  // What the index makes the process hold beyond the published file and the column it reads in place: the
  // layer's tables, the heap bytes of the texts they hold and the base's slots.
  std::uint64_t held_bytes() const noexcept;
  // What the tables of an index built by `of_members` over `entries` members hold at the least, in the
  // integer form or the general one, known before it is built.
  static std::uint64_t least_table_bytes(std::size_t entries, bool integer_form) noexcept;
  // Whether the index is in the integer form, every id entered a UniqueId.
  bool integer_form() const noexcept { return form_ == Form::Integer; }
  // Whether every id entered is a plain text, none of them a text in the list-text form ("[\"...\"]") nor a
  // value of another kind: a lookup of such a form then finds nothing.
  bool holds_only_plain_texts() const noexcept;

  // Every entry: the published ones the layer does not decide, then the layer's, shard by shard (the order
  // means nothing). Entries of the integer form come as UniqueId values.
  template <class Visit>
  void for_each(Visit&& visit) const {
    if (published_) {
      for (std::uint32_t i = 0; i < published_->entry.count; ++i) {
        const datatypes::Value id = published_id_at(i);
        if (!layer_find(id)) visit(id, published_node_at(i));
      }
    }
    if (base_) {
      base_->for_each([&](std::string_view text, NodeIndex node) {
        const datatypes::Value id = datatypes::Value::string(std::string(text));
        if (!layer_find(id)) visit(id, node);
      });
    }
    for (const IntegerShard& shard : integer_shards_) {
      for (const auto& [key, node] : shard) {
        if (node != kRemoved) visit(datatypes::Value::unique_id(key), node);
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
  // The base over the id column under the layer, or null.
  const TextIdBase* base() const noexcept { return base_.get(); }
  // Whether nothing changed over the published entry (or the index holds no entry at all).
  bool layer_empty() const noexcept;

  // The index of `members` in member order, by read(node) (the node's id, or none), which runs on up to
  // `threads` threads side by side and must then only read shared state. `entered` counts the members with
  // an id.
  static IdIndex of_members(std::span<const std::uint32_t> members, unsigned threads,
                            const std::function<std::optional<datatypes::Value>(std::uint32_t)>& read,
                            std::uint64_t& entered);
  // The same index with a base over `column` under it: the members whose id the column holds as a plain
  // text, by row_of(node), go into the base, every other member into the layer by read(node). When the base
  // would hold no more than half of the members, or a member of the layer holds a text of the base, the
  // index is built as `of_members` builds it.
  static IdIndex of_members_over_column(storage::column_store::IdColumnSnapshot column,
                                        std::span<const std::uint32_t> members, unsigned threads,
                                        const TextIdBase::RowOf& row_of,
                                        const std::function<std::optional<datatypes::Value>(std::uint32_t)>& read,
                                        std::uint64_t& entered, TextIdBase::Hash hash = TextIdBase::keyed_hash);

 private:
  enum class Form : std::uint8_t { Integer, General };
  // A key with its hash by this index's keys, worked out once.
  struct HashedId {
    const datatypes::Value* id;
    std::size_t hash;
  };
  // The general form's keyed hash: a number with a whole-number value hashes as its Int64 form, whatever its
  // kind, so that every form of it is found through one hash. Equality stays that of the value, kind and
  // all; a HashedId carries its hash.
  struct ShardHash {
    using is_transparent = void;
    LayerKeyHash keyed;
    std::size_t operator()(const datatypes::Value& id) const noexcept;
    std::size_t operator()(const HashedId& id) const noexcept { return id.hash; }
  };
  struct ShardEq : LayerKeyEq {
    using is_transparent = void;
    using LayerKeyEq::operator();
    bool operator()(const datatypes::Value& a, const HashedId& b) const noexcept { return a.eq(*b.id); }
    bool operator()(const HashedId& a, const datatypes::Value& b) const noexcept { return a.id->eq(b); }
  };
  using Shard = hashing::FlatHashMap<datatypes::Value, NodeIndex, ShardHash, ShardEq>;
  // The integer form's hash: a multiplication by an odd factor drawn for the index, folded so that the low
  // bits the table probes with depend on every bit of the key.
  struct IntegerHash {
    std::uint64_t factor = 1;
    std::size_t operator()(std::uint32_t key) const noexcept {
      const std::uint64_t h = std::uint64_t{key} * factor;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  using IntegerShard = hashing::FlatHashMap<std::uint32_t, NodeIndex, IntegerHash>;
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
  // The published entry's i-th id, in the value kind the lookups find it by.
  datatypes::Value published_id_at(std::uint32_t i) const;
  // The published entry's i-th node, in the order of its ids.
  NodeIndex published_node_at(std::uint32_t i) const;
  std::optional<NodeIndex> published_find(const datatypes::Value& id) const;
  // The level under the layer, the published entry or the base: whether one is there, and its node for `id`
  // (the published entry finds every form of a number; the base exactly a plain text).
  bool has_lower() const noexcept { return published_.has_value() || base_ != nullptr; }
  std::optional<NodeIndex> lower_find(const datatypes::Value& id) const;
  // The layer's entry for `id` or another form of its number: its node (a removal mark included) and the key
  // it is held under, a general key by address, an integer one by payload.
  struct LayerHit {
    NodeIndex node;
    const datatypes::Value* general_key;
    std::uint32_t integer_key;
    datatypes::Value key() const { return general_key ? *general_key : datatypes::Value::unique_id(integer_key); }
  };
  std::optional<LayerHit> layer_find(const datatypes::Value& id) const;
  // Stores exactly key -> node in the layer (turning the integer form general for a key of another kind),
  // whether exactly the key was held before; and takes out exactly `key`. Both keep the counts of marks and
  // of published ids the layer decides.
  bool layer_put(datatypes::Value key, NodeIndex node);
  void layer_erase(const datatypes::Value& key);
  // Moves every integer entry into the general tables as a UniqueId; the index stays general from then on.
  void to_general();
  // Makes the room `reserve` asked for while the index was empty, in the form the first entry takes.
  void apply_pending_room();
  void reserve_form(std::size_t entries);
  static constexpr unsigned kShardBits = 4;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  static std::size_t shard_of(std::size_t hash) noexcept { return hash >> (64 - kShardBits); }
  HashedId hashed(const datatypes::Value& id) const { return HashedId{&id, hash_(id)}; }
  bool enter(Shard& shard, const HashedId& key, datatypes::Value&& id, NodeIndex node);
  // Whether a general shard holds another form of the number `key` names (its forms hash alike).
  static bool shard_holds_other_form(const Shard& shard, const HashedId& key);

  Form form_ = Form::Integer;
  ShardHash hash_;
  IntegerHash integer_hash_;
  std::array<IntegerShard, kShards> integer_shards_;
  std::array<Shard, kShards> shards_;
  std::array<std::uint64_t, kShards> list_text_entries_{};
  std::array<std::uint64_t, kShards> other_entries_{};
  std::optional<PublishedIds> published_;
  std::shared_ptr<const TextIdBase> base_;
  // Removal marks in the layer, and ids of the lower level the layer decides (by a mark or a node of its own).
  std::size_t marks_ = 0;
  std::size_t lower_hidden_ = 0;
  // The room last asked for, which a turn to the general form reserves again there; still to be made while
  // `room_pending_` (asked for while empty, before the form was known).
  std::size_t reserved_ = 0;
  bool room_pending_ = false;
};

}  // namespace tessel::graph::dir_graph
