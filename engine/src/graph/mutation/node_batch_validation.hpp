#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/batch_columns.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/node_batch_report.hpp"
#include "graph/mutation/valid_time_rows.hpp"

namespace tessel::graph::mutation {

// What a batch that passed its checks carries into its report.
struct NodeBatchValidation {
  std::vector<RecordedDiagnostic> diagnostics;  // the ontology gate's warnings
  std::optional<EmptyIntervalSummary> empty_intervals;
};

// The node stored under the id in the type's loaded id index; never builds one.
std::optional<dir_graph::NodeIndex> id_index_lookup_no_build(const dir_graph::DirGraph& graph,
                                                             std::string_view node_type, const datatypes::Value& id);

// Checks every row of a node batch before anything is written: the schema's primary key, required fields,
// property shapes, PROPERTY TYPE constraints and uniqueness keys (`node_batch_constraint_gate`), the ontology
// node gate and the valid-time rows. The first refusal names the first offending row and fails the batch;
// only `last_violation` (and the type's id index) may change.
std::expected<NodeBatchValidation, std::string> validate_node_batch(dir_graph::DirGraph& graph,
                                                                    std::string_view node_type,
                                                                    const datatypes::DataFrame& frame,
                                                                    ConflictHandling mode, const BatchColumns& columns,
                                                                    dir_graph::DuplicateIdCollector* duplicate_ids,
                                                                    UnauditedDeclarations unaudited = {});

// A property counts as present in a row when the row carries it, or, for a node the row updates under any
// mode but "replace", when the node already holds it: the checks judge what the write will leave.
std::expected<void, std::string> node_batch_constraint_gate(dir_graph::DirGraph& graph, std::string_view node_type,
                                                            const datatypes::DataFrame& frame, ConflictHandling mode,
                                                            const BatchColumns& columns);

// A node a batch is about to create, before it exists (the provisional endpoints of connection batches).
struct PendingNode {
  std::string node_type;
  datatypes::Value id;
  datatypes::Value title;
};

// What a pending node answers for a built-in name (seen through the type's id and title aliases):
// "_provisional" is true, "title" its title unless Null, "id" its id; any other name has no value yet.
std::optional<datatypes::Value> pending_node_builtin_property(const dir_graph::DirGraph& graph,
                                                              const PendingNode& node, std::string_view property);

// Whether a type's property is unrecorded in a type -> recorded names map: true for a type the map lacks;
// for a listed type, false when its set is empty (nothing recorded to compare against) or names the property.
bool type_property_unrecorded(const std::map<std::string, std::set<std::string, std::less<>>, std::less<>>& recorded,
                              std::string_view node_type, std::string_view property);

}  // namespace tessel::graph::mutation
