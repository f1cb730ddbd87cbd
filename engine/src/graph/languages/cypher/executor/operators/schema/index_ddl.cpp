/*
 * Carries out CREATE INDEX and DROP INDEX on a graph and words the refusals for what these
 * statements cannot do. Creation passes its general checks first, then branches on the property
 * count: one property takes the single path, two or more the composite path. A drop starts either
 * from a name looked up in the index listing or from a label with its properties, and both routes
 * end in the same drop calls. They also share an output string for the canonical name, from which
 * the caller tells an unknown index from one that was addressed but not removed.
 */
#include "graph/languages/cypher/executor/operators/schema/index_ddl.hpp"

#include <algorithm>
#include <vector>

#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_predicates.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/dir_graph/schema_listing.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/languages/cypher/executor/operators/schema/schema_lock.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {
namespace {

using dir_graph::DirGraph;

// Marks the canonical name of a relationship index. drop_by_name tests for it and cuts it off, so
// 'relationship:KNOWS.since' is quoted in its refusal as 'KNOWS.since'.
constexpr std::string_view kRelationshipPrefix = "relationship:";

// Serves both statements, with the type put in twice: type KNOWS ends the advice with `DROP INDEX
// relationship:KNOWS.<property>`.
std::string relationship_pattern_message(std::string_view statement, std::string_view rel_type) {
  const std::string type(rel_type);
  return std::string(statement) +
         " on a relationship pattern is not supported: the descriptor form covers node properties only, and Tessel "
         "has no relationship *property* index to build on type '" +
         type +
         "' \u2014 relationship properties are still queryable, they are scanned rather than indexed. A relationship "
         "*vector* index is built by `CALL db.relationship_embeddings.build_index`, a relationship BM25 index by "
         "`CALL db.relationship_text_index.build`, and either is addressed by its canonical name, as `DROP INDEX "
         "relationship:" +
         type + ".<property>`.";
}

// "a, n.b": the properties as `ON (n.a, n.b)` writes them after the first "n.".
std::string joined_with_n(std::span<const std::string> properties) {
  std::string text;
  for (std::size_t i = 0; i < properties.size(); ++i) text += (i == 0 ? "" : ", n.") + properties[i];
  return text;
}

// The callers pass the result of index_name, not a name taken from the statement: a name given to
// CREATE INDEX is not stored, and the DROP advised here finds an index by its canonical name.
std::string already_exists_message(std::string_view name) {
  return "an index named '" + std::string(name) +
         "' already exists. Add IF NOT EXISTS to make this statement a no-op, or DROP it first.";
}

// Expects two or more properties, which execute_create_index has checked. The RANGE refusal comes
// first and so is not softened by IF NOT EXISTS; the index is created only after the last refusal
// has been passed. Success counts as one added index however many properties it spans.
Outcome<SchemaDdlCounts> create_composite(DirGraph& graph, const CreateIndex& statement, std::string_view label) {
  const std::vector<std::string>& properties = statement.properties;
  if (statement.index_type == IndexKind::Range) {
    return fail("CREATE RANGE INDEX over " + std::to_string(properties.size()) +
                " properties is not supported: Tessel's range index is B-tree over a single property. Use `CREATE "
                "INDEX FOR (n:" +
                std::string(label) + ") ON (n." + joined_with_n(properties) +
                ")` for a composite equality index, or one `CREATE RANGE INDEX` per property.");
  }
  // A composite statement builds a single index, so finding it settles the matter: IF NOT EXISTS
  // gives a success with zero counts. The refusal takes its name from the sorted property set, not
  // from the order written in the statement.
  if (dir_graph::has_composite_index(graph, label, properties)) {
    if (statement.if_not_exists) return SchemaDdlCounts{};
    return fail(already_exists_message(dir_graph::index_name(label, dir_graph::sorted_property_set(properties))));
  }
  // A text returned here stops the creation, although the function's name speaks of a warning. As
  // the existence test comes first, repeating a statement with IF NOT EXISTS returns its no-op
  // without reaching this check.
  if (auto refusal = dir_graph::secondary_label_index_warning(graph, label)) return fail(std::move(*refusal));
  dir_graph::create_composite_index(graph, label, properties);
  SchemaDdlCounts counts;
  counts.indexes_added = 1;
  return counts;
}

// The property list must not be empty, since front() on an empty vector is undefined behaviour;
// execute_create_index has refused that case. A plain statement builds an equality index alone and
// RANGE adds a range index to it, so on a property with neither the counts are 1 and 2.
Outcome<SchemaDdlCounts> create_single(DirGraph& graph, const CreateIndex& statement, std::string_view label) {
  const std::string& property = statement.properties.front();
  const bool range = statement.index_type == IndexKind::Range;
  // Only the equality index is looked up, for RANGE as well. If it exists, a statement without IF
  // NOT EXISTS is refused whatever its kind. With IF NOT EXISTS a plain statement is done, but a
  // RANGE one goes on, because an equality index does not prove that the range index is there too.
  if (dir_graph::has_equality_index(graph, label, property)) {
    if (!statement.if_not_exists) return fail(already_exists_message(dir_graph::index_name(label, statement.properties)));
    if (!range) return SchemaDdlCounts{};
  }
  // This step can be refused, so it runs before the range index is built; a refusal then leaves no
  // range index behind.
  if (auto created = dir_graph::create_single_property_index(graph, label, property); !created)
    return fail("CREATE INDEX: " + created.error());
  SchemaDdlCounts counts;
  counts.indexes_added = 1;
  if (range) {
    dir_graph::create_range_index(graph, label, property);
    counts.indexes_added = 2;
  }
  return counts;
}

// The installed index names in listing order, a name equal to the one before it given once.
std::string installed_names_text(const std::vector<dir_graph::ListedIndex>& rows) {
  if (rows.empty()) return "no indexes are installed";
  std::string text = "installed: ";
  // Points into rows, which stays unchanged during the loop, so no name is copied. Null means
  // nothing has been written yet and no comma is due. Only neighbours are compared: A.x, A.x, B.y
  // gives 'installed: A.x, B.y', while a repeat further down the listing would be written again.
  const std::string* previous = nullptr;
  for (const dir_graph::ListedIndex& row : rows) {
    if (previous != nullptr && *previous == row.name) continue;
    if (previous != nullptr) text += ", ";
    text += row.name;
    previous = &row.name;
  }
  return text;
}

// Matches the name exactly against the listing, then drops by the type and properties of the row
// found. entity_name is left untouched when no row matches and is filled otherwise, which
// execute_drop_index relies on. The write scope is tested after the lookup because the type is
// known only from the row.
Outcome<SchemaDdlCounts> drop_by_name(DirGraph& graph, const DropIndex& statement, std::string_view name,
                                      const std::optional<dir_graph::WriteScope>& write_scope, std::string& entity_name) {
  const std::vector<dir_graph::ListedIndex> rows = dir_graph::list_indexes(graph);
  // The first row bearing the name is enough, because its kind is not read: the drops below use
  // its type and properties, and for a single property they try both the equality and the range
  // index.
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
  if (row == rows.end()) {
    if (statement.if_exists) return SchemaDdlCounts{};
    const std::string installed = installed_names_text(rows);
    if (name.size() >= kRelationshipPrefix.size() && name.starts_with(kRelationshipPrefix)) {
      return fail("no index named '" + std::string(name) + "' exists: no relationship vector or text index is "
                  "installed on '" + std::string(name.substr(kRelationshipPrefix.size())) +
                  "'. A relationship index is named 'relationship:Type.property' \u2014 the form SHOW INDEXES lists "
                  "\u2014 and DROP INDEX removes its HNSW index and its BM25 index (the vectors stay); " +
                  installed + ".");
    }
    return fail("no index named '" + std::string(name) +
                "' exists. Tessel index names are canonical \u2014 'Label.property' for a single property, "
                "'Label.(a,b)' for composite, 'relationship:Type.property' for a relationship index \u2014 and a name "
                "given to CREATE INDEX is not stored; " +
                installed + ". Use the canonical name, or the descriptor form `DROP INDEX FOR (n:Label) ON (n.property)`.");
  }
  // The container keeps no relationship indexes, so every listed row is a node index.
  entity_name = dir_graph::index_name(row->labels_or_types.front(), row->properties);
  SchemaDdlCounts counts;
  const std::string& type = row->labels_or_types.front();
  if (auto refused = dir_graph::check_node_type_write_scope(write_scope, type)) return fail(std::move(*refused));
  if (row->properties.size() != 1) {
    counts.indexes_removed = dir_graph::drop_composite_index(graph, type, row->properties) ? 1 : 0;
    return counts;
  }
  // The equality index goes first because its drop can be refused, and returning at that point
  // leaves the range index in place. Each drop that reports a removal adds one: both give 2, a
  // range index alone gives 1.
  auto equality = dir_graph::drop_property_index(graph, type, row->properties.front());
  if (!equality) return fail(std::move(equality.error()));
  counts.indexes_removed = (*equality ? 1 : 0) + (dir_graph::drop_range_index(graph, type, row->properties.front()) ? 1 : 0);
  return counts;
}

// Works from the label and properties as written and does not consult the listing, so entity_name
// is set here without knowing that the index exists. Zero removals therefore tell the caller that
// there was nothing to drop.
Outcome<SchemaDdlCounts> drop_by_descriptor(DirGraph& graph, const drop_selector::Descriptor& descriptor,
                                            const std::optional<dir_graph::WriteScope>& write_scope,
                                            std::string& entity_name) {
  if (const auto* rel = std::get_if<index_target::Relationship>(&descriptor.target.v))
    return fail(relationship_pattern_message("DROP INDEX", rel->rel_type));
  const std::string& type = std::get<index_target::Node>(descriptor.target.v).label;
  if (auto refused = dir_graph::check_node_type_write_scope(write_scope, type)) return fail(std::move(*refused));
  entity_name = dir_graph::index_name(type, descriptor.properties);
  SchemaDdlCounts counts;
  // An empty property list takes this branch too, which keeps front() below from being called on
  // an empty vector.
  if (descriptor.properties.size() != 1) {
    counts.indexes_removed = dir_graph::drop_composite_index(graph, type, descriptor.properties) ? 1 : 0;
    return counts;
  }
  const std::string& property = descriptor.properties.front();
  auto equality = dir_graph::drop_property_index(graph, type, property);
  if (!equality) return fail(std::move(equality.error()));
  counts.indexes_removed = (*equality ? 1 : 0) + (dir_graph::drop_range_index(graph, type, property) ? 1 : 0);
  return counts;
}

}  // namespace

// The first check that fails decides the message: target, write scope, options, locked schema,
// then property count. Creation starts only when all have passed, so a label outside the write
// scope is refused before anything is said about its options or properties.
Outcome<SchemaDdlCounts> execute_create_index(DirGraph& graph, const CreateIndex& statement,
                                              const std::optional<dir_graph::WriteScope>& write_scope) {
  if (const auto* rel = std::get_if<index_target::Relationship>(&statement.target.v))
    return fail(relationship_pattern_message("CREATE INDEX", rel->rel_type));
  const std::string& label = std::get<index_target::Node>(statement.target.v).label;
  if (auto refused = dir_graph::check_node_type_write_scope(write_scope, label)) return fail(std::move(*refused));
  if (statement.has_options) {
    return fail("OPTIONS { ... } on CREATE INDEX is not supported: Tessel has no index providers or per-index "
                "configuration to apply. Remove the OPTIONS block \u2014 `CREATE INDEX FOR (n:" +
                label + ") ON (n." + joined_with_n(statement.properties) + ")` creates the index.");
  }
  // check_schema_lock_admits may be called only for a locked schema, hence the test around it.
  // Without a lock, undeclared labels and properties are not refused here.
  if (dir_graph::graph_schema_locked(graph)) {
    if (auto ok = check_schema_lock_admits(graph, label, statement.properties, LockedSchemaUse::Index); !ok)
      return fail(ok.error());
  }
  // The lock check does not cover this case, as its loop over the properties finds nothing to
  // refuse in an empty list. create_single depends on this line when it takes the first property.
  if (statement.properties.empty()) return fail("CREATE INDEX requires at least one property");
  if (statement.properties.size() >= 2) return create_composite(graph, statement, label);
  return create_single(graph, statement, label);
}

Outcome<SchemaDdlCounts> execute_drop_index(DirGraph& graph, const DropIndex& statement,
                                            const std::optional<dir_graph::WriteScope>& write_scope) {
  std::string entity_name;
  const auto* by_name = std::get_if<drop_selector::Name>(&statement.selector.v);
  auto dropped = by_name != nullptr
                     ? drop_by_name(graph, statement, by_name->name, write_scope, entity_name)
                     : drop_by_descriptor(graph, std::get<drop_selector::Descriptor>(statement.selector.v), write_scope,
                                          entity_name);
  // Three results are final: a refusal, a removal, and an empty entity_name, which marks an
  // unknown name under IF EXISTS. What remains is an index that was addressed while nothing was
  // removed.
  if (!dropped || dropped->indexes_removed > 0 || entity_name.empty()) return dropped;
  // For a name, this means the listing held a row that the drops could not find, a contradiction
  // reported even under IF EXISTS. For a descriptor it means plain absence, which IF EXISTS below
  // turns into zero counts.
  if (by_name != nullptr) {
    return fail("index '" + entity_name +
                "' is listed by SHOW INDEXES but DROP INDEX removed nothing under that name. Please report this with "
                "the SHOW INDEXES row.");
  }
  if (statement.if_exists) return SchemaDdlCounts{};
  return fail("no index named '" + entity_name + "' exists. Run `SHOW INDEXES` to list the installed indexes.");
}

// Each kind sets a name and a hint that are joined at the end, so TEXT begins 'CREATE TEXT INDEX
// is not supported.' and goes on with its alternative. The switch has no default, which lets a
// compiler warn when a new kind has no case.
std::string unsupported_index_message(IndexKind kind) {
  std::string_view name = "INDEX";
  std::string hint;
  switch (kind) {
    case IndexKind::Unspecified:
    case IndexKind::Range:
      name = kind == IndexKind::Range ? "RANGE" : "INDEX";
      hint = "This index type is supported; reaching this message is a bug.";
      break;
    case IndexKind::Text:
      name = "TEXT";
      hint = "Neo4j's TEXT index accelerates `CONTAINS` / `STARTS WITH` / `ENDS WITH`, which Tessel serves without "
             "one (they scan, and a string index already gives prefix pushdown). For *ranked* retrieval \u2014 which "
             "is what most callers reach for TEXT expecting \u2014 build a BM25 index instead: `CALL "
             "db.node_text_index.build({type: 'Label', text_column: 'property'})`, then `text_bm25(n, 'property', "
             "'query')` in Cypher.";
      break;
    case IndexKind::Point:
      name = "POINT";
      hint = "Tessel has no point index. Spatial predicates and the spatial-join optimiser work on WKT/geometry "
             "properties without one.";
      break;
    case IndexKind::Fulltext:
      name = "FULLTEXT";
      hint = "BM25 full-text indexes exist in Tessel but are not created through Cypher DDL, because Neo4j's "
             "FULLTEXT is multi-label, multi-property and name-addressed while Tessel's is one node type's one "
             "property. Build one with `CALL db.node_text_index.build({type: 'Label', text_column: 'property'})`, then "
             "rank with `text_bm25(n, 'property', 'query')`. A built one is listed by `SHOW INDEXES` as type "
             "FULLTEXT.";
      break;
    case IndexKind::Vector:
      name = "VECTOR";
      hint = "Vector indexes exist in Tessel but are not created through Cypher DDL, because they need an existing "
             "embedding store and HNSW build parameters. Use your binding's build_vector_index(node_type, "
             "text_column, ...) \u2014 every binding reaches it (Python's KnowledgeGraph.build_vector_index, the "
             "native engine API, and the C interface's tessel_session_build_vector_index, which Java and the other "
             "C consumers wrap).";
      break;
    case IndexKind::Lookup:
      name = "LOOKUP";
      hint = "Tessel has no token-lookup index to create: label and relationship-type lookup is always indexed "
             "automatically (`type_indices`), so a LOOKUP index would be redundant.";
      break;
  }
  return "CREATE " + std::string(name) + " INDEX is not supported. " + hint +
         " Run `SHOW INDEXES` to see what is installed.";
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
