/*
 * Prepares BM25 queries whose statistics respect the valid time of the running statement.
 * valid_time_bm25_query first asks scorer_valid_time_point for the filter, then passes it to
 * admitted_bm25_query, which counts the admitted documents or takes the count from the graph's
 * temporal caches. A null filter is a normal result that means every document counts, whereas a
 * failure ends the preparation.
 */
#include "graph/languages/cypher/executor/scalar_functions/text_bm25_valid_time.hpp"

#include <string>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/statement_valid_time.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

namespace text_index = algorithms::text_index;

namespace {

// Whether a declaration the statement targets governs nodes of the type.
bool node_type_has_valid_time(const pattern::RowFilter& filter, std::string_view type) {
  const storage::InternedKey key = storage::InternedKey::from_name(type);
  for (const pattern::NodeGuard& guard : filter.node_guards)
    if (guard.label == key) return true;
  // Masked guards count too: a type found just there is still governed by valid time.
  for (const pattern::NodeGuard& guard : filter.masked_node_guards)
    if (guard.label == key) return true;
  return false;
}

}  // namespace

Outcome<std::shared_ptr<const pattern::RowFilter>> scorer_valid_time_point(const CypherExecutor& ex, bool relationship,
                                                                           std::string_view type) {
  const std::shared_ptr<const pattern::RowFilter> installed = ex.valid_time->shared_filter();
  // A null pointer here is a success without a filter, not an error.
  if (!installed) return nullptr;
  if (relationship) {
    const auto& registry = dir_graph::graph_catalogue(*ex.graph).valid_time_registry();
    if (!registry.relationships.contains(type) && registry.nodes.empty()) return nullptr;
  } else if (!node_type_has_valid_time(*installed, type)) {
    return nullptr;
  }
  // Tested after the type checks, so a statement with a range can still score a type that valid
  // time does not govern.
  if (installed->range) return fail(std::string(kTextBm25RangeText));
  return pattern::retrieval_valid_time_mask(ex, relationship ? std::optional<std::string_view>(type) : std::nullopt);
}

std::expected<text_index::Bm25Query, std::string> valid_time_bm25_query(const CypherExecutor& ex,
                                                                        const text_index::TextIndexBody& body,
                                                                        std::string_view query, std::string_view type,
                                                                        std::string_view column, bool relationship,
                                                                        std::uint64_t generation) {
  auto point = scorer_valid_time_point(ex, relationship, type);
  if (!point) return std::unexpected(std::string(point.error()));
  // The local point owns the filter for the length of this call, which receives a raw pointer.
  return admitted_bm25_query(ex, point->get(), body, query, type, column, relationship, generation);
}

text_index::Bm25Query admitted_bm25_query(const CypherExecutor& ex, const pattern::RowFilter* filter,
                                          const text_index::TextIndexBody& body, std::string_view query,
                                          std::string_view type, std::string_view column, bool relationship,
                                          std::uint64_t generation) {
  // The unfiltered path touches no cache.
  if (filter == nullptr) return body.prepare_query(query);
  const dir_graph::DirGraph& graph = *ex.graph;
  // A slot is an edge index for relationships and a node index otherwise, so the flag must match
  // the index that body belongs to.
  const auto admits = [&](std::uint32_t slot) {
    return relationship ? pattern::hop_admits_edge_index(*filter, graph, slot)
                        : pattern::filter_admits_node(*filter, graph, slot);
  };
  // The query text is left out of the key because the cached counts do not depend on it. The
  // instant is part of it, so statements at different instants do not share counts.
  const features::temporal::Bm25StatisticsKey key{std::string(type), std::string(column), relationship, generation,
                                                  filter->instant};
  // The walk over the documents runs without the caches' lock; a second statement that counted the same key
  // meanwhile keeps its entry and this one answers it.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  auto counted = dir_graph::temporal_caches(graph).find_bm25_statistics(stamp, key);
  // The documents are walked just on a miss. The find and the insert use the one stamp read before
  // the walk, so the counts are filed under the graph generation seen at the start.
  if (!counted) counted = dir_graph::temporal_caches(graph).insert_bm25_statistics(stamp, key, body.admitted_documents(admits));
  // The predicate is passed again along with the counts, since the preparation for this query's
  // terms needs it as well.
  return body.prepare_admitted_query(query, *counted, admits);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
