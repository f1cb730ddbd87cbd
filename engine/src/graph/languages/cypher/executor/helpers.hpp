#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// Small helpers several clause operators share: carrying bindings between rows, renaming result columns and
// reading typed options of a CALL procedure's parameter map.
namespace tessel::graph::languages::cypher::executor {

// The node, relationship and path bindings of the named variables, copied from `source` into `destination`
// (replacing bindings of the same name); projected values are not copied.
void copy_row_bindings(const std::set<std::string>& names, const ResultRow& source, ResultRow& destination);

// The node, relationship and path bindings of `variable` in `source`, bound under `name` in `destination`.
void copy_row_binding_as(const std::string& variable, const std::string& name, const ResultRow& source,
                         ResultRow& destination);

// Binds value i under name i as a projected value, for as many pairs as both lists have.
void bind_values_by_name(ResultRow& row, const std::vector<datatypes::Value>& values,
                         const std::vector<std::string>& names);

// Copies every binding the source row holds under one of `names` (node, relationship, path, projected value)
// into every row of the batch, replacing a binding of the same name in the same list.
void copy_row_bindings_to_batch(std::vector<ResultRow>& batch, const ResultRow& source,
                                const std::vector<std::string>& names);

// Each (old, new) pair in order renames the first column named old, unless a column is already named new.
void rename_columns(const std::vector<std::pair<std::string, std::string>>& renames, std::vector<std::string>& columns);

using ProcedureParams = param::QueryParams;

double procedure_param_f64(const ProcedureParams& params, std::string_view name, double default_value);
// A negative integer reads as 0, as a negative float does.
std::uint64_t procedure_param_u64(const ProcedureParams& params, std::string_view name, std::uint64_t default_value);
std::optional<std::string> procedure_param_string(const ProcedureParams& params, std::string_view name);
std::optional<std::vector<std::string>> procedure_param_connection_types(const ProcedureParams& params);

// The name a procedure's output column is yielded under: the first matching item's alias, else its name.
std::optional<std::string> yield_output_name(const std::vector<YieldItem>& items, std::string_view column);

}  // namespace tessel::graph::languages::cypher::executor
