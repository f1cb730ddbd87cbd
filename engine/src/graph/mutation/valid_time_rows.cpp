#include "graph/mutation/valid_time_rows.hpp"

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/node_batch_validation.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

std::string_view convention_name(IntervalConvention convention) {
  return convention == IntervalConvention::Closed ? "closed" : "half_open";
}

std::string row_text(std::size_t row) { return "row " + std::to_string(row) + " (0-based) of the load"; }

std::optional<Value> present(std::optional<Value> value) {
  if (!value || value->is_null()) return std::nullopt;
  return std::optional<Value>(std::move(*value));
}

}  // namespace

const ValidTimeDeclarations& graph_valid_time_declarations(const dir_graph::DirGraph&) {
  static const ValidTimeDeclarations kNone;
  return kNone;
}

schema::RecordedDiagnostic empty_interval_rows_diagnostic(const EmptyIntervalSummary& summary) {
  return {schema::DiagnosticGroup::DataQuality, "empty_interval_rows",
          std::to_string(summary.empty_rows) + " of " + std::to_string(summary.rows_checked) +
              " rows written have an empty interval (" + summary.convention +
              ") and are valid at no instant; the first is " + summary.first_row +
              ". They are stored and counted in db.temporal.declarations() as empty_rows."};
}

std::expected<bool, std::string> validate_valid_time_interval(const std::optional<Value>& from,
                                                              const std::optional<Value>& to,
                                                              const ValidTimeDeclaration& declaration) {
  if (!from || !to || from->is_null() || to->is_null()) return false;
  const std::partial_ordering order = datatypes::value_partial_cmp(*from, *to);
  if (order == std::partial_ordering::equivalent) return declaration.convention == IntervalConvention::HalfOpen;
  if (order != std::partial_ordering::greater) return false;
  if (declaration.convention == IntervalConvention::Closed && declaration.empty_when_to_before_from &&
      from->is(ValueKind::DateTime) && to->is(ValueKind::DateTime) && to->as_date().days + 1 == from->as_date().days) {
    return true;
  }
  return std::unexpected("the from bound " + declaration.from_property + " ('" + datatypes::value_to_text(*from) +
                         "') is after the to bound " + declaration.to_property + " ('" +
                         datatypes::value_to_text(*to) + "'), an inverted interval under convention '" +
                         std::string(convention_name(declaration.convention)) + "'");
}

std::expected<std::optional<EmptyIntervalSummary>, std::string> check_valid_time_rows(
    const dir_graph::DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame,
    ConflictHandling mode, const BatchColumns& columns, const ValidTimeDeclarations& declarations) {
  const auto found = declarations.find(node_type);
  if (found == declarations.end()) return std::nullopt;
  const ValidTimeDeclaration& declaration = found->second;
  const bool from_column = frame.column_kind(declaration.from_property).has_value();
  const bool to_column = frame.column_kind(declaration.to_property).has_value();
  if (!from_column && !to_column && !graph.store.has_secondary_labels) return std::nullopt;

  EmptyIntervalSummary summary;
  for (std::size_t row = 0; row < frame.row_count(); ++row) {
    const std::optional<Value> id = columns.usable_id(frame, row);
    if (!id) continue;
    ++summary.rows_checked;
    std::optional<Value> from = present(frame.get(row, declaration.from_property));
    std::optional<Value> to = present(frame.get(row, declaration.to_property));
    const bool at_once = (mode == ConflictHandling::Replace && from_column && to_column) ||
                         ((mode == ConflictHandling::Update || mode == ConflictHandling::Sum) && from && to);
    if (!at_once) {
      const auto existing = id_index_lookup_no_build(graph, node_type, *id);
      if (existing) {
        if (mode == ConflictHandling::Skip || (!from_column && !to_column)) continue;
        // Each bound as the mode leaves it: the stored one where the row gives none (or, under "preserve",
        // wherever the node holds one).
        const auto merged = [&](std::optional<Value> incoming, const std::string& property) -> std::optional<Value> {
          if (mode == ConflictHandling::Replace) return incoming;
          auto stored = schema::read_checked_property(graph, node_type, property, *existing);
          std::optional<Value> held = stored && *stored ? present(std::move(**stored)) : std::nullopt;
          if (mode == ConflictHandling::Preserve) return held ? held : incoming;
          return incoming ? incoming : held;
        };
        from = merged(std::move(from), declaration.from_property);
        to = merged(std::move(to), declaration.to_property);
      }
    }
    auto empty = validate_valid_time_interval(from, to, declaration);
    if (!empty) return std::unexpected(row_text(row) + ", " + empty.error());
    if (!*empty) continue;
    if (summary.empty_rows++ == 0) {
      summary.convention = declaration.convention == IntervalConvention::Closed && declaration.empty_when_to_before_from
                               ? "closed with empty_when 'to_before_from'"
                               : std::string(convention_name(declaration.convention));
      summary.first_row = row_text(row);
    }
  }
  if (summary.empty_rows == 0) return std::nullopt;
  return summary;
}

}  // namespace tessel::graph::mutation
