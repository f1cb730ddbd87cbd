/*
 * Answers the Cypher calls that rank a row's node or relationship by BM25 text score or vector
 * similarity, and those that read its stored vector or that vector's norm. Each body tries the
 * first argument as a relationship binding, then as a node binding or an evaluated value, and
 * takes the entity's type name to find the index or store. The scoring calls keep what they derive
 * from literal arguments in the statement's RetrievalCache, but look the index or store up by name
 * again for each score. A null or vanished entity gives Null, while a missing index or store is an
 * error.
 */
#include <charconv>
#include <cmath>
#include <shared_mutex>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/algorithms/text_index/relationship_text_index.hpp"
#include "graph/algorithms/text_index/text_bm25_score.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/retrieval_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bm25_valid_time.hpp"
#include "graph/languages/cypher/executor/scalar_functions/vector_score_arguments.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

namespace text_index = algorithms::text_index;

namespace {

// Null when the graph holds no text indexes at all, so callers test it before iterating. The map
// stays owned by the graph.
const text_index::TextIndexMap* node_text_indexes(const dir_graph::DirGraph& graph) {
  return graph_text_indexes(graph) ? &graph_text_indexes(graph)->nodes : nullptr;
}

// The node the first argument names: a live node binding of the row, a NodeRef or a Node value of the graph.
// None with the value it evaluated to otherwise.
struct EntityArgument {
  std::optional<NodeIndex> node;
  // Meaningful while `node` is empty; once a node is resolved this stays default-constructed.
  Value value;
};

// Tries the cheap road first, a live node binding, and evaluates the argument when that finds
// nothing. A Node value is not unpacked into `node` but comes back in `value`, because the callers
// treat it differently: text_bm25() scores it Null, while vector_score() and the embedding lookups
// take its id.
Outcome<EntityArgument> entity_argument(const ScalarCall& call) {
  EntityArgument out;
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    // The condition assigns and then tests whether the optional is engaged, so a node with index 0
    // still counts as found.
    if ((out.node = expression::live_node_read(call.ex.identity_tracker, call.args[0], variable->name, call.row))) return out;
  }
  // Also reached by a variable that is bound to something other than a live node, such as a
  // relationship value or null.
  auto value = argument(call, 0);
  if (!value) return fail(std::move(value.error()));
  if (value->is(ValueKind::NodeRef)) out.node = value->as_node_ref();
  else out.value = std::move(*value);
  return out;
}

// The node's type name, borrowed from the graph's interner; none for a node that no longer exists.
std::optional<std::string_view> node_type_of(const dir_graph::DirGraph& graph, NodeIndex node) {
  // A record whose type key does not resolve falls through to the second lookup instead of ending
  // the search here.
  if (const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node)) {
    if (auto name = graph_interner(graph).try_resolve(record->node_type)) return name;
  }
  // Backends that hold no records in memory give the name by value; the interner holds it too.
  auto found = storage::node_type_and_id(graph_backend(graph), node, graph_interner(graph));
  if (!found) return std::nullopt;
  // The returned view has to point into the interner: `found` and the name it holds are destroyed
  // when this function returns.
  return graph_interner(graph).try_resolve(storage::InternedKey::from_name(found->first));
}

}  // namespace

// With 100 nodes at the build, 103 now and 2 counted writes, the delta is 3 + 2 = 5. With 98 nodes
// now it is 0 + 2 = 2, so a shrunken graph shows up through the counter alone.
std::uint64_t node_text_index_delta(const dir_graph::DirGraph& graph, const text_index::TextIndex& index) {
  const std::uint64_t now = storage::storage_node_count(graph_backend(graph));
  // The subtraction is unsigned, so without the comparison 98 - 100 would wrap to an enormous
  // count. The relaxed load is enough for a plain number: it orders no other memory access.
  return (now > index.built_node_count ? now - index.built_node_count : 0) +
         index.writes_since_build.load(std::memory_order_relaxed);
}

// Besides the missing column, the message names the columns of the same type that do have an
// index, to expose a misspelt property. If 'Paper' is indexed on abstract and body, a call on
// 'Paper.title' ends with "Indexed on 'Paper' today:" and those two names.
std::string text_bm25_missing_index_error(const dir_graph::DirGraph& graph, std::string_view type,
                                          std::string_view column) {
  const std::string t(type);
  const std::string c(column);
  // The remedy is the procedure every front end of this engine runs, so it can be followed where the error shows.
  std::string message = "text_bm25(): no text index on '" + t + "." + c +
                        "'. BM25 ranking is opt-in \u2014 build one with CALL db.node_text_index.build({type: '" + t +
                        "', text_column: '" + c + "'}).";
  std::string others;
  if (const auto* indexes = node_text_indexes(graph)) {
    // Keys are pairs of type and column. Names are joined in the map's own iteration order, and
    // the sentence is left out when no other column of the type is indexed.
    for (const auto& [key, index] : *indexes) {
      if (key.first != type) continue;
      if (!others.empty()) others += ", ";
      others += key.second;
    }
  }
  if (!others.empty()) message += " Indexed on '" + t + "' today: " + others + ".";
  return message;
}

// Takes no graph, so unlike the node message it cannot list the type's other indexed columns.
std::string text_bm25_missing_relationship_index_error(std::string_view type, std::string_view column) {
  const std::string t(type);
  const std::string c(column);
  return "text_bm25(): no text index on '" + t + "." + c +
         "' (relationship). BM25 ranking is opt-in \u2014 build one with CALL db.relationship_text_index.build({type: '" +
         t + "', text_column: '" + c + "'}).";
}

namespace {

// The entity a text_bm25() call scores: its kind, its type name and its slot.
struct TextEntity {
  bool relationship = false;
  // Borrowed from the graph's interner, which is why a preparation that outlives the row copies it
  // into a string.
  std::string_view type;
  // Holds a node index or an edge index. The number alone does not tell which, so it must travel
  // together with `relationship`.
  std::uint64_t slot = 0;
};

// Nodes and relationships have separate maps, so a label and a relationship type of the same name
// do not collide. Null covers both a graph without text indexes and one without this particular
// index.
const text_index::TextIndex* text_index_of(const dir_graph::DirGraph& graph, bool relationship, std::string_view type,
                                           std::string_view column) {
  const text_index::TextIndexes* indexes = graph_text_indexes(graph);
  if (indexes == nullptr) return nullptr;
  return text_index::find_text_index(relationship ? indexes->relationships : indexes->nodes, type, column);
}

EvalResult missing_index(const ScalarCall& call, bool relationship, std::string_view type, std::string_view column) {
  if (relationship) return fail(text_bm25_missing_relationship_index_error(type, column));
  return fail(text_bm25_missing_index_error(*call.ex.graph, type, column));
}

// The statistics of a text_bm25() query, over the documents valid at the statement's instant when valid time
// governs the scored type.
auto statistics_source(const ScalarCall& call, const PreparedTextBm25& prepared, std::string_view query) {
  // The closure keeps references to `call` and `prepared` and a view of the query text, so it must
  // not be used after any of them is gone. Both users build it as a temporary inside the call that
  // consumes it.
  return [&call, &prepared, query](const text_index::TextIndexBody& body, std::uint64_t generation) {
    return valid_time_bm25_query(call.ex, body, query, prepared.type_name, prepared.column, prepared.relationship,
                                 generation);
  };
}

// Shared by the cached and the freshly prepared road. The result of score_document has two layers:
// an outer failure becomes the call's error, an empty inner value becomes Null, and a number
// becomes a Float64.
EvalResult score_prepared(const ScalarCall& call, const PreparedTextBm25& prepared, std::uint64_t slot) {
  // A null query text is kept in the preparation as an absent query, and it makes the score Null
  // for each row.
  if (!prepared.query) return Value::null();
  // Found by name again rather than remembered from the preparation, so an index that is no longer
  // there gives the missing-index error.
  const text_index::TextIndex* index = text_index_of(*call.ex.graph, prepared.relationship, prepared.type_name, prepared.column);
  if (index == nullptr) return missing_index(call, prepared.relationship, prepared.type_name, prepared.column);
  const auto score =
      text_index::score_document(*index, slot, prepared.statistics, statistics_source(call, prepared, *prepared.query));
  if (!score) return fail(score.error());
  return *score ? Value::float64(**score) : Value::null();
}

// Changes since the build are not folded into the index: it scores what it held then, and says so once.
void warn_when_stale(const ScalarCall& call, const text_index::TextIndex& index, const TextEntity& entity,
                     std::string_view column) {
  // Called while a preparation is being made. Rows answered from the cache slot skip it, whereas a
  // call whose column or query is not a literal comes here for each row it scores.
  const dir_graph::DirGraph& graph = *call.ex.graph;
  const std::uint64_t pending = entity.relationship
                                    ? text_index::relationship_text_index_delta(graph_backend(graph), index)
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

// Answers from the cached preparation when it fits this row and this call; otherwise it evaluates
// the column and query, prepares the statistics, scores, and offers the preparation for later
// rows. The caller has already checked that there are three arguments.
EvalResult text_bm25_entity(const ScalarCall& call, const TextEntity& entity) {
  RetrievalCache& cache = *call.ex.retrieval_cache;
  // All five tests are needed because one slot serves the whole statement. If it was filled by
  // 'Paper' nodes with 'title' and 'graph', then an 'Author' node bound to the same variable, or a
  // second call on 'abstract', must not be scored with its statistics.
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
  // Null is accepted for the query but not for the column: without a column there is no index to
  // name.
  if (!query->is_null() && !query->is(ValueKind::String)) return fail("text_bm25(): third argument must be a query string");

  // The index is looked up before a null query is answered, so a column without an index is an
  // error even when the query text is null.
  const text_index::TextIndex* index =
      text_index_of(*call.ex.graph, entity.relationship, entity.type, column->as_string());
  if (index == nullptr) return missing_index(call, entity.relationship, entity.type, column->as_string());
  warn_when_stale(call, *index, entity, column->as_string());

  // Shared ownership lets the preparation be scored here and then handed to the cache. It copies
  // the type name and column, which otherwise live in the interner and in a local value.
  auto prepared = std::make_shared<PreparedTextBm25>();
  prepared->relationship = entity.relationship;
  prepared->type_name = std::string(entity.type);
  prepared->column = column->as_string();
  if (query->is(ValueKind::String)) {
    prepared->query = query->as_string();
    // The relationship flag, type name, column and query must be filled in before this line, since
    // the statistics closure reads them from `*prepared`.
    auto statistics = text_index::prepare_statistics(*index, statistics_source(call, *prepared, *prepared->query));
    if (!statistics) return fail(statistics.error());
    prepared->statistics = std::move(*statistics);
  }
  auto column_literal = literal_value_of(call.args[1]);
  auto query_literal = literal_value_of(call.args[2]);
  // Both literals are required. If the query came from a row property, say, the next row could
  // hold other text and would wrongly match a stored preparation.
  if (column_literal && query_literal) prepared->literals.emplace(std::move(*column_literal), std::move(*query_literal));
  // Scoring comes before the offer because the offer moves the pointer away. The preparation is
  // offered even if this row scored Null or failed, as it does not depend on the row's slot.
  EvalResult score = score_prepared(call, *prepared, entity.slot);
  if (prepared->literals) cache.offer_text(std::move(prepared));
  return score;
}

// Scores the relationship when it is still the one its binding or value named; a gone one scores Null.
EvalResult text_bm25_relationship(const ScalarCall& call, const std::optional<RelationshipIncarnation>& incarnation,
                                  EdgeIndex edge) {
  // The slot by itself is not enough to identify a relationship, so the incarnation is checked
  // along with it. The type is then read from the live record, not from the binding.
  const auto live = expression::live_relationship(call.ex, incarnation, edge);
  if (!live) return Value::null();
  auto type = graph_interner(*call.ex.graph).try_resolve(live->record->connection_type);
  if (!type) return fail("internal error: a relationship's type is not interned");
  return text_bm25_entity(call, TextEntity{true, *type, edge});
}

}  // namespace

// The argument count is checked first because the code below indexes up to args[2] without further
// tests. Relationship bindings are tried before entity_argument, which resolves nodes but no
// edges.
EvalResult text_bm25_body(const ScalarCall& call) {
  if (call.args.size() != 3) return fail("text_bm25() requires 3 arguments: (node, property, query_text)");
  // Folding without a graph must not decide the call: it is evaluated again, with the graph, for each row.
  if (call.ex.graph == nullptr) return fail("text_bm25() needs the statement's graph");
  // A relationship bound in the row is scored through its binding, without building its value.
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const EdgeBinding* binding = expression::edge_binding_read(call.args[0], variable->name, call.row))
      return text_bm25_relationship(call, binding->incarnation, binding->edge);
  }
  auto entity = entity_argument(call);
  if (!entity) return fail(std::move(entity.error()));
  if (entity->node) {
    // No type means that the node no longer exists; this gives Null before the column or query is
    // evaluated.
    auto type = node_type_of(*call.ex.graph, *entity->node);
    if (!type) return Value::null();
    return text_bm25_entity(call, TextEntity{false, *type, *entity->node});
  }
  const Value& value = entity->value;
  // A node reaches the node road only as a row variable; a node value taken out of a list scores nothing.
  if (value.is_null() || value.is(ValueKind::Node)) return Value::null();
  // A relationship that arrives as a value, for example out of a list, carries its own id and
  // incarnation and passes the same liveness check as a bound one.
  if (value.is(ValueKind::Relationship))
    return text_bm25_relationship(call, value.as_relationship().incarnation, value.as_relationship().id);
  return fail("text_bm25(): first argument must be a node or a relationship, got " + kind_of(value));
}

// "[1, 2.5]" gives the inner text "1, 2.5", then the pieces "1" and "2.5". "[]" and "[ ]" give an
// empty vector and no error, while "[1,]" fails on the empty piece after the comma.
std::expected<std::vector<float>, std::string> parse_query_vector_literal(std::string_view text) {
  // The cast to unsigned char is required: std::isspace is undefined for the negative values that
  // a plain char can hold for non-ASCII bytes.
  const auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  // The size test must come first, since front() and back() are undefined on an empty view. It
  // also keeps `text.size() - 2` from wrapping.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']')
    return std::unexpected("vector_score(): query vector must be a list like [1.0, 2.0, ...]");
  std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<float> out;
  if (trim(inner).empty()) return out;
  while (true) {
    const std::size_t comma = inner.find(',');
    // Without a further comma, find returns npos and substr takes the whole rest as the last
    // piece.
    const std::string_view piece = trim(inner.substr(0, comma));
    float number = 0;
    // from_chars ignores the locale and stops at the first character it cannot use, so the end
    // pointer has to be compared too: "1.5x" would otherwise pass as 1.5. It does accept "nan" and
    // "inf", which vector_call_arguments refuses later.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
      return std::unexpected("vector_score(): cannot parse '" + std::string(piece) + "' as a number");
    out.push_back(number);
    if (comma == std::string_view::npos) break;
    // Skips the piece and its comma. After a trailing comma `inner` is empty, and the next pass
    // reports that empty piece.
    inner.remove_prefix(comma + 1);
  }
  return out;
}

namespace {

// The query vector of a vector_score() call: a list of numbers (an Int64 taken to the nearest 32-bit float),
// or a text written as a bracketed list. Its dimension is the store's to check.
Outcome<std::vector<float>> query_vector_of(const Value& value) {
  // Text is parsed and a list is converted element by element. The first element that is neither
  // Float64 nor Int64 fails the whole call, null included. An empty list passes here and is left
  // to the dimension check.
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

// Adds a hint when the name given looks like the text column: for 'summary' it checks whether the
// type has a store 'summary_emb' and, if so, suggests it.
std::string missing_node_embedding_error(const dir_graph::DirGraph& graph, std::string_view type,
                                         std::string_view store) {
  std::string base = "vector_score(): no embedding '" + std::string(store) + "' found for node type '" +
                     std::string(type) + "'";
  const std::string suffixed = std::string(store) + "_emb";
  if (graph_embedding_stores(graph) && graph_embedding_stores(graph)->node_store(type, suffixed) != nullptr)
    return base + ". Did you mean '" + suffixed + "'? vector_score() takes the embedding store name; text_score(n, '" +
           std::string(store) + "', <query text>) takes the text column.";
  return base;
}

// The store name and the query vector of a vector_score() call, checked; the store is looked up by the caller.
struct VectorCallArguments {
  std::string store_name;
  std::vector<float> query;
};

// Evaluates and checks in argument order, so a bad store name is reported before a bad query
// vector. Nothing here depends on the entity's type, which lets node and relationship scoring
// share it.
Outcome<VectorCallArguments> vector_call_arguments(const ScalarCall& call) {
  auto store_name = argument(call, 1);
  if (!store_name) return fail(std::move(store_name.error()));
  if (!store_name->is(ValueKind::String)) return fail("vector_score(): second argument must be a string property name");
  auto query_value = argument(call, 2);
  if (!query_value) return fail(std::move(query_value.error()));
  auto query = query_vector_of(*query_value);
  if (!query) return fail(std::move(query.error()));
  // Needed because a query written as text can contain "nan" or "inf", and a single such
  // coordinate would spoil the whole score.
  if (auto bad = embeddings::first_non_finite(*query))
    return fail("vector_score(): invalid query vector: " + embeddings::non_finite_coordinate_text(bad->first, bad->second));
  return VectorCallArguments{store_name->as_string(), std::move(*query)};
}

// The metric the call asks for after its query, if any, its options map checked though only a top-k reads it.
Outcome<std::optional<embeddings::VectorMetric>> requested_metric(const ScalarCall& call) {
  // Gathers whatever follows the query, so a three-argument call passes an empty list. An empty
  // metric in the result means that the store's metric applies.
  std::vector<Value> trailing;
  for (std::size_t i = 3; i < call.args.size(); ++i) {
    auto value = argument(call, i);
    if (!value) return fail(std::move(value.error()));
    trailing.push_back(std::move(*value));
  }
  auto read = vector_score_trailing_arguments(trailing);
  if (!read) return fail(std::move(read.error()));
  return read->metric;
}

// The query prepared for the requested metric, else the store's (cosine when it names none).
Outcome<embeddings::PreparedVectorQuery> prepare_against(const embeddings::EmbeddingStore& store,
                                                         const std::vector<float>& query,
                                                         const std::optional<embeddings::VectorMetric>& metric) {
  // A metric named in the call wins without a look at the store's, so an unreadable stored metric
  // is an error only for calls that name none.
  if (metric) return embeddings::prepare_vector_query(query, *metric);
  // Tested ahead of resolve_vector_metric so that the message says the bad name came from the
  // store and not from the call.
  if (store.metric() && !embeddings::parse_vector_metric(*store.metric()))
    return fail("vector_score(): unknown stored metric '" + *store.metric() + "'");
  auto resolved = embeddings::resolve_vector_metric(store.metric(), std::nullopt);
  if (!resolved) return fail("vector_score(): " + resolved.error());
  return embeddings::prepare_vector_query(query, *resolved);
}

// Builds the part of a node call that is independent of the row's node. Argument and metric errors
// are reported before a missing store. The dimension is not compared here; vector_score_body does
// that for each row.
Outcome<std::shared_ptr<const PreparedVectorScore>> prepare_vector_score(const ScalarCall& call,
                                                                          std::string_view type) {
  auto arguments = vector_call_arguments(call);
  if (!arguments) return fail(std::move(arguments.error()));
  auto metric = requested_metric(call);
  if (!metric) return fail(std::move(metric.error()));
  const dir_graph::DirGraph& graph = *call.ex.graph;
  const embeddings::EmbeddingStore* store =
      graph_embedding_stores(graph) ? graph_embedding_stores(graph)->node_store(type, arguments->store_name) : nullptr;
  if (store == nullptr) return fail(missing_node_embedding_error(graph, type, arguments->store_name));
  auto query = prepare_against(*store, arguments->query, *metric);
  if (!query) return fail(std::move(query.error()));
  auto prepared = std::make_shared<PreparedVectorScore>();
  prepared->type_name = std::string(type);
  prepared->store_name = std::move(arguments->store_name);
  prepared->query = std::move(*query);
  return std::shared_ptr<const PreparedVectorScore>(std::move(prepared));
}

// A relationship is scored in its type's store, the call prepared for each row: relationship rows of one type
// are few next to a label's nodes, and a statement may bind relationships of several types to one variable.
EvalResult vector_score_relationship(const ScalarCall& call, const std::optional<RelationshipIncarnation>& incarnation,
                                     EdgeIndex edge) {
  // Checked before the arguments are evaluated, so a vanished relationship gives Null even when
  // the store name or the query is invalid.
  const auto live = expression::live_relationship(call.ex, incarnation, edge);
  if (!live) return Value::null();
  const dir_graph::DirGraph& graph = *call.ex.graph;
  auto type = graph_interner(graph).try_resolve(live->record->connection_type);
  if (!type) return fail("internal error: a relationship's type is not interned");
  auto arguments = vector_call_arguments(call);
  if (!arguments) return fail(std::move(arguments.error()));
  const embeddings::EmbeddingStores* stores = graph_embedding_stores(graph);
  const embeddings::EmbeddingStore* store =
      stores ? stores->relationship_store(*type, arguments->store_name) : nullptr;
  // The message helper takes the stores by reference, so an empty set is passed when the graph has
  // none.
  if (store == nullptr) {
    const embeddings::EmbeddingStores no_stores;
    return fail(embeddings::relationship_missing_embedding_error(stores ? *stores : no_stores, *type, std::nullopt,
                                                                 arguments->store_name));
  }
  // Compared before the metric is read, so a call with both a wrong dimension and a bad metric
  // reports the dimension. On the node road the metric is read during preparation and is reported
  // first.
  if (auto mismatch = embeddings::vector_dimension_mismatch_error(arguments->query.size(), store->dimension()))
    return fail(std::move(*mismatch));
  auto metric = requested_metric(call);
  if (!metric) return fail(std::move(metric.error()));
  auto query = prepare_against(*store, arguments->query, *metric);
  if (!query) return fail(std::move(query.error()));
  // A relationship without a stored vector scores Null, but only after the call itself has proved
  // valid.
  const auto stored = store->vector_and_norm(edge);
  if (!stored) return Value::null();
  return Value::float64(static_cast<double>(embeddings::score_prepared_query(*query, stored->first, stored->second)));
}

}  // namespace

// Both relationship roads leave early, without touching the cache. What remains is a node, scored
// through a preparation found by its type and the call's arguments, or made now and offered for
// later rows.
EvalResult vector_score_body(const ScalarCall& call) {
  if (call.args.size() < 3 || call.args.size() > 5)
    return fail("vector_score() requires 3-5 arguments: (entity, property, query_vector [, metric] [, options])");
  if (call.ex.graph == nullptr) return fail("vector_score() needs the statement's graph");
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const EdgeBinding* binding = expression::edge_binding_read(call.args[0], variable->name, call.row))
      return vector_score_relationship(call, binding->incarnation, binding->edge);
  }
  auto entity = entity_argument(call);
  if (!entity) return fail(std::move(entity.error()));
  std::optional<NodeIndex> node = entity->node;
  if (!node) {
    const Value& value = entity->value;
    if (value.is_null()) return Value::null();
    // A Node value scores by its id here, whereas text_bm25() gives Null for one.
    if (value.is(ValueKind::Node)) node = value.as_node().id;
    else if (value.is(ValueKind::Relationship))
      return vector_score_relationship(call, value.as_relationship().incarnation, value.as_relationship().id);
    else return fail("vector_score(): first argument must be a node or relationship variable");
  }
  const dir_graph::DirGraph& graph = *call.ex.graph;
  auto type = node_type_of(graph, *node);
  if (!type) return Value::null();
  RetrievalCache& cache = *call.ex.retrieval_cache;
  // The type is part of the lookup because one variable can bind nodes of several labels, each
  // with its own store and perhaps its own metric.
  std::shared_ptr<const PreparedVectorScore> prepared = cache.vector_for(*type, call.args);
  if (!prepared) {
    auto made = prepare_vector_score(call, *type);
    if (!made) return fail(std::move(made.error()));
    prepared = std::move(*made);
    // Only a call whose arguments after the first are constants may be answered by its preparation again.
    RetrievalCache::VectorEntry entry{std::string(*type), {}, prepared};
    bool constant = true;
    // Starts at 1 because the entity changes from row to row and is not part of the preparation.
    // The loop stops at the first argument that is not a literal, and the half-filled entry is
    // then dropped. A fully literal three-argument call records two values.
    for (std::size_t i = 1; i < call.args.size() && constant; ++i) {
      auto written = literal_value_of(call.args[i]);
      if (written) entry.arguments.push_back(std::move(*written));
      constant = written.has_value();
    }
    if (constant) cache.offer_vector(std::move(entry));
  }
  // A reused preparation names its store but does not stand for it, so the store is found again
  // and its dimension compared for each row.
  const embeddings::EmbeddingStore* store =
      graph_embedding_stores(graph) ? graph_embedding_stores(graph)->node_store(*type, prepared->store_name) : nullptr;
  if (store == nullptr) return fail(missing_node_embedding_error(graph, *type, prepared->store_name));
  if (auto mismatch = embeddings::vector_dimension_mismatch_error(prepared->query.vector.size(), store->dimension()))
    return fail(std::move(*mismatch));
  const auto stored = store->vector_and_norm(*node);
  if (!stored) return Value::null();
  return Value::float64(static_cast<double>(embeddings::score_prepared_query(prepared->query, stored->first, stored->second)));
}

namespace {

// The entity an embedding lookup reads: a node, a relationship (checked live by the lookup), or nothing.
struct StoredEntity {
  // At most one of `node` and `edge` is set. Both stay empty for a null entity, which
  // stored_vector turns into "no vector" and not into an error.
  std::optional<NodeIndex> node;
  std::optional<EdgeIndex> edge;
  // Accompanies `edge`, so that the lookup can tell the relationship that was named from another
  // one now in its slot.
  std::optional<RelationshipIncarnation> incarnation;
};

// A row's relationship binding first, then a node binding or the evaluated value; `refusal` is the function's
// first-argument error, `with_kind` whether it names the offending value's kind.
Outcome<StoredEntity> stored_entity(const ScalarCall& call, const std::string& refusal, bool with_kind) {
  StoredEntity out;
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const EdgeBinding* binding = expression::edge_binding_read(call.args[0], variable->name, call.row)) {
      // Copied without a liveness check; stored_vector makes it before it reads anything.
      out.edge = binding->edge;
      out.incarnation = binding->incarnation;
      return out;
    }
  }
  auto entity = entity_argument(call);
  if (!entity) return fail(std::move(entity.error()));
  if (entity->node) {
    out.node = entity->node;
    return out;
  }
  const Value& value = entity->value;
  if (value.is_null()) return out;
  // With `with_kind` set, a number as first argument gets the refusal followed by its kind. A path
  // gets the bare refusal either way.
  if (value.is(ValueKind::Node)) out.node = value.as_node().id;
  else if (value.is(ValueKind::Relationship)) {
    out.edge = value.as_relationship().id;
    out.incarnation = value.as_relationship().incarnation;
  } else if (with_kind && !value.is(ValueKind::Path)) return fail(refusal + ", got " + kind_of(value));
  else return fail(refusal);
  return out;
}

// The entity's vector in the named store of its type: none for a gone entity or one without a vector; the
// missing-store error is the caller's, given the entity kind and its type name.
using MissingStore = std::string (*)(const dir_graph::DirGraph&, bool relationship, std::string_view type,
                                     std::string_view store);

// There are three outcomes: a failure for a missing store, an empty optional for no entity or no
// vector, and a span otherwise. The span owns nothing, so callers must finish reading it while the
// store is unchanged.
Outcome<std::optional<std::span<const float>>> stored_vector(const ScalarCall& call, const StoredEntity& entity,
                                                             std::string_view store_name, MissingStore missing) {
  const dir_graph::DirGraph& graph = *call.ex.graph;
  const embeddings::EmbeddingStores* stores = graph_embedding_stores(graph);
  if (entity.edge) {
    const auto live = expression::live_relationship(call.ex, entity.incarnation, *entity.edge);
    // An empty optional inside a successful outcome: the callers make it Null, where fail() would
    // end the call with an error.
    if (!live) return std::optional<std::span<const float>>{};
    auto type = graph_interner(graph).try_resolve(live->record->connection_type);
    if (!type) return fail("internal error: a relationship's type is not interned");
    const embeddings::EmbeddingStore* store = stores ? stores->relationship_store(*type, store_name) : nullptr;
    if (store == nullptr) return fail(missing(graph, true, *type, store_name));
    return store->vector_of(*entity.edge);
  }
  if (!entity.node) return std::optional<std::span<const float>>{};
  auto type = node_type_of(graph, *entity.node);
  if (!type) return std::optional<std::span<const float>>{};
  // Reached after the entity is known to exist, so a missing store goes unreported for a row whose
  // node is null or gone.
  const embeddings::EmbeddingStore* store = stores ? stores->node_store(*type, store_name) : nullptr;
  if (store == nullptr) return fail(missing(graph, false, *type, store_name));
  return store->vector_of(*entity.node);
}

// The graph parameter is unused but has to stay, because the signature must match MissingStore.
std::string missing_norm_store(const dir_graph::DirGraph&, bool relationship, std::string_view type,
                               std::string_view store) {
  return "embedding_norm(): no embedding '" + std::string(store) + "' found for " +
         (relationship ? "relationship type '" : "node type '") + std::string(type) + "'";
}

std::string missing_embedding_store(const dir_graph::DirGraph& graph, bool relationship, std::string_view type,
                                    std::string_view store) {
  // An empty set takes the place of absent stores, so the code below can work on a reference
  // without null tests.
  const embeddings::EmbeddingStores no_stores;
  const embeddings::EmbeddingStores* held = graph_embedding_stores(graph);
  const embeddings::EmbeddingStores& stores = held ? *held : no_stores;
  if (!relationship) return embeddings::missing_node_embedding_message(stores, store, type);
  std::string message = "embedding(): no embedding '" + std::string(store) + "' found for relationship type '" +
                        std::string(type) + "'";
  const std::string suffixed = std::string(store) + "_emb";
  // A name that already ends in "_emb" gets no hint; without that test 'summary_emb' would be
  // tried as 'summary_emb_emb'.
  if (!store.ends_with("_emb") && stores.relationship_store(type, suffixed) != nullptr)
    message += ". Did you mean '" + suffixed + "'? embedding() takes the embedding store name, as vector_score() does.";
  return message;
}

}  // namespace

namespace {

// What embedding() and embedding_norm() say when they refuse a call.
struct StoredVectorTexts {
  // The tables in the two bodies below fill these fields by position. Four neighbouring fields
  // share one type, so swapping two of them here would still compile and mix up the messages.
  std::string_view function;  // "embedding_norm()"
  std::string_view arity;
  std::string_view second_argument;
  std::string_view first_argument;
  bool first_argument_kind = false;
  // stored_vector calls this without a null test, so each table must supply it; both do.
  MissingStore missing = nullptr;
};

// The two-argument call's stored vector; the store name is checked before the entity, so a bad name fails
// even where the entity is unbound.
Outcome<std::optional<std::span<const float>>> called_vector(const ScalarCall& call, const StoredVectorTexts& texts) {
  // The graph is tested after the store name, so a wrong argument count or a store name that is
  // not a string is reported even when no graph is at hand.
  if (call.args.size() != 2) return fail(std::string(texts.arity));
  auto store_name = argument(call, 1);
  if (!store_name) return fail(std::move(store_name.error()));
  if (!store_name->is(ValueKind::String)) return fail(std::string(texts.second_argument));
  if (call.ex.graph == nullptr) return fail(std::string(texts.function) + " needs the statement's graph");
  auto entity = stored_entity(call, std::string(texts.first_argument), texts.first_argument_kind);
  if (!entity) return fail(std::move(entity.error()));
  return stored_vector(call, *entity, store_name->as_string(), texts.missing);
}

}  // namespace

// The norm is computed from the stored vector on each call. For a stored [3, 4] the sum is 9 + 16
// = 25 and the result 5.0.
EvalResult embedding_norm_body(const ScalarCall& call) {
  static constexpr StoredVectorTexts kTexts{
      "embedding_norm()", "embedding_norm() requires 2 arguments: (entity, property)",
      "embedding_norm(): second argument must be a string property name",
      "embedding_norm(): first argument must be a node or relationship variable", false, missing_norm_store};
  auto vector = called_vector(call, kTexts);
  if (!vector) return fail(std::move(vector.error()));
  // `vector` itself tells failure from success; the optional inside it tells whether the entity
  // has a vector.
  if (!*vector) return Value::null();
  // Accumulated in single precision in element order, as the stored norms are.
  float squares = 0.0F;
  for (const float x : **vector) squares += x * x;
  // The root is taken in single precision too, since the argument is a float, and widened
  // afterwards. Widening earlier could change the last digits.
  return Value::float64(static_cast<double>(std::sqrt(squares)));
}

// Copies the vector into a list of Float64 in the stored order, so the result does not depend on
// the store afterwards. Widening is exact but exposes the 32-bit rounding: a coordinate stored
// from 0.1 reads back as about 0.100000001.
EvalResult embedding_body(const ScalarCall& call) {
  static constexpr StoredVectorTexts kTexts{
      "embedding()", "embedding() requires 2 arguments: (entity, store), e.g. embedding(n, 'summary_emb')",
      "embedding(): second argument must be a store name string",
      "embedding(): first argument must be a node or a relationship", true, missing_embedding_store};
  auto vector = called_vector(call, kTexts);
  if (!vector) return fail(std::move(vector.error()));
  if (!*vector) return Value::null();
  Value::List out;
  out.reserve((*vector)->size());
  for (const float x : **vector) out.push_back(Value::float64(static_cast<double>(x)));
  return Value::list(std::move(out));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
