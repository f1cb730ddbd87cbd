/*
 * Sorts a procedure name into one of three classes by looking it up in two fixed lists, metadata
 * first and then whole graph; a name found in neither is Unaware. The name is folded to lower case
 * and stripped of one leading "tessel." before it is compared, so both lists hold names without
 * that prefix.
 */
#include "graph/languages/cypher/procedure_valid_time_class.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Lower case throughout: the names are compared after folding.
constexpr std::array<std::string_view, 23> kMetadataProcedures = {
    "db.labels",
    "db.schema",
    "db.indexes",
    "db.cdc.status",
    "db.constraints",
    "db.cdc.current",
    "list_procedures",
    "db.propertykeys",
    "db.cdc.earliest",
    "db.ontology.show",
    "db.embeddings.list",
    "db.text_index.list",
    "db.relationshiptypes",
    "db.schema.visualization",
    "db.node_embeddings.list",
    "db.node_text_index.list",
    "db.temporal.declarations",
    "db.schema.reltypeproperties",
    "apoc.meta.reltypeproperties",
    "db.schema.nodetypeproperties",
    "apoc.meta.nodetypeproperties",
    "db.relationship_embeddings.list",
    "db.relationship_text_index.list",
};

constexpr std::array<std::string_view, 17> kWholeGraphProcedures = {
    "degree",
    "leiden",
    "k_core",
    "louvain",
    "pagerank",
    "diameter",
    "closeness",
    "ready_set",
    "betweenness",
    "eccentricity",
    "triangle_count",
    "label_propagation",
    "connected_components",
    "clustering_coefficient",
    "db.embeddings.query",
    "db.node_embeddings.query",
    "db.relationship_embeddings.query",
};

bool listed(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// "Tessel.DB.Labels" folds to "tessel.db.labels", loses seven characters and matches "db.labels",
// which gives Metadata.
ProcedureValidTimeClass procedure_valid_time_class(std::string_view name) {
  const std::string lowered = ascii_lowered(name);
  // A view into `lowered`, which has to stay alive and unchanged until the last lookup. Folding
  // comes first so that the prefix is recognised however it was written.
  std::string_view bare = lowered;
  if (bare.starts_with("tessel.")) bare.remove_prefix(7);
  if (listed(bare, kMetadataProcedures)) return ProcedureValidTimeClass::Metadata;
  if (listed(bare, kWholeGraphProcedures)) return ProcedureValidTimeClass::WholeGraph;
  return ProcedureValidTimeClass::Unaware;
}

}  // namespace tessel::graph::languages::cypher
