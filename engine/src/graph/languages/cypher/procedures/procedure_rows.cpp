/*
 * Helpers that procedures use to read their arguments and bind their columns. Parameter checks
 * look only at keys, while the argument readers look at the kind of the value. On the output side,
 * a column reaches a row only through the YIELD items, under the alias or name each item gives.
 */
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

#include <algorithm>
#include <string>

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;

void bind_yielded(executor::ResultRow& row, const std::vector<YieldItem>& items, std::string_view column,
                  const datatypes::Value& value) {
  // The loop does not stop at the first match, because a call may yield one column twice under
  // different aliases and both names must be bound.
  for (const YieldItem& item : items)
    if (item.name == column) row.bind_value(output_name(item), value);
}

bool yields(const std::vector<YieldItem>& items, std::string_view column) {
  return std::any_of(items.begin(), items.end(), [&](const YieldItem& item) { return item.name == column; });
}

std::vector<executor::ResultRow> string_column_rows(const std::vector<std::string>& names,
                                                    const std::vector<YieldItem>& items) {
  std::vector<executor::ResultRow> rows;
  rows.reserve(names.size());
  for (const std::string& name : names) {
    executor::ResultRow& row = rows.emplace_back();
    const datatypes::Value value = datatypes::Value::string(name);
    // Item names are not compared with a column here, so a caller must have settled beforehand
    // that the items name its single column.
    for (const YieldItem& item : items) row.bind_value(output_name(item), value);
  }
  return rows;
}

executor::Status check_procedure_parameters(std::string_view label, const ProcedureArgs& args,
                                            std::span<const std::string_view> accepted) {
  // Stops at the first key that is not accepted, so a call with several unknown keys is told of
  // one. An empty argument map passes.
  for (const auto& [key, value] : args) {
    if (std::find(accepted.begin(), accepted.end(), key) != accepted.end()) continue;
    std::string keys;
    for (const std::string_view name : accepted) keys += (keys.empty() ? "" : ", ") + std::string(name);
    if (keys.empty()) keys = "(none \u2014 this procedure takes no parameters)";
    return executor::fail(std::string(label) + ": unknown parameter '" + key + "'. Accepted: " + keys + ".");
  }
  return {};
}

// The pointer refers into args, so it is valid only while that map lives unchanged.
const datatypes::Value* argument(const ProcedureArgs& args, std::string_view key) {
  const auto found = args.find(absl::string_view(key.data(), key.size()));
  return found == args.end() ? nullptr : &found->second;
}

std::optional<std::vector<std::string>> procedure_param_string_list(const ProcedureArgs& args, std::string_view key) {
  const Value* value = argument(args, key);
  if (value == nullptr) return std::nullopt;
  if (value->is(ValueKind::String)) return std::vector<std::string>{value->as_string()};
  if (!value->is(ValueKind::List)) return std::nullopt;
  std::vector<std::string> names;
  for (const Value& item : value->as_list())
    if (item.is(ValueKind::String)) names.push_back(item.as_string());
  // A returned list therefore holds at least one name: ["a", 1, "b"] gives a and b, while [1, 2]
  // gives the same nullopt as a missing key.
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace tessel::graph::languages::cypher::procedures
