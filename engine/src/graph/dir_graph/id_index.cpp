#include "graph/dir_graph/id_index.hpp"

#include <algorithm>
#include <vector>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/type_member_values.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;

static_assert(sizeof(std::size_t) == 8, "the shard is taken from the top bits of a 64-bit hash");

IdIndex::IdIndex() {
  // Every shard hashes with this index's keys.
  for (Shard& shard : shards_) shard = Shard(0, hash_, ShardEq{});
}

IdIndex::IdForm IdIndex::form_of(const Value& id) noexcept {
  if (!id.is(datatypes::ValueKind::String)) return IdForm::Other;
  return id.as_string().starts_with("[\"") ? IdForm::ListText : IdForm::Text;
}

bool IdIndex::may_hold(const Value& id) const noexcept {
  const IdForm form = form_of(id);
  if (form == IdForm::Text) return true;
  const auto& counts = form == IdForm::ListText ? list_text_entries_ : other_entries_;
  return std::any_of(counts.begin(), counts.end(), [](std::uint64_t n) { return n != 0; });
}

bool IdIndex::holds_only_plain_texts() const noexcept {
  const auto none = [](std::uint64_t n) { return n == 0; };
  return std::all_of(list_text_entries_.begin(), list_text_entries_.end(), none) &&
         std::all_of(other_entries_.begin(), other_entries_.end(), none);
}

void IdIndex::count_entry(std::size_t shard, const Value& id, int change) noexcept {
  const IdForm form = form_of(id);
  if (form == IdForm::Text) return;
  auto& counts = form == IdForm::ListText ? list_text_entries_ : other_entries_;
  counts[shard] += static_cast<std::uint64_t>(static_cast<std::int64_t>(change));
}

const NodeIndex* IdIndex::find(const Value& id) const {
  if (!may_hold(id)) return nullptr;
  const HashedId key = hashed(id);
  const Shard& shard = shards_[shard_of(key.hash)];
  const auto found = shard.find(key);
  return found == shard.end() ? nullptr : &found->second;
}

void IdIndex::prefetch(const Value& id) const {
  if (!may_hold(id)) return;
  const HashedId key = hashed(id);
  shards_[shard_of(key.hash)].prefetch(key);
}

NodeIndex IdIndex::at(const Value& id) const {
  const NodeIndex* node = find(id);
  if (node == nullptr) error::raise_internal_fault("the id index has no entry for the id asked for");
  return *node;
}

bool IdIndex::enter(Shard& shard, const HashedId& key, Value&& id, NodeIndex node) {
  bool entered = false;
  shard.lazy_emplace(key, [&](const Shard::constructor& construct) {
    count_entry(shard_of(key.hash), id, +1);
    construct(std::move(id), node);
    entered = true;
  });
  return entered;
}

bool IdIndex::try_emplace(Value id, NodeIndex node) {
  const HashedId key = hashed(id);
  return enter(shards_[shard_of(key.hash)], key, std::move(id), node);
}

bool IdIndex::erase_if_entered_for(const Value& id, NodeIndex node) {
  const HashedId key = hashed(id);
  Shard& shard = shards_[shard_of(key.hash)];
  const auto found = shard.find(key);
  if (found == shard.end() || found->second != node) return false;
  count_entry(shard_of(key.hash), id, -1);
  shard.erase(found);
  return true;
}

void IdIndex::reserve(std::size_t entries) {
  // The shards fill evenly: a shard takes its share with an eighth to spare, and grows past that rarely.
  const std::size_t share = entries / kShards + entries / (8 * kShards);
  for (Shard& shard : shards_) shard.reserve(share);
}

std::size_t IdIndex::size() const noexcept {
  std::size_t total = 0;
  for (const Shard& shard : shards_) total += shard.size();
  return total;
}

IdIndex IdIndex::of_members(std::span<const std::uint32_t> members, unsigned threads,
                            const std::function<std::optional<Value>(std::uint32_t)>& read, std::uint64_t& entered) {
  IdIndex index;
  entered = 0;
  threads = std::max(threads, 1u);
  index.reserve(members.size());
  // A type that fits in one read range is built on the caller's thread alone: starting helpers would cost
  // more than they save.
  parallel::WorkerTeam team(members.size() <= kMemberReadRange ? 0 : threads - 1);
  // Within a block the ids are read and hashed side by side; then each shard is filled by one thread, walking
  // the block in member order, so that the first member with an id keeps it whatever the threads.
  struct ReadId {
    std::optional<Value> id;
    std::size_t hash = 0;
  };
  const auto read_and_hash = [&](std::uint32_t node) {
    ReadId item{read(node), 0};
    if (item.id) item.hash = index.hash_(*item.id);
    return item;
  };
  std::array<std::uint64_t, kShards> per_shard{};
  // Each read range lists its positions shard by shard first, so that a shard's thread walks its own
  // entries alone (range after range, each in member order) instead of every id of the block.
  std::vector<std::array<std::vector<std::uint32_t>, kShards>> by_shard;
  const auto fill_shards = [&](std::span<ReadId> ids, std::span<const std::uint32_t> nodes) {
    const std::size_t ranges = (ids.size() + kMemberReadRange - 1) / kMemberReadRange;
    by_shard.resize(std::max(by_shard.size(), ranges));
    parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
      auto& lists = by_shard[r];
      for (auto& list : lists) list.clear();
      const std::size_t end = std::min(ids.size(), (r + 1) * kMemberReadRange);
      for (std::size_t i = r * kMemberReadRange; i < end; ++i) {
        if (ids[i].id) lists[shard_of(ids[i].hash)].push_back(static_cast<std::uint32_t>(i));
      }
    });
    parallel::for_each_index_parallel(team, kShards, [&](std::size_t s) {
      Shard& shard = index.shards_[s];
      for (std::size_t r = 0; r < ranges; ++r) {
        for (const std::uint32_t i : by_shard[r][s]) {
          ++per_shard[s];
          index.enter(shard, HashedId{&*ids[i].id, ids[i].hash}, std::move(*ids[i].id), nodes[i]);
        }
      }
    });
  };
  read_member_blocks<ReadId>(members, threads, team, read_and_hash, fill_shards);
  for (const std::uint64_t n : per_shard) entered += n;
  return index;
}

}  // namespace tessel::graph::dir_graph
