#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// What every procedure family shares: its evaluated argument map, the rows it answers with, and the binding
// of a column under the names the call's YIELD items give it.
namespace tessel::graph::languages::cypher::procedures {

using ProcedureArgs = param::QueryParams;
using ProcedureRows = executor::Outcome<std::vector<executor::ResultRow>>;

// The name an item binds its column under: the alias when given, else the column's own name.
inline const std::string& output_name(const YieldItem& item) { return item.alias ? *item.alias : item.name; }

// Binds the value under the output name of every item that names `column`; a column no item names is
// left out of the row.
void bind_yielded(executor::ResultRow& row, const std::vector<YieldItem>& items, std::string_view column,
                  const datatypes::Value& value);

// Whether any item names `column`.
bool yields(const std::vector<YieldItem>& items, std::string_view column);

// One row per name, each binding the name as a String under every item of the call.
std::vector<executor::ResultRow> string_column_rows(const std::vector<std::string>& names,
                                                    const std::vector<YieldItem>& items);

// Refuses an argument key outside `accepted` with "{label}: unknown parameter '{key}'. Accepted: {keys}.".
executor::Status check_procedure_parameters(std::string_view label, const ProcedureArgs& args,
                                            std::span<const std::string_view> accepted);

// The argument under `key`, or null when the call did not pass it.
const datatypes::Value* argument(const ProcedureArgs& args, std::string_view key);

// A string gives itself; a list its string elements in order; a list without strings or any other value none.
std::optional<std::vector<std::string>> procedure_param_string_list(const ProcedureArgs& args, std::string_view key);

}  // namespace tessel::graph::languages::cypher::procedures
