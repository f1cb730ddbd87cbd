#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/dir_graph/unique_keys.hpp"

namespace tessel::graph::schema {

// The uniqueness keys a schema declares: each node type's primary key (unless "id", unique by construction)
// and each inner list of its `unique`, sorted without repeats; property lists keep their declared order.
std::vector<CompositeIndexKey> schema_key_declarations(const std::optional<SchemaDefinition>& schema);

// Installs a schema, merged per type into the current one or (with `replace`) replacing it, and keeps the
// uniqueness indexes, the DDL NOT NULL declarations and the property shapes in step. All or nothing: on a
// failed uniqueness key the previous schema comes back, its keys' indexes are rebuilt where the data allows,
// and the shapes and the modification counter are untouched.
std::expected<void, error::EngineError> define_schema(DirGraph& graph, SchemaDefinition schema, bool replace);

}  // namespace tessel::graph::schema
