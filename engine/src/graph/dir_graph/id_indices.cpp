#include "graph/dir_graph/id_indices.hpp"

#include <mutex>

namespace tessel::graph::dir_graph {

IdIndices::IdIndices(const IdIndices& other) {
  std::shared_lock lock(other.mutex_);
  loaded_ = other.loaded_;
  stale_ = other.stale_;
}

IdIndices& IdIndices::operator=(const IdIndices& other) {
  if (this == &other) return *this;
  IdIndices copy(other);
  std::unique_lock lock(mutex_);
  loaded_ = std::move(copy.loaded_);
  stale_ = std::move(copy.stale_);
  return *this;
}

bool IdIndices::has_type(std::string_view type) const {
  std::shared_lock lock(mutex_);
  return loaded_.contains(std::string(type)) && !stale_.contains(std::string(type));
}

std::optional<std::size_t> IdIndices::loaded_size(std::string_view type) const {
  std::shared_lock lock(mutex_);
  auto found = loaded_.find(std::string(type));
  if (found == loaded_.end()) return std::nullopt;
  return found->second->size();
}

std::shared_ptr<const IdIndex> IdIndices::get(std::string_view type) const {
  std::shared_lock lock(mutex_);
  auto found = loaded_.find(std::string(type));
  return found == loaded_.end() ? nullptr : found->second;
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

void IdIndices::invalidate_type(std::string_view type) {
  std::unique_lock lock(mutex_);
  if (auto found = loaded_.find(std::string(type)); found != loaded_.end()) loaded_.erase(found);
  stale_.emplace(type);
}

IdIndex* IdIndices::loaded_for_write(std::string_view type) {
  std::unique_lock lock(mutex_);
  const std::string name(type);
  if (stale_.contains(name)) return nullptr;
  auto found = loaded_.find(name);
  if (found == loaded_.end()) return nullptr;
  if (found->second.use_count() > 1) found->second = std::make_shared<const IdIndex>(*found->second);
  // The record owns the only handle now; the index is const only towards readers of shared copies.
  return const_cast<IdIndex*>(found->second.get());
}

}  // namespace tessel::graph::dir_graph
