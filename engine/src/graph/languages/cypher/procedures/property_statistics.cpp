/*
 * Answers two kinds of question about one property of one node type from a single scan: how many
 * values it has, and whether they are unique. The arguments are checked first, then one pass
 * gathers the counts, and the procedure name decides which columns are derived from them. The
 * answer is one row, even when the type has no nodes.
 */
#include "graph/languages/cypher/procedures/property_statistics.hpp"

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;

namespace {

// Each node that is read adds to either values or nulls, and distinct never exceeds values.
struct PropertyCounts {
  std::int64_t values = 0;
  std::int64_t nulls = 0;
  std::int64_t distinct = 0;
};

// Null covers both a missing argument and one of another kind, so the caller reports the two with
// the same message.
const std::string* string_argument(const ProcedureArgs& args, std::string_view key) {
  const Value* value = argument(args, key);
  return value != nullptr && value->is(datatypes::ValueKind::String) ? &value->as_string() : nullptr;
}

executor::Outcome<PropertyCounts> count_property(const executor::CypherExecutor& ex, std::string_view type,
                                                 std::string_view property) {
  const dir_graph::DirGraph& graph = *ex.graph;
  PropertyCounts counts;
  auto nodes = storage::scan_type(graph_type_indices(graph), type);
  // A type without a scan gives all zero counts rather than an error, and this is settled before
  // the property name is resolved.
  if (!nodes) return counts;
  const auto name = storage::property_name(graph_interner(graph), property);
  if (!name) return executor::fail(name.error().message());
  // Distinctness by the debug rendering: it spells out the kind, so 1 and 1.0 stay two values.
  hashing::FlatHashSet<std::string> seen;
  std::uint64_t position = 0;
  // The position advances in the loop header, so nodes skipped by continue still count towards the
  // periodic deadline check.
  for (auto node = nodes->next(); node; node = nodes->next(), ++position) {
    if (auto ok = executor::check_deadline_periodic(ex, position); !ok) return executor::fail(std::move(ok.error()));
    const auto node_view = storage::storage_node_view(graph_backend(graph), *node);
    if (!node_view) continue;
    const storage::PropertyRead read = storage::node_properties_field_by_name(*node_view, *name);
    const Value* value = read.get();
    // A node that lacks the property and one that stores null are counted alike, and neither
    // enters the distinct set.
    if (value == nullptr || value->is_null()) {
      ++counts.nulls;
      continue;
    }
    ++counts.values;
    seen.insert(datatypes::value_debug(*value));
  }
  counts.distinct = static_cast<std::int64_t>(seen.size());
  return counts;
}

}  // namespace

ProcedureRows property_statistics_rows(const executor::CypherExecutor& ex, std::string_view name,
                                       const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const std::string* type = string_argument(args, "node_type");
  if (type == nullptr) return executor::fail(std::string(name) + "() requires a `node_type` string param");
  const std::string* property = string_argument(args, "property");
  if (property == nullptr) return executor::fail(std::string(name) + "() requires a `property` string param");
  const auto counts = count_property(ex, *type, *property);
  if (!counts) return executor::fail(counts.error());
  std::vector<executor::ResultRow> rows(1);
  executor::ResultRow& row = rows[0];
  // Any name other than this one takes the uniqueness columns, so the caller must pass only names
  // meant for this function.
  if (name == "db.property_stats") {
    bind_yielded(row, items, "value_count", Value::int64(counts->values));
    bind_yielded(row, items, "null_count", Value::int64(counts->nulls));
  } else {
    // Without the test for at least one value, zero distinct out of zero values would count as
    // unique.
    bind_yielded(row, items, "is_unique", Value::boolean(counts->values >= 1 && counts->distinct == counts->values));
    // Counts the surplus occurrences, not the values that repeat: for a, a, a, b and one null
    // there are 4 values and 2 distinct, so 2 violations.
    bind_yielded(row, items, "violation_count", Value::int64(counts->values - counts->distinct));
  }
  bind_yielded(row, items, "distinct_count", Value::int64(counts->distinct));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
