#include "graph/dir_graph/id_indices.hpp"

#include <mutex>

#include "graph/dir_graph/id_index_persist.hpp"

namespace tessel::graph::dir_graph {

IdIndices::IdIndices(const IdIndices& other) {
  std::shared_lock lock(other.mutex_);
  loaded_ = other.loaded_;
  stale_ = other.stale_;
  looked_up_without_index_ = other.looked_up_without_index_;
  published_ = other.published_;
}

IdIndices& IdIndices::operator=(const IdIndices& other) {
  if (this == &other) return *this;
  IdIndices copy(other);
  std::unique_lock lock(mutex_);
  loaded_ = std::move(copy.loaded_);
  stale_ = std::move(copy.stale_);
  looked_up_without_index_ = std::move(copy.looked_up_without_index_);
  published_ = std::move(copy.published_);
  return *this;
}

const storage::disk::IdIndexFileEntry* IdIndices::published_entry_locked(const std::string& type) const {
  if (!published_ || stale_.contains(type) || loaded_.contains(type)) return nullptr;
  return published_->entry(type);
}

std::shared_ptr<const IdIndex> IdIndices::adopt_published_locked(const std::string& type) const {
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(type);
  if (entry == nullptr) return nullptr;
  auto index = id_index_of_entry(published_, *entry);
  if (!index) {
    // Bytes that passed the open's checks but do not decode: the type is built from its nodes instead.
    stale_.insert(type);
    return nullptr;
  }
  auto shared = std::make_shared<const IdIndex>(std::move(*index));
  loaded_.insert_or_assign(type, shared);
  return shared;
}

bool IdIndices::has_type(std::string_view type) const {
  const std::string name(type);
  std::shared_lock lock(mutex_);
  if (stale_.contains(name)) return false;
  return loaded_.contains(name) || (published_ && published_->entry(name) != nullptr);
}

std::optional<std::size_t> IdIndices::loaded_size(std::string_view type) const {
  const std::string name(type);
  std::shared_lock lock(mutex_);
  if (auto found = loaded_.find(name); found != loaded_.end()) return found->second->size();
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(name);
  if (entry == nullptr || entry->variant == storage::disk::IdIndexVariant::General) return std::nullopt;
  return entry->count;
}

std::shared_ptr<const IdIndex> IdIndices::get(std::string_view type) const {
  const std::string name(type);
  {
    std::shared_lock lock(mutex_);
    if (auto found = loaded_.find(name); found != loaded_.end()) return found->second;
    if (published_entry_locked(name) == nullptr) return nullptr;
  }
  std::unique_lock lock(mutex_);
  if (auto found = loaded_.find(name); found != loaded_.end()) return found->second;
  return adopt_published_locked(name);
}

std::optional<storage::disk::IdIndexFileEntry> IdIndices::serving_entry(std::string_view type) const {
  std::shared_lock lock(mutex_);
  const storage::disk::IdIndexFileEntry* entry = published_entry_locked(std::string(type));
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

void IdIndices::set_published(storage::disk::SharedDiskIdIndex file) {
  std::unique_lock lock(mutex_);
  published_ = std::move(file);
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
}

std::shared_ptr<const IdIndex> IdIndices::fill(std::string type, IdIndex index) const {
  auto shared = std::make_shared<const IdIndex>(std::move(index));
  std::unique_lock lock(mutex_);
  if (!stale_.contains(type)) {
    if (auto found = loaded_.find(type); found != loaded_.end()) return found->second;
  }
  stale_.erase(type);
  loaded_.insert_or_assign(std::move(type), shared);
  return shared;
}

bool IdIndices::first_lookup_without_index(std::string_view type) const {
  std::string name(type);
  const auto answered_otherwise = [&] {
    return stale_.contains(name) || loaded_.contains(name) || (published_ && published_->entry(name) != nullptr) ||
           looked_up_without_index_.contains(name);
  };
  // Readers of a type with its index built only read: the exclusive lock is taken for the one record.
  {
    std::shared_lock lock(mutex_);
    if (answered_otherwise()) return false;
  }
  std::unique_lock lock(mutex_);
  if (answered_otherwise()) return false;
  looked_up_without_index_.insert(std::move(name));
  return true;
}

void IdIndices::invalidate_type(std::string_view type) {
  std::unique_lock lock(mutex_);
  if (auto found = loaded_.find(std::string(type)); found != loaded_.end()) loaded_.erase(found);
  stale_.emplace(type);
}

IdIndex* IdIndices::loaded_for_write(std::string_view type) {
  std::unique_lock lock(mutex_);
  const std::string name(type);
  if (stale_.contains(name)) return nullptr;
  if (!loaded_.contains(name) && !adopt_published_locked(name)) return nullptr;
  auto found = loaded_.find(name);
  if (found->second.use_count() > 1) found->second = std::make_shared<const IdIndex>(*found->second);
  // The record owns the only handle now; the index is const only towards readers of shared copies.
  return const_cast<IdIndex*>(found->second.get());
}

}  // namespace tessel::graph::dir_graph
