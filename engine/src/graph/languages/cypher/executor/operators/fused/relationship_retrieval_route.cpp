/*
 * Answers a top-k MATCH over one typed, directed relationship, ranked by `vector_score` on that
 * relationship, by starting from the embedding stores rather than from a graph match. A series of
 * gates first rules out queries whose answer could differ from what the stores alone can tell:
 * pattern shape, score call, stores, then end labels. The search then merges the hits of all the
 * types, declines on ties, and rebuilds rows from the relationship ids. An empty outer optional
 * means the route does not answer and the caller must take another road; a filled one holds the
 * rows or a real failure.
 */
#include "graph/languages/cypher/executor/operators/fused/relationship_retrieval_route.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_ranking.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/languages/cypher/executor/operators/fused/store_top_k.hpp"
#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::EdgeIndex;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::RetrievalReport;

namespace {

// (a)-[r:T|...]->(b) or (a)<-[r:T|...]-(b), as the road reads it.
struct RelationshipShape {
  // Both ends are borrowed from the MATCH clause, which must outlive the shape.
  const NodePattern* first = nullptr;
  const NodePattern* second = nullptr;
  std::string variable;
  std::vector<std::string> types;  // sorted, each once
  bool outgoing = true;
};

// Leaves at most one label on an end, which a type test on the node can check. Inline properties,
// further or alternative labels and label parameters would need a real match.
bool plain_end(const NodePattern& node) {
  return !node.properties && node.extra_labels.empty() && !node.alt_labels && node.label_params.empty();
}

std::optional<RelationshipShape> relationship_shape(const MatchClause& match) {
  // A WHERE could reject hits after the cut to the top k. With a limit of 2 and the second hit
  // rejected, the third best would belong in the answer but would already be gone.
  if (match.patterns.size() != 1 || !match.path_assignments.empty() || match.where_clause) return std::nullopt;
  const std::vector<PatternElement>& elements = match.patterns.front().elements;
  if (elements.size() != 3) return std::nullopt;
  const auto* first = std::get_if<NodePattern>(&elements[0].v);
  const auto* edge = std::get_if<EdgePattern>(&elements[1].v);
  const auto* second = std::get_if<NodePattern>(&elements[2].v);
  if (first == nullptr || edge == nullptr || second == nullptr || !plain_end(*first) || !plain_end(*second))
    return std::nullopt;
  // The relationship needs a variable because the score call must name it. An undirected pattern
  // can match one relationship from either end and so give two rows, where a store holds a single
  // slot for it.
  if (!edge->variable || edge->properties || edge->var_length || !edge->type_params.empty() ||
      edge->direction == EdgeDirection::Both)
    return std::nullopt;
  RelationshipShape out{first, second, *edge->variable, {}, edge->direction == EdgeDirection::Outgoing};
  if (edge->connection_types) out.types = *edge->connection_types;
  else if (edge->connection_type) out.types = {*edge->connection_type};
  // Without a named type there is no telling which stores to search.
  if (out.types.empty()) return std::nullopt;
  // `B|A|B` becomes `A, B`. A type left in twice would have its store searched twice, and each
  // relationship would then tie with itself.
  std::sort(out.types.begin(), out.types.end());
  out.types.erase(std::unique(out.types.begin(), out.types.end()), out.types.end());
  // One variable on two elements makes the pattern a test the stores cannot answer.
  if ((first->variable && *first->variable == out.variable) || (second->variable && *second->variable == out.variable) ||
      (first->variable && second->variable && *first->variable == *second->variable))
    return std::nullopt;
  return out;
}

// A label some node carries beside its own type: the MATCH finds that node, its type test would not.
bool carried_beside_a_type(const dir_graph::DirGraph& graph, const std::optional<std::string>& label) {
  if (!label || !graph_has_secondary_labels(graph)) return false;
  const auto carried = graph_secondary_labels(graph).find(storage::InternedKey::from_name(*label));
  return carried != graph_secondary_labels(graph).end() && !carried->second.empty();
}

// `type` points into the shape's `types` and `store` into the graph's stores, so both must outlive
// the entries.
struct TypeStore {
  const std::string* type = nullptr;
  const embeddings::EmbeddingStore* store = nullptr;
  embeddings::VectorMetric metric = embeddings::VectorMetric::Cosine;
};

std::string stale_relationship_index_warning(std::string_view type, std::string_view property, std::uint64_t lag,
                                            std::uint64_t limit) {
  return "relationship vector index '" + std::string(type) + "." + std::string(property) + "' is behind its store by " +
         std::to_string(lag) + " vectors, over its auto_refresh_limit of " + std::to_string(limit) +
         " \u2014 this query was served by exact scan. Refresh with CALL db.relationship_embeddings.refresh_index.";
}

// The stores of the pattern's types, in type order; none when one of them cannot answer for its type.
std::optional<std::vector<TypeStore>> type_stores(const executor::CypherExecutor& ex, const RelationshipShape& shape,
                                                  const ConstantVectorCall& asked, bool non_null_only) {
  const dir_graph::DirGraph& graph = *ex.graph;
  if (!graph_embedding_stores(graph)) return std::nullopt;
  std::shared_ptr<const dir_graph::EdgeTypeCounts> counts;
  // A relationship without a vector has no score, yet an ordinary match still yields its row.
  // Unless the ranking keeps non-null scores only, each type must therefore have as many vectors
  // as relationships: 10 relationships against 9 vectors declines.
  if (!non_null_only) counts = dir_graph::edge_type_counts(graph);
  std::vector<TypeStore> out;
  for (const std::string& type : shape.types) {
    const embeddings::EmbeddingStore* store = graph_embedding_stores(graph)->relationship_store(type, asked.property);
    // The query must have the store's dimension, and slot numbers must fit in 32 bits. One unfit
    // type declines the whole route, since a ranking over the remaining types would miss rows.
    if (store == nullptr || store->dimension() != asked.query.size() ||
        store->slot_count() > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    const auto metric = effective_metric(*store, asked.metric);
    if (!metric) return std::nullopt;
    // A lagging index is neither read nor caught up by a read statement, and an exact scan of a store behind
    // its index is what the ordinary road gives anyway. Up to its limit a writer folds the changes in on its
    // next search; past it only a refresh does, which the warning names.
    if (!asked.exact && store->has_index() && !store->read_current_hnsw()) {
      const std::uint64_t lag = store->pending_count();
      const std::uint64_t limit = store->tracker().auto_refresh_limit();
      // A lag equal to the limit adds no warning. The route declines in both cases.
      if (lag > limit) ex.warnings->add(stale_relationship_index_warning(type, asked.property, lag, limit));
      return std::nullopt;
    }
    if (counts) {
      // A type missing from the counts has no relationships, so it matches only an empty store.
      const auto found = counts->find(type);
      if ((found == counts->end() ? 0 : found->second) != store->slot_count()) return std::nullopt;
    }
    out.push_back(TypeStore{&type, store, *metric});
  }
  return out;
}

// The pattern's ends of a relationship: the node the first node pattern binds, then the other.
std::optional<std::pair<NodeIndex, NodeIndex>> pattern_ends(const dir_graph::DirGraph& graph, bool outgoing,
                                                            std::uint64_t id) {
  const auto ends = storage::storage_edge_endpoints(graph_backend(graph), static_cast<EdgeIndex>(id));
  if (!ends) return std::nullopt;
  // For `(a)<-[r]-(b)` and a relationship stored from 5 to 8, the result is 8 for `a` and 5 for
  // `b`.
  return outgoing ? *ends : std::pair<NodeIndex, NodeIndex>{ends->second, ends->first};
}

// Every stored relationship is live and its labelled ends are nodes of the label. Fails only with the deadline.
Outcome<bool> ends_carry_labels(const executor::CypherExecutor& ex, const RelationshipShape& shape,
                                std::span<const TypeStore> stores) {
  const dir_graph::DirGraph& graph = *ex.graph;
  // With no label on either end the walk is skipped. A relationship whose ends cannot be found
  // then comes to light only when its row is built, which declines too.
  if (!shape.first->node_type && !shape.second->node_type) return true;
  const std::optional<NodeTypeTest> first =
      shape.first->node_type ? std::optional<NodeTypeTest>(std::in_place, graph, *shape.first->node_type) : std::nullopt;
  const std::optional<NodeTypeTest> second = shape.second->node_type
                                                 ? std::optional<NodeTypeTest>(std::in_place, graph, *shape.second->node_type)
                                                 : std::nullopt;
  // Counts across all stores, so that many small ones still reach the periodic deadline check.
  std::uint64_t visited = 0;
  for (const TypeStore& entry : stores) {
    for (const std::uint64_t id : entry.store->slot_ids()) {
      if (auto ok = executor::check_deadline_periodic(ex, visited++); !ok) return executor::fail(std::move(ok.error()));
      const auto ends = pattern_ends(graph, shape.outgoing, id);
      // One mismatch is enough to decline. The search ranks every stored vector, so a relationship
      // the pattern does not match could take one of the k places from one that it does.
      if (!ends || (first && !(*first)(ends->first)) || (second && !(*second)(ends->second))) return false;
    }
  }
  return true;
}

// Types `A` and `B` with property `vec` give `relationship:A.vec,relationship:B.vec`.
std::string relationship_embedding_label(std::span<const std::string> types, std::string_view property) {
  std::string out;
  for (const std::string& type : types) {
    if (!out.empty()) out += ",";
    out += "relationship:" + type + "." + std::string(property);
  }
  return out;
}

// The best `want` hits of each store: through every store's index when each has a current one built for its
// metric, else exactly in all of them, so that one road answers the whole ranking.
struct SearchedStores {
  // Grouped by store and not sorted across stores; there can be up to `want` from each, so the
  // caller must merge and cut them. `underfilled` records that an index was tried and gave no
  // result, which the report later names as the reason for the exact scan.
  std::vector<embeddings::VectorHit> hits;
  bool indexed = false;
  bool underfilled = false;
};

Outcome<SearchedStores> search_stores(const executor::CypherExecutor& ex, std::span<const TypeStore> stores,
                                      const ConstantVectorCall& asked, std::size_t want) {
  static const std::vector<bool> kEveryone;
  SearchedStores out;
  std::vector<embeddings::HnswRead> reads;
  bool indexed = !asked.exact;
  for (const TypeStore& entry : stores) {
    if (!indexed) break;
    // Empty stores are skipped here and in the search loop below alike, which keeps `reads` in
    // step with the stores that have one.
    if (entry.store->slot_count() == 0) continue;
    auto read = entry.store->read_current_hnsw();
    // The first store whose index does not fit ends the loop and sends all of them to the exact
    // scan. Poincare is never answered from an index here.
    indexed = read && entry.metric != embeddings::VectorMetric::Poincare && read->index().metric() == entry.metric;
    if (indexed) reads.push_back(std::move(*read));
  }
  if (indexed) {
    std::size_t r = 0;
    for (const TypeStore& entry : stores) {
      if (entry.store->slot_count() == 0) continue;
      const embeddings::PreparedVectorQuery prepared = embeddings::prepare_vector_query(asked.query, entry.metric);
      RetrievalReport unused;
      // `r` advances only for stores that hold vectors. With sizes 5, 0 and 7 there are two reads,
      // and the third store takes `reads[1]`.
      auto hits = index_store_top_k(StoreScoring{*entry.store, prepared, kEveryone}, reads[r++].index(), asked.query,
                                    want, unused);
      if (!hits) {
        // Hits already taken from earlier stores must go, because the exact scan below starts
        // again from the first store and would add them a second time.
        out.hits.clear();
        out.underfilled = true;
        break;
      }
      out.hits.insert(out.hits.end(), hits->begin(), hits->end());
    }
    out.indexed = !out.underfilled;
  }
  reads.clear();
  if (!out.indexed) {
    for (const TypeStore& entry : stores) {
      const embeddings::PreparedVectorQuery prepared = embeddings::prepare_vector_query(asked.query, entry.metric);
      auto hits = exact_store_top_k(ex, StoreScoring{*entry.store, prepared, kEveryone}, want);
      if (!hits) return executor::fail(std::move(hits.error()));
      out.hits.insert(out.hits.end(), hits->begin(), hits->end());
    }
  }
  return out;
}

RetrievalReport relationship_retrieval_report(const ConstantVectorCall& asked, std::span<const TypeStore> stores,
                                              const SearchedStores& searched, std::string label) {
  if (asked.exact) return RetrievalReport{"exact", "exact", "forced_exact", std::nullopt};
  if (searched.indexed) return RetrievalReport{"auto", "hnsw", std::nullopt, std::move(label)};
  // An empty store needs no index, so it does not turn the reason into `no_index`.
  const bool every_store_indexed = std::all_of(stores.begin(), stores.end(), [](const TypeStore& entry) {
    return entry.store->slot_count() == 0 || entry.store->has_index();
  });
  // The order matters: an underfilled search also had an index for every store with vectors, so it
  // must be told apart first. What remains when all are indexed is an index that does not serve
  // the metric.
  std::string reason = searched.underfilled ? "filtered_underfill" : every_store_indexed ? "metric_mismatch" : "no_index";
  return RetrievalReport{"auto", "exact", std::move(reason), std::move(label)};
}

}  // namespace

// Declining has to leave the query answerable elsewhere, so only a deadline, a budget or a failed
// search comes back as an error. Every other obstacle, even one found after the search, returns an
// empty optional.
std::optional<Outcome<ResultSet>> execute_relationship_retrieval_match(const executor::CypherExecutor& ex,
                                                                       const MatchClause& match,
                                                                       const fused::VectorScoreTopK& ranking) {
  if (ex.graph == nullptr || !ranking.descending || ranking.limit == 0) return std::nullopt;
  const dir_graph::DirGraph& graph = *ex.graph;
  const auto shape = relationship_shape(match);
  if (!shape) return std::nullopt;
  const auto* call = ranking.score_call->as<expr::FunctionCall>();
  if (call == nullptr || call->name != "vector_score" || call->distinct || call->args.empty()) return std::nullopt;
  const auto* variable = call->args[0].as<expr::Variable>();
  if (variable == nullptr || variable->name != shape->variable) return std::nullopt;
  std::vector<std::string_view> bound{shape->variable};
  if (shape->first->variable) bound.push_back(*shape->first->variable);
  if (shape->second->variable) bound.push_back(*shape->second->variable);
  // Rows outside the top k are never built here, so an item that could fail on one of them would
  // hide an error the full match raises. `bound` lists the names that the rows will carry.
  if (!ranked_items_cannot_fail(*ranking.projection, ranking.score_item_index, bound)) return std::nullopt;
  if (carried_beside_a_type(graph, shape->first->node_type) || carried_beside_a_type(graph, shape->second->node_type))
    return std::nullopt;

  const Expression folded_call = executor::expression::fold_constants(ex, *ranking.score_call);
  // `folded` points into `folded_call`, which must stay alive while it is used. Folding may also
  // leave something other than a call, and that declines.
  const auto* folded = folded_call.as<expr::FunctionCall>();
  if (folded == nullptr) return std::nullopt;
  const auto asked = constant_vector_call(ex, *folded);
  if (!asked) return std::nullopt;
  const auto stores = type_stores(ex, *shape, *asked, ranking.non_null_only);
  if (!stores) return std::nullopt;
  // Three outcomes: a failure is passed on, false declines, and only true goes on to the search.
  auto labelled = ends_carry_labels(ex, *shape, *stores);
  if (!labelled) return Outcome<ResultSet>(executor::fail(std::move(labelled.error())));
  if (!*labelled) return std::nullopt;

  std::uint64_t stored = 0;
  // The budget is charged with the vectors of all the types together, before the search, even when
  // an index would visit fewer.
  for (const TypeStore& entry : *stores) stored += entry.store->slot_count();
  if (auto ok = executor::check_scan_within_budget(ex.budget, stored, "MATCH"); !ok)
    return Outcome<ResultSet>(executor::fail(std::move(ok.error())));
  if (auto ok = executor::check_deadline_periodic(ex, 0); !ok) return Outcome<ResultSet>(executor::fail(std::move(ok.error())));

  // One hit past the limit shows whether the last kept score is shared with one left out.
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(ranking.limit, stored));
  // With a limit of 10 and 4 stored vectors, `k` is 4 and `want` is 5. The test keeps `k + 1` from
  // wrapping to 0.
  const std::size_t want = k == std::numeric_limits<std::size_t>::max() ? k : k + 1;
  auto searched = search_stores(ex, *stores, *asked, want);
  if (!searched) return Outcome<ResultSet>(executor::fail(std::move(searched.error())));
  std::vector<embeddings::VectorHit>& hits = searched->hits;
  // This must come before the sort: NaN compares false with everything, which breaks the strict
  // ordering `std::sort` requires.
  if (std::any_of(hits.begin(), hits.end(), [](const embeddings::VectorHit& hit) { return std::isnan(hit.score); }))
    return std::nullopt;
  std::sort(hits.begin(), hits.end(), [](const embeddings::VectorHit& a, const embeddings::VectorHit& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
  // Each store gave its own best `want`, so the first `want` of the merged list are the best
  // overall.
  if (hits.size() > want) hits.resize(want);
  // Sorting has put equal scores side by side. With a limit of 2, scores 0.9, 0.8, 0.8 decline,
  // because the stores cannot tell which of the last two rows the ordinary match would keep; 0.9,
  // 0.8, 0.7 go on. A tie between two kept hits declines as well, since their order is just as
  // open.
  for (std::size_t i = 1; i < hits.size(); ++i)
    if (hits[i].score == hits[i - 1].score) return std::nullopt;

  ResultSet rows;
  rows.rows.reserve(std::min(k, hits.size()));
  // Stops at `k`, so the extra hit that served the tie check never becomes a row.
  for (std::size_t i = 0; i < hits.size() && i < k; ++i) {
    const auto edge = static_cast<EdgeIndex>(hits[i].id);
    const auto ends = pattern_ends(graph, shape->outgoing, hits[i].id);
    if (!ends) return std::nullopt;
    ResultRow row;
    row.bind_edge(shape->variable,
                  executor::EdgeBinding{executor::expression::relationship_incarnation_of(ex.identity_tracker, edge),
                                        ends->first, ends->second, edge});
    if (shape->first->variable) row.bind_node(*shape->first->variable, ends->first);
    if (shape->second->variable) row.bind_node(*shape->second->variable, ends->second);
    rows.rows.push_back(std::move(row));
  }
  // Pushed after the last point at which the route can decline, so that a query answered elsewhere
  // carries no report from here.
  ex.retrieval_diagnostics->push(relationship_retrieval_report(
      *asked, *stores, *searched, relationship_embedding_label(shape->types, asked->property)));
  // The rows hold bindings only. The scores from the search chose and ordered them but are not
  // passed on.
  return rank_vector_score_rows(ex, ranking, std::move(rows));
}

}  // namespace tessel::graph::languages::cypher::statement
