#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// The embedding and text-index procedures exist once per entity kind (db.node_embeddings.*,
// db.relationship_embeddings.*); a CALL of the shared name (db.embeddings.*, db.text_index.*) is routed to
// one of them while the statement is parsed, by its literal `entity` argument.
namespace tessel::graph::languages::cypher {

// The accepted parameter keys of one full procedure name of a routed family (for example
// "db.node_embeddings.set"). A source that is not set knows no keys: every key is then left to the target
// procedure's own parameter check.
using ProcedureKeySource = std::function<std::vector<std::string>(std::string_view full_name)>;

struct RouteKeySources {
  ProcedureKeySource node_embeddings;
  ProcedureKeySource relationship_embeddings;
  ProcedureKeySource node_text_index;
  ProcedureKeySource relationship_text_index;
};

// Rewrites the name (and removes the `entity` argument) of a call of a routed family; any other name is left
// as written. Fails with a message when the entity is not a literal 'node' or 'relationship', or when an
// argument belongs to the other entity's procedure; the arguments are then left unchanged.
std::expected<void, std::string> route_procedure_name(std::string& name, PropertyList& parameters,
                                                      const RouteKeySources& keys);

}  // namespace tessel::graph::languages::cypher
