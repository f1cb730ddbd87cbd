/*
 * Turns the ids of a batch into index lookups and spreads those lookups over a worker team. For a
 * single id, the keys from `lookup_keys` go to `node_under_keys` together with the indexes
 * `indexes_for` gathered; both clear `exact` when the indexes cannot settle the answer, and
 * neither sets it, so the caller starts it at true. Whole spans of texts go through
 * `find_texts_in_all`, or through a table prepared once by `union_of_bases`.
 */
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_lookup.hpp"

#include <algorithm>
#include <atomic>

#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/text_id_base.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::NodeIndex;

// An empty result with `exact` still true is a definite miss: `node_under_keys` then has nothing
// to look up and returns none.
std::vector<Value> lookup_keys(const std::optional<Value>& id, bool plain_texts_only, bool& exact) {
  if (!id || id->is_null()) return {};
  if (!id->is(datatypes::ValueKind::String)) {
    exact = false;
    return {};
  }
  // A text beginning with `["` takes the full route below even when the indexes hold plain texts
  // only.
  if (plain_texts_only && !id->as_string().starts_with("[\"")) return {*id};
  auto keys = dir_graph::equality_lookup_keys(*id);
  if (!keys || keys->empty()) {
    exact = false;
    return {};
  }
  return std::move(*keys);
}

std::optional<NodeIndex> node_under_keys(std::span<const std::shared_ptr<const dir_graph::IdIndex>> indexes,
                                         std::span<const Value> keys, bool& exact) {
  std::optional<NodeIndex> found;
  for (const auto& index : indexes) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const auto node = index->find(keys[k]);
      if (!node) continue;
      // With keys {A, B}, A found in one index is the answer; A found again in a second index, or
      // B found anywhere, clears `exact`. The scan therefore cannot stop at the first hit.
      if (k != 0 || found) {
        exact = false;
        return std::nullopt;
      }
      found = *node;
    }
  }
  return found;
}

std::optional<IdIndexes> indexes_for(const executor::CypherExecutor& ex, const IdMatchedNode& node) {
  IdIndexes out;
  const auto add = [&](std::string_view type) {
    auto index = dir_graph::current_id_index(*ex.graph, type, ex.duplicate_ids);
    if (!index) return false;
    out.push_back(std::move(index));
    return true;
  };
  if (node.type) {
    if (!add(*node.type)) return std::nullopt;
    return out;
  }
  // A graph without known types yields an empty list, not none, so a lookup over it simply finds
  // no node.
  for (const std::string_view type : storage::known_type_names(graph_type_indices(*ex.graph)))
    if (!add(type)) return std::nullopt;
  return out;
}

void run_parts(parallel::WorkerTeam& team, std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts <= 1 || team.helpers() == 0) {
    for (std::size_t i = 0; i < parts; ++i) part(i);
    return;
  }
  // Each `fetch_add` hands out a distinct number, so a part runs once whichever thread takes it.
  // The counter and `take` live in this frame, which must outlast the helpers' work in `team.run`.
  std::atomic<std::size_t> next{0};
  const std::function<void()> take = [&] {
    for (std::size_t i = next.fetch_add(1); i < parts; i = next.fetch_add(1)) part(i);
  };
  team.run(take, take);
}

namespace {

// The bases of `indexes` when there are several and each holds nothing but its base; none otherwise.
std::optional<std::vector<const dir_graph::TextIdBase*>> bare_bases(const IdIndexes& indexes) {
  if (indexes.size() <= 1) return std::nullopt;
  std::vector<const dir_graph::TextIdBase*> bases;
  bases.reserve(indexes.size());
  for (const auto& index : indexes) {
    if (index->base() == nullptr || index->published() != nullptr || !index->layer_empty()) return std::nullopt;
    bases.push_back(index->base());
  }
  return bases;
}

// The union keeps the indexes, and so the bases it reads long texts from, alive.
struct HeldUnion {
  IdIndexes indexes;
  dir_graph::TextIdUnion table;
};

}  // namespace

std::shared_ptr<const dir_graph::TextIdUnion> union_of_bases(const IdIndexes& indexes, std::uint64_t max_bytes,
                                                             parallel::WorkerTeam& team) {
  const auto bases = bare_bases(indexes);
  if (!bases) return nullptr;
  auto table = dir_graph::TextIdUnion::build(*bases, max_bytes, team);
  if (!table) return nullptr;
  auto held = std::make_shared<const HeldUnion>(HeldUnion{indexes, std::move(*table)});
  // Shares ownership of the whole `HeldUnion` while pointing at its table, so the indexes live as
  // long as any copy of the returned pointer.
  return std::shared_ptr<const dir_graph::TextIdUnion>(held, &held->table);
}

void find_texts_in_all(const IdIndexes& indexes, std::span<const std::string_view> texts, std::span<std::uint8_t> hits,
                       std::span<std::optional<NodeIndex>> nodes) {
  if (const auto bases = bare_bases(indexes))
    if (dir_graph::TextIdBase::find_each_in_all(*bases, texts, hits, nodes)) return;
  // Also reached when the joint lookup declines, so both outputs are reset before counting.
  std::fill(hits.begin(), hits.end(), std::uint8_t{0});
  std::fill(nodes.begin(), nodes.end(), std::nullopt);
  std::vector<std::optional<NodeIndex>> found(texts.size());
  for (const auto& index : indexes) {
    index->find_texts(texts, found);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!found[i]) continue;
      nodes[i] = found[i];
      // Stops at 255, since one more would wrap to 0 and read as not found.
      if (hits[i] != 0xFF) ++hits[i];
    }
  }
}

bool hold_only_plain_texts(const IdIndexes& indexes) {
  return std::all_of(indexes.begin(), indexes.end(), [](const auto& index) { return index->holds_only_plain_texts(); });
}

std::size_t lookup_parts(const parallel::WorkerTeam& team, std::size_t rows) {
  // Rounds up: 300 rows with 7 helpers give min(8, 427 / 128) = 3 parts, and 0 rows give none.
  return std::min<std::size_t>(team.helpers() + 1, (rows + kRowsPerPart - 1) / kRowsPerPart);
}

}  // namespace tessel::graph::languages::cypher::statement
