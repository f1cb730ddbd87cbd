/*
 * Holds the table of rule signatures and the helpers that turn a call's arguments and YIELD items
 * into checked values. A runner looks up its signature, reads its parameters and columns against
 * it, and then asks for the nodes of a type. String parameters, columns and type lookups report
 * failure as an error text for the caller to pass on, whereas the integer reader gives no value
 * for an argument of the wrong kind.
 */
#include "graph/languages/cypher/procedures/rule_support.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures::rules {

namespace {

using datatypes::Value;

// The flag says whether the parameter is required. It sorts names into the two lists of the hint;
// the refusal itself comes from the runner calling required_string, so the two have to be kept in
// step.
constexpr RuleParam kType{"type", true};
constexpr RuleParam kEdge{"edge", true};

// Position matters as well as content: the structural node rules read their second parameter by
// index, and the hint lists names in this order.
constexpr std::array<RuleParam, 2> kTypeEdge{kType, kEdge};
constexpr std::array<RuleParam, 1> kTypeOnly{kType};
constexpr std::array<RuleParam, 1> kEdgeOnly{kEdge};
constexpr std::array<RuleParam, 2> kTypeProperty{kType, RuleParam{"property", true}};
constexpr std::array<RuleParam, 3> kOrphan{kType, RuleParam{"link_type", false}, RuleParam{"direction", false}};
constexpr std::array<RuleParam, 4> kCardinality{kType, kEdge, RuleParam{"min", false}, RuleParam{"max", false}};
constexpr std::array<RuleParam, 2> kInverse{RuleParam{"rel_a", true}, RuleParam{"rel_b", true}};
constexpr std::array<RuleParam, 1> kTransitive{RuleParam{"rel", true}};
constexpr std::array<RuleParam, 2> kDomain{kEdge, RuleParam{"expected_source", true}};
constexpr std::array<RuleParam, 2> kRange{kEdge, RuleParam{"expected_target", true}};

constexpr std::array<RuleParam, 4> kOutline{RuleParam{"root", true}, RuleParam{"root_type", false}, kEdge,
                                            RuleParam{"max_depth", false}};
constexpr std::array<RuleParam, 4> kNearest{RuleParam{"lat", true}, RuleParam{"lon", true},
                                            RuleParam{"target_type", true}, RuleParam{"k", false}};

// A name listed here counts as a served rule procedure, so a new row also needs a runner that
// handles it. The array size is written out and has to grow with the rows.
constexpr std::array<RuleSignature, 16> kSignatures{{
    {"self_loop", kTypeEdge},
    {"null_property", kTypeProperty},
    {"duplicate_title", kTypeOnly},
    {"duplicate_id", kTypeOnly},
    {"parallel_edges", kEdgeOnly},
    {"orphan_node", kOrphan},
    {"cycle_2step", kTypeEdge},
    {"inverse_violation", kInverse},
    {"missing_required_edge", kTypeEdge},
    {"missing_inbound_edge", kTypeEdge},
    {"cardinality_violation", kCardinality},
    {"type_domain_violation", kDomain},
    {"type_range_violation", kRange},
    {"transitivity_violation", kTransitive},
    {"outline", kOutline},
    {"kg_knn", kNearest},
}};

// Joins the names of either the required or the optional parameters, in table order. For `outline`
// the required list is "root, edge" and the optional one "root_type, max_depth", although the two
// kinds alternate in the table.
std::string joined_names(const RuleSignature& signature, bool required) {
  std::string out;
  for (const RuleParam& param : signature.params) {
    if (param.required != required) continue;
    if (!out.empty()) out += ", ";
    out += param.name;
  }
  return out;
}

}  // namespace

// Matches the exact name and gives null for an unknown one. The pointer leads into a static table,
// so it stays valid and must not be freed.
const RuleSignature* rule_signature(std::string_view name) {
  for (const RuleSignature& signature : kSignatures)
    if (signature.name == name) return &signature;
  return nullptr;
}

// Starts with a space because it is appended to a finished sentence. For cardinality_violation it
// reads " Accepted parameters — required: [type, edge], optional: [min, max]."; a signature
// without parameters gives an empty text.
std::string rule_parameter_hint(const RuleSignature& signature) {
  std::string parts;
  if (const std::string required = joined_names(signature, true); !required.empty()) parts = "required: [" + required + "]";
  if (const std::string optional = joined_names(signature, false); !optional.empty())
    parts += (parts.empty() ? "" : ", ") + ("optional: [" + optional + "]");
  if (parts.empty()) return "";
  return " Accepted parameters \u2014 " + parts + ".";
}

// Has three outcomes: an absent parameter succeeds with an empty optional, a string succeeds with
// its text, and another kind fails. Callers must test the outcome first and the optional inside it
// second.
executor::Outcome<std::optional<std::string>> optional_string(const ProcedureArgs& args, const RuleSignature& signature,
                                                              std::string_view param) {
  const Value* value = argument(args, param);
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is(datatypes::ValueKind::String))
    return executor::fail("CALL " + std::string(signature.name) + ": parameter '" + std::string(param) +
                          "' must be a string, got " + datatypes::value_debug(*value));
  return std::optional<std::string>{value->as_string()};
}

executor::Outcome<std::string> required_string(const ProcedureArgs& args, const RuleSignature& signature,
                                               std::string_view param) {
  auto value = optional_string(args, signature, param);
  if (!value) return executor::fail(std::move(value.error()));
  // The outer `*` opens the outcome and the inner one the optional. An empty string counts as
  // given and passes.
  if (*value) return std::move(**value);
  const std::string proc(signature.name);
  return executor::fail("CALL " + proc + ": missing required parameter '" + std::string(param) +
                        "'. Use map syntax \u2014 e.g. CALL " + proc + "({" + std::string(param) + ": 'X'})." +
                        rule_parameter_hint(signature));
}

// Reads a number without ever failing: an absent parameter and one of a non-numeric kind both give
// nullopt, so the caller can't tell them apart. Floats drop their fraction towards zero, 2.9 to 2
// and -2.9 to -2, and NaN becomes 0.
std::optional<std::int64_t> integer_param(const ProcedureArgs& args, std::string_view param) {
  const Value* value = argument(args, param);
  if (value == nullptr) return std::nullopt;
  if (value->is(datatypes::ValueKind::Int64)) return value->as_int64();
  if (!value->is(datatypes::ValueKind::Float64)) return std::nullopt;
  const double f = value->as_float64();
  if (std::isnan(f)) return 0;
  // 2^63 is exact as a double; anything at or past it saturates.
  if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Both limits must be handled before the cast, since converting a double outside the int64 range
  // is undefined behaviour. -2^63 itself is the minimum, so including it here changes nothing.
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// Returns the output name to bind the column under, which is what callers pass to the row. On
// failure the error lists the names that were yielded, and "[]" when there were none.
executor::Outcome<std::string> required_column(const std::vector<YieldItem>& items, std::string_view proc,
                                               std::string_view column) {
  if (auto name = executor::yield_output_name(items, column)) return std::move(*name);
  std::string names;
  for (const YieldItem& item : items) {
    if (!names.empty()) names += ", ";
    names += "\"" + item.name + "\"";
  }
  return executor::fail("CALL " + std::string(proc) + ": must YIELD '" + std::string(column) + "'. Got [" + names +
                        "].");
}

// A type the index doesn't know is an error, not an empty list, so the call answers this text
// instead of zero rows.
executor::Outcome<std::vector<std::uint32_t>> type_nodes(const dir_graph::DirGraph& graph, const std::string& type) {
  auto nodes = storage::type_nodes(graph_type_indices(graph), type);
  if (!nodes) return executor::fail("Type '" + type + "' has no nodes in this graph");
  return std::move(*nodes);
}

// Stops at the first match, so the cost depends on how early one is found. Without a `type` the
// first relationship in that direction is enough, and a node with none gives false.
bool node_has_edge_of_type(const storage::GraphBackend& backend, std::uint32_t node, storage::Direction direction,
                           std::optional<storage::InternedKey> type) {
  storage::NodeEdges edges = storage::storage_node_edges(backend, node, direction);
  while (const auto edge = edges.next())
    if (!type || edge->connection_type == *type) return true;
  return false;
}

}  // namespace tessel::graph::languages::cypher::procedures::rules
