/*
 * Carries bindings from row to row, renames result columns and reads typed options from a
 * procedure's parameters. Copying works by name: a name the source does not bind leaves the
 * destination as it was. The option readers look a name up through param_of and check the value's
 * kind, so a missing option and one of an unsuitable kind both end in the default or in none
 * rather than an error.
 */
#include "graph/languages/cypher/executor/helpers.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/languages/cypher/executor/list_args.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

// The result points into the map, so it is good only while `params` lives and keeps that entry.
const Value* param_of(const ProcedureParams& params, std::string_view name) {
  const auto it = params.find(std::string(name));
  return it == params.end() ? nullptr : &it->second;
}

// Elements that are not strings are skipped: ["A", 3, "B"] gives A and B. When no string remains
// the answer is none, never an empty list.
std::optional<std::vector<std::string>> strings_of(const Value::List& items) {
  std::vector<std::string> names;
  for (const Value& item : items)
    if (item.is(ValueKind::String)) names.push_back(item.as_string());
  if (names.empty()) return std::nullopt;
  return names;
}

template <typename T>
void copy_binding(NameList<T>& into, const NameList<T>& from, const std::string& name) {
  if (const T* found = from.find(name)) into.bind(name, *found);
}

}  // namespace

void copy_row_bindings(const std::set<std::string>& names, const ResultRow& source, ResultRow& destination) {
  for (const std::string& name : names) copy_row_binding_as(name, name, source, destination);
}

void copy_row_binding_as(const std::string& variable, const std::string& name, const ResultRow& source,
                         ResultRow& destination) {
  // These are three independent tests, not a chain, so a name bound in more than one kind is
  // carried over in each.
  if (const NodeBinding* node = source.node_binding(variable)) destination.bind_node(name, *node);
  if (const EdgeBinding* edge = source.edge(variable)) destination.bind_edge(name, *edge);
  if (const PathBinding* path = source.path(variable)) destination.bind_path(name, *path);
}

void bind_values_by_name(ResultRow& row, const std::vector<datatypes::Value>& values,
                         const std::vector<std::string>& names) {
  const std::size_t n = std::min(values.size(), names.size());
  for (std::size_t i = 0; i < n; ++i) row.bind_value(names[i], values[i]);
}

void copy_row_bindings_to_batch(std::vector<ResultRow>& batch, const ResultRow& source,
                                const std::vector<std::string>& names) {
  if (batch.empty() || names.empty()) return;
  for (ResultRow& row : batch) {
    for (const std::string& name : names) {
      copy_binding(row.node_bindings, source.node_bindings, name);
      copy_binding(row.edge_bindings, source.edge_bindings, name);
      copy_binding(row.path_bindings, source.path_bindings, name);
      copy_binding(row.projected, source.projected, name);
    }
  }
}

// With columns a, b, a, the renames (a, x), (a, y), (b, x) give x, b, y: the second takes the
// remaining a, and the third is skipped because x exists by then.
void rename_columns(const std::vector<std::pair<std::string, std::string>>& renames, std::vector<std::string>& columns) {
  if (renames.empty()) return;
  // The places of each name in ascending order, kept current as names change: a result may have many
  // thousands of columns, and each rename takes the first place of its old name.
  hashing::FlatHashMap<std::string, std::vector<std::size_t>> places;
  places.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) places[columns[i]].push_back(i);
  for (const auto& [old_name, new_name] : renames) {
    // This also makes renaming a present column to its own name a no-op.
    if (places.contains(new_name)) continue;
    const auto it = places.find(old_name);
    if (it == places.end()) continue;
    // The front is the lowest place: the lists are filled in ascending order, and a new name
    // starts with a list of its own.
    const std::size_t at = it->second.front();
    it->second.erase(it->second.begin());
    // An emptied entry has to go. Left in place, it would make front() read an empty vector on the
    // next rename of this name, and would block later renames to a name no column has any more.
    // `it` is not used after this, since the insertion below may rehash the map.
    if (it->second.empty()) places.erase(it);
    columns[at] = new_name;
    places[new_name].push_back(at);
  }
}

double procedure_param_f64(const ProcedureParams& params, std::string_view name, double default_value) {
  const Value* v = param_of(params, name);
  if (v == nullptr) return default_value;
  // Integers beyond 2^53 in magnitude may be rounded by this conversion.
  if (v->is(ValueKind::Int64)) return static_cast<double>(v->as_int64());
  if (v->is(ValueKind::Float64)) return v->as_float64();
  return default_value;
}

std::uint64_t procedure_param_u64(const ProcedureParams& params, std::string_view name, std::uint64_t default_value) {
  const Value* v = param_of(params, name);
  if (v == nullptr) return default_value;
  if (v->is(ValueKind::Int64)) return v->as_int64() < 0 ? 0 : static_cast<std::uint64_t>(v->as_int64());
  if (v->is(ValueKind::Float64)) {
    // Truncation goes toward zero, so 2.9 reads as 2 and -0.5 as 0. NaN needs its own test because
    // it compares false with everything.
    const double d = std::trunc(v->as_float64());
    if (std::isnan(d) || d <= 0) return 0;
    // As a double this literal rounds to 2^64, so every value that passes fits the target type.
    // Casting a larger one, infinity included, would be undefined behaviour.
    if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
  }
  return default_value;
}

std::optional<std::string> procedure_param_string(const ProcedureParams& params, std::string_view name) {
  const Value* v = param_of(params, name);
  if (v == nullptr || !v->is(ValueKind::String)) return std::nullopt;
  return v->as_string();
}

std::optional<std::vector<std::string>> procedure_param_connection_types(const ProcedureParams& params) {
  const Value* v = param_of(params, "connection_types");
  if (v == nullptr) return std::nullopt;
  if (v->is(ValueKind::String)) {
    // Text opening with a bracket is read as a list, so "[A, B]" gives the names A and B, while
    // "A" becomes a list of one name.
    if (v->as_string().starts_with("[")) return strings_of(parse_list_literal_text(*v));
    return std::vector<std::string>{v->as_string()};
  }
  if (v->is(ValueKind::List)) return strings_of(v->as_list());
  return std::nullopt;
}

std::optional<std::string> yield_output_name(const std::vector<YieldItem>& items, std::string_view column) {
  for (const YieldItem& item : items)
    if (item.name == column) return item.alias ? *item.alias : item.name;
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::executor
