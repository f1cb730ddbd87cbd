#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_match.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_lookup.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::NodeIndex;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// Conditions whose value never fails to come: a literal, a parameter (a missing one matches nothing), or a
// column of the record when the record is a map.
bool answerable_condition(const LoadCsvParts& source, const PropertyMatcher& condition) {
  if (std::holds_alternative<matcher::Equals>(condition.v) || std::holds_alternative<matcher::EqualsParam>(condition.v))
    return true;
  if (!source.with_headers) return false;
  if (const auto* column = std::get_if<matcher::EqualsNodeProp>(&condition.v)) return column->var == source.variable;
  if (const auto* expression = std::get_if<matcher::EqualsExpr>(&condition.v)) {
    const auto* column = expression->expr->as<expr::PropertyAccess>();
    return column != nullptr && column->variable == source.variable;
  }
  return false;
}

std::optional<IdMatchedNode> id_matched_node(const LoadCsvParts& source, const Pattern& pattern) {
  if (pattern.elements.size() != 1) return std::nullopt;
  const auto* node = std::get_if<NodePattern>(&pattern.elements.front().v);
  if (node == nullptr || !node->variable || !node->extra_labels.empty() || node->alt_labels ||
      !node->label_params.empty() || !node->properties || node->properties->size() != 1)
    return std::nullopt;
  const auto& [name, condition] = *node->properties->begin();
  if (name != "id" || *node->variable == source.variable || !answerable_condition(source, condition))
    return std::nullopt;
  return IdMatchedNode{*node->variable, node->node_type, &condition};
}

// Whether the general matcher could run out of its byte bound on this batch: it adds up the estimated bytes
// of its partial matches once per pattern and of its output rows once more, each at most the record's row
// with the pattern's bindings and their bookkeeping. Only a batch far below the bound is answered here, so
// that which bound fails, and with which text, stays the general matcher's.
bool may_reach_byte_bound(const executor::CypherExecutor& ex, const IdMatchShape& shape, const ResultSet& batch) {
  constexpr std::uint64_t kBookkeepingPerNode = 512;
  std::uint64_t per_row = 1024;
  for (const IdMatchedNode& node : shape.nodes) per_row += kBookkeepingPerNode + node.variable.size();
  std::uint64_t total = 0;
  for (const ResultRow& row : batch.rows) total += executor::estimated_row_bytes(row) + per_row;
  const std::uint64_t passes = shape.nodes.size() + 1;
  return total >= ex.budget.max_materialised_bytes / passes / 2;
}

}  // namespace

std::optional<IdMatchShape> id_match_shape(const LoadCsvParts& source, std::span<const PlanStep> clauses,
                                           const executor::CypherExecutor& ex) {
  if (clauses.empty() || ex.budget.max_work_units) return std::nullopt;
  if (!clauses.front().keeps<MatchClause>()) return std::nullopt;
  const MatchParts match = *clauses.front().kept_match();
  if (match.patterns.empty() || match.where != nullptr || !match.path_assignments.empty() ||
      clauses.front().match_hints.narrows_rows())
    return std::nullopt;
  // A WHERE right after the MATCH is tested inside the general matcher, row by row.
  if (clauses.size() > 1 && clauses[1].keeps<WhereClause>()) return std::nullopt;
  IdMatchShape shape;
  shape.match = &clauses.front();
  for (const Pattern& pattern : match.patterns) {
    auto node = id_matched_node(source, pattern);
    if (!node) return std::nullopt;
    // A name bound twice asks for one node under both ids: the general matcher's business.
    for (const IdMatchedNode& earlier : shape.nodes)
      if (earlier.variable == node->variable) return std::nullopt;
    shape.nodes.push_back(std::move(*node));
  }
  return shape;
}

std::optional<Outcome<ResultSet>> match_batch_by_id(const executor::CypherExecutor& ex, const IdMatchShape& shape,
                                                    ResultSet& batch, parallel::WorkerTeam& team) {
  if (may_reach_byte_bound(ex, shape, batch)) return std::nullopt;
  std::vector<IdIndexes> indexes;
  indexes.reserve(shape.nodes.size());
  for (const IdMatchedNode& node : shape.nodes) {
    auto found = indexes_for(ex, node);
    if (!found) return std::nullopt;
    indexes.push_back(std::move(*found));
  }
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return Outcome<ResultSet>(executor::fail(std::move(ok.error())));

  // The records are split into consecutive parts, one worker each; the conditions only read the record and
  // the indexes are not changed while the batch is matched, so the parts share nothing they write. A part
  // reads all of its records' ids before its lookups, so that the table slots of the lookups a few places
  // ahead are fetched while the current one waits on memory. The answer is that of one pass that reads every
  // id of the batch before any lookup: the earliest record whose id fails to come, or needs the general
  // matcher, decides first (the lookups of the other parts are then thrown away); only then does a lookup
  // that needs the general matcher hand the batch over, untouched.
  const std::size_t width = shape.nodes.size();
  const std::size_t rows = batch.rows.size();
  std::vector<std::vector<Value>> keys(rows * width);
  std::vector<bool> plain_texts_only(width, true);
  for (std::size_t n = 0; n < width; ++n) plain_texts_only[n] = hold_only_plain_texts(indexes[n]);
  const std::size_t parts = lookup_parts(team, rows);
  // Per part: the first record whose id stops the batch (with its failure, or none when it needs the general
  // matcher), and whether a lookup needs the general matcher.
  struct PartEnd {
    std::size_t stop_row = SIZE_MAX;
    std::optional<executor::Failure> failure;
    bool inexact_lookup = false;
  };
  std::vector<PartEnd> ends(parts);
  constexpr std::size_t kLookahead = 8;
  std::vector<NodeIndex> found(rows * width, 0);
  // Bytes, not bits: the parts write their own records' flags side by side.
  std::vector<std::uint8_t> kept(rows, 1);
  run_parts(team, parts, [&](std::size_t part) {
    PartEnd& end_of_part = ends[part];
    const std::size_t begin = rows * part / parts;
    const std::size_t end = rows * (part + 1) / parts;
    pattern::PatternMatcher context;
    context.ex = &ex;
    for (std::size_t r = begin; r < end; ++r) {
      context.row = &batch.rows[r];
      for (std::size_t n = 0; n < width; ++n) {
        auto wanted = pattern::condition_value(context, *shape.nodes[n].condition);
        if (!wanted) {
          end_of_part.stop_row = r;
          end_of_part.failure = std::move(wanted.error());
          return;
        }
        bool exact = true;
        keys[r * width + n] = lookup_keys(*wanted, plain_texts_only[n], exact);
        if (!exact) {
          end_of_part.stop_row = r;
          return;
        }
      }
    }
    const std::size_t first = begin * width;
    const std::size_t last = end * width;
    for (std::size_t slot = first; slot < last; ++slot) {
      if (slot + kLookahead < last)
        for (const auto& index : indexes[(slot + kLookahead) % width])
          for (const Value& key : keys[slot + kLookahead]) index->prefetch(key);
      const std::size_t r = slot / width;
      if (!kept[r]) continue;
      bool exact = true;
      const auto node = node_under_keys(indexes[slot % width], keys[slot], exact);
      if (!exact) {
        end_of_part.inexact_lookup = true;
        return;
      }
      if (!node || !pattern::statement_admits_node(ex, *node)) {
        kept[r] = 0;
        continue;
      }
      found[slot] = *node;
    }
  });
  for (PartEnd& end_of_part : ends) {
    if (end_of_part.stop_row == SIZE_MAX) continue;
    if (end_of_part.failure) return Outcome<ResultSet>(executor::fail(std::move(*end_of_part.failure)));
    return std::nullopt;
  }
  if (std::any_of(ends.begin(), ends.end(), [](const PartEnd& e) { return e.inexact_lookup; })) return std::nullopt;

  ResultSet out;
  out.columns = std::move(batch.columns);
  out.rows.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    if (!kept[r]) continue;
    ResultRow& row = out.rows.emplace_back(std::move(batch.rows[r]));
    for (std::size_t n = 0; n < width; ++n) row.bind_node(shape.nodes[n].variable, found[r * width + n]);
  }
  batch.rows.clear();
  const std::string label = clause_display_label(*shape.match);
  if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 0, "rows", label); !ok)
    return Outcome<ResultSet>(executor::fail(std::move(ok.error())));
  if (auto ok = executor::check_materialised_bytes(ex.budget, executor::estimated_rows_bytes(out.rows), label); !ok)
    return Outcome<ResultSet>(executor::fail(std::move(ok.error())));
  return Outcome<ResultSet>(std::move(out));
}

}  // namespace tessel::graph::languages::cypher::statement
