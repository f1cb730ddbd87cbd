#pragma once

#include "hashing/flat_hash.hpp"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "graph/dir_graph/id_index.hpp"

namespace tessel::graph::dir_graph {

// The per-type id lookups of a graph: loaded indexes behind a reader-writer lock (readers may install an
// index while the record is shared) and the set of types whose index must be rebuilt before use. A copy
// of the record copies the table and shares the immutable indexes.
class IdIndices {
 public:
  IdIndices() = default;
  IdIndices(const IdIndices& other);
  IdIndices& operator=(const IdIndices& other);

  // Whether the type's index is loaded and not marked stale.
  bool has_type(std::string_view type) const;
  // The number of entries of the type's loaded index, or none when it is not loaded.
  std::optional<std::size_t> loaded_size(std::string_view type) const;
  std::shared_ptr<const IdIndex> get(std::string_view type) const;
  // Takes the type out of the stale set and stores the index, replacing an earlier one.
  void install(std::string type, IdIndex index);
  // The reader's cache fill: stores `index`, built from the record's current nodes, unless another reader has
  // stored a current one meanwhile, and returns the index kept. Const because a fill changes no lookup's
  // answer, only how fast it comes; the lock makes it safe on a record shared by readers.
  std::shared_ptr<const IdIndex> fill(std::string type, IdIndex index) const;
  // Drops the type's index; the next lookup rebuilds it.
  void invalidate_type(std::string_view type);
  // The type's loaded, current index for a writer that extends it in place (copied first when a copy of the
  // record still shares it); null when it is not loaded or marked stale. The caller holds the record
  // exclusively, so no lock is kept past the call.
  IdIndex* loaded_for_write(std::string_view type);

 private:
  mutable std::shared_mutex mutex_;
  // Mutable for `fill` only; every other change goes through the non-const members.
  mutable hashing::FlatHashMap<std::string, std::shared_ptr<const IdIndex>> loaded_;
  mutable hashing::FlatHashSet<std::string> stale_;
};

}  // namespace tessel::graph::dir_graph
