/*
 * Sends each code-analysis CALL to the body that answers it, and supplies the small readers those
 * bodies use to list nodes and turn ids and titles into text. The readers treat an absent or oddly
 * typed property as an ordinary case with a fixed result, so the scans built on them need no error
 * path for it.
 */
#include "graph/languages/cypher/procedures/analysis_procedures.hpp"

#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace analysis {

std::vector<std::uint32_t> nodes_of_type(const dir_graph::DirGraph& graph, std::string_view type) {
  // A type the index does not hold becomes an empty list, so a scan over it finds nothing instead
  // of failing.
  return storage::type_nodes(graph_type_indices(graph), type).value_or(std::vector<std::uint32_t>());
}

namespace {

std::string text_of(const storage::PropertyRead& read) {
  const datatypes::Value* value = read.get();
  // An absent property gives the same text as a stored null, so callers get a string in both cases
  // and cannot tell the two apart.
  if (value == nullptr) return schema::value_display_text(datatypes::Value::null());
  if (value->is(datatypes::ValueKind::String)) return value->as_string();
  return schema::value_display_text(*value);
}

}  // namespace

std::string node_id_text(const storage::NodeProperties& view) { return text_of(storage::node_view_id(view)); }
std::string node_title_text(const storage::NodeProperties& view) { return text_of(storage::node_view_title(view)); }

std::optional<std::string> node_id_string(const storage::NodeProperties& view) {
  const storage::PropertyRead read = storage::node_view_id(view);
  const datatypes::Value* value = read.get();
  if (value == nullptr || !value->is(datatypes::ValueKind::String)) return std::nullopt;
  return value->as_string();
}

bool is_test_node(const storage::NodeProperties& view) {
  const storage::PropertyRead read = storage::node_properties_read(view, kIsTestKey);
  const datatypes::Value* value = read.get();
  // The kind is tested before the value is read; a String "true" or an integer 1 counts as not a
  // test.
  return value != nullptr && value->is(datatypes::ValueKind::Boolean) && value->as_boolean();
}

std::string call_prefix(std::string_view name) { return "CALL " + std::string(name) + ": "; }

}  // namespace analysis

// Names are compared exactly, case included, and one outside the four ends in the internal error.
ProcedureRows call_analysis_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                      const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (name == "rev_diff") return analysis::rev_diff(ex, name, args, items);
  if (name == "dead_code") return analysis::dead_code(ex, name, args, items);
  if (name == "affected_tests") return analysis::affected_tests(ex, name, args, items);
  if (name == "refresh_stats") return analysis::refresh_stats(ex, name, items);
  return executor::fail(
      "internal error: entered unreachable code: non-analysis procedure routed to analysis dispatcher: " +
      std::string(name));
}

}  // namespace tessel::graph::languages::cypher::procedures
