/*
 * Recognises Go functions that can be used without any edge showing it: methods that fit an
 * interface, and `init` functions. A set of method shapes, each a name with a parameter count, is
 * filled once per graph from a fixed table and from the graph's Go interfaces, and functions are
 * then looked up in it. Counts come from a recorded property or, failing that, from the signature
 * text, and both sides of the comparison get theirs the same way. A function whose count cannot be
 * found matches nothing.
 */
#include "graph/languages/cypher/procedures/analysis_go_implicit_uses.hpp"

#include <array>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::procedures::analysis {

using datatypes::Value;
using storage::InternedKey;

namespace {

constexpr InternedKey kHasMethodKey = InternedKey::from_name("HAS_METHOD");
constexpr InternedKey kIsMethodKey = InternedKey::from_name("is_method");
constexpr InternedKey kParamCountKey = InternedKey::from_name("param_count");
constexpr InternedKey kSignatureKey = InternedKey::from_name("signature");

// Standard-library interfaces whose methods are called through interface values by the library itself:
// sort.Interface, container/heap.Interface, io.Reader, io.Writer, io.Closer, fmt.Stringer, error,
// net/http.Handler, encoding/json.Marshaler and Unmarshaler.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 13> kStandardMethods{{
    {"Len", 0}, {"Less", 2}, {"Swap", 2}, {"Push", 1}, {"Pop", 0}, {"Read", 1}, {"Write", 1}, {"Close", 0},
    {"String", 0}, {"Error", 0}, {"ServeHTTP", 2}, {"MarshalJSON", 0}, {"UnmarshalJSON", 1}}};

// The property read when it holds a value of the wanted kind.
std::optional<storage::PropertyRead> property(const storage::NodeProperties& view, InternedKey key,
                                              datatypes::ValueKind kind) {
  // A missing property and one of the wrong kind both give an empty result, so callers may use the
  // typed accessor without another check. The read itself is returned, and callers fetch the value
  // from it.
  storage::PropertyRead read = storage::node_properties_read(view, key);
  const Value* value = read.get();
  if (value == nullptr || !value->is(kind)) return std::nullopt;
  return read;
}

bool is_method(const storage::NodeProperties& view) {
  const auto read = property(view, kIsMethodKey, datatypes::ValueKind::Boolean);
  return read && read->get()->as_boolean();
}

// A recorded `param_count`, else the count read from the signature text.
std::optional<std::int64_t> parameter_count(const storage::NodeProperties& view) {
  // A `param_count` that is present but not an integer falls through to the signature.
  if (const auto count = property(view, kParamCountKey, datatypes::ValueKind::Int64)) return count->get()->as_int64();
  if (const auto signature = property(view, kSignatureKey, datatypes::ValueKind::String))
    return go_signature_parameter_count(signature->get()->as_string());
  return std::nullopt;
}

std::optional<MethodShape> method_shape(const storage::NodeProperties& view) {
  const auto count = parameter_count(view);
  if (!count) return std::nullopt;
  return MethodShape{node_title_text(view), *count};
}

}  // namespace

// Collects the shapes in a set, so a method that several interfaces share, or that the table
// already holds, is stored once.
GoInterfaceMethods GoInterfaceMethods::of_graph(const dir_graph::DirGraph& graph) {
  GoInterfaceMethods methods;
  for (const auto& [name, count] : kStandardMethods) methods.shapes_.emplace(std::string(name), count);
  const storage::GraphBackend& backend = graph_backend(graph);
  for (const std::uint32_t interface : nodes_of_type(graph, "Interface")) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, interface, storage::Direction::Outgoing);
    while (const auto edge = edges.next()) {
      if (edge->connection_type != kHasMethodKey) continue;
      const auto method = storage::storage_node_view(backend, edge->target);
      // Interfaces of all languages are visited, and this check on the method's file keeps other
      // languages' methods out of the set.
      if (!method || !is_go_function(*method)) continue;
      if (auto shape = method_shape(*method)) methods.shapes_.insert(std::move(*shape));
    }
  }
  return methods;
}

// Compares name and parameter count, not types or the receiver's other methods. A Go method
// `Close()` matches the table entry `Close` with 0, while `Close(force bool)` has 1 and needs an
// interface in the graph with that shape.
bool GoInterfaceMethods::satisfied_by(const storage::NodeProperties& function) const {
  if (!is_go_function(function) || !is_method(function)) return false;
  const auto shape = method_shape(function);
  return shape && shapes_.contains(*shape);
}

// Judged by the file path's ending, case included; a function without a path text is not Go.
bool is_go_function(const storage::NodeProperties& function) {
  const auto path = property(function, kFilePathKey, datatypes::ValueKind::String);
  return path && path->get()->as_string().ends_with(".go");
}

// A method called `init` is an ordinary method in Go and is not run at start-up, hence the
// `is_method` test.
bool is_go_init_function(const storage::NodeProperties& function) {
  return is_go_function(function) && !is_method(function) && node_title_text(function) == "init";
}

// Counts the entries between the first `(` and its matching `)`. `(a, b int)` gives 2 and `()`
// gives 0. In `(f func(int, string) error, n int)` the inner comma sits at depth 1 and is ignored,
// so the result is 2.
std::optional<std::int64_t> go_signature_parameter_count(std::string_view signature) {
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::int64_t entries = 0;
  bool entry_has_text = false;
  int depth = 0;
  for (std::size_t at = open + 1; at < signature.size(); ++at) {
    const char c = signature[at];
    if (depth == 0 && (c == ')' || c == ',')) {
      // An entry counts if it held something other than whitespace, so the trailing comma in `(a
      // int,)` adds nothing and the result stays 1.
      if (entry_has_text) ++entries;
      entry_has_text = false;
      if (c == ')') return entries;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') entry_has_text = true;
  }
  // The text ended before the list closed, so the count is unknown rather than partial.
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::procedures::analysis
