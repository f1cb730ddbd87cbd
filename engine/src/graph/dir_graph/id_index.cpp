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

IdIndex IdIndex::over_published(PublishedIds published) {
  IdIndex index;
  index.published_ = std::move(published);
  return index;
}

Value IdIndex::published_key(std::int64_t key) const {
  return published_->entry.variant == storage::disk::IdIndexVariant::Int64
             ? Value::int64(key)
             : Value::unique_id(static_cast<std::uint32_t>(key));
}

// The file's answer keeps to the kinds its entry was written from: an integer entry holds unique ids only, an
// int64 entry 64-bit integers only, as the in-memory index it was written from would answer.
std::optional<NodeIndex> IdIndex::published_find(const Value& id) const {
  if (!published_) return std::nullopt;
  const auto& file = *published_->file;
  const auto& entry = published_->entry;
  if (entry.variant == storage::disk::IdIndexVariant::Integer && id.is(datatypes::ValueKind::UniqueId)) {
    return file.find_integer(entry, id.as_unique_id());
  }
  if (entry.variant == storage::disk::IdIndexVariant::Int64 && id.is(datatypes::ValueKind::Int64)) {
    return file.find_int64(entry, id.as_int64());
  }
  return std::nullopt;
}

bool IdIndex::layer_holds(const Value& id) const {
  if (!may_hold(id)) return false;
  const HashedId key = hashed(id);
  return shards_[shard_of(key.hash)].contains(key);
}

bool IdIndex::layer_empty() const noexcept {
  return std::all_of(shards_.begin(), shards_.end(), [](const Shard& shard) { return shard.empty(); });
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
  if (published_ && published_->entry.count != 0) return false;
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

std::optional<NodeIndex> IdIndex::find(const Value& id) const {
  if (may_hold(id)) {
    const HashedId key = hashed(id);
    const Shard& shard = shards_[shard_of(key.hash)];
    if (const auto found = shard.find(key); found != shard.end()) {
      if (found->second == kRemoved) return std::nullopt;
      return found->second;
    }
  }
  return published_find(id);
}

void IdIndex::prefetch(const Value& id) const {
  if (!may_hold(id)) return;
  const HashedId key = hashed(id);
  shards_[shard_of(key.hash)].prefetch(key);
}

NodeIndex IdIndex::at(const Value& id) const {
  const auto node = find(id);
  if (!node) error::raise_internal_fault("the id index has no entry for the id asked for");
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
  Shard& shard = shards_[shard_of(key.hash)];
  if (published_) {
    if (const auto found = shard.find(key); found != shard.end()) {
      // A removal mark makes room: the id is entered again, deciding over the file as before.
      if (found->second != kRemoved) return false;
      found->second = node;
      --marks_;
      return true;
    }
    if (published_find(id)) return false;
  }
  return enter(shard, key, std::move(id), node);
}

bool IdIndex::erase_if_entered_for(const Value& id, NodeIndex node) {
  const HashedId key = hashed(id);
  Shard& shard = shards_[shard_of(key.hash)];
  const auto found = shard.find(key);
  if (found != shard.end()) {
    if (found->second != node) return false;
    if (published_ && published_find(id)) {
      // The file still holds the id: the layer keeps a mark that hides it.
      found->second = kRemoved;
      ++marks_;
      return true;
    }
    count_entry(shard_of(key.hash), id, -1);
    shard.erase(found);
    return true;
  }
  if (published_find(id) != node) return false;
  enter(shard, key, Value(id), kRemoved);
  ++marks_;
  ++published_hidden_;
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
  const std::size_t published = published_ ? published_->entry.count : 0;
  return total - marks_ + published - published_hidden_;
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
