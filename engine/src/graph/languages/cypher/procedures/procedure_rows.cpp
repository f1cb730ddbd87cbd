#include "graph/languages/cypher/procedures/procedure_rows.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher::procedures {

void bind_yielded(executor::ResultRow& row, const std::vector<YieldItem>& items, std::string_view column,
                  const datatypes::Value& value) {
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
    for (const YieldItem& item : items) row.bind_value(output_name(item), value);
  }
  return rows;
}

const datatypes::Value* argument(const ProcedureArgs& args, std::string_view key) {
  const auto found = args.find(absl::string_view(key.data(), key.size()));
  return found == args.end() ? nullptr : &found->second;
}

}  // namespace tessel::graph::languages::cypher::procedures
