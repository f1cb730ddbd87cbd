#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/batch_columns.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/node_batch_report.hpp"

namespace tessel::graph::mutation {

// Judges the rows of a node batch against the ontology's node rules before anything is written: closed
// labels, and the required properties and declared property types of the type's class and its ancestors.
// Each property is judged by the value the mode leaves on the node. The first error-level finding refuses
// the batch (and becomes the graph's last violation); warn-level findings come back as diagnostics of kind
// "ontology_warning". Rows whose "_provisional" cell is the Boolean true skip the property checks; rows
// without a usable id and rows that "skip" leaves alone are not judged.
std::expected<std::vector<RecordedDiagnostic>, std::string> node_batch_ontology_gate(
    dir_graph::DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame,
    const BatchColumns& columns, ConflictHandling mode, dir_graph::DuplicateIdCollector* duplicate_ids);

}  // namespace tessel::graph::mutation
