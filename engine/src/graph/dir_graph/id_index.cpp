#include "graph/dir_graph/id_index.hpp"

#include <algorithm>
#include <vector>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/type_member_values.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/disk/id_index_file.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;
using datatypes::ValueKind;

static_assert(sizeof(std::size_t) == 8, "the shard is taken from the top bits of a 64-bit hash");

namespace {

// The integer key a lookup of `id` reads in the integer form: its whole-number value, when a UniqueId holds it.
std::optional<std::uint32_t> integer_key_of(const Value& id) noexcept {
  if (id.is(ValueKind::UniqueId)) return id.as_unique_id();
  const auto whole = id_whole_number(id);
  if (!whole || *whole < 0 || *whole > kLastUniqueIdNumber) return std::nullopt;
  return static_cast<std::uint32_t>(*whole);
}

}  // namespace

std::size_t IdIndex::ShardHash::operator()(const Value& id) const noexcept {
  if (id.is(ValueKind::String)) return keyed(id);
  if (const auto whole = id_whole_number(id)) return keyed(Value::int64(*whole));
  return keyed(id);
}

IdIndex::IdIndex() {
  integer_hash_.factor = datatypes::fresh_sip_key().k0 | 1u;
  // Every shard hashes with this index's keys.
  for (Shard& shard : shards_) shard = Shard(0, hash_, ShardEq{});
  for (IntegerShard& shard : integer_shards_) shard = IntegerShard(0, integer_hash_);
}

IdIndex IdIndex::over_published(PublishedIds published) {
  IdIndex index;
  index.published_ = std::move(published);
  return index;
}

Value IdIndex::published_id_at(std::uint32_t i) const {
  const auto& file = *published_->file;
  const auto& entry = published_->entry;
  if (entry.variant == storage::disk::IdIndexVariant::Text) return Value::string(std::string(file.text_at(entry, i)));
  return published_key(file.key_at(entry, i));
}

NodeIndex IdIndex::published_node_at(std::uint32_t i) const { return published_->file->node_at(published_->entry, i); }

Value IdIndex::published_key(std::int64_t key) const {
  return published_->entry.variant == storage::disk::IdIndexVariant::Int64
             ? Value::int64(key)
             : Value::unique_id(static_cast<std::uint32_t>(key));
}

IdIndex IdIndex::over_base(std::shared_ptr<const TextIdBase> base) {
  IdIndex index;
  index.base_ = std::move(base);
  return index;
}

std::optional<NodeIndex> IdIndex::lower_find(const Value& id) const {
  if (base_) return base_->find_value(id);
  return published_find(id);
}

// The file's entries are searched by the id's whole-number value: every form of a number finds it.
// A text entry holds plain texts only: other values find nothing there.
std::optional<NodeIndex> IdIndex::published_find(const Value& id) const {
  if (!published_) return std::nullopt;
  const auto& file = *published_->file;
  const auto& entry = published_->entry;
  if (entry.variant == storage::disk::IdIndexVariant::Text) {
    if (!id.is(ValueKind::String)) return std::nullopt;
    return file.find_text(entry, id.as_string());
  }
  const auto whole = id_whole_number(id);
  if (!whole) return std::nullopt;
  if (entry.variant == storage::disk::IdIndexVariant::Integer) {
    if (*whole < 0 || *whole > kLastUniqueIdNumber) return std::nullopt;
    return file.find_integer(entry, static_cast<std::uint32_t>(*whole));
  }
  return file.find_int64(entry, *whole);
}

std::optional<IdIndex::LayerHit> IdIndex::layer_find(const Value& id) const {
  if (form_ == Form::Integer) {
    const auto key = integer_key_of(id);
    if (!key) return std::nullopt;
    const IntegerShard& shard = integer_shards_[shard_of(integer_hash_(*key))];
    const auto found = shard.find(*key);
    if (found == shard.end()) return std::nullopt;
    return LayerHit{found->second, nullptr, *key};
  }
  if (!may_hold(id)) return std::nullopt;
  const HashedId key = hashed(id);
  const Shard& shard = shards_[shard_of(key.hash)];
  if (const auto found = shard.find(key); found != shard.end()) return LayerHit{found->second, &found->first, 0};
  // The other forms of a number hash as the id does: the same shard, the same probe sequence.
  for (const Value& form : id_other_forms(id)) {
    if (const auto found = shard.find(HashedId{&form, key.hash}); found != shard.end()) {
      return LayerHit{found->second, &found->first, 0};
    }
  }
  return std::nullopt;
}

bool IdIndex::shard_holds_other_form(const Shard& shard, const HashedId& key) {
  for (const Value& form : id_other_forms(*key.id)) {
    if (shard.contains(HashedId{&form, key.hash})) return true;
  }
  return false;
}

bool IdIndex::layer_empty() const noexcept {
  const auto empty = [](const auto& shard) { return shard.empty(); };
  return std::all_of(shards_.begin(), shards_.end(), empty) &&
         std::all_of(integer_shards_.begin(), integer_shards_.end(), empty);
}

IdIndex::IdForm IdIndex::form_of(const Value& id) noexcept {
  if (!id.is(ValueKind::String)) return IdForm::Other;
  return id.as_string().starts_with("[\"") ? IdForm::ListText : IdForm::Text;
}

bool IdIndex::may_hold(const Value& id) const noexcept {
  const IdForm form = form_of(id);
  if (form == IdForm::Text) return true;
  const auto& counts = form == IdForm::ListText ? list_text_entries_ : other_entries_;
  return std::any_of(counts.begin(), counts.end(), [](std::uint64_t n) { return n != 0; });
}

bool IdIndex::holds_only_plain_texts() const noexcept {
  if (published_ && published_->entry.count != 0 && published_->entry.variant != storage::disk::IdIndexVariant::Text) {
    return false;
  }
  const auto none = [](std::uint64_t n) { return n == 0; };
  return std::all_of(integer_shards_.begin(), integer_shards_.end(), [](const auto& s) { return s.empty(); }) &&
         std::all_of(list_text_entries_.begin(), list_text_entries_.end(), none) &&
         std::all_of(other_entries_.begin(), other_entries_.end(), none);
}

void IdIndex::count_entry(std::size_t shard, const Value& id, int change) noexcept {
  const IdForm form = form_of(id);
  if (form == IdForm::Text) return;
  auto& counts = form == IdForm::ListText ? list_text_entries_ : other_entries_;
  counts[shard] += static_cast<std::uint64_t>(static_cast<std::int64_t>(change));
}

std::optional<NodeIndex> IdIndex::find(const Value& id) const {
  // An empty layer (removals are entries too) needs no hashing of the id: it stays empty until the first
  // write after the index was built, which a bulk read never makes.
  if (const auto hit = layer_empty() ? std::nullopt : layer_find(id)) {
    if (hit->node == kRemoved) return std::nullopt;
    return hit->node;
  }
  return lower_find(id);
}

void IdIndex::find_texts(std::span<const std::string_view> texts, std::span<std::optional<NodeIndex>> nodes) const {
  // With an empty layer a text is decided by the base alone, as find decides it.
  if (base_ && layer_empty()) return base_->find_each(texts, nodes);
  for (std::size_t i = 0; i < texts.size(); ++i) nodes[i] = find(Value::string(std::string(texts[i])));
}

void IdIndex::prefetch(const Value& id) const {
  if (base_ && id.is(ValueKind::String)) base_->prefetch(id.as_string());
  if (layer_empty()) return;
  if (form_ == Form::Integer) {
    if (const auto key = integer_key_of(id)) integer_shards_[shard_of(integer_hash_(*key))].prefetch(*key);
    return;
  }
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

void IdIndex::reserve_form(std::size_t entries) {
  // The shards fill evenly: a shard takes its share with an eighth to spare, and grows past that rarely.
  const std::size_t share = entries / kShards + entries / (8 * kShards);
  if (form_ == Form::Integer) {
    for (IntegerShard& shard : integer_shards_) shard.reserve(share);
  } else {
    for (Shard& shard : shards_) shard.reserve(share);
  }
}

void IdIndex::reserve(std::size_t entries) {
  reserved_ = entries;
  // An empty index does not know its form yet: the room is made for the first entry's.
  if (layer_empty()) {
    room_pending_ = true;
    return;
  }
  reserve_form(entries);
}

void IdIndex::apply_pending_room() {
  if (!room_pending_) return;
  room_pending_ = false;
  reserve_form(reserved_);
}

void IdIndex::to_general() {
  if (form_ == Form::General) return;
  form_ = Form::General;
  std::size_t held = 0;
  for (const IntegerShard& shard : integer_shards_) held += shard.size();
  if (held == 0 && room_pending_) return;
  room_pending_ = false;
  reserve_form(std::max(held, reserved_));
  for (IntegerShard& shard : integer_shards_) {
    for (const auto& [key, node] : shard) {
      Value id = Value::unique_id(key);
      const HashedId hashed_id = hashed(id);
      enter(shards_[shard_of(hashed_id.hash)], hashed_id, std::move(id), node);
    }
    shard = IntegerShard(0, integer_hash_);
  }
}

bool IdIndex::layer_put(Value key, NodeIndex node) {
  if (form_ == Form::Integer && !key.is(ValueKind::UniqueId)) to_general();
  apply_pending_room();
  bool held = false;
  if (form_ == Form::Integer) {
    const std::uint32_t k = key.as_unique_id();
    IntegerShard& shard = integer_shards_[shard_of(integer_hash_(k))];
    const auto [slot, inserted] = shard.try_emplace(k, node);
    held = !inserted;
    if (held) {
      if (slot->second == kRemoved) --marks_;
      slot->second = node;
    } else if (lower_find(key)) {
      ++lower_hidden_;
    }
  } else {
    const HashedId hashed_key = hashed(key);
    Shard& shard = shards_[shard_of(hashed_key.hash)];
    if (const auto found = shard.find(hashed_key); found != shard.end()) {
      held = true;
      if (found->second == kRemoved) --marks_;
      found->second = node;
    } else {
      if (lower_find(key)) ++lower_hidden_;
      enter(shard, hashed_key, std::move(key), node);
    }
  }
  if (node == kRemoved) ++marks_;
  return held;
}

void IdIndex::layer_erase(const Value& key) {
  const auto forget = [&](NodeIndex node) {
    if (node == kRemoved) --marks_;
    if (lower_find(key)) --lower_hidden_;
  };
  if (form_ == Form::Integer) {
    if (!key.is(ValueKind::UniqueId)) return;
    IntegerShard& shard = integer_shards_[shard_of(integer_hash_(key.as_unique_id()))];
    const auto found = shard.find(key.as_unique_id());
    if (found == shard.end()) return;
    forget(found->second);
    shard.erase(found);
    return;
  }
  const HashedId hashed_key = hashed(key);
  Shard& shard = shards_[shard_of(hashed_key.hash)];
  const auto found = shard.find(hashed_key);
  if (found == shard.end()) return;
  forget(found->second);
  count_entry(shard_of(hashed_key.hash), key, -1);
  shard.erase(found);
}

bool IdIndex::insert(Value id, NodeIndex node) {
  if (form_ == Form::Integer && !id.is(ValueKind::UniqueId)) to_general();
  // An integer layer holds UniqueIds only, never another form of one.
  if (form_ == Form::General) {
    for (const Value& form : id_other_forms(id)) layer_erase(form);
  }
  return layer_put(std::move(id), node);
}

bool IdIndex::try_emplace(Value id, NodeIndex node) {
  if (has_lower()) {
    // The lower level decides whether the id is taken unless the layer does (a mark makes room).
    if (find(id)) return false;
    insert(std::move(id), node);
    return true;
  }
  // Without a file under it the layer holds no marks: an id is taken when its number is held in any form.
  if (form_ == Form::Integer && !id.is(ValueKind::UniqueId)) to_general();
  apply_pending_room();
  if (form_ == Form::Integer) {
    const std::uint32_t k = id.as_unique_id();
    return integer_shards_[shard_of(integer_hash_(k))].try_emplace(k, node).second;
  }
  const HashedId key = hashed(id);
  Shard& shard = shards_[shard_of(key.hash)];
  if (!id.is(ValueKind::String) && shard_holds_other_form(shard, key)) return false;
  return enter(shard, key, std::move(id), node);
}

bool IdIndex::erase_if_entered_for(const Value& id, NodeIndex node) {
  if (node == kRemoved) return false;
  if (const auto hit = layer_find(id)) {
    if (hit->node != node) return false;
    Value key = hit->key();
    // While the lower level still holds the id, the layer keeps a mark that hides it.
    if (lower_find(key)) {
      layer_put(std::move(key), kRemoved);
    } else {
      layer_erase(key);
    }
    return true;
  }
  if (lower_find(id) != node) return false;
  // The mark is kept under the file's own form of the number, so that an integer layer stays integer; the
  // base and a text entry hold exactly the text asked for.
  layer_put(base_ || id.is(ValueKind::String) ? id : published_key(*id_whole_number(id)), kRemoved);
  return true;
}

std::size_t IdIndex::size() const noexcept {
  std::size_t total = 0;
  for (const Shard& shard : shards_) total += shard.size();
  for (const IntegerShard& shard : integer_shards_) total += shard.size();
  const std::size_t lower = published_ ? published_->entry.count : base_ ? base_->size() : 0;
  return total - marks_ + lower - lower_hidden_;
}

std::uint64_t IdIndex::table_bytes() const noexcept {
  std::uint64_t bytes = 0;
  for (const Shard& shard : shards_)
    bytes += shard.capacity() * (sizeof(std::pair<const datatypes::Value, NodeIndex>) + 1);
  for (const IntegerShard& shard : integer_shards_)
    bytes += shard.capacity() * (sizeof(std::pair<const std::uint32_t, NodeIndex>) + 1);
  return bytes;
}

std::uint64_t IdIndex::held_bytes() const noexcept {
  std::uint64_t bytes = table_bytes() + (base_ ? base_->slot_bytes() : 0);
  // A text longer than its inline room holds its bytes, and the terminator, on the heap.
  for (const Shard& shard : shards_) {
    for (const auto& [id, node] : shard) {
      if (id.is(ValueKind::String) && id.as_string().capacity() > std::string().capacity())
        bytes += id.as_string().capacity() + 1;
    }
  }
  return bytes;
}

std::uint64_t IdIndex::least_table_bytes(std::size_t entries, bool integer_form) noexcept {
  // The room `reserve` makes for the entries, shard by shard, before any is entered.
  const std::size_t share = entries / kShards + entries / (8 * kShards);
  if (share == 0) return 0;
  const std::uint64_t places = hashing::detail::normalize_capacity(hashing::detail::growth_to_lower_bound_capacity(share));
  const std::uint64_t place = integer_form ? sizeof(std::pair<const std::uint32_t, NodeIndex>) + 1
                                           : sizeof(std::pair<const datatypes::Value, NodeIndex>) + 1;
  return kShards * places * place;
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
  // The form only changes between blocks, on the caller's thread, so the readers all hash by the same one.
  const auto hash_of = [&](const Value& id) {
    return index.form_ == Form::Integer && id.is(ValueKind::UniqueId) ? index.integer_hash_(id.as_unique_id())
                                                                      : index.hash_(id);
  };
  const auto read_and_hash = [&](std::uint32_t node) {
    ReadId item{read(node), 0};
    if (item.id) item.hash = hash_of(*item.id);
    return item;
  };
  std::array<std::uint64_t, kShards> per_shard{};
  // Each read range lists its positions shard by shard first, so that a shard's thread walks its own
  // entries alone (range after range, each in member order) instead of every id of the block.
  std::vector<std::array<std::vector<std::uint32_t>, kShards>> by_shard;
  const auto fill_shards = [&](std::span<ReadId> ids, std::span<const std::uint32_t> nodes) {
    const std::size_t ranges = (ids.size() + kMemberReadRange - 1) / kMemberReadRange;
    // The first id that is not a UniqueId turns the index general; the block's integer hashes are redone.
    if (index.form_ == Form::Integer &&
        std::any_of(ids.begin(), ids.end(), [](const ReadId& item) { return item.id && !item.id->is(ValueKind::UniqueId); })) {
      index.to_general();
      parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
        const std::size_t end = std::min(ids.size(), (r + 1) * kMemberReadRange);
        for (std::size_t i = r * kMemberReadRange; i < end; ++i) {
          if (ids[i].id) ids[i].hash = index.hash_(*ids[i].id);
        }
      });
    }
    index.apply_pending_room();
    by_shard.resize(std::max(by_shard.size(), ranges));
    parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
      auto& lists = by_shard[r];
      for (auto& list : lists) list.clear();
      const std::size_t end = std::min(ids.size(), (r + 1) * kMemberReadRange);
      for (std::size_t i = r * kMemberReadRange; i < end; ++i) {
        if (ids[i].id) lists[shard_of(ids[i].hash)].push_back(static_cast<std::uint32_t>(i));
      }
    });
    const bool integer = index.form_ == Form::Integer;
    parallel::for_each_index_parallel(team, kShards, [&](std::size_t s) {
      for (std::size_t r = 0; r < ranges; ++r) {
        for (const std::uint32_t i : by_shard[r][s]) {
          ++per_shard[s];
          if (integer) {
            index.integer_shards_[s].try_emplace(ids[i].id->as_unique_id(), nodes[i]);
            continue;
          }
          // Every form of a number falls in this shard, so the first member holding any of them keeps it.
          const HashedId key{&*ids[i].id, ids[i].hash};
          Shard& shard = index.shards_[s];
          if (!ids[i].id->is(ValueKind::String) && shard_holds_other_form(shard, key)) continue;
          index.enter(shard, key, std::move(*ids[i].id), nodes[i]);
        }
      }
    });
  };
  read_member_blocks<ReadId>(members, threads, team, read_and_hash, fill_shards);
  for (const std::uint64_t n : per_shard) entered += n;
  return index;
}

}  // namespace tessel::graph::dir_graph
