/*
 * Reads and checks the arguments of embedding procedures, answering a bad one with an error text
 * that starts with the procedure's name. The plain readers look only at the argument values, while
 * the node and relationship resolvers also consult the graph, so a reference whose slot has since
 * been emptied is refused. Resolvers return bare slot numbers, and the duplicate checks compare
 * those numbers, so a list is resolved before it is checked for repeats. The graph is only read
 * here.
 */
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::procedures::embedding_args {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

std::string kind_of(const Value& value) { return std::string(datatypes::value_kind_name(value.kind())); }

// A key whose value is Null counts as absent for the optional readers.
const Value* present_arg(const ProcedureArgs& args, std::string_view key) {
  // The required readers call argument directly instead, so an explicit Null is refused there by
  // its kind rather than reported as missing.
  const Value* value = argument(args, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// Empty both when the slot holds no node and when the type name does not resolve, so callers that
// must tell these apart check the node first.
std::string embedding_node_type_name(const dir_graph::DirGraph& graph, std::uint32_t node) {
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return {};
  return std::string(graph_interner(graph).try_resolve(view->record->node_type).value_or(""));
}

}  // namespace

// The trailing colon and space are included, so a message can be appended directly.
std::string call_prefix(std::string_view procedure) { return "CALL " + std::string(procedure) + ": "; }

// A missing key and an unusable value get different texts. An empty string is refused like a wrong
// kind.
executor::Outcome<std::string> require_string_arg(const ProcedureArgs& args, std::string_view key,
                                                  std::string_view procedure) {
  const Value* value = argument(args, key);
  if (value == nullptr) return executor::fail(call_prefix(procedure) + "missing parameter '" + std::string(key) + "'");
  if (!value->is(ValueKind::String) || value->as_string().empty())
    return executor::fail(call_prefix(procedure) + "'" + std::string(key) + "' must be a non-empty string, got " +
                          kind_of(*value));
  return value->as_string();
}

// Three outcomes: an error for a wrong kind, an empty optional for an absent or Null argument, and
// otherwise the string. An empty string passes here, unlike in require_string_arg.
executor::Outcome<std::optional<std::string>> optional_string_arg(const ProcedureArgs& args, std::string_view key,
                                                                  std::string_view procedure) {
  const Value* value = present_arg(args, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is(ValueKind::String))
    return executor::fail(call_prefix(procedure) + "'" + std::string(key) + "' must be a string, got " + kind_of(*value));
  return std::optional<std::string>(value->as_string());
}

// Hands out a pointer to the list inside the argument value, not a copy, so it must not be used
// after the arguments are gone. An empty list is accepted, and the elements are left for the
// caller to check.
executor::Outcome<const std::vector<Value>*> require_list_arg(const ProcedureArgs& args, std::string_view key,
                                                              std::string_view procedure) {
  const Value* value = argument(args, key);
  if (value == nullptr) return executor::fail(call_prefix(procedure) + "missing parameter '" + std::string(key) + "'");
  if (!value->is(ValueKind::List))
    return executor::fail(call_prefix(procedure) + "'" + std::string(key) + "' must be a list, got " + kind_of(*value));
  return &value->as_list();
}

namespace {

// Shared by the two integer readers below. The floor must not be negative: the result is cast to
// unsigned, and a -1 let through would become 18446744073709551615.
executor::Outcome<std::optional<std::uint64_t>> int_at_least(const ProcedureArgs& args, std::string_view key,
                                                             std::string_view procedure, std::int64_t floor,
                                                             std::string_view word) {
  const Value* value = present_arg(args, key);
  if (value == nullptr) return std::optional<std::uint64_t>();
  // The kind is tested first, so as_int64 runs only on an Int64. A Float64 such as 3.0 is refused
  // even though it is whole.
  if (!value->is(ValueKind::Int64) || value->as_int64() < floor)
    return executor::fail(call_prefix(procedure) + "'" + std::string(key) + "' must be a " + std::string(word) +
                          " integer");
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->as_int64()));
}

}  // namespace

// Zero is a valid answer and differs from an absent argument, which gives an empty optional; test
// has_value rather than the number.
executor::Outcome<std::optional<std::uint64_t>> optional_non_negative_int_arg(const ProcedureArgs& args,
                                                                              std::string_view key,
                                                                              std::string_view procedure) {
  return int_at_least(args, key, procedure, 0, "non-negative");
}

// Zero is refused here, so a present result is at least 1.
executor::Outcome<std::optional<std::uint64_t>> optional_positive_int_arg(const ProcedureArgs& args,
                                                                          std::string_view key,
                                                                          std::string_view procedure) {
  return int_at_least(args, key, procedure, 1, "positive");
}

// Absent and Null both mean false. Other kinds are refused rather than converted, so the number 1
// or the text "true" is an error.
executor::Outcome<bool> exact_arg(const ProcedureArgs& args, std::string_view procedure) {
  const Value* value = present_arg(args, "exact");
  if (value == nullptr) return false;
  if (!value->is(ValueKind::Boolean))
    return executor::fail(call_prefix(procedure) + "'exact' must be a boolean, got " + kind_of(*value));
  return value->as_boolean();
}

// Takes the value itself rather than the argument map, and a null pointer is refused like a wrong
// kind. The length is not checked: an empty list gives an empty vector, and matching a dimension
// is left to the caller.
executor::Outcome<std::vector<float>> vector_arg(const Value* value, std::string_view procedure) {
  const auto refused = [&] { return executor::fail(call_prefix(procedure) + "'vector' must be a numeric list"); };
  if (value == nullptr || !value->is(ValueKind::List)) return refused();
  std::vector<float> out;
  out.reserve(value->as_list().size());
  for (const Value& element : value->as_list()) {
    if (element.is(ValueKind::Int64)) {
      // Elements are narrowed to single precision, so large integers can round: 16777217 is stored
      // as 16777216.
      out.push_back(static_cast<float>(element.as_int64()));
    } else if (element.is(ValueKind::Float64)) {
      out.push_back(static_cast<float>(element.as_float64()));
    } else {
      return refused();
    }
  }
  return out;
}

// The comparison is case-sensitive, so "All" is refused as unknown, and so is an empty string.
executor::Outcome<EmbedMode> embed_mode_arg(const ProcedureArgs& args, std::string_view procedure) {
  auto mode = optional_string_arg(args, "mode", procedure);
  if (!mode) return executor::fail(std::move(mode.error()));
  // The outer star opens the outcome and the inner one the optional, so the absent case has to be
  // tested before the text is read.
  if (!*mode || **mode == "missing") return EmbedMode::Missing;
  if (**mode == "changed") return EmbedMode::Changed;
  if (**mode == "all") return EmbedMode::All;
  return executor::fail(call_prefix(procedure) + "unknown mode '" + **mode + "'; use missing, changed, or all");
}

// An empty optional means no restriction by type; a present one holds at least one name, sorted
// and without repeats. For example, type "A" gives {A}, and types ["B", "A", "B"] gives {A, B}.
executor::Outcome<std::optional<std::vector<std::string>>> resolve_type_filter(const ProcedureArgs& args,
                                                                              std::string_view procedure,
                                                                              std::string_view hint,
                                                                              std::string_view entity_word) {
  using Filter = std::optional<std::vector<std::string>>;
  const Value* types = present_arg(args, "types");
  // The kind of 'types' is checked ahead of everything else, so the as_list call further down is
  // valid, and a wrong kind is reported even when 'type' is given too.
  if (types != nullptr && !types->is(ValueKind::List))
    return executor::fail(call_prefix(procedure) + "'types' must be a list of " + std::string(entity_word) +
                          " types, got " + kind_of(*types));
  if (present_arg(args, "type") != nullptr) {
    auto type = require_string_arg(args, "type", procedure);
    if (!type) return executor::fail(std::move(type.error()));
    // Reached only with a valid 'type'. A Null 'types' counts as absent and does not conflict.
    if (types != nullptr)
      return executor::fail(call_prefix(procedure) + "'type' and 'types' are mutually exclusive; name one " +
                            std::string(entity_word) + " type, or a list of them");
    return Filter(std::vector<std::string>{std::move(*type)});
  }
  if (types == nullptr) return Filter();
  std::vector<std::string> names;
  for (const Value& element : types->as_list()) {
    if (!element.is(ValueKind::String) || element.as_string().empty())
      return executor::fail(call_prefix(procedure) + "'types' must hold non-empty strings, got " + kind_of(element));
    names.push_back(element.as_string());
  }
  // An empty list is refused rather than taken as no filter, since the two would mean opposite
  // things: no types or all of them.
  if (names.empty())
    return executor::fail(call_prefix(procedure) + "'types' is empty; name at least one " + std::string(entity_word) +
                          " type, " + std::string(hint));
  // unique removes only neighbouring repeats, so the names must be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return Filter(std::move(names));
}

// The entry must already be known to be a map. Only surplus keys are refused; whether the entity
// key and the vector are present is not checked here.
executor::Status check_entry_keys(const Value& entry, std::string_view procedure, std::string_view entity_key) {
  const std::array<std::string_view, 2> accepted{entity_key, "vector"};
  for (const auto& [key, value] : entry.as_map()) {
    if (key == entity_key || key == "vector") continue;
    return executor::fail(call_prefix(procedure) + "entry: unknown parameter '" + key + "'. Accepted: " +
                          std::string(accepted[0]) + ", " + std::string(accepted[1]) + ".");
  }
  return {};
}

// Accepts a bare reference or a full node value and returns the slot with its current type. The
// label is the caller's wording for the argument and appears in each refusal.
executor::Outcome<ResolvedNode> resolve_node_arg(const dir_graph::DirGraph& graph, const Value& value,
                                                 std::string_view procedure, std::string_view label) {
  std::uint32_t node = 0;
  std::optional<std::string> recorded;
  if (value.is(ValueKind::NodeRef)) {
    node = value.as_node_ref();
  } else if (value.is(ValueKind::Node)) {
    node = value.as_node().id;
    // A full node value brings the label it had when it was made. A bare reference, or a node
    // without labels, leaves recorded empty, and the type comparison below is then skipped.
    if (!value.as_node().labels.empty()) recorded = value.as_node().labels.front();
  } else {
    return executor::fail(call_prefix(procedure) + std::string(label) + " must be a node");
  }
  // Existence is tested before the type is read, because a missing node would otherwise show up
  // only as an empty type name.
  if (!storage::storage_node_view(graph_backend(graph), node))
    return executor::fail(call_prefix(procedure) + std::string(label) + " is a node deleted earlier in this statement");
  std::string type = embedding_node_type_name(graph, node);
  // A differing type shows that the slot now holds another node: a value recorded as Person whose
  // slot now says City is refused.
  if (recorded && *recorded != type)
    return executor::fail(call_prefix(procedure) + std::string(label) +
                          " is a node deleted or replaced earlier in this statement");
  return ResolvedNode{node, std::move(type)};
}

// Adds a type check to resolve_node_arg. Its errors pass through unchanged, since they already
// carry the procedure prefix.
executor::Outcome<std::uint32_t> resolve_node_of_type(const dir_graph::DirGraph& graph, const Value& value,
                                                      std::string_view procedure, std::string_view label,
                                                      std::string_view expected_type) {
  auto resolved = resolve_node_arg(graph, value, procedure, label);
  if (!resolved) return executor::fail(std::move(resolved.error()));
  if (resolved->type != expected_type)
    return executor::fail(call_prefix(procedure) + std::string(label) + " has type '" + resolved->type +
                          "', expected '" + std::string(expected_type) + "'");
  return resolved->node;
}

// Names a node in messages by type and id, such as Person:42, and falls back to the bare slot
// number when storage has no id for it.
std::string node_description(const dir_graph::DirGraph& graph, std::uint32_t node) {
  const auto id = storage::storage_node_id(graph_backend(graph), node);
  if (!id) return std::to_string(node);
  return embedding_node_type_name(graph, node) + ":" + datatypes::value_to_text(*id);
}

namespace {

// Positions count from zero, so the third entry of a list called nodes is shown as nodes[2].
std::string list_label(std::string_view list_name, std::size_t position) {
  return std::string(list_name) + "[" + std::to_string(position) + "]";
}

// The first id seen twice, with its two positions.
template <typename Describe>
executor::Status check_duplicates(std::span<const std::uint32_t> ids, std::string_view procedure,
                                  std::string_view list_name, std::string_view word, Describe&& describe) {
  hashing::FlatHashMap<std::uint32_t, std::size_t> first;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // emplace leaves an existing entry alone, so on a repeat the map still holds the first
    // position. For ids 5, 8, 5 the loop stops at i = 2 and reports positions 0 and 2.
    const auto [at, fresh] = first.emplace(ids[i], i);
    if (fresh) continue;
    // describe is called only here, so the graph lookups behind it cost nothing when the ids are
    // distinct.
    return executor::fail(call_prefix(procedure) + std::string(word) + " " + describe(ids[i]) +
                          " appears more than once (" + list_label(list_name, at->second) + " and " +
                          list_label(list_name, i) + ")");
  }
  return {};
}

}  // namespace

// The reported positions are indexes into this span, so they match the user's list only if the
// caller kept one id per entry in the same order.
executor::Status check_duplicate_nodes(const dir_graph::DirGraph& graph, std::span<const std::uint32_t> nodes,
                                       std::string_view procedure, std::string_view list_name) {
  return check_duplicates(nodes, procedure, list_name, "node",
                          [&](std::uint32_t node) { return node_description(graph, node); });
}

// Empty when the slot holds no edge; resolve_relationship_arg relies on this to recognise a
// relationship that is gone.
std::string relationship_type_name(const dir_graph::DirGraph& graph, std::uint32_t edge) {
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  if (record == nullptr) return {};
  return std::string(graph_interner(graph).try_resolve(record->connection_type).value_or(""));
}

// Checks run from the kind through the type and the binding to whether the edge is still the one
// that was bound. The order matters, since the later messages use the type found earlier.
executor::Outcome<std::uint32_t> resolve_relationship_arg(const dir_graph::DirGraph& graph,
                                                          const executor::expression::IdentityTracker* tracker,
                                                          const Value& value, std::string_view procedure,
                                                          std::string_view label, std::string_view expected_type) {
  if (!value.is(ValueKind::Relationship))
    return executor::fail(call_prefix(procedure) + "expected a relationship value");
  const datatypes::RelValue& rel = value.as_relationship();
  // A reference made from a binding carries no type name: the slot tells it while the edge lives.
  const std::string type = rel.rel_type.empty() ? relationship_type_name(graph, rel.id) : rel.rel_type;
  // The value had no type name and the slot could not supply one, so the message falls back on the
  // expected type.
  if (type.empty())
    return executor::fail(call_prefix(procedure) + std::string(label) + " is a '" + std::string(expected_type) +
                "' relationship deleted or replaced earlier in this statement");
  if (type != expected_type)
    return executor::fail(call_prefix(procedure) + std::string(label) + " has type '" + type + "', expected '" +
                          std::string(expected_type) + "'");
  // This must precede the comparison below, which dereferences the incarnation.
  if (!rel.incarnation) return executor::fail(call_prefix(procedure) + "relationship was not bound by this statement");
  // The nonce ties the value to this statement and the generation to one use of the slot: a value
  // bound at generation 2 is stale once the tracker reports 3. Without a tracker, only the storage
  // lookup below decides.
  const bool current = tracker == nullptr ? true
                                          : rel.incarnation->statement_nonce == tracker->statement_nonce() &&
                                                rel.incarnation->generation == tracker->generation(rel.id);
  if (!current || storage::storage_edge_weight(graph_backend(graph), rel.id) == nullptr)
    return executor::fail(call_prefix(procedure) + std::string(label) + " is a '" + type +
                          "' relationship deleted or replaced earlier in this statement");
  return rel.id;
}

// Repeats are found by edge slot, not by end nodes, so two parallel relationships between the same
// nodes are not duplicates.
executor::Status check_duplicate_relationships(const dir_graph::DirGraph& graph, std::span<const std::uint32_t> edges,
                                               std::string_view procedure, std::string_view list_name) {
  return check_duplicates(edges, procedure, list_name, "relationship", [&](std::uint32_t edge) {
    const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge);
    // Without endpoints there is no pattern to print, so the slot number stands in.
    if (!ends) return "deleted relationship " + std::to_string(edge);
    return "(" + node_description(graph, ends->first) + ")-[:" + relationship_type_name(graph, edge) + "]->(" +
           node_description(graph, ends->second) + ")";
  });
}

// The separator is written before every name but the first: a and b give 'a', 'b', and an empty
// span gives an empty string.
std::string quoted_list(std::span<const std::string> names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "'" : ", '") + name + "'";
  return out;
}

}  // namespace tessel::graph::languages::cypher::procedures::embedding_args
