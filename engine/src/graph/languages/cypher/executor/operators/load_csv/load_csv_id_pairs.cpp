#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_pairs.hpp"

#include <algorithm>
#include <cstdint>

#include "datatypes/prop_map.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_lookup.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::NodeIndex;
using executor::Outcome;

namespace {

// The column of the record a condition reads, `r.x` written either way the parser keeps it.
std::optional<std::string> record_column(const LoadCsvClause& source, const PropertyMatcher& condition) {
  if (const auto* column = std::get_if<matcher::EqualsNodeProp>(&condition.v))
    if (column->var == source.variable) return column->prop;
  if (const auto* expression = std::get_if<matcher::EqualsExpr>(&condition.v))
    if (const auto* column = expression->expr->as<expr::PropertyAccess>())
      if (column->variable == source.variable) return column->property;
  return std::nullopt;
}

// At least the bytes the id match reckons the general matcher would hold for `records` (a record's row,
// its map of every header name and the pattern's bindings), so that a batch this reckons far below the byte
// bound is one the id match answers too and whose matched rows pass the bound, however they are sampled:
// every record is counted as large as the largest, and each of its blocks as larger than any its row could
// take (twice the texts, and a generous sum for every fixed part).
bool may_reach_byte_bound(const executor::CypherExecutor& ex, const IdPairShape& shape,
                          const executor::LoadCsvRecords& records, const executor::LoadCsvReader& reader) {
  constexpr std::uint64_t kPerRecord = 8192;
  constexpr std::uint64_t kPerEntry = 4 * sizeof(datatypes::PropMap::Entry) + 4 * sizeof(Value) + 128;
  std::uint64_t names = 0;
  for (const auto& [name, field] : reader.map_fields) names += name.size();
  for (const IdMatchedNode& node : shape.match->nodes) names += node.variable.size();
  const std::uint64_t entries = reader.map_fields.size() + shape.match->nodes.size();
  std::uint64_t largest = 0;
  for (std::size_t r = 0; r < records.size(); ++r) largest = std::max<std::uint64_t>(largest, records.record_bytes(r));
  const std::uint64_t per_record = kPerRecord + entries * kPerEntry + 2 * (names + largest);
  const std::uint64_t passes = shape.match->nodes.size() + 1;
  return records.size() * per_record >= ex.budget.max_materialised_bytes / passes / 4;
}

}  // namespace

std::optional<IdPairShape> id_pair_shape(const LoadCsvClause& source, const IdMatchShape& match) {
  if (!source.with_headers || match.nodes.size() != 2) return std::nullopt;
  IdPairShape shape;
  shape.match = &match;
  for (std::size_t n = 0; n < 2; ++n) {
    auto column = record_column(source, *match.nodes[n].condition);
    if (!column) return std::nullopt;
    shape.columns[n] = std::move(*column);
  }
  return shape;
}

std::optional<Outcome<std::vector<IdPair>>> match_pairs_by_id(const executor::CypherExecutor& ex,
                                                              const IdPairShape& shape,
                                                              const executor::LoadCsvRecords& records,
                                                              const executor::LoadCsvReader& reader,
                                                              parallel::WorkerTeam& team) {
  if (may_reach_byte_bound(ex, shape, records, reader)) return std::nullopt;
  std::array<IdIndexes, 2> indexes;
  for (std::size_t n = 0; n < 2; ++n) {
    auto found = indexes_for(ex, shape.match->nodes[n]);
    // Ids in forms other than plain texts are looked up in every form they take: the road of rows does that.
    if (!found || !hold_only_plain_texts(*found)) return std::nullopt;
    indexes[n] = std::move(*found);
  }
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok)
    return Outcome<std::vector<IdPair>>(executor::fail(std::move(ok.error())));

  // A field the header does not name, one missing from a short record and an empty one are all null in the
  // record's map: nothing equals them, so their record finds no pair.
  std::array<std::optional<std::size_t>, 2> fields;
  for (std::size_t n = 0; n < 2; ++n) fields[n] = executor::load_csv_field_of(reader, shape.columns[n]);
  const std::size_t count = records.size();
  const std::size_t parts = lookup_parts(team, count);
  // Per record its two keys (null for none), then its two nodes; `kept` in bytes, as the parts write their
  // own records' flags side by side.
  std::vector<Value> keys(count * 2);
  std::vector<NodeIndex> found(count * 2, 0);
  std::vector<std::uint8_t> kept(count, 1);
  // Per part: a text whose other forms the indexes may hold, or an id two types hold, sends the batch back.
  std::vector<std::uint8_t> inexact(parts, 0);
  constexpr std::size_t kLookahead = 8;
  run_parts(team, parts, [&](std::size_t part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    for (std::size_t r = begin; r < end; ++r) {
      for (std::size_t n = 0; n < 2; ++n) {
        if (!fields[n] || *fields[n] >= records.field_count(r)) continue;
        const std::string_view text = records.field(r, *fields[n]);
        if (text.empty()) continue;
        // A list's text equals the list it spells, a form the road of rows looks up too.
        if (text.starts_with("[\"")) {
          inexact[part] = 1;
          return;
        }
        keys[r * 2 + n] = Value::string(std::string(text));
      }
    }
    const std::size_t first = begin * 2;
    const std::size_t last = end * 2;
    for (std::size_t slot = first; slot < last; ++slot) {
      if (slot + kLookahead < last && !keys[slot + kLookahead].is_null())
        for (const auto& index : indexes[(slot + kLookahead) % 2]) index->prefetch(keys[slot + kLookahead]);
      const std::size_t r = slot / 2;
      if (!kept[r]) continue;
      if (keys[slot].is_null()) {
        kept[r] = 0;
        continue;
      }
      bool exact = true;
      const auto node = node_under_keys(indexes[slot % 2], std::span<const Value>(&keys[slot], 1), exact);
      if (!exact) {
        inexact[part] = 1;
        return;
      }
      if (!node || !pattern::statement_admits_node(ex, *node)) {
        kept[r] = 0;
        continue;
      }
      found[slot] = *node;
    }
  });
  if (std::any_of(inexact.begin(), inexact.end(), [](std::uint8_t flag) { return flag != 0; })) return std::nullopt;

  std::vector<IdPair> pairs;
  pairs.reserve(count);
  for (std::size_t r = 0; r < count; ++r)
    if (kept[r]) pairs.push_back({found[r * 2], found[r * 2 + 1]});
  if (auto ok = executor::check_row_budget(ex.budget, pairs.size(), 0, "rows", clause_display_label(*shape.match->match));
      !ok)
    return Outcome<std::vector<IdPair>>(executor::fail(std::move(ok.error())));
  return Outcome<std::vector<IdPair>>(std::move(pairs));
}

}  // namespace tessel::graph::languages::cypher::statement
