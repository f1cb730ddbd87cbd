#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_view.hpp"

// What the code-analysis procedures share: the code graph's fixed names, node reads and the bodies.
namespace tessel::graph::languages::cypher::procedures::analysis {

// Names the code-graph builder writes; properties are read by their keys.
inline constexpr storage::InternedKey kIsTestKey = storage::InternedKey::from_name("is_test");
inline constexpr storage::InternedKey kVisibilityKey = storage::InternedKey::from_name("visibility");
inline constexpr storage::InternedKey kRevsKey = storage::InternedKey::from_name("revs");
inline constexpr storage::InternedKey kRevFingerprintsKey = storage::InternedKey::from_name("rev_fp");
inline constexpr storage::InternedKey kFilePathKey = storage::InternedKey::from_name("file_path");
inline constexpr storage::InternedKey kLineNumberKey = storage::InternedKey::from_name("line_number");
inline constexpr storage::InternedKey kImportsKey = storage::InternedKey::from_name("IMPORTS");

// The node ids of one type in type-index order; empty when the index does not hold the type.
std::vector<std::uint32_t> nodes_of_type(const dir_graph::DirGraph& graph, std::string_view type);

// The node's id or title as text: a String unchanged, any other value in its display form.
std::string node_id_text(const storage::NodeProperties& view);
std::string node_title_text(const storage::NodeProperties& view);
// The id when it is a String, else none.
std::optional<std::string> node_id_string(const storage::NodeProperties& view);

// Whether the node's `is_test` is the Boolean true.
bool is_test_node(const storage::NodeProperties& view);

// "CALL {name}: " — the start of every argument error of these procedures.
std::string call_prefix(std::string_view name);

ProcedureRows rev_diff(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                       const std::vector<YieldItem>& items);
ProcedureRows dead_code(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                        const std::vector<YieldItem>& items);
ProcedureRows affected_tests(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                             const std::vector<YieldItem>& items);
ProcedureRows refresh_stats(const executor::CypherExecutor& ex, std::string_view name,
                            const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures::analysis
