/*
 * Writes a value at the end of a nested path in two stages. evaluate_set_path first settles the
 * path for one row, so that value_with_path_replaced needs no row or expression and can recurse
 * over plain segments. Each level takes its child out, has the rest of the path applied to it and
 * puts the result back, so an error at any depth returns before a changed value reaches the
 * caller.
 */
#include "graph/languages/cypher/executor/operators/write/nested_set_path.hpp"

#include <utility>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;

std::string kind_name(const Value& value) { return std::string(datatypes::value_kind_name(value.kind())); }

}  // namespace

// Gives one segment per step in the written order. An empty path gives no segments, for which
// value_with_path_replaced returns the replacement itself.
Outcome<std::vector<PathSegment>> evaluate_set_path(const WriteClauseContext& ctx, const std::vector<SetPathStep>& path,
                                                    const ResultRow& row) {
  std::vector<PathSegment> segments;
  segments.reserve(path.size());
  for (const SetPathStep& step : path) {
    if (const auto* field = std::get_if<std::string>(&step.v)) {
      segments.push_back(PathSegment{std::nullopt, *field});
      continue;
    }
    EvalResult index = executor::expression::evaluate_expression(ctx.ex, std::get<Expression>(step.v), row);
    if (!index) return executor::fail(std::move(index.error()));
    // A null index fails here too, as its kind is not Int64.
    if (!index->is(ValueKind::Int64)) return executor::fail("SET path index must be an integer, got " + kind_name(*index));
    segments.push_back(PathSegment{index->as_int64(), std::string()});
  }
  return segments;
}

// Consumes one segment per call. With {k: [1, 2, 3]}, path k[-1] and replacement 9, the map level
// hands [1, 2, 3] down, the list level writes position 2, and the result is {k: [1, 2, 9]}.
Outcome<Value> value_with_path_replaced(Value current, std::string label, std::span<const PathSegment> segments,
                                        Value replacement) {
  if (segments.empty()) return replacement;
  const PathSegment& first = segments.front();
  if (const std::optional<std::int64_t> written = first.index) {
    if (!current.is(ValueKind::List))
      return executor::fail(label + ": expected a list to index into, found " + kind_name(current));
    Value::List& items = current.as_list();
    const auto length = static_cast<std::int64_t>(items.size());
    // For a list of 3, -1 becomes 2, while -4 becomes -1 and fails the bounds test below. Messages
    // keep the index as written.
    const std::int64_t position = *written < 0 ? *written + length : *written;
    const std::string child_label = label + "[" + std::to_string(*written) + "]";
    if (position < 0 || position >= length)
      return executor::fail(child_label + ": index out of bounds (list has " + std::to_string(length) + " entries)");
    // Moves the child out and leaves null in its slot until the rebuilt child is put back. If the
    // recursion fails, the list with the gap is dropped along with current.
    Value child = std::exchange(items[static_cast<std::size_t>(position)], Value::null());
    auto rebuilt = value_with_path_replaced(std::move(child), child_label, segments.subspan(1), std::move(replacement));
    if (!rebuilt) return executor::fail(std::move(rebuilt.error()));
    items[static_cast<std::size_t>(position)] = std::move(*rebuilt);
    return current;
  }
  const std::string& key = first.key;
  if (!current.is_null() && !current.is(ValueKind::Map))
    return executor::fail(label + ": expected a map for '." + key + "', found " + kind_name(current));
  PropMap::Entries entries;
  if (current.is(ValueKind::Map)) entries.assign(current.as_map().begin(), current.as_map().end());
  // A missing key leaves the child null. A following key then starts a new map, so a.b = 1 on {}
  // gives {a: {b: 1}}, while a following index fails because null is not a list.
  Value child = Value::null();
  for (const auto& entry : entries)
    if (entry.first == key) child = entry.second;
  auto rebuilt = value_with_path_replaced(std::move(child), label + "." + key, segments.subspan(1), std::move(replacement));
  if (!rebuilt) return executor::fail(std::move(rebuilt.error()));
  bool replaced = false;
  for (auto& entry : entries) {
    if (entry.first != key) continue;
    entry.second = *rebuilt;
    replaced = true;
  }
  // A new key goes at the end whatever its sort position, so the map is built with from_entries,
  // which is not told that the entries are sorted.
  if (!replaced) entries.emplace_back(key, std::move(*rebuilt));
  return Value::map(PropMap::from_entries(std::move(entries)));
}

}  // namespace tessel::graph::languages::cypher::write
