/*
 * Turns the property expressions of a pattern into column reads and evaluates them against records
 * as read. record_property_readings first reduces each expression to a column and an optional
 * conversion name, and gives up on the whole list at the first that fits neither form.
 * RecordPropertyValues then resolves columns and function bodies once against one reader's header,
 * so that value does no name lookup per record. The evaluator points into the readings it was
 * built from, so they must outlive it unchanged.
 */
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_record_properties.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;

namespace {

// The conversions a record's text is put through; each body reads its one argument's value and nothing else
// of the call, the row or the graph, and makes a text, a number, a boolean or null of a text or null.
constexpr std::array<std::string_view, 5> kConversions{"toboolean", "tofloat", "toint", "tointeger", "tostring"};

std::optional<std::string> field_of(const LoadCsvParts& source, const Expression& expression) {
  const auto* access = expression.as<expr::PropertyAccess>();
  if (access == nullptr || access->variable != source.variable) return std::nullopt;
  return access->property;
}

std::optional<RecordPropertyReading> reading_of(const executor::CypherExecutor& ex, const LoadCsvParts& source,
                                                const Expression& expression) {
  if (auto column = field_of(source, expression)) return RecordPropertyReading{std::move(*column), {}};
  const auto* call = expression.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || call->args.size() != 1 || ex.functions == nullptr) return std::nullopt;
  std::string lowered = call->name;
  // Function names match in any ASCII case: `toInteger` becomes `tointeger`, the spelling used for
  // kConversions, the function table and the body's call alike.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), text::ascii_lower);
  if (std::find(kConversions.begin(), kConversions.end(), lowered) == kConversions.end() ||
      ex.functions->find(lowered) == nullptr)
    return std::nullopt;
  // Only a bare column may be the argument: `toInteger(r.y)` gives {y, tointeger}, while
  // `toInteger(toString(r.y))` gives none.
  auto column = field_of(source, call->args.front());
  if (!column) return std::nullopt;
  return RecordPropertyReading{std::move(*column), std::move(lowered)};
}

}  // namespace

std::optional<std::vector<RecordPropertyReading>> record_property_readings(const executor::CypherExecutor& ex,
                                                                           const LoadCsvParts& source,
                                                                           const PropertyList& properties) {
  if (!source.with_headers) return std::nullopt;
  std::vector<RecordPropertyReading> readings;
  readings.reserve(properties.size());
  for (const auto& [name, expression] : properties) {
    auto reading = reading_of(ex, source, expression);
    // Skipping an expression instead would shift the later readings away from the positions of
    // their properties.
    if (!reading) return std::nullopt;
    readings.push_back(std::move(*reading));
  }
  return readings;
}

RecordPropertyValues::RecordPropertyValues(const executor::CypherExecutor& ex, const LoadCsvParts& source,
                                           const std::vector<RecordPropertyReading>& readings,
                                           const executor::LoadCsvReader& reader)
    : ex_(ex), variable_(source.variable) {
  bound_.reserve(readings.size());
  for (const RecordPropertyReading& reading : readings) {
    // Takes the address of the caller's string, which is why the loop variable must stay a
    // reference.
    Bound bound{executor::load_csv_field_of(reader, reading.column), &reading.conversion, nullptr};
    if (!reading.conversion.empty()) bound.body = ex.functions->find(reading.conversion);
    bound_.push_back(bound);
  }
  argument_.emplace_back(expr::Variable{variable_});
}

executor::EvalResult RecordPropertyValues::value(const executor::LoadCsvRecords& records, std::size_t record,
                                                 std::size_t at) {
  const Bound& bound = bound_[at];
  Value field = Value::null();
  // The header may name a field that a short record lacks, so the count is checked per record.
  if (bound.field && *bound.field < records.field_count(record)) {
    const std::string_view text = records.field(record, *bound.field);
    if (!text.empty()) field = Value::string(std::string(text));
  }
  if (bound.body == nullptr) return field;
  // `argument_` names the record variable, so the field must be bound under it before the body
  // runs; a null is bound too.
  argument_row_.bind_value(variable_, std::move(field));
  return bound.body(executor::expression::ScalarCall{ex_, *bound.conversion, argument_, argument_row_});
}

void RecordPropertyValues::values_of(const executor::LoadCsvRecords& records, std::vector<executor::EvalResult>& out) {
  out.clear();
  out.reserve(records.size() * bound_.size());
  // Property p of record r lands at r * bound_.size() + p: with 3 properties, property 1 of record
  // 2 is at 7. A failed conversion keeps its slot and stops nothing.
  for (std::size_t record = 0; record < records.size(); ++record)
    for (std::size_t at = 0; at < bound_.size(); ++at) out.push_back(value(records, record, at));
}

}  // namespace tessel::graph::languages::cypher::statement
