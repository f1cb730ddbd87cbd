#pragma once

#include "hashing/flat_hash.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/id_index.hpp"
#include "graph/storage/scan/id_index_file_entry.hpp"

namespace tessel::graph::dir_graph {

// The per-type id lookups of a graph: loaded indexes behind a reader-writer lock (readers may install an
// index while the record is shared), the set of types whose index must be rebuilt before use, and the id
// index file of the generation a disk graph was opened from. A type neither loaded nor stale is served from
// that file: its index is made over the file's entry when first asked for (searched in place, or decoded
// for a general entry) and then held as the loaded one, the writes layering over the file. A copy of the
// record copies the table and shares the immutable indexes and the file.
class IdIndices {
 public:
  IdIndices() = default;
  IdIndices(const IdIndices& other);
  // A record is copied whole with its graph, never assigned over another's.
  IdIndices& operator=(const IdIndices&) = delete;

  // Whether the type's index is loaded, or held by the file, and not marked stale.
  bool has_type(std::string_view type) const;
  // What one anchored lookup of the type is answered by, asked of the record once: the type's current index
  // (the loaded one, else the one over the file's entry, made and kept); else, when `may_scan`,
  // whether the lookup may be answered without its index, by a scan of the type's ids, which is then
  // recorded: only while no write has dropped the index (a type being written to is looked up again soon)
  // and no lookup of the type was answered so before by this record or the record it was copied from. A lone
  // lookup costs less by a scan than by building the index; the next one builds it. Else neither, and the
  // caller builds the index. Const as `fill` is: the record changes no answer, and the lock makes it safe on
  // a record shared by readers.
  struct LookupRoad {
    std::shared_ptr<const IdIndex> index;
    bool scan = false;
  };
  LookupRoad lookup_road(std::string_view type, bool may_scan) const;
  // The number of entries of the type's index, or none when it is neither loaded nor held by the file as
  // an integer or int64 entry (a count that costs no building or decoding).
  std::optional<std::size_t> loaded_size(std::string_view type) const;
  // The type's index: the loaded one, else the one over the file's entry, made and kept; null when neither
  // (or the file's general entry does not decode, after which the type counts as stale).
  std::shared_ptr<const IdIndex> get(std::string_view type) const;
  // Serves every type not loaded or stale from `file` from now on.
  void set_published(storage::disk::SharedDiskIdIndex file);
  const storage::disk::SharedDiskIdIndex& published() const { return published_; }
  // Serves from `file`, the id index file of the generation a save has just published, every type it
  // holds: their loaded indexes are let go, the stale marks cleared. Refused, with nothing changed, when
  // the file's entry of a loaded type counts other than that index: "the published id index for type
  // '<type>' differs from the live one".
  std::expected<void, std::string> adopt_published(storage::disk::SharedDiskIdIndex file);
  // The file's entry for the type while the file serves it (the type neither loaded nor stale), or none.
  std::optional<storage::disk::IdIndexFileEntry> serving_entry(std::string_view type) const;
  // The types whose current index is known without building: the loaded ones not stale, then those of the
  // file neither loaded nor stale.
  std::vector<std::string> current_types() const;
  // Takes the type out of the stale set and stores the index, replacing an earlier one.
  void install(std::string type, IdIndex index);
  // The reader's cache fill: stores `index`, built from the record's current nodes, unless another reader has
  // stored a current one meanwhile, and returns the index kept. Const because a fill changes no lookup's
  // answer, only how fast it comes; the lock makes it safe on a record shared by readers.
  std::shared_ptr<const IdIndex> fill(std::string type, IdIndex index) const;
  // Drops the type's index; the next lookup rebuilds it.
  void invalidate_type(std::string_view type);
  // Enters a new node's id in the type's current index as a writer extends it (`loaded_for_write`), or drops
  // the type's index when none is current (`invalidate_type`). False when the index held the id already (the
  // node met first keeps it). The caller holds the record exclusively. The type written last and its index
  // slot are remembered until the table next changes, so a run of new nodes of one type costs neither a
  // lookup of the type nor a lock per node.
  bool index_new_id(std::string_view type, const datatypes::Value& id, NodeIndex node);
  // The type's loaded, current index for a writer that extends it in place (copied first when a copy of the
  // record still shares it); null when it is not loaded or marked stale. The caller holds the record
  // exclusively, so no lock is kept past the call.
  IdIndex* loaded_for_write(std::string_view type);

 private:
  mutable std::shared_mutex mutex_;
  // Mutable for `fill` only; every other change goes through the non-const members.
  mutable hashing::FlatHashMap<std::string, std::shared_ptr<const IdIndex>> loaded_;
  mutable hashing::FlatHashSet<std::string> stale_;
  // The types a lookup has been answered for without their index; mutable for `lookup_road`.
  mutable hashing::FlatHashSet<std::string> looked_up_without_index_;
  storage::disk::SharedDiskIdIndex published_;
  // The type `index_new_id` wrote last and the slot of its loaded index (null when the type's index was
  // dropped). Invariant: reset under the lock by every change of `loaded_`, `stale_` or `published_`, so a
  // slot kept here is one of `loaded_` and current; never copied with the record.
  struct WrittenType {
    std::string type;
    std::shared_ptr<const IdIndex>* slot = nullptr;
  };
  mutable std::optional<WrittenType> written_;

  // The file's entry for the type when it serves it (not loaded, not stale); the caller holds the lock.
  const storage::disk::IdIndexFileEntry* published_entry_locked(std::string_view type) const;
  // Makes and stores the index over the file's entry; the caller holds the lock exclusively.
  std::shared_ptr<const IdIndex> adopt_published_locked(std::string_view type) const;
  // The type's loaded, current index slot, adopted from the file when it serves the type; null when neither.
  // The caller holds the lock exclusively.
  std::shared_ptr<const IdIndex>* current_slot_locked(std::string_view type);
};

}  // namespace tessel::graph::dir_graph
