#include "graph/dir_graph/id_column_scan.hpp"

#include <algorithm>
#include <cstdint>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/text_id_base.hpp"
#include "graph/storage/type_id_rows.hpp"
#include "graph/dir_graph/type_member_list.hpp"
#include "graph/dir_graph/type_member_values.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/worker_team.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/scan/id_column_snapshot.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;

namespace {

// The keys of one scan. Keys that name one id (the forms of one number) share the place of the first of
// them, so that a member holding any of those forms is counted once. A member's id is matched through an id
// index of the keys themselves, entered as the type's index enters ids: a member's id finds a key there
// exactly when the key finds that id in the type's index. A plain text of the column is compared with the
// text keys as the index's base compares it.
class ScanKeys {
 public:
  explicit ScanKeys(std::span<const Value> keys) {
    for (std::size_t k = 0; k < keys.size(); ++k) index_.try_emplace(keys[k], static_cast<std::uint32_t>(k));
    places_.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::uint32_t place = index_.at(keys[k]);
      places_.push_back(place);
      if (place == k && keys[k].is(datatypes::ValueKind::String) && TextIdBase::may_hold(keys[k].as_string()))
        texts_.push_back(Text{keys[k].as_string(), place});
    }
  }

  // The place of the key the plain text `held` answers, or none.
  std::optional<std::uint32_t> of_text(std::string_view held) const {
    for (const Text& text : texts_)
      if (TextIdBase::text_matches(held, text.key)) return text.place;
    return std::nullopt;
  }
  // The place of the key the id answers, or none.
  std::optional<std::uint32_t> of_id(const Value& id) const { return index_.find(id); }
  // The place key k shares.
  std::uint32_t place_of_key(std::size_t k) const { return places_[k]; }
  std::size_t size() const noexcept { return places_.size(); }

 private:
  struct Text {
    std::string_view key;
    std::uint32_t place;
  };
  IdIndex index_;
  std::vector<std::uint32_t> places_;
  std::vector<Text> texts_;
};

// The members of one read range that hold the id of one key place: the first of them, and how many.
struct PlaceHits {
  std::optional<NodeIndex> first;
  std::uint64_t count = 0;
};

}  // namespace

std::optional<IdColumnScan> scan_id_column(const DirGraph& graph, std::string_view type, std::span<const Value> keys) {
  const auto rows = storage::TypeIdRows::of(graph_backend(graph), InternedKey::from_name(type));
  if (!rows) return std::nullopt;
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return std::nullopt;
  std::vector<std::uint32_t> copied;
  const std::span<const std::uint32_t> members = type_member_list(*view, copied);
  const storage::column_store::IdColumnSnapshot column(rows->store());
  const storage::GraphBackend& backend = graph_backend(graph);
  const ScanKeys places(keys);

  // The key place a member's id answers, its id read as the type's index reads it: a plain text of the column
  // in place, any other id from the node.
  const auto place_of_member = [&](NodeIndex node) -> std::optional<std::uint32_t> {
    if (const auto row = (*rows)(node)) {
      const storage::column_store::StrView id = column.text_at(*row);
      if (id.is_text() && TextIdBase::may_hold(id.text())) return places.of_text(id.text());
    }
    const std::optional<Value> id = storage::storage_node_id(backend, node);
    if (!id) return std::nullopt;
    return places.of_id(*id);
  };

  // Range by range side by side, each range counting its own hits; the ranges are then joined in member
  // order, so that the first member of a key is the same whatever the threads.
  const std::size_t ranges = (members.size() + kMemberReadRange - 1) / kMemberReadRange;
  std::vector<std::vector<PlaceHits>> hits(ranges, std::vector<PlaceHits>(places.size()));
  // A disk graph makes the record of a member read one by one, and a read may let older records go: its
  // ranges are read in turn, on this thread.
  const unsigned threads =
      !storage::storage_reads_in_parallel(backend)
          ? 1u
          : std::max(1u, std::min<unsigned>(parallel::available_parallelism(),
                                            static_cast<unsigned>(std::max<std::size_t>(ranges, 1))));
  parallel::WorkerTeam team(threads - 1);
  parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
    const std::size_t end = std::min(members.size(), (r + 1) * kMemberReadRange);
    for (std::size_t i = r * kMemberReadRange; i < end; ++i) {
      const auto place = place_of_member(members[i]);
      if (!place) continue;
      PlaceHits& hit = hits[r][*place];
      if (!hit.first) hit.first = members[i];
      ++hit.count;
    }
  });

  std::vector<PlaceHits> joined(places.size());
  for (const std::vector<PlaceHits>& range : hits) {
    for (std::size_t p = 0; p < joined.size(); ++p) {
      if (!joined[p].first) joined[p].first = range[p].first;
      joined[p].count += range[p].count;
    }
  }
  IdColumnScan scan;
  scan.nodes.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) scan.nodes.push_back(joined[places.place_of_key(k)].first);
  scan.repeated = std::any_of(joined.begin(), joined.end(), [](const PlaceHits& hit) { return hit.count > 1; });
  return scan;
}

}  // namespace tessel::graph::dir_graph
