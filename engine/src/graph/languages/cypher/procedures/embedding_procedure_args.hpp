#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/embeddings/text_generation.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
class IdentityTracker;
}

// The argument readers, entity resolvers and messages the embedding procedures share. Every reader returns
// its first failure as the procedure's error text before the procedure changes anything.
namespace tessel::graph::languages::cypher::procedures::embedding_args {

std::string call_prefix(std::string_view procedure);

executor::Outcome<std::string> require_string_arg(const ProcedureArgs& args, std::string_view key,
                                                  std::string_view procedure);
executor::Outcome<std::optional<std::string>> optional_string_arg(const ProcedureArgs& args, std::string_view key,
                                                                  std::string_view procedure);
executor::Outcome<const std::vector<datatypes::Value>*> require_list_arg(const ProcedureArgs& args,
                                                                         std::string_view key,
                                                                         std::string_view procedure);
executor::Outcome<std::optional<std::uint64_t>> optional_non_negative_int_arg(const ProcedureArgs& args,
                                                                              std::string_view key,
                                                                              std::string_view procedure);
executor::Outcome<std::optional<std::uint64_t>> optional_positive_int_arg(const ProcedureArgs& args,
                                                                          std::string_view key,
                                                                          std::string_view procedure);
executor::Outcome<bool> exact_arg(const ProcedureArgs& args, std::string_view procedure);
// A list of Int64 or Float64 elements as 32-bit floats; `value` may be null (absent).
executor::Outcome<std::vector<float>> vector_arg(const datatypes::Value* value, std::string_view procedure);

using embeddings::EmbedMode;
executor::Outcome<EmbedMode> embed_mode_arg(const ProcedureArgs& args, std::string_view procedure);

// `type` / `types`: absent, or the named types sorted in byte order without repeats.
executor::Outcome<std::optional<std::vector<std::string>>> resolve_type_filter(const ProcedureArgs& args,
                                                                              std::string_view procedure,
                                                                              std::string_view hint,
                                                                              std::string_view entity_word);

// Every key of an entry map is `entity_key` or "vector".
executor::Status check_entry_keys(const datatypes::Value& entry, std::string_view procedure,
                                  std::string_view entity_key);

struct ResolvedNode {
  std::uint32_t node = 0;
  std::string type;
};

executor::Outcome<ResolvedNode> resolve_node_arg(const dir_graph::DirGraph& graph, const datatypes::Value& value,
                                                 std::string_view procedure, std::string_view label);
executor::Outcome<std::uint32_t> resolve_node_of_type(const dir_graph::DirGraph& graph, const datatypes::Value& value,
                                                      std::string_view procedure, std::string_view label,
                                                      std::string_view expected_type);
executor::Status check_duplicate_nodes(const dir_graph::DirGraph& graph, std::span<const std::uint32_t> nodes,
                                       std::string_view procedure, std::string_view list_name);

// A relationship value bound by the running statement, of the expected type, still denoting its edge.
executor::Outcome<std::uint32_t> resolve_relationship_arg(const dir_graph::DirGraph& graph,
                                                          const executor::expression::IdentityTracker* tracker,
                                                          const datatypes::Value& value, std::string_view procedure,
                                                          std::string_view label, std::string_view expected_type);
executor::Status check_duplicate_relationships(const dir_graph::DirGraph& graph, std::span<const std::uint32_t> edges,
                                               std::string_view procedure, std::string_view list_name);

// The relationship's type name; empty when the slot holds none.
std::string relationship_type_name(const dir_graph::DirGraph& graph, std::uint32_t edge);
// "<type>:<id>" of a node, or its index when it can no longer be read.
std::string node_description(const dir_graph::DirGraph& graph, std::uint32_t node);

// "'A', 'B'" for the types of a filter.
std::string quoted_list(std::span<const std::string> names);

}  // namespace tessel::graph::languages::cypher::procedures::embedding_args
