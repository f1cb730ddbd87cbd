#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/algorithms/text_index/admitted_documents.hpp"
#include "graph/features/temporal/duplicate_id_table.hpp"
#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/peer_histogram.hpp"
#include "graph/features/temporal/valid_slice.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/features/temporal/validity_mask.hpp"

// The valid-time data derived from one graph, kept until the graph changes: a cache is stamped with the
// change counter it was filled at, and the first insertion that finds the counter moved empties it. Nothing
// is patched in place. The caches are read under a shared lock and filled under an exclusive one; what is
// stored is built with no lock held, so two readers may build the same thing and the second keeps the first's.
// A copy of a graph starts with empty caches.
namespace tessel::graph::features::temporal {

inline constexpr std::string_view kTemporalIndexMaxBytesVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";
inline constexpr std::uint64_t kTemporalIndexMaxBytesDefault = 134'217'728;

// An engine setting read at each use: unsigned decimal digits with an optional leading '+'. Unset, empty,
// malformed or out of range gives the default; "0" is a value.
std::uint64_t unsigned_environment_setting(std::string_view name, std::uint64_t default_value);

// The byte cap of everything the caches keep.
std::uint64_t temporal_index_cap();

// Which documents of one text index count towards BM25 statistics: those of the entities valid at `instant`,
// read from the index at `generation`.
struct Bm25StatisticsKey {
  std::string type;
  std::string column;
  bool relationship = false;
  std::uint64_t generation = 0;
  ValidInstant instant;

  friend bool operator==(const Bm25StatisticsKey& a, const Bm25StatisticsKey& b);
};

// Every declaration of a graph, each under the configuration registered for it, in target order: what the
// whole graph hides at an instant is decided by these. The text instead when the declarations cannot be read
// as one guard (a relationship type holding several unsourced declarations).
using DeclaredTargets = std::vector<std::pair<DeclarationTarget, TemporalConfig>>;
using FullGuard = std::expected<DeclaredTargets, std::string>;

// The declarations retrieval ranks under: every node declaration, and the ranked relationship type's when a
// type is ranked; the refusal when that type holds several unsourced declarations.
using RetrievalGuard = std::expected<DeclaredTargets, std::string>;

// What the statement layer resolves from a list of declared targets at one instant and reuses across the
// statements that ask the same: the row filter a statement installs, the summary its diagnostics report.
// Each kind is read back only by the code that stored it.
class StatementResolution {
 public:
  virtual ~StatementResolution() = default;
};

enum class StatementResolutionKind : std::uint8_t { RowFilter, Summary };

// The targets as the statement resolved them (a target whose declaration is gone has no configuration) and
// the instant.
struct StatementResolutionKey {
  StatementResolutionKind kind = StatementResolutionKind::RowFilter;
  std::vector<std::pair<DeclarationTarget, std::optional<TemporalConfig>>> targets;
  ValidInstant instant;

  friend bool operator==(const StatementResolutionKey& a, const StatementResolutionKey& b);
};

class TemporalCaches {
 public:
  TemporalCaches() = default;
  TemporalCaches(const TemporalCaches&) : TemporalCaches() {}
  TemporalCaches& operator=(const TemporalCaches&) = delete;

  // The cached answer for (target, configuration) when the caches are current at `stamp`.
  std::optional<EndpointIndexLookup> find_endpoint_index(std::uint64_t stamp, const DeclarationTarget& target,
                                                         const TemporalConfig& config) const;
  // The budget a new endpoint index or duplicate-id table may use: the cap less the endpoint indexes and
  // duplicate-id tables current caches hold (masks make room for them when they are stored).
  std::uint64_t build_budget(std::uint64_t stamp, std::uint64_t cap) const;
  // Stores a build made at `stamp`, emptying caches filled at another stamp first. When another build of
  // the same request got in first, that one is returned; an index the cap cannot admit becomes a decline.
  EndpointIndexLookup insert_endpoint_index(std::uint64_t stamp, const DeclarationTarget& target,
                                            const TemporalConfig& config, EndpointIndexLookup built, std::uint64_t cap);

  // The mask of exactly these covered declarations at `stamp`: the queued one when an equal list was masked
  // before (it becomes the newest), else one built from the parts under the exclusive lock, so that two
  // statements never build the same mask. Room is made under the cap by dropping the oldest masks, never an
  // endpoint index; none when even that leaves too little, and the caller tests the rows one by one.
  std::shared_ptr<const ValidityMask> validity_mask(std::uint64_t stamp, const std::vector<CoveredTarget>& covered,
                                                    const std::vector<MaskPart>& parts, std::uint64_t cap);

  // The count of relationships valid under their own declaration but hidden by an end node, for exactly
  // these covered declarations at `stamp`, when one was kept. The counts fix the hidden rows, so every
  // instant with equal counts shares the entry; a change of declarations leaves it.
  std::optional<std::uint64_t> find_endpoint_invalid(std::uint64_t stamp,
                                                     const std::vector<CoveredTarget>& covered) const;
  // Keeps a count made at `stamp`, emptying caches filled at another stamp first; the oldest goes when
  // kEndpointInvalidLength are held.
  void insert_endpoint_invalid(std::uint64_t stamp, const std::vector<CoveredTarget>& covered, std::uint64_t count);
  std::size_t endpoint_invalid_count() const;

  // The slice kept for a valid set equal to `key` when the caches are current at `stamp`; a hit becomes the
  // newest entry. Stale caches are left as they are here: the next insertion empties them.
  std::shared_ptr<const ValidSlice> find_slice(std::uint64_t stamp, const ValidSetKey& key);
  // Keeps a slice built at `stamp`, emptying caches filled at another stamp first. A slice over the cap, or
  // one whose key another build stored first, is not kept; otherwise the oldest slices go until the new one
  // fits beside the rest under the cap.
  void insert_slice(std::uint64_t stamp, const ValidSetKey& key, std::shared_ptr<const ValidSlice> slice,
                    std::uint64_t cap);
  // The kept slices, oldest first, for the tests of reuse and eviction.
  std::vector<std::shared_ptr<const ValidSlice>> slices() const;

  // The duplicate-id entry of a node type when the caches are current at `stamp`: none when there is no
  // entry, a null table when the type's table did not fit under the cap (the caller scans until the caches
  // are emptied).
  std::optional<std::shared_ptr<const DuplicateIdTable>> find_duplicate_ids(std::uint64_t stamp,
                                                                            std::string_view type) const;
  // Keeps the type's table built at `stamp` (none: it did not fit the budget), emptying caches filled at
  // another stamp first. An entry another build stored first is answered instead; a table the cap cannot
  // admit, after dropping the oldest masks, is kept as an entry without a table.
  std::shared_ptr<const DuplicateIdTable> insert_duplicate_ids(std::uint64_t stamp, std::string_view type,
                                                               std::optional<DuplicateIdTable> built,
                                                               std::uint64_t cap);
  std::size_t duplicate_id_entry_count() const;

  // The admitted documents kept for `key` when the caches are current at `stamp`.
  std::optional<algorithms::text_index::AdmittedDocuments> find_bm25_statistics(std::uint64_t stamp,
                                                                                const Bm25StatisticsKey& key) const;
  // Keeps a count made at `stamp`, emptying caches filled at another stamp first; when another statement kept
  // the key first, its entry is answered. The oldest entry goes when kBm25StatisticsLength are held (a hit
  // does not make an entry newer).
  algorithms::text_index::AdmittedDocuments insert_bm25_statistics(std::uint64_t stamp, const Bm25StatisticsKey& key,
                                                                   algorithms::text_index::AdmittedDocuments counted);

  // The graph's full guard when one was kept at `stamp`.
  std::optional<FullGuard> find_full_guard(std::uint64_t stamp) const;
  // Keeps the full guard built at `stamp`, emptying caches filled at another stamp first; the one another
  // build kept first is answered instead.
  FullGuard insert_full_guard(std::uint64_t stamp, FullGuard built);

  // The retrieval guard of nodes alone (no type) or of nodes and one relationship type, when one was kept at
  // `stamp`.
  std::shared_ptr<const RetrievalGuard> find_retrieval_guard(std::uint64_t stamp,
                                                             std::optional<std::string_view> relationship_type) const;
  // Keeps the guard built at `stamp`, emptying caches filled at another stamp first; the one another build
  // kept first for the type is answered instead, and the oldest goes when kRetrievalGuardLength are held.
  std::shared_ptr<const RetrievalGuard> insert_retrieval_guard(std::uint64_t stamp,
                                                               std::optional<std::string_view> relationship_type,
                                                               RetrievalGuard built);
  std::size_t retrieval_guard_count() const;

  // Whether the whole graph hides nothing at `instant`, when that was answered at `stamp`; the first entry
  // for an instant answers.
  std::optional<bool> find_plain_route(std::uint64_t stamp, const ValidInstant& instant) const;
  // Keeps an answer made at `stamp`, emptying caches filled at another stamp first; the oldest goes when
  // kPlainRouteLength are held.
  void insert_plain_route(std::uint64_t stamp, const ValidInstant& instant, bool nothing_hidden);
  std::size_t plain_route_count() const;

  // The disk-mode mask of the whole graph at `instant`, when one was kept at `stamp`.
  std::shared_ptr<const ValidityMask> find_disk_mask(std::uint64_t stamp, const ValidInstant& instant) const;
  // Keeps a mask built at `stamp`, emptying caches filled at another stamp first; nothing when another build
  // kept the instant first, and the oldest goes when kDiskMaskLength are held.
  void insert_disk_mask(std::uint64_t stamp, const ValidInstant& instant, std::shared_ptr<const ValidityMask> mask);
  std::size_t disk_mask_count() const;

  // What was resolved for `key` when the caches are current at `stamp`.
  std::shared_ptr<const StatementResolution> find_statement_resolution(std::uint64_t stamp,
                                                                       const StatementResolutionKey& key) const;
  // Keeps a resolution made at `stamp`, emptying caches filled at another stamp first; the one another
  // statement kept first for the key is answered instead. Per kind the oldest goes when
  // kStatementResolutionLength are held. Resolutions refer to masks, so dropping a mask drops them all.
  std::shared_ptr<const StatementResolution> insert_statement_resolution(
      std::uint64_t stamp, StatementResolutionKey key, std::shared_ptr<const StatementResolution> resolved);
  std::size_t statement_resolution_count() const;

  // A declaration was added or removed: the answers read from the declarations go (the full guard, the
  // retrieval guards, the plain-route answers and the statement resolutions); what is keyed by a
  // declaration's whole configuration stays.
  void declarations_changed();

  // The store of one-hop peer histograms of the graph at `stamp`. Caches filled at another stamp are emptied
  // first; the store is then a new one, so a statement still holding the old store keeps what it read.
  std::shared_ptr<PeerHistogramStore> peer_histograms(std::uint64_t stamp);
  // The counting time after which a pattern's histogram is built (`peer_histogram_threshold_ns`), unless a
  // host or a test fixed it here.
  std::uint64_t peer_histogram_build_after_ns(std::uint64_t relationships) const;
  void set_peer_histogram_build_after_ns(std::optional<std::uint64_t> ns);
  // Whether a histogram of `bytes` may be kept at `stamp` under the cap, after dropping the oldest masks as
  // needed; the caller builds it only when it may.
  bool admit_peer_histogram(std::uint64_t stamp, std::uint64_t bytes, std::uint64_t cap);

  void clear();
  // Entries held now, for the tests of the stamp rule.
  std::size_t entry_count() const;
  std::size_t mask_count() const;

  static constexpr std::size_t kMaskQueueLength = 8;
  static constexpr std::size_t kEndpointInvalidLength = 8;
  static constexpr std::size_t kBm25StatisticsLength = 32;
  static constexpr std::size_t kPlainRouteLength = 8;
  static constexpr std::size_t kRetrievalGuardLength = 8;
  static constexpr std::size_t kDiskMaskLength = 2;
  static constexpr std::size_t kStatementResolutionLength = 8;

 private:
  struct Entry {
    DeclarationTarget target;
    TemporalConfig config;
    EndpointIndexLookup lookup;
  };

  struct MaskEntry {
    std::vector<CoveredTarget> covered;
    std::shared_ptr<const ValidityMask> mask;
  };

  struct DuplicateIdsEntry {
    std::string type;
    std::shared_ptr<const DuplicateIdTable> table;
  };

  struct SliceEntry {
    ValidSetKey key;
    std::shared_ptr<const ValidSlice> slice;
  };

  // The bytes nothing but a clearing frees: the endpoint indexes, the duplicate-id tables and the peer
  // histograms.
  std::uint64_t held_bytes_locked() const;
  // Moves the caches to `stamp`, emptying them when they were filled at another.
  void restamp_locked(std::uint64_t stamp);
  void drop_all_locked();
  // Drops the oldest queued mask (it stays findable while a statement holds it) and the statement
  // resolutions, which refer to masks.
  void evict_oldest_mask_locked();
  // Whether `bytes` more fit under the cap beside the endpoint indexes, after dropping the oldest masks as
  // needed.
  bool admit_locked(std::uint64_t bytes, std::uint64_t cap);

  mutable std::shared_mutex mutex_;
  std::optional<std::uint64_t> stamp_;
  std::vector<Entry> entries_;
  // Oldest first.
  std::deque<MaskEntry> masks_;
  // Masks dropped from the queue while a statement may still hold them: one that is still alive answers
  // its targets again instead of a second build beside it. Dead entries go when the list is searched.
  std::vector<std::pair<std::vector<CoveredTarget>, std::weak_ptr<const ValidityMask>>> weak_masks_;
  // Oldest first.
  std::deque<std::pair<std::vector<CoveredTarget>, std::uint64_t>> endpoint_invalid_;
  std::vector<DuplicateIdsEntry> duplicate_ids_;
  // Oldest first; their slice_bytes sum to at most the slice cap they were admitted under.
  std::deque<SliceEntry> slices_;
  // Oldest first.
  std::deque<std::pair<Bm25StatisticsKey, algorithms::text_index::AdmittedDocuments>> bm25_statistics_;
  std::optional<FullGuard> full_guard_;
  // Oldest first; no type is the guard of nodes alone. One entry per type.
  std::deque<std::pair<std::optional<std::string>, std::shared_ptr<const RetrievalGuard>>> retrieval_guards_;
  // Oldest first; an instant may be held twice when two statements answered it at once.
  std::deque<std::pair<ValidInstant, bool>> plain_route_;
  // Oldest first, of both kinds.
  std::deque<std::pair<StatementResolutionKey, std::shared_ptr<const StatementResolution>>> statement_resolutions_;
  // Oldest first; each over every declaration of the graph.
  std::deque<std::pair<ValidInstant, std::shared_ptr<const ValidityMask>>> disk_masks_;
  std::shared_ptr<PeerHistogramStore> peer_histograms_ = std::make_shared<PeerHistogramStore>();
  std::optional<std::uint64_t> peer_histogram_build_after_ns_;
};

}  // namespace tessel::graph::features::temporal
