#include <charconv>
#include <cmath>
#include <shared_mutex>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/algorithms/text_index/relationship_text_index.hpp"
#include "graph/algorithms/text_index/text_bm25_score.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/retrieval_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

namespace text_index = algorithms::text_index;

namespace {

const text_index::TextIndexMap* node_text_indexes(const dir_graph::DirGraph& graph) {
  return graph.embeddings.text_indexes ? &graph.embeddings.text_indexes->nodes : nullptr;
}

// The node the first argument names: a live node binding of the row, a NodeRef or a Node value of the graph.
// None with the value it evaluated to otherwise.
struct EntityArgument {
  std::optional<NodeIndex> node;
  Value value;
};

Outcome<EntityArgument> entity_argument(const ScalarCall& call) {
  EntityArgument out;
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if ((out.node = expression::live_node_of(call.ex.identity_tracker, call.row, variable->name))) return out;
  }
  auto value = argument(call, 0);
  if (!value) return fail(std::move(value.error()));
  if (value->is(ValueKind::NodeRef)) out.node = value->as_node_ref();
  else out.value = std::move(*value);
  return out;
}

// The node's type name, borrowed from the graph's interner; none for a node that no longer exists.
std::optional<std::string_view> node_type_of(const dir_graph::DirGraph& graph, NodeIndex node) {
  if (const storage::NodeRecord* record = storage::storage_node_record(graph.store.backend, node)) {
    if (auto name = graph.store.interner.try_resolve(record->node_type)) return name;
  }
  // Backends that hold no records in memory give the name by value; the interner holds it too.
  auto found = storage::node_type_and_id(graph.store.backend, node, graph.store.interner);
  if (!found) return std::nullopt;
  return graph.store.interner.try_resolve(storage::InternedKey::from_name(found->first));
}

}  // namespace

std::uint64_t node_text_index_delta(const dir_graph::DirGraph& graph, const text_index::TextIndex& index) {
  const std::uint64_t now = storage::storage_node_count(graph.store.backend);
  return (now > index.built_node_count ? now - index.built_node_count : 0) +
         index.writes_since_build.load(std::memory_order_relaxed);
}

std::string text_bm25_missing_index_error(const dir_graph::DirGraph& graph, std::string_view type,
                                          std::string_view column) {
  const std::string t(type);
  const std::string c(column);
  std::string message = "text_bm25(): no text index on '" + t + "." + c +
                        "'. BM25 ranking is opt-in \u2014 build one with build_text_index('" + t + "', '" + c +
                        "'); every binding reaches it (Python, Rust, and the C ABI's tessel_session_build_text_index).";
  std::string others;
  if (const auto* indexes = node_text_indexes(graph)) {
    for (const auto& [key, index] : *indexes) {
      if (key.first != type) continue;
      if (!others.empty()) others += ", ";
      others += key.second;
    }
  }
  if (!others.empty()) message += " Indexed on '" + t + "' today: " + others + ".";
  return message;
}

std::string text_bm25_missing_relationship_index_error(std::string_view type, std::string_view column) {
  const std::string t(type);
  const std::string c(column);
  return "text_bm25(): no text index on '" + t + "." + c +
         "' (relationship). BM25 ranking is opt-in \u2014 build one with CALL db.relationship_text_index.build({type: '" +
         t + "', property: '" + c + "'}).";
}

namespace {

// The entity a text_bm25() call scores: its kind, its type name and its slot.
struct TextEntity {
  bool relationship = false;
  std::string_view type;
  std::uint64_t slot = 0;
};

const text_index::TextIndex* text_index_of(const dir_graph::DirGraph& graph, bool relationship, std::string_view type,
                                           std::string_view column) {
  const text_index::TextIndexes* indexes = graph.embeddings.text_indexes.get();
  if (indexes == nullptr) return nullptr;
  return text_index::find_text_index(relationship ? indexes->relationships : indexes->nodes, type, column);
}

EvalResult missing_index(const ScalarCall& call, bool relationship, std::string_view type, std::string_view column) {
  if (relationship) return fail(text_bm25_missing_relationship_index_error(type, column));
  return fail(text_bm25_missing_index_error(*call.ex.graph, type, column));
}

EvalResult score_prepared(const ScalarCall& call, const PreparedTextBm25& prepared, std::uint64_t slot) {
  if (!prepared.query) return Value::null();
  const text_index::TextIndex* index = text_index_of(*call.ex.graph, prepared.relationship, prepared.type_name, prepared.column);
  if (index == nullptr) return missing_index(call, prepared.relationship, prepared.type_name, prepared.column);
  const auto score = text_index::score_document(*index, slot, prepared.statistics, *prepared.query);
  return score ? Value::float64(*score) : Value::null();
}

// Changes since the build are not folded into the index: it scores what it held then, and says so once.
void warn_when_stale(const ScalarCall& call, const text_index::TextIndex& index, const TextEntity& entity,
                     std::string_view column) {
  const dir_graph::DirGraph& graph = *call.ex.graph;
  const std::uint64_t pending = entity.relationship
                                    ? text_index::relationship_text_index_delta(graph.store.backend, index)
                                    : node_text_index_delta(graph, index);
  if (pending == 0) return;
  const std::string t(entity.type);
  const std::string c(column);
  const std::string count = std::to_string(pending);
  if (entity.relationship) {
    call.ex.warnings->add("relationship text index '" + t + "." + c + "' is stale: up to " + count +
                          " documents are unindexed \u2014 a new relationship scores null and a changed one scores its "
                          "previously indexed text. Refresh with CALL db.relationship_text_index.refresh({type: '" +
                          t + "', text_column: '" + c + "'}).");
    return;
  }
  call.ex.warnings->add("text index '" + t + "." + c + "' is stale: up to " + count +
                        " documents are unindexed \u2014 a new node scores null and a changed one scores its "
                        "previously indexed text. Rebuild with CALL db.node_text_index.refresh({type: '" + t +
                        "', text_column: '" + c + "'}).");
}

EvalResult text_bm25_entity(const ScalarCall& call, const TextEntity& entity) {
  RetrievalCache& cache = *call.ex.retrieval_cache;
  if (auto slot = cache.text_slot(); slot && slot->literals && slot->relationship == entity.relationship &&
                                     slot->type_name == entity.type &&
                                     value_matches_literal(slot->literals->first, call.args[1]) &&
                                     value_matches_literal(slot->literals->second, call.args[2]))
    return score_prepared(call, *slot, entity.slot);

  auto column = argument(call, 1);
  if (!column) return fail(std::move(column.error()));
  if (!column->is(ValueKind::String)) return fail("text_bm25(): second argument must be a string property name");
  auto query = argument(call, 2);
  if (!query) return fail(std::move(query.error()));
  if (!query->is_null() && !query->is(ValueKind::String)) return fail("text_bm25(): third argument must be a query string");

  const text_index::TextIndex* index =
      text_index_of(*call.ex.graph, entity.relationship, entity.type, column->as_string());
  if (index == nullptr) return missing_index(call, entity.relationship, entity.type, column->as_string());
  warn_when_stale(call, *index, entity, column->as_string());

  auto prepared = std::make_shared<PreparedTextBm25>();
  prepared->relationship = entity.relationship;
  prepared->type_name = std::string(entity.type);
  prepared->column = column->as_string();
  if (query->is(ValueKind::String)) {
    prepared->query = query->as_string();
    prepared->statistics = text_index::prepare_statistics(*index, *prepared->query);
  }
  auto column_literal = literal_value_of(call.args[1]);
  auto query_literal = literal_value_of(call.args[2]);
  if (column_literal && query_literal) prepared->literals.emplace(std::move(*column_literal), std::move(*query_literal));
  EvalResult score = score_prepared(call, *prepared, entity.slot);
  if (prepared->literals) cache.offer_text(std::move(prepared));
  return score;
}

// Scores the relationship when it is still the one its binding or value named; a gone one scores Null.
EvalResult text_bm25_relationship(const ScalarCall& call, const std::optional<RelationshipIncarnation>& incarnation,
                                  EdgeIndex edge) {
  const auto live = expression::live_relationship(call.ex, incarnation, edge);
  if (!live) return Value::null();
  auto type = call.ex.graph->store.interner.try_resolve(live->record->connection_type);
  if (!type) return fail("internal error: a relationship's type is not interned");
  return text_bm25_entity(call, TextEntity{true, *type, edge});
}

}  // namespace

EvalResult text_bm25_body(const ScalarCall& call) {
  if (call.args.size() != 3) return fail("text_bm25() requires 3 arguments: (node, property, query_text)");
  // Folding without a graph must not decide the call: it is evaluated again, with the graph, for each row.
  if (call.ex.graph == nullptr) return fail("text_bm25() needs the statement's graph");
  // A relationship bound in the row is scored through its binding, without building its value.
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const EdgeBinding* binding = call.row.edge(variable->name))
      return text_bm25_relationship(call, binding->incarnation, binding->edge);
  }
  auto entity = entity_argument(call);
  if (!entity) return fail(std::move(entity.error()));
  if (entity->node) {
    auto type = node_type_of(*call.ex.graph, *entity->node);
    if (!type) return Value::null();
    return text_bm25_entity(call, TextEntity{false, *type, *entity->node});
  }
  const Value& value = entity->value;
  // A node reaches the node road only as a row variable; a node value taken out of a list scores nothing.
  if (value.is_null() || value.is(ValueKind::Node)) return Value::null();
  if (value.is(ValueKind::Relationship))
    return text_bm25_relationship(call, value.as_relationship().incarnation, value.as_relationship().id);
  return fail("text_bm25(): first argument must be a node or a relationship, got " + kind_of(value));
}

std::expected<std::vector<float>, std::string> parse_query_vector_literal(std::string_view text) {
  const auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']')
    return std::unexpected("vector_score(): query vector must be a list like [1.0, 2.0, ...]");
  std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<float> out;
  if (trim(inner).empty()) return out;
  while (true) {
    const std::size_t comma = inner.find(',');
    const std::string_view piece = trim(inner.substr(0, comma));
    float number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
      return std::unexpected("vector_score(): cannot parse '" + std::string(piece) + "' as a number");
    out.push_back(number);
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return out;
}

namespace {

// The query vector of a vector_score() call: a list of numbers (an Int64 taken to the nearest 32-bit float),
// or a text written as a bracketed list. Its dimension is the store's to check.
Outcome<std::vector<float>> query_vector_of(const Value& value) {
  if (value.is(ValueKind::String)) {
    auto parsed = parse_query_vector_literal(value.as_string());
    if (!parsed) return fail(std::move(parsed.error()));
    return std::move(*parsed);
  }
  if (!value.is(ValueKind::List)) return fail("vector_score(): query vector must be a list of numbers");
  std::vector<float> out;
  out.reserve(value.as_list().size());
  for (const Value& element : value.as_list()) {
    if (element.is(ValueKind::Float64)) out.push_back(static_cast<float>(element.as_float64()));
    else if (element.is(ValueKind::Int64)) out.push_back(static_cast<float>(element.as_int64()));
    else return fail("vector_score(): query vector elements must be numeric, got " + datatypes::value_debug(element));
  }
  return out;
}

std::string missing_node_embedding_error(const dir_graph::DirGraph& graph, std::string_view type,
                                         std::string_view store) {
  std::string base = "vector_score(): no embedding '" + std::string(store) + "' found for node type '" +
                     std::string(type) + "'";
  const std::string suffixed = std::string(store) + "_emb";
  if (graph.embeddings.stores && graph.embeddings.stores->node_store(type, suffixed) != nullptr)
    return base + ". Did you mean '" + suffixed + "'? vector_score() takes the embedding store name; text_score(n, '" +
           std::string(store) + "', <query text>) takes the text column.";
  return base;
}

Outcome<std::shared_ptr<const PreparedVectorScore>> prepare_vector_score(const ScalarCall& call,
                                                                          std::string_view type) {
  auto store_name = argument(call, 1);
  if (!store_name) return fail(std::move(store_name.error()));
  if (!store_name->is(ValueKind::String)) return fail("vector_score(): second argument must be a string property name");
  auto query_value = argument(call, 2);
  if (!query_value) return fail(std::move(query_value.error()));
  auto query = query_vector_of(*query_value);
  if (!query) return fail(std::move(query.error()));
  if (auto bad = embeddings::first_non_finite(*query))
    return fail("vector_score(): invalid query vector: " + embeddings::non_finite_coordinate_text(bad->first, bad->second));
  std::optional<std::string> metric;
  const std::string shape = "vector_score(): expected (node, property, query [, metric] [, options])";
  for (std::size_t i = 3; i < call.args.size(); ++i) {
    auto trailing = argument(call, i);
    if (!trailing) return fail(std::move(trailing.error()));
    if (i == 3 && trailing->is(ValueKind::String)) metric = trailing->as_string();
    else if (!trailing->is(ValueKind::Map) && !trailing->is_null()) return fail(shape);
  }
  const dir_graph::DirGraph& graph = *call.ex.graph;
  const embeddings::EmbeddingStore* store =
      graph.embeddings.stores ? graph.embeddings.stores->node_store(type, store_name->as_string()) : nullptr;
  if (store == nullptr) return fail(missing_node_embedding_error(graph, type, store_name->as_string()));
  if (!metric && store->metric() && !embeddings::parse_vector_metric(*store->metric()))
    return fail("vector_score(): unknown stored metric '" + *store->metric() + "'");
  auto resolved = embeddings::resolve_vector_metric(store->metric(), metric);
  if (!resolved) return fail("vector_score(): " + resolved.error());
  auto prepared = std::make_shared<PreparedVectorScore>();
  prepared->type_name = std::string(type);
  prepared->store_name = store_name->as_string();
  prepared->query = embeddings::prepare_vector_query(*query, *resolved);
  return std::shared_ptr<const PreparedVectorScore>(std::move(prepared));
}

}  // namespace

EvalResult vector_score_body(const ScalarCall& call) {
  if (call.args.size() < 3 || call.args.size() > 5)
    return fail("vector_score() requires 3-5 arguments: (entity, property, query_vector [, metric] [, options])");
  if (call.ex.graph == nullptr) return fail("vector_score() needs the statement's graph");
  auto entity = entity_argument(call);
  if (!entity) return fail(std::move(entity.error()));
  std::optional<NodeIndex> node = entity->node;
  if (!node) {
    const Value& value = entity->value;
    if (value.is_null()) return Value::null();
    if (value.is(ValueKind::Node)) node = value.as_node().id;
    else if (value.is(ValueKind::Relationship))
      return fail("vector_score(): relationships are scored through CALL db.relationship_embeddings.query");
    else return fail("vector_score(): first argument must be a node or relationship variable");
  }
  const dir_graph::DirGraph& graph = *call.ex.graph;
  auto type = node_type_of(graph, *node);
  if (!type) return Value::null();
  RetrievalCache& cache = *call.ex.retrieval_cache;
  std::shared_ptr<const PreparedVectorScore> prepared = cache.vector_for(*type, call.args);
  if (!prepared) {
    auto made = prepare_vector_score(call, *type);
    if (!made) return fail(std::move(made.error()));
    prepared = std::move(*made);
    // Only a call whose arguments after the first are constants may be answered by its preparation again.
    RetrievalCache::VectorEntry entry{std::string(*type), {}, prepared};
    bool constant = true;
    for (std::size_t i = 1; i < call.args.size() && constant; ++i) {
      auto written = literal_value_of(call.args[i]);
      if (written) entry.arguments.push_back(std::move(*written));
      constant = written.has_value();
    }
    if (constant) cache.offer_vector(std::move(entry));
  }
  const embeddings::EmbeddingStore* store =
      graph.embeddings.stores ? graph.embeddings.stores->node_store(*type, prepared->store_name) : nullptr;
  if (store == nullptr) return fail(missing_node_embedding_error(graph, *type, prepared->store_name));
  if (auto mismatch = embeddings::vector_dimension_mismatch_error(prepared->query.vector.size(), store->dimension()))
    return fail(std::move(*mismatch));
  const auto stored = store->vector_and_norm(*node);
  if (!stored) return Value::null();
  return Value::float64(static_cast<double>(embeddings::score_prepared_query(prepared->query, stored->first, stored->second)));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
