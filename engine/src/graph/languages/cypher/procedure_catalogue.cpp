// The procedure catalogue's names, aliases and YIELD columns, in catalogue order.
#include "graph/languages/cypher/procedure_catalogue.hpp"

#include <algorithm>
#include <array>

#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Column lists shared by the entries that yield the same columns.
constexpr std::array<std::string_view, 2> kCols0{"node", "score"};
// Used by `louvain` and `leiden`. `label_propagation` also assigns communities but has no `level`,
// so it takes the two-column list below instead.
constexpr std::array<std::string_view, 3> kCols1{"node", "community", "level"};
constexpr std::array<std::string_view, 2> kCols2{"node", "community"};
constexpr std::array<std::string_view, 2> kCols3{"node", "component"};
// `coreness` is the value column here and also an alias of `k_core`, the procedure that yields it.
// The two uses don't meet, because a procedure lookup reads entry names and aliases and leaves the
// columns alone.
constexpr std::array<std::string_view, 2> kCols4{"node", "coreness"};
constexpr std::array<std::string_view, 2> kCols5{"node", "dependency_count"};
constexpr std::array<std::string_view, 2> kCols6{"node", "coefficient"};
// No `node` column, unlike the lists around it: `triangle_count` declares two figures and names no
// node they belong to.
constexpr std::array<std::string_view, 2> kCols7{"triangles", "transitivity"};
constexpr std::array<std::string_view, 2> kCols8{"node", "eccentricity"};
constexpr std::array<std::string_view, 1> kCols9{"diameter"};
constexpr std::array<std::string_view, 2> kCols10{"node", "cluster"};
// Seven procedures share this list: `orphan_node`, `self_loop`, `missing_inbound_edge`,
// `duplicate_title`, `duplicate_id`, `null_property` and `dead_code`. A column added here appears
// in all of them, so one that needs more gets a list of its own, as `missing_required_edge` does
// with `rule`.
constexpr std::array<std::string_view, 1> kCols11{"node"};
constexpr std::array<std::string_view, 2> kCols12{"node_a", "node_b"};
constexpr std::array<std::string_view, 2> kCols13{"node", "rule"};
// The size is written by hand and has to follow the names. One name too many does not compile, but
// one too few does: the array then ends in an empty string_view, which would be declared as a
// column with no name.
constexpr std::array<std::string_view, 9> kCols14{"node", "depth", "parent_id", "node_type", "node_id_type", "parent_type", "parent_id_type", "node_token", "parent_token"};
constexpr std::array<std::string_view, 3> kCols15{"a", "b", "rule"};
constexpr std::array<std::string_view, 4> kCols16{"a", "b", "c", "rule"};
constexpr std::array<std::string_view, 3> kCols17{"node", "count", "rule"};
// Shared by the domain and the range violation, so `rule` and the pair of ends are declared alike
// for both.
constexpr std::array<std::string_view, 3> kCols18{"source", "target", "rule"};
constexpr std::array<std::string_view, 2> kCols19{"action", "rows"};
constexpr std::array<std::string_view, 2> kCols20{"removed", "rows"};
// Shared by the `set` procedure of the `db.node_embeddings`, `db.embeddings` and
// `db.relationship_embeddings` families. The `embed`, `remove`, `list` and `build_index` lists
// below are shared across the same three, so an edit to one changes the declared columns of three
// procedures at once.
constexpr std::array<std::string_view, 2> kCols21{"stored", "dimension"};
constexpr std::array<std::string_view, 4> kCols22{"embedded", "skipped", "dimension", "model"};
constexpr std::array<std::string_view, 1> kCols23{"removed"};
// The most widely shared of the index lists: the three embedding families use it for both `drop`
// and `drop_index`, and the three text index families for `drop`, nine entries in all.
constexpr std::array<std::string_view, 1> kCols24{"dropped"};
constexpr std::array<std::string_view, 11> kCols25{"entity", "type", "text_column", "store", "dimension", "count", "metric", "model", "index_state", "delta", "unembedded"};
constexpr std::array<std::string_view, 3> kCols26{"indexed", "metric", "m"};
// Serves vector and text indexes alike: `refresh_index` in the embedding families and `refresh` in
// the text index families.
constexpr std::array<std::string_view, 1> kCols27{"refreshed"};
// For the node queries, `db.node_embeddings.query` and `db.embeddings.query`. The relationship
// query has its own list, kCols37, which differs only in its first column, `relationship` in place
// of `node`; a change to the other three columns belongs in both.
constexpr std::array<std::string_view, 4> kCols28{"node", "score", "search_method", "type"};
constexpr std::array<std::string_view, 2> kCols29{"declared", "warnings"};
constexpr std::array<std::string_view, 3> kCols30{"ontology", "locked", "enforcement"};
constexpr std::array<std::string_view, 1> kCols31{"cleared"};
constexpr std::array<std::string_view, 3> kCols32{"declared", "rows", "abutting_rows"};
constexpr std::array<std::string_view, 1> kCols33{"undeclared"};
constexpr std::array<std::string_view, 11> kCols34{"kind", "name", "source_type", "from", "to", "convention", "empty_when", "abutting_rows", "ambiguous", "empty_rows", "unreadable_rows"};
// The text index counterpart of kCols26, used by the three `build` procedures. It reports
// `skipped` and `terms` where the vector build reports `metric` and `m`.
constexpr std::array<std::string_view, 3> kCols35{"indexed", "skipped", "terms"};
constexpr std::array<std::string_view, 9> kCols36{"entity", "type", "text_column", "documents", "terms", "skipped", "index_state", "delta", "auto_refresh_limit"};
constexpr std::array<std::string_view, 4> kCols37{"relationship", "score", "search_method", "type"};
constexpr std::array<std::string_view, 9> kCols38{"entity_kind", "rule", "severity", "violations", "exempted", "total", "pct", "domain_class", "property"};
constexpr std::array<std::string_view, 5> kCols39{"class", "check", "node", "property", "properties"};
// Not the node list above with the names changed: it has both ends of the relationship and an
// `exempt` column, and no `class`.
constexpr std::array<std::string_view, 7> kCols40{"relationship", "check", "source", "target", "property", "properties", "exempt"};
constexpr std::array<std::string_view, 3> kCols41{"a", "b", "count"};
constexpr std::array<std::string_view, 2> kCols42{"node", "distance_m"};
constexpr std::array<std::string_view, 2> kCols43{"test_file", "depth"};
constexpr std::array<std::string_view, 6> kCols44{"bucket", "type", "qualified_name", "name", "file", "line"};
constexpr std::array<std::string_view, 4> kCols45{"src_type", "edge_type", "tgt_type", "count"};
constexpr std::array<std::string_view, 3> kCols46{"name", "description", "yield_columns"};
// From here to kCols57, for the `db.labels` to `apoc.meta` entries, names of more than one word
// are in camelCase; the lists before and after mostly use snake_case. The spelling is part of what
// a query writes after YIELD, so it should not be evened out.
constexpr std::array<std::string_view, 1> kCols47{"label"};
constexpr std::array<std::string_view, 1> kCols48{"relationshipType"};
constexpr std::array<std::string_view, 9> kCols49{"name", "type", "entityType", "labelsOrTypes", "properties", "state", "stale", "delta", "unembedded"};
constexpr std::array<std::string_view, 6> kCols50{"name", "type", "entityType", "labelsOrTypes", "properties", "propertyType"};
constexpr std::array<std::string_view, 1> kCols51{"propertyKey"};
constexpr std::array<std::string_view, 2> kCols52{"nodeType", "properties"};
constexpr std::array<std::string_view, 2> kCols53{"nodes", "relationships"};
constexpr std::array<std::string_view, 5> kCols54{"nodeType", "nodeLabels", "propertyName", "propertyTypes", "mandatory"};
constexpr std::array<std::string_view, 4> kCols55{"relType", "propertyName", "propertyTypes", "mandatory"};
// The five columns of kCols54 followed by two observation counts. The `db.schema` procedure
// declares the short form and the `apoc.meta` one this form, so a change to the common columns has
// to be made in both.
constexpr std::array<std::string_view, 7> kCols56{"nodeType", "nodeLabels", "propertyName", "propertyTypes", "mandatory", "propertyObservations", "totalObservations"};
// Extends kCols55 in two places: the node labels of both ends come directly after `relType`, and
// the observation counts at the end. It is therefore not kCols55 with a tail, as kCols56 is of
// kCols54.
constexpr std::array<std::string_view, 8> kCols57{"relType", "sourceNodeLabels", "targetNodeLabels", "propertyName", "propertyTypes", "mandatory", "propertyObservations", "totalObservations"};
constexpr std::array<std::string_view, 4> kCols58{"node_count", "edge_count", "label_count", "relationship_type_count"};
constexpr std::array<std::string_view, 3> kCols59{"value_count", "null_count", "distinct_count"};
constexpr std::array<std::string_view, 3> kCols60{"is_unique", "violation_count", "distinct_count"};
constexpr std::array<std::string_view, 5> kCols61{"enabled", "epoch", "capacity", "enrichment", "cursor"};
constexpr std::array<std::string_view, 2> kCols62{"enabled", "wasEnabled"};
// Starts with the same four columns as the list of `db.cdc.enable`, kCols61, then has `buffered`,
// `earliest` and `current` where that one has `cursor`.
constexpr std::array<std::string_view, 7> kCols63{"enabled", "epoch", "capacity", "enrichment", "buffered", "earliest", "current"};
constexpr std::array<std::string_view, 1> kCols64{"id"};
constexpr std::array<std::string_view, 12> kCols65{"id", "seq", "operation", "elementType", "nodeType", "nodeId", "relationshipType", "srcType", "srcId", "tgtType", "tgtId", "state"};
// This list and the next belong to `db.timeseries.set` and `db.timeseries.add`, which stand in the
// middle of the catalogue. The numbers are only labels and do not follow catalogue order.
constexpr std::array<std::string_view, 1> kCols66{"type"};
constexpr std::array<std::string_view, 1> kCols67{"stored"};

// Each alias is held in a named array because its catalogue row refers to it by name; rows without
// an alias write `{}`. A second alias for a procedure goes into its array here, with the size
// raised to match.
constexpr std::array<std::string_view, 1> kAlias_betweenness{"betweenness_centrality"};
constexpr std::array<std::string_view, 1> kAlias_degree{"degree_centrality"};
constexpr std::array<std::string_view, 1> kAlias_closeness{"closeness_centrality"};
constexpr std::array<std::string_view, 1> kAlias_louvain{"louvain_communities"};
constexpr std::array<std::string_view, 1> kAlias_leiden{"leiden_communities"};
constexpr std::array<std::string_view, 1> kAlias_connected_components{"weakly_connected_components"};
constexpr std::array<std::string_view, 1> kAlias_k_core{"coreness"};
constexpr std::array<std::string_view, 1> kAlias_ready_set{"dependency_frontier"};
constexpr std::array<std::string_view, 1> kAlias_clustering_coefficient{"local_clustering_coefficient"};
// `transitivity` as a procedure name means `triangle_count`. It does not clash with the entry
// `transitivity_violation`, since a lookup compares whole names, not prefixes.
constexpr std::array<std::string_view, 1> kAlias_triangle_count{"transitivity"};

// The size must equal the number of rows: a row too few compiles and leaves a value-initialised
// entry at the end. No name or alias occurs twice, which keeps a lookup independent of row order.
// `db.embeddings.*` and `db.node_embeddings.*` are separate entries, not aliases, so a change to
// one family's rows does not reach the other. A new procedure that changes the graph or its
// indexes must also be added to kWriteProcedures.
const std::array<ProcedureNames, 108> kCatalogue{{
    {"pagerank", {}, kCols0},
    {"betweenness", kAlias_betweenness, kCols0},
    {"degree", kAlias_degree, kCols0},
    {"closeness", kAlias_closeness, kCols0},
    {"louvain", kAlias_louvain, kCols1},
    {"leiden", kAlias_leiden, kCols1},
    {"label_propagation", {}, kCols2},
    {"connected_components", kAlias_connected_components, kCols3},
    {"k_core", kAlias_k_core, kCols4},
    {"ready_set", kAlias_ready_set, kCols5},
    {"clustering_coefficient", kAlias_clustering_coefficient, kCols6},
    {"triangle_count", kAlias_triangle_count, kCols7},
    {"eccentricity", {}, kCols8},
    {"diameter", {}, kCols9},
    {"cluster", {}, kCols10},
    {"orphan_node", {}, kCols11},
    {"self_loop", {}, kCols11},
    {"cycle_2step", {}, kCols12},
    {"missing_required_edge", {}, kCols13},
    {"missing_inbound_edge", {}, kCols11},
    {"duplicate_title", {}, kCols11},
    {"duplicate_id", {}, kCols11},
    {"null_property", {}, kCols11},
    {"outline", {}, kCols14},
    {"inverse_violation", {}, kCols15},
    {"transitivity_violation", {}, kCols16},
    {"cardinality_violation", {}, kCols17},
    {"type_domain_violation", {}, kCols18},
    {"type_range_violation", {}, kCols18},
    {"table.upsert", {}, kCols19},
    {"table.delete", {}, kCols20},
    {"db.node_embeddings.set", {}, kCols21},
    {"db.node_embeddings.embed", {}, kCols22},
    {"db.node_embeddings.remove", {}, kCols23},
    {"db.node_embeddings.drop", {}, kCols24},
    {"db.node_embeddings.list", {}, kCols25},
    {"db.node_embeddings.build_index", {}, kCols26},
    {"db.node_embeddings.refresh_index", {}, kCols27},
    {"db.node_embeddings.drop_index", {}, kCols24},
    {"db.node_embeddings.query", {}, kCols28},
    {"db.ontology.declare", {}, kCols29},
    {"db.ontology.show", {}, kCols30},
    {"db.ontology.clear", {}, kCols31},
    {"db.temporal.declare", {}, kCols32},
    {"db.temporal.undeclare", {}, kCols33},
    {"db.temporal.declarations", {}, kCols34},
    {"db.timeseries.set", {}, kCols66},
    {"db.timeseries.add", {}, kCols67},
    {"db.node_text_index.build", {}, kCols35},
    {"db.node_text_index.refresh", {}, kCols27},
    {"db.node_text_index.drop", {}, kCols24},
    {"db.node_text_index.list", {}, kCols36},
    {"db.embeddings.set", {}, kCols21},
    {"db.embeddings.embed", {}, kCols22},
    {"db.embeddings.remove", {}, kCols23},
    {"db.embeddings.drop", {}, kCols24},
    {"db.embeddings.list", {}, kCols25},
    {"db.embeddings.build_index", {}, kCols26},
    {"db.embeddings.refresh_index", {}, kCols27},
    {"db.embeddings.drop_index", {}, kCols24},
    {"db.embeddings.query", {}, kCols28},
    {"db.text_index.build", {}, kCols35},
    {"db.text_index.refresh", {}, kCols27},
    {"db.text_index.drop", {}, kCols24},
    {"db.text_index.list", {}, kCols36},
    {"db.relationship_embeddings.set", {}, kCols21},
    {"db.relationship_embeddings.embed", {}, kCols22},
    {"db.relationship_embeddings.remove", {}, kCols23},
    {"db.relationship_embeddings.drop", {}, kCols24},
    {"db.relationship_embeddings.list", {}, kCols25},
    {"db.relationship_embeddings.build_index", {}, kCols26},
    {"db.relationship_embeddings.refresh_index", {}, kCols27},
    {"db.relationship_embeddings.drop_index", {}, kCols24},
    {"db.relationship_embeddings.query", {}, kCols37},
    {"db.relationship_text_index.build", {}, kCols35},
    {"db.relationship_text_index.refresh", {}, kCols27},
    {"db.relationship_text_index.drop", {}, kCols24},
    {"db.relationship_text_index.list", {}, kCols36},
    {"ontology_audit", {}, kCols38},
    {"node_property_violation", {}, kCols39},
    {"edge_property_violation", {}, kCols40},
    {"parallel_edges", {}, kCols41},
    {"kg_knn", {}, kCols42},
    {"affected_tests", {}, kCols43},
    {"rev_diff", {}, kCols44},
    {"dead_code", {}, kCols11},
    {"refresh_stats", {}, kCols45},
    {"list_procedures", {}, kCols46},
    {"db.labels", {}, kCols47},
    {"db.relationshipTypes", {}, kCols48},
    {"db.indexes", {}, kCols49},
    {"db.constraints", {}, kCols50},
    {"db.propertyKeys", {}, kCols51},
    {"db.schema", {}, kCols52},
    {"db.schema.visualization", {}, kCols53},
    {"db.schema.nodeTypeProperties", {}, kCols54},
    {"db.schema.relTypeProperties", {}, kCols55},
    {"apoc.meta.nodeTypeProperties", {}, kCols56},
    {"apoc.meta.relTypeProperties", {}, kCols57},
    {"db.graph_stats", {}, kCols58},
    {"db.property_stats", {}, kCols59},
    {"db.property_uniqueness", {}, kCols60},
    {"db.cdc.enable", {}, kCols61},
    {"db.cdc.disable", {}, kCols62},
    {"db.cdc.status", {}, kCols63},
    {"db.cdc.current", {}, kCols64},
    {"db.cdc.earliest", {}, kCols64},
    {"db.cdc.query", {}, kCols65},
}};

// The catalogue names of the procedures that change the graph or its indexes.
constexpr std::array<std::string_view, 40> kWriteProcedures{
    "db.cdc.enable", "db.cdc.disable", "table.upsert", "table.delete", "db.node_embeddings.set",
    "db.node_embeddings.embed", "db.node_embeddings.remove", "db.node_embeddings.drop",
    "db.node_embeddings.build_index", "db.node_embeddings.refresh_index", "db.node_embeddings.drop_index",
    "db.embeddings.set", "db.embeddings.embed", "db.embeddings.remove", "db.embeddings.drop",
    "db.embeddings.build_index", "db.embeddings.refresh_index", "db.embeddings.drop_index",
    "db.node_text_index.build", "db.node_text_index.refresh", "db.node_text_index.drop", "db.text_index.build",
    "db.text_index.refresh", "db.text_index.drop", "db.relationship_embeddings.set",
    "db.relationship_embeddings.embed", "db.relationship_embeddings.remove", "db.relationship_embeddings.drop",
    "db.relationship_embeddings.build_index", "db.relationship_embeddings.refresh_index",
    "db.relationship_embeddings.drop_index", "db.relationship_text_index.build",
    "db.relationship_text_index.refresh", "db.relationship_text_index.drop", "db.temporal.declare",
    "db.temporal.undeclare", "db.ontology.declare", "db.ontology.clear", "db.timeseries.set", "db.timeseries.add"};

}  // namespace

// A view of the static table, not a copy: it stays valid for the life of the program and shows the
// rows in the order they are written above.
std::span<const ProcedureNames> procedure_catalogue() { return kCatalogue; }

// Finds an entry by its name or by an alias, without regard to ASCII case, in a linear scan of the
// table. The result points into the static table, so the caller does not own it and may keep it.
const ProcedureNames* lookup_procedure(std::string_view name) {
  // Bound by reference because the address of `entry` is returned; a copy would be gone once the
  // loop moved on.
  for (const auto& entry : kCatalogue) {
    // An entry's name and aliases are both tried before the next entry. Should a new alias equal
    // the name of a later entry, the alias would win and hide that entry.
    if (ascii_iequals(entry.name, name)) return &entry;
    for (const auto alias : entry.aliases) {
      // An alias gives the whole entry, so the caller sees the catalogue name: `Coreness` returns
      // the entry named `k_core`, with columns `node` and `coreness`.
      if (ascii_iequals(alias, name)) return &entry;
    }
  }
  // Neither a name nor an alias matched. Callers have to test for null before reading the entry,
  // as is_write_procedure does.
  return nullptr;
}

// False has two meanings: the procedure is in the catalogue but not among the write procedures, or
// the name is unknown. A caller that must tell them apart needs lookup_procedure.
bool is_write_procedure(std::string_view name) {
  // Resolved first because kWriteProcedures holds catalogue names only; an alias given to a write
  // procedure is then recognised without being listed there.
  const ProcedureNames* entry = lookup_procedure(name);
  // The null test must come first, as the lambda reads `entry->name`. `DB.CDC.Enable` resolves to
  // `db.cdc.enable`, which is listed, and gives true; `db.cdc.status` resolves too but is not
  // listed, and gives false.
  return entry != nullptr && std::any_of(kWriteProcedures.begin(), kWriteProcedures.end(),
                                          [&](std::string_view w) { return ascii_iequals(w, entry->name); });
}

}  // namespace tessel::graph::languages::cypher
