/*
 * Builds the part of a graph description that tells an agent which capabilities it can use, one
 * self-closing element per capability with the advice in its `hint` attribute. The full form first
 * works out whether the graph holds text indexes and vector stores, for nodes and for
 * relationships, and turns those flags into the lexical, hybrid and semantic lines. The
 * large-graph form writes a shorter list without asking for them. Both append to the caller's
 * string, so the order of calls is the order of lines. The syntax value drops lines for one caller
 * and is passed to hint_call wherever a line shows how to ask for more.
 */
#include "graph/description/extensions_section.hpp"

#include <string_view>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/description/section_writers.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::description {
namespace {

// The hint texts end up between double quotes as an attribute value. That is why their own
// literals use single quotes and a less-than sign is written as an entity; a bare greater-than
// sign, as in a pattern's arrow, is legal there.
constexpr std::string_view kTimeseriesHint =
    "ts_avg(n.ch, start?, end?), ts_sum, ts_min, ts_max, ts_count, ts_first, ts_last, ts_delta, ts_at, ts_series — "
    "date args: 'YYYY', 'YYYY-M', 'YYYY-M-D' or DateTime properties. NaN skipped.";
constexpr std::string_view kSpatialHint =
    "distance(a,b)→m, contains(a,b), intersects(a,b), centroid(n), area(n)→m², perimeter(n)→m";
constexpr std::string_view kLexicalNodesHint =
    "text_bm25(n, 'prop', 'query text') — BM25 relevance of the node's indexed text; 0.0 = indexed but shares no "
    "word with the query, null = no document for that row. Build with build_text_index(node_type, property).";
constexpr std::string_view kLexicalRelationshipsHint =
    "relationships: text_bm25(r, 'prop', 'query text') over an index built with CALL "
    "db.relationship_text_index.build({type:'T', text_column:'prop'})";
// Needs a text index and a vector store at once, because the call takes a score from each. The
// test in write_extensions is graph-wide: the two may belong to different node types and the line
// is still written.
constexpr std::string_view kHybridNodesHint =
    "score_fuse(text_bm25(n, 'prop', $q), vector_score(n, 'col_emb', $qv)) — one score from both lanes (weights: a "
    "trailing list, e.g. [0.7, 0.3]). A lane that cannot see a row scores null and drops out of the average rather "
    "than zeroing it; all lanes absent = null. Rank with ORDER BY … DESC LIMIT k.";
constexpr std::string_view kHybridRelationshipsHint =
    "relationships: score_fuse(text_bm25(r, 'prop', $q), vector_score(r, 'prop_emb', $qv))";
constexpr std::string_view kSemanticNodesHint =
    "text_score(n, 'col', 'query'|[0.1,0.2,...], metric) — similarity; a list query is scored as your query vector, "
    "a string query is embedded via set_embedder() (metric: 'cosine'|'poincare'|'dot_product'|'euclidean'); "
    "vector_score(n, 'col_emb', $v) scores against a vector (ORDER BY … DESC LIMIT k is served from the store, "
    "through HNSW once indexed); embedding_norm(n, 'col_emb') — L2 norm (hierarchy depth in Poincaré space); CALL "
    "db.node_embeddings.query({type:'T' | types:['A','B'], text_column:'col', vector:$v | text:'query', top_k:10}) "
    "YIELD node, score, search_method, type ranks whole stores, and db.node_embeddings.set / .embed / .build_index / "
    ".list manage them in a query (db.embeddings.* routes by entity); describe(cypher=['node_semantic']) has the "
    "details";
constexpr std::string_view kSemanticRelationshipsHint =
    "relationships: vector_score(r, 'col_emb', $v) / text_score(r, 'col', 'query'|[...]) score a matched "
    "relationship, and embedding(r, 'col_emb') returns its stored vector (vector_score(r2, 'col_emb', embedding(r1, "
    "'col_emb')) is relationship-to-relationship similarity) (ORDER BY … DESC LIMIT k is served from the store, "
    "through HNSW once indexed; {exact:true} forces exact); CALL db.relationship_embeddings.query({type:'T' | "
    "types:['A','B'], text_column:'col', vector:$v | text:'query', top_k:10}) YIELD relationship, score, "
    "search_method, type ranks a whole store (HNSW once db.relationship_embeddings.build_index has run; stores are "
    "per relationship type and text column — types:['A','B'], or neither type nor types, ranks several merged into "
    "one top-k, and MATCH ()-[r:A|B]->() … ORDER BY vector_score(r, …) DESC LIMIT k merges when every type carries "
    "the store; describe(cypher=['relationship_semantic']) has the details; deleting an embedded relationship or an "
    "endpoint drops that index to none until build_index runs again, and refresh_index refuses while there is none)";
// Shared by the full and the large-graph form, so an edit here changes both outputs.
constexpr std::string_view kAlgorithmsHint =
    "CALL proc() YIELD node, col — score (pagerank/betweenness/degree/closeness), community "
    "(louvain/leiden/label_propagation), component (connected_components), coreness (k_core), coefficient "
    "(clustering_coefficient), cluster (cluster), dependency_count (ready_set — nodes whose outgoing-E dependencies "
    "all satisfy a `done` predicate). Algorithms take optional {node_type, relationship} scoping.";
// Ends with a full stop because the large-graph form writes it alone; the full form joins
// kRulesHintCompose to it.
constexpr std::string_view kRulesHintStart =
    "CALL proc(...) YIELD ... — structural validators. Unary: orphan_node, self_loop, missing_required_edge, "
    "missing_inbound_edge, duplicate_title, duplicate_id, null_property. Pair: cycle_2step, inverse_violation, "
    "parallel_edges. Schema: type_domain_violation, type_range_violation, edge_property_violation (ontology property "
    "checks). Cardinality: cardinality_violation. Triple: transitivity_violation. Projection: outline({root, "
    "root_type?, edge}) YIELD node, depth, parent_id, node_type, node_id_type, parent_type, parent_id_type, "
    "node_token, parent_token (BFS tree; tokens are result-local identity keys: a row's parent_token is its parent's "
    "node_token).";
// The leading blank separates this sentence from the full stop that ends kRulesHintStart.
constexpr std::string_view kRulesHintCompose = " Compose with WHERE/RETURN/aggregation as normal Cypher rows.";
// The trailing blank is needed: cypher_hint appends the result of hint_call directly behind this
// text.
constexpr std::string_view kCypherHintFull =
    "The supported Cypher dialect includes MATCH/OPTIONAL MATCH, WHERE/FILTER, WITH, UNWIND, RETURN/FINISH, ORDER BY "
    "with SKIP/OFFSET/LIMIT, DISTINCT, variable-length paths, scoped per-row CALL subqueries, mutations, and common "
    "aggregates. Tessel also exposes separately documented extensions. ";
// The shorter wording for large graphs leaves out OPTIONAL MATCH, UNWIND and DISTINCT. It ends in
// a blank for the same reason as the full text.
constexpr std::string_view kCypherHintLarge =
    "The supported Cypher dialect includes MATCH, WHERE/FILTER, WITH, RETURN/FINISH, ORDER BY with "
    "SKIP/OFFSET/LIMIT, variable-length paths, scoped per-row CALL subqueries, mutations, and common aggregates. "
    "Tessel also exposes separately documented extensions. ";
// The full form writes this text without checking whether a type has declared validity bounds, so
// it also has to make sense on a graph that has none.
constexpr std::string_view kTemporalHint =
    "To ask a statement as of a date, prefix FOR VALID_TIME AS OF date('YYYY-MM-DD') (or pass valid_at=): every "
    "node and relationship it touches is filtered under the declared validity intervals (shown on each type with "
    "its convention; half_open: the to day is no longer valid). A statement with no prefix runs as of today (UTC), "
    "so it sees current versions only; prefix FOR VALID_TIME ALL (or pass valid_at='all') to read every version. "
    "valid_at(entity, date) / valid_during(entity, start, end) test one element against its declaration; "
    "valid_at(entity, date, 'from', 'to') names the bounds — closed unless a declaration names the same pair. NULL "
    "= open-ended. CALL db.temporal.declare/declarations() record and list a type's bounds.";
constexpr std::string_view kBugReportFull =
    "bug_report(query, result, expected, description) — file a Cypher bug report to reported_bugs.md.";
constexpr std::string_view kBugReportLarge =
    "bug_report(query, result, expected, description) — file a Cypher bug report.";
// A graph gets either this text or kIndexingAnchors, so the advice on anchored queries has to
// stand in both. Each ends in a semicolon and a blank because kIndexingDeadline carries the
// sentence on in lower case.
constexpr std::string_view kIndexingLookups =
    "Properties annotated indexed='eq' serve indexed equality lookup via MATCH (n:T {prop: value}); "
    "indexed='eq,prefix' also accelerates WHERE n.prop STARTS WITH 'x' (the sorted disk-backed string index only); "
    "indexed='range' accelerates &lt;, &lt;=, &gt;, &gt;= and ORDER BY. Prefer anchored queries over unanchored "
    "scans; ";
constexpr std::string_view kIndexingAnchors = "Prefer anchored queries over unanchored scans; ";
constexpr std::string_view kIndexingDeadline =
    "cypher_query and vantrel query apply a default Cypher deadline of 3 minutes (override it per call with "
    "timeout_ms, 0 for none, or with vantrel query --timeout SECONDS).";

// The annotations are explained only where a property line can carry one: on a graph without an index no line
// does, and the text would send an agent looking for them.
bool has_any_property_index(const dir_graph::DirGraph& graph) {
  // One hit of either kind settles the question: a range index key in the catalogue, or a type for
  // which type_has_any_index holds. The loop stops at the first such type, and a graph with
  // neither falls through to false.
  if (!graph_catalogue(graph).range_index_keys().empty()) return true;
  for (const std::string_view type : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    if (dir_graph::type_has_any_index(graph, type)) return true;
  }
  return false;
}

std::string indexing_hint(const dir_graph::DirGraph& graph) {
  // On a graph without an index the result starts "Prefer anchored queries over unanchored scans;
  // cypher_query and vantrel query apply". With an index, the explanation of the `indexed`
  // annotations comes before that same advice.
  return (has_any_property_index(graph) ? std::string(kIndexingLookups) : std::string(kIndexingAnchors)) +
         std::string(kIndexingDeadline);
}

// One hint line; the texts are stored ready for the document and are not escaped again.
void hint_line(std::string& out, std::string_view label, std::string_view text) {
  // The label becomes the element name, so it has to be a valid XML name. The four blanks place
  // the line one level below `extensions`.
  out += "    <" + std::string(label) + " hint=\"" + std::string(text) + "\"/>\n";
}

void optional_hint_line(std::string& out, std::string_view label, bool nodes, std::string_view node_text,
                        bool relationships, std::string_view relationship_text) {
  // Each text is handed over only when its flag is set, so the helper gets two, one or no texts.
  // With a node text index and no relationship index, for instance, the lexical line gets the node
  // text and an empty optional. Wrapping the text in std::optional gives both arms of the
  // conditional a common type; a plain string view beside std::nullopt would not compile.
  const auto line = capability_hint_line(label, nodes ? std::optional(node_text) : std::nullopt,
                                         relationships ? std::optional(relationship_text) : std::nullopt);
  // An empty result means there is no line for this capability, and the output stays as it was.
  if (line) out += *line;
}

std::string cypher_hint(std::string_view text, HintSyntax syntax) {
  // The two literals in each call spell the same request as a Python argument and as a
  // command-line flag. They use single quotes because the finished sentence lands inside a
  // double-quoted attribute.
  return std::string(text) + hint_call(syntax, "cypher=True", "--cypher") + " for the contract, " +
         hint_call(syntax, "cypher=['topic']", "--cypher-topics topic") + " for detailed docs.";
}

bool has_point_property(const dir_graph::DirGraph& graph) {
  // Reads the recorded property types, not the stored values, and returns at the first match. The
  // comparison ignores ASCII case, so "Point" and "POINT" count as well as "point".
  for (const auto& [type, properties] : *graph_node_type_metadata(graph)) {
    for (const auto& [name, dtype] : properties) {
      if (text::ascii_iequals(dtype, "point")) return true;
    }
  }
  return false;
}

}  // namespace

void write_extensions(std::string& out, const dir_graph::DirGraph& graph, HintSyntax syntax) {
  // Either pointer can be null, so each flag below tests the pointer before it looks at a
  // container. A container that exists but is empty counts as absent, which keeps the hints away
  // until there is something to query.
  const auto* stores = graph_embedding_stores(graph);
  const auto* indexes = graph_text_indexes(graph);
  const bool node_text = indexes && !indexes->nodes.empty();
  const bool relationship_text = indexes && !indexes->relationships.empty();
  const bool node_vectors = stores && !stores->nodes.empty();
  const bool relationship_vectors = stores && !stores->relationships.empty();
  out += "  <extensions>\n";
  if (!graph_catalogue(graph).timeseries_configs().empty()) hint_line(out, "timeseries", kTimeseriesHint);
  // Declared spatial columns or a property of point type are each enough. The property types are
  // searched only when no spatial configuration exists.
  if (!graph_catalogue(graph).spatial_configs().empty() || has_point_property(graph))
    hint_line(out, "spatial", kSpatialHint);
  optional_hint_line(out, "lexical", node_text, kLexicalNodesHint, relationship_text, kLexicalRelationshipsHint);
  // Nodes and relationships are judged apart: node vectors together with a relationship text index
  // give no hybrid line, since neither side has both lanes.
  optional_hint_line(out, "hybrid", node_vectors && node_text, kHybridNodesHint,
                     relationship_vectors && relationship_text, kHybridRelationshipsHint);
  optional_hint_line(out, "semantic", node_vectors, kSemanticNodesHint, relationship_vectors,
                     kSemanticRelationshipsHint);
  // The algorithms, rules and cypher lines do not depend on what the graph holds.
  hint_line(out, "algorithms", kAlgorithmsHint);
  hint_line(out, "rules", std::string(kRulesHintStart) + std::string(kRulesHintCompose));
  hint_line(out, "cypher", cypher_hint(kCypherHintFull, syntax));
  // The MCP server offers neither the method-chaining API nor bug reports; its overview names only what it has.
  if (syntax != HintSyntax::Mcp) {
    hint_line(out, "fluent_api", "Method-chaining API: select/where/traverse/collect. " +
                                     hint_call(syntax, "fluent=True", "--fluent") + " for reference, " +
                                     hint_call(syntax, "fluent=['topic']", "--fluent-topics topic") +
                                     " for detailed docs.");
  }
  // With no relationships stored there would be no connection type to ask about, so the line is
  // left out.
  if (storage::storage_edge_count(graph_backend(graph)) > 0) {
    hint_line(out, "connections", hint_call(syntax, "connections=True", "--connections") +
                                      " for all connection types, " +
                                      hint_call(syntax, "connections=['TYPE']", "--connection-types TYPE") +
                                      " for deep-dive with properties and samples.");
  }
  hint_line(out, "temporal", kTemporalHint);
  if (syntax != HintSyntax::Mcp) hint_line(out, "bug_report", kBugReportFull);
  hint_line(out, "indexing", indexing_hint(graph));
  out += "  </extensions>\n";
}

void write_large_graph_extensions(std::string& out, const dir_graph::DirGraph& graph, HintSyntax syntax) {
  // Time series, spatial data, text indexes, vectors and relationship counts are not looked at
  // here, and the connections and temporal lines are absent as well.
  out += "  <extensions>\n";
  hint_line(out, "algorithms", kAlgorithmsHint);
  hint_line(out, "rules", kRulesHintStart);
  hint_line(out, "cypher", cypher_hint(kCypherHintLarge, syntax));
  if (syntax != HintSyntax::Mcp) {
    hint_line(out, "fluent_api", "Method-chaining API: select/where/traverse/collect. " +
                                     hint_call(syntax, "fluent=True", "--fluent") + " for reference.");
    hint_line(out, "bug_report", kBugReportLarge);
  }
  // The one line of this form whose text depends on the graph: it still checks for property
  // indexes to choose its opening.
  hint_line(out, "indexing", indexing_hint(graph));
  out += "  </extensions>\n";
}

}  // namespace tessel::graph::description
