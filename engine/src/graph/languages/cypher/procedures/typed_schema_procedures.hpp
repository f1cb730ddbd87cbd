#pragma once

#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The typed schema: one row per (type, property) with the property's reported type, in the column sets that
// graph clients load their data model from.
namespace tessel::graph::languages::cypher::procedures {

enum class TypedSchemaForm : std::uint8_t { Node, Relationship };
// Plain: the `db.schema.` columns. Extended: the `apoc.meta.` columns, which add observation counts and give
// relationships one row per observed (source, target) pairing.
enum class TypedSchemaColumns : std::uint8_t { Plain, Extended };

std::vector<executor::ResultRow> typed_schema_rows(const dir_graph::DirGraph& graph, TypedSchemaForm form,
                                                   TypedSchemaColumns columns, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
