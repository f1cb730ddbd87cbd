#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_pairs.hpp"

#include <algorithm>
#include <cstdint>

#include "datatypes/prop_map.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/dir_graph/text_id_base.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_lookup.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::NodeIndex;
using executor::Outcome;

namespace {

// The column of the record a condition reads, `r.x` written either way the parser keeps it.
std::optional<std::string> record_column(const LoadCsvParts& source, const PropertyMatcher& condition) {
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

std::optional<IdPairShape> id_pair_shape(const LoadCsvParts& source, const IdMatchShape& match) {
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

std::optional<IdPairIndexes> id_pair_indexes(const executor::CypherExecutor& ex, const IdPairShape& shape,
                                             parallel::WorkerTeam& team) {
  IdPairIndexes indexes;
  for (std::size_t n = 0; n < 2; ++n) {
    auto found = indexes_for(ex, shape.match->nodes[n]);
    // Ids in forms other than plain texts are looked up in every form they take: the road of rows does that.
    if (!found || !hold_only_plain_texts(*found)) return std::nullopt;
    indexes.sides[n] = std::move(*found);
  }
  for (std::size_t n = 0; n < 2; ++n) {
    if (n == 1 && indexes.sides[1] == indexes.sides[0]) {
      indexes.unions[1] = indexes.unions[0];
      continue;
    }
    // Held for the whole statement, beside its batches: within what a statement may hold.
    indexes.unions[n] = union_of_bases(indexes.sides[n], ex.budget.max_materialised_bytes, team);
  }
  return indexes;
}

IdPairLookup match_pairs_by_id(const executor::CypherExecutor& ex, const IdPairShape& shape,
                               const IdPairIndexes& indexes, const executor::LoadCsvRecords& records,
                               const executor::LoadCsvReader& reader, parallel::WorkerTeam& team) {
  if (may_reach_byte_bound(ex, shape, records, reader)) return std::nullopt;
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok)
    return Outcome<std::vector<IdPair>>(executor::fail(std::move(ok.error())));

  // A field the header does not name, one missing from a short record and an empty one are all null in the
  // record's map: nothing equals them, so their record finds no pair.
  std::array<std::optional<std::size_t>, 2> fields;
  for (std::size_t n = 0; n < 2; ++n) fields[n] = executor::load_csv_field_of(reader, shape.columns[n]);
  const std::size_t count = records.size();
  const std::size_t parts = lookup_parts(team, count);
  // Per record its two nodes; `kept` in bytes, as the parts write their own records' flags side by side.
  std::vector<NodeIndex> found(count * 2, 0);
  std::vector<std::uint8_t> kept(count, 1);
  // Per part: a text whose other forms the indexes may hold, or an id two types hold, sends the batch back.
  std::vector<std::uint8_t> inexact(parts, 0);
  run_parts(team, parts, [&](std::size_t part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    // Each side's texts, record by record (an empty text for none), looked up in every index of its side in
    // one run; `hits` counts the indexes that hold a slot's text, `node` is the last one's node.
    std::array<std::vector<std::string_view>, 2> texts;
    std::vector<std::uint8_t> hits((end - begin) * 2, 0);
    std::vector<std::uint8_t> side_hits(end - begin);
    std::vector<std::optional<NodeIndex>> nodes(end - begin);
    for (std::size_t n = 0; n < 2; ++n) {
      texts[n].assign(end - begin, std::string_view());
      for (std::size_t r = begin; r < end; ++r) {
        if (!fields[n] || *fields[n] >= records.field_count(r)) continue;
        const std::string_view text = records.field(r, *fields[n]);
        // A list's text equals the list it spells, a form the road of rows looks up too.
        if (text.starts_with("[\"")) {
          inexact[part] = 1;
          return;
        }
        texts[n][r - begin] = text;
      }
    }
    for (std::size_t n = 0; n < 2; ++n) {
      if (indexes.unions[n] != nullptr) indexes.unions[n]->find_each(texts[n], side_hits, nodes);
      else find_texts_in_all(indexes.sides[n], texts[n], side_hits, nodes);
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i] || texts[n][i].empty()) continue;
        hits[i * 2 + n] = side_hits[i];
        found[(begin + i) * 2 + n] = *nodes[i];
      }
    }
    // The slots in record order, as one lookup after another would decide them: a record ends at its first
    // slot that finds no node, and an id two types hold sends the batch back only where it is reached.
    for (std::size_t slot = begin * 2; slot < end * 2; ++slot) {
      const std::size_t r = slot / 2;
      if (!kept[r]) continue;
      const std::size_t at = slot - begin * 2;
      if (texts[slot % 2][r - begin].empty() || hits[at] == 0) {
        kept[r] = 0;
        continue;
      }
      if (hits[at] > 1) {
        inexact[part] = 1;
        return;
      }
      if (!pattern::statement_admits_node(ex, found[slot])) kept[r] = 0;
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
