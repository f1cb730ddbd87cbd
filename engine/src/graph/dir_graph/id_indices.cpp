#include "graph/dir_graph/id_indices.hpp"

#include <mutex>

#include "graph/dir_graph/id_index_persist.hpp"
#include "graph/storage/disk/id_index_file.hpp"

namespace tessel::graph::dir_graph {

IdIndices::IdIndices(const IdIndices& other) {
  std::shared_lock lock(other.mutex_);
  loaded_ = other.loaded_;
  stale_ = other.stale_;
  looked_up_without_index_ = other.looked_up_without_index_;
  published_ = other.published_;
}

const storage::disk::IdIndexFileEntry* IdIndices::published_entry_locked(std::string_view type) const {
  if (!published_ || stale_.contains(type) || loaded_.contains(type)) return nullptr;
  return published_->entry(type);
}

std::shared_ptr<const IdIndex> IdIndices::adopt_published_locked(std::string_view type) const {
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(type);
  if (entry == nullptr) return nullptr;
  written_.reset();
  auto index = id_index_of_entry(published_, *entry);
  if (!index) {
    // Bytes that passed the open's checks but do not decode: the type is built from its nodes instead.
    stale_.emplace(type);
    return nullptr;
  }
  auto shared = std::make_shared<const IdIndex>(std::move(*index));
  loaded_.insert_or_assign(std::string(type), shared);
  return shared;
}

std::shared_ptr<const IdIndex>* IdIndices::current_slot_locked(std::string_view type) {
  if (stale_.contains(type)) return nullptr;
  if (!loaded_.contains(type) && !adopt_published_locked(type)) return nullptr;
  return &loaded_.find(type)->second;
}

bool IdIndices::has_type(std::string_view type) const {
  std::shared_lock lock(mutex_);
  if (stale_.contains(type)) return false;
  return loaded_.contains(type) || (published_ && published_->entry(type) != nullptr);
}

IdIndices::LookupRoad IdIndices::lookup_road(std::string_view type, bool may_scan) const {
  // A loaded index is never stale: storing one takes the type out of the stale set, marking one stale drops it.
  const auto scan_allowed = [&] { return may_scan && !stale_.contains(type) && !looked_up_without_index_.contains(type); };
  {
    // Readers of a type with its index built or decoded only read: the exclusive lock is taken to adopt the
    // file's entry once, or for the one record of a scan.
    std::shared_lock lock(mutex_);
    if (auto found = loaded_.find(type); found != loaded_.end()) return {found->second, false};
    if (published_entry_locked(type) == nullptr && !scan_allowed()) return {};
  }
  std::unique_lock lock(mutex_);
  if (auto found = loaded_.find(type); found != loaded_.end()) return {found->second, false};
  // A published entry of ids that are not all numbers is decoded into an index in memory, which costs as
  // much as a pass over the type: a first lone lookup scans the type's ids instead, as for a type with no
  // entry, and the entry is taken from the next lookup on.
  if (const auto* entry = published_entry_locked(type);
      entry != nullptr && (entry->variant != storage::disk::IdIndexVariant::General || !scan_allowed())) {
    return {adopt_published_locked(type), false};
  }
  if (!scan_allowed()) return {};
  looked_up_without_index_.emplace(type);
  return {nullptr, true};
}

std::optional<std::size_t> IdIndices::loaded_size(std::string_view type) const {
  std::shared_lock lock(mutex_);
  if (auto found = loaded_.find(type); found != loaded_.end()) return found->second->size();
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(type);
  if (entry == nullptr || entry->variant == storage::disk::IdIndexVariant::General) return std::nullopt;
  return entry->count;
}

std::shared_ptr<const IdIndex> IdIndices::get(std::string_view type) const { return lookup_road(type, false).index; }

std::optional<storage::disk::IdIndexFileEntry> IdIndices::serving_entry(std::string_view type) const {
  std::shared_lock lock(mutex_);
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(type);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

void IdIndices::set_published(storage::disk::SharedDiskIdIndex file) {
  std::unique_lock lock(mutex_);
  published_ = std::move(file);
  written_.reset();
}

std::expected<void, std::string> IdIndices::adopt_published(storage::disk::SharedDiskIdIndex file) {
  std::unique_lock lock(mutex_);
  for (const auto& [type, index] : loaded_) {
    const storage::disk::IdIndexFileEntry* entry = file->entry(type);
    if (entry != nullptr && entry->count != index->size()) {
      return std::unexpected("the published id index for type '" + type + "' differs from the live one");
    }
  }
  // The save wrote the file from exactly these indexes (and the file it replaces), leaving out the stale
  // types: it answers as they do.
  hashing::erase_if(loaded_, [&](const auto& loaded) { return file->entry(loaded.first) != nullptr; });
  stale_.clear();
  published_ = std::move(file);
  written_.reset();
  return {};
}

std::vector<std::string> IdIndices::current_types() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> types;
  for (const auto& [type, index] : loaded_) {
    if (!stale_.contains(type)) types.push_back(type);
  }
  if (published_) {
    for (const auto& [type, entry] : published_->entries()) {
      if (!stale_.contains(type) && !loaded_.contains(type)) types.push_back(type);
    }
  }
  return types;
}

void IdIndices::install(std::string type, IdIndex index) {
  auto shared = std::make_shared<const IdIndex>(std::move(index));
  std::unique_lock lock(mutex_);
  stale_.erase(type);
  loaded_.insert_or_assign(std::move(type), std::move(shared));
  written_.reset();
}

std::shared_ptr<const IdIndex> IdIndices::fill(std::string type, IdIndex index) const {
  auto shared = std::make_shared<const IdIndex>(std::move(index));
  std::unique_lock lock(mutex_);
  if (!stale_.contains(type)) {
    if (auto found = loaded_.find(type); found != loaded_.end()) return found->second;
  }
  stale_.erase(type);
  loaded_.insert_or_assign(std::move(type), shared);
  written_.reset();
  return shared;
}

void IdIndices::invalidate_type(std::string_view type) {
  std::unique_lock lock(mutex_);
  if (auto found = loaded_.find(type); found != loaded_.end()) loaded_.erase(found);
  if (!stale_.contains(type)) stale_.emplace(type);
  written_.reset();
}

IdIndex* IdIndices::loaded_for_write(std::string_view type) {
  std::unique_lock lock(mutex_);
  std::shared_ptr<const IdIndex>* slot = current_slot_locked(type);
  if (slot == nullptr) return nullptr;
  if (slot->use_count() > 1) *slot = std::make_shared<const IdIndex>(**slot);
  // The record owns the only handle now; the index is const only towards readers of shared copies.
  return const_cast<IdIndex*>(slot->get());
}

bool IdIndices::index_new_id(std::string_view type, const datatypes::Value& id, NodeIndex node) {
  if (!written_ || written_->type != type) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<const IdIndex>* slot = current_slot_locked(type);
    if (slot == nullptr && !stale_.contains(type)) stale_.emplace(type);
    // Kept after the changes above, each of which resets it.
    written_.emplace(WrittenType{std::string(type), slot});
  }
  std::shared_ptr<const IdIndex>* slot = written_->slot;
  if (slot == nullptr) return true;
  // A copy of the record, or a reader, may have taken a handle since: it keeps the index as it was.
  if (slot->use_count() > 1) *slot = std::make_shared<const IdIndex>(**slot);
  return const_cast<IdIndex*>(slot->get())->try_emplace(id, node);
}

}  // namespace tessel::graph::dir_graph
