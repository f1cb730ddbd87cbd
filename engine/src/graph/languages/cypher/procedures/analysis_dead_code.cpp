// dead_code: the functions that no edge uses, that the runtime does not reach by itself and whose name no other
// function's call or function reference writes.
#include <array>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/procedures/analysis_go_implicit_uses.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::procedures::analysis {

using datatypes::Value;
using storage::InternedKey;

namespace {

// An incoming edge of one of these types means something uses the function.
constexpr std::array<InternedKey, 5> kUseEdgeKeys{
    InternedKey::from_name("CALLS"), InternedKey::from_name("REFERENCES_FN"), InternedKey::from_name("HANDLES"),
    InternedKey::from_name("IMPLEMENTED_BY"), InternedKey::from_name("DECORATES")};
// Also needed on its own, because `dead_code` looks for this type on outgoing edges as well as
// incoming ones.
constexpr InternedKey kDecoratesKey = InternedKey::from_name("DECORATES");
// Set by the code-graph build on a function whose name a call site or function reference of another function
// writes, where call resolution could not say which same-named function that site reaches.
constexpr InternedKey kCalledByNameKey = InternedKey::from_name("called_by_name");

// A missing property or one that is not a boolean counts as false, which leaves the function a
// candidate.
bool is_called_by_name(const storage::NodeProperties& view) {
  const storage::PropertyRead read = storage::node_properties_read(view, kCalledByNameKey);
  const Value* value = read.get();
  return value != nullptr && value->is(datatypes::ValueKind::Boolean) && value->as_boolean();
}

// Matches these four spellings exactly, case included. A function with no visibility text is not
// public, so `exclude_public` does not remove it.
bool is_public(const storage::NodeProperties& view) {
  const storage::PropertyRead read = storage::node_properties_read(view, kVisibilityKey);
  const Value* value = read.get();
  if (value == nullptr || !value->is(datatypes::ValueKind::String)) return false;
  const std::string& v = value->as_string();
  return v == "pub" || v == "public" || v == "export" || v == "exported";
}

// Entry points the runtime calls by name: `main` and dunder methods (`__init__`, `__eq__`, ...).
bool is_entry_point_name(const storage::NodeProperties& view) {
  // The test uses the last part of the id, after the final `.` or `:`. For example `app.cli.main`
  // gives `main` and `Shape::__eq__` gives `__eq__`; an id with neither character is tested whole.
  // `segment` is a view into `id`, so `id` has to outlive it.
  const auto id = node_id_string(view);
  if (!id) return false;
  const std::size_t cut = id->find_last_of(".:");
  const std::string_view segment = cut == std::string::npos ? std::string_view(*id)
                                                            : std::string_view(*id).substr(cut + 1);
  if (segment == "main") return true;
  return segment.size() >= 2 && segment.starts_with("__") && segment.ends_with("__");
}

// Stops at the first edge whose type `wanted` accepts, so a heavily used function does not have
// its whole edge list read.
bool has_edge(const storage::GraphBackend& backend, std::uint32_t node, storage::Direction direction,
              auto&& wanted) {
  storage::NodeEdges edges = storage::storage_node_edges(backend, node, direction);
  while (const auto edge = edges.next())
    if (wanted(edge->connection_type)) return true;
  return false;
}

bool is_use_edge(InternedKey type) {
  for (const InternedKey key : kUseEdgeKeys)
    if (key == type) return true;
  return false;
}

// An absent argument and a value that is not a boolean both read as false; neither is reported as
// an error.
bool bool_argument(const ProcedureArgs& args, std::string_view key) {
  const Value* value = argument(args, key);
  return value != nullptr && value->is(datatypes::ValueKind::Boolean) && value->as_boolean();
}

// Builds the column list for the error text, such as `["a", "b"]`, or `[]` for no items. The
// opening bracket makes the size 1, so a larger size means an item has already been written and a
// comma is due.
std::string quoted_column_list(const std::vector<YieldItem>& items) {
  std::string out = "[";
  for (const YieldItem& item : items) {
    if (out.size() > 1) out += ", ";
    out += "\"" + item.name + "\"";
  }
  return out + "]";
}

}  // namespace

// Starts from every Function node and drops those with a sign of use. Each test below can do no
// more than skip a function, so their order changes the cost but not the rows; the property tests
// come before the edge walks, which are not run for a function already dropped.
ProcedureRows dead_code(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                        const std::vector<YieldItem>& items) {
  const auto node_name = executor::yield_output_name(items, "node");
  if (!node_name)
    return executor::fail(call_prefix(name) + "must YIELD 'node'. Got " + quoted_column_list(items) + ".");
  const bool exclude_public = bool_argument(args, "exclude_public");
  const bool include_tests = bool_argument(args, "include_tests");
  const dir_graph::DirGraph& graph = *ex.graph;
  const storage::GraphBackend& backend = graph_backend(graph);
  // Built once before the loop, since it walks all Interface nodes; each function is then a single
  // set lookup.
  const GoInterfaceMethods interface_methods = GoInterfaceMethods::of_graph(graph);
  std::vector<executor::ResultRow> rows;
  std::uint64_t position = 0;
  for (const std::uint32_t node : nodes_of_type(graph, "Function")) {
    if (auto ok = executor::check_deadline_periodic(ex, position++); !ok) return executor::fail(std::move(ok.error()));
    const auto view = storage::storage_node_view(backend, node);
    if (!view) continue;
    // Tests are left out unless `include_tests` is true, so by default an unused test function is
    // not listed.
    if (!include_tests && is_test_node(*view)) continue;
    if (exclude_public && is_public(*view)) continue;
    if (is_entry_point_name(*view) || is_go_init_function(*view)) continue;
    if (has_edge(backend, node, storage::Direction::Incoming, is_use_edge)) continue;
    // The incoming check covers a function that is decorated. This one covers the other end of the
    // edge, a function that is applied as a decorator and may have no incoming use edge.
    if (has_edge(backend, node, storage::Direction::Outgoing, [](InternedKey t) { return t == kDecoratesKey; }))
      continue;
    // A Go method can be called through an interface value, which leaves no use edge on the method
    // itself, so a match by shape counts as use.
    if (interface_methods.satisfied_by(*view)) continue;
    if (is_called_by_name(*view)) continue;
    // Binds the node itself rather than its id.
    rows.emplace_back().bind_node(*node_name, node);
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::analysis
