#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/batch_columns.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/node_batch_report.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/mutation/row_value_form.hpp"
#include "graph/mutation/valid_time_rows.hpp"
#include "graph/storage/column_store/type_schema.hpp"

namespace tessel::graph::mutation {

// Writes one table of nodes of one type: rows whose id the type already holds update that node under the
// conflict mode, the others become new nodes. Every check runs before the first write, so a refused batch
// writes no node, no row and no index entry; from the first write on nothing fails. The type's recorded
// dtypes, its id and title aliases, its type schema and the interned names stay registered after a refusal
// only when the refusal came after they were recorded (the checks come first, so only the names of the
// key check do). Repeated ids warn into `duplicate_ids`, or onto standard error when none is given. The
// declarations in `unaudited` are not judged row by row. `row_values` says how property cells are stored;
// the id and the title are stored as given either way, so a row finds its node by the id it names.
std::expected<NodeBatchReport, std::string> add_nodes_batch(dir_graph::DirGraph& graph, datatypes::DataFrame frame,
                                                            std::string_view node_type,
                                                            std::string_view unique_id_field,
                                                            std::optional<std::string_view> node_title_field,
                                                            std::optional<std::string_view> conflict_handling,
                                                            dir_graph::DuplicateIdCollector* duplicate_ids = nullptr,
                                                            UnauditedDeclarations unaudited = {},
                                                            RowValues row_values = RowValues::AsGiven);

// What a node batch settled before writing: its mode, where it reads ids and titles, and what its checks
// carry into the report.
struct NodeBatchPlan {
  ConflictHandling mode = ConflictHandling::Update;
  BatchColumns columns;
  bool title_explicit = false;
  NodeBatchValidation validation;
};

// The most property keys one node type holds (its columns are addressed by 16-bit slots); a batch with more
// columns is refused before anything is written.
inline constexpr std::size_t kMaxNodeTypePropertyKeys = storage::column_store::TypeSchema::kMaxKeys;
static_assert(kMaxNodeTypePropertyKeys == 65'536, "the refusal's text names the ceiling");

// Every check of `add_nodes_batch`, without writing a node: a batch that passes here writes without failing
// (as long as the graph does not change in between). Registers names and loads the type's id index.
std::expected<NodeBatchPlan, std::string> check_node_batch(dir_graph::DirGraph& graph,
                                                          const datatypes::DataFrame& frame,
                                                          std::string_view node_type,
                                                          std::string_view unique_id_field,
                                                          std::optional<std::string_view> node_title_field,
                                                          std::optional<std::string_view> conflict_handling,
                                                          dir_graph::DuplicateIdCollector* duplicate_ids,
                                                          UnauditedDeclarations unaudited = {});

// Creating nodes of an abstract ontology class is refused, naming the classes that may hold them.
std::optional<std::string> abstract_class_refusal(const dir_graph::DirGraph& graph, std::string_view node_type);

// The checks that refuse a batch before its rows are read: colliding names, an abstract ontology class, a
// type whose existing nodes are keyed by another id or title field. Also runs pending index builds.
std::expected<void, std::string> node_batch_preflight(dir_graph::DirGraph& graph, const datatypes::DataFrame& frame,
                                                      std::string_view node_type, std::string_view unique_id_field,
                                                      std::optional<std::string_view> node_title_field);

// Diagnostics for a frame column named "id" or "title" that the batch cannot store as such because another
// column serves as the node's id or title.
std::vector<RecordedDiagnostic> identity_shadow_diagnostics(const dir_graph::DirGraph& graph,
                                                            const datatypes::DataFrame& frame,
                                                            std::string_view node_type, std::string_view id_name,
                                                            std::string_view title_name);

// The title column of a batch and whether it is a column of its own (false when the id column stands in).
std::pair<std::string, bool> title_column_choice(const dir_graph::DirGraph& graph, const datatypes::DataFrame& frame,
                                                 std::string_view node_type, std::string_view unique_id_field,
                                                 std::optional<std::string_view> node_title_field);

}  // namespace tessel::graph::mutation
