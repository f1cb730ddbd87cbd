#include "graph/engine/valid_at_literal.hpp"

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/value.hpp"
#include "graph/engine/engine.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::engine {
namespace {

std::string conflict_text(std::string_view context) {
  return "the query already has a FOR … context and valid_at= adds another (" + std::string(context) +
         "); a statement takes one context, so drop one of them";
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The literal is written from the parsed instant: "date('YYYY-MM-DD')", or "datetime('...')" for a date-time
// (one with an offset already moved to UTC).
std::string instant_literal(const features::temporal::ValidInstant& instant) {
  if (instant.is_date) return "date('" + datatypes::format_iso_date(instant.at.date) + "')";
  return "datetime('" + datatypes::format_local_datetime(instant.at) + "')";
}

// The statement under `context`, unless it sets a context of its own. The parser refuses a second context, so
// a statement that parses under the added one sets none and only one that does not is asked about; the parse
// of the text as run is kept in the engine's cache for its run, and nothing else is built from it here.
std::expected<std::string, std::string> under_context(Engine& engine, std::string_view statement,
                                                      const std::string& context) {
  std::string prefixed = context + " " + std::string(statement);
  if (!engine.parsed(prefixed) && engine.sets_own_context(statement)) {
    return std::unexpected(conflict_text(context));
  }
  return prefixed;
}

}  // namespace

std::expected<std::string, std::string> valid_at_prefix_statement(Engine& engine, std::string_view statement,
                                                                  const std::optional<std::string>& valid_at) {
  if (!valid_at) return std::string(statement);
  const std::string_view argument = trimmed(*valid_at);
  if (text::ascii_iequals(argument, "all")) return under_context(engine, statement, "FOR VALID_TIME ALL");
  const auto instant = features::temporal::value_to_instant(datatypes::Value::string(*valid_at));
  if (!instant) return std::unexpected("valid_at: " + features::temporal::property_value_kind_error(instant.error()));
  const std::int32_t year = datatypes::date_to_ymd(instant->at.date).year;
  if (year < 0) {
    return std::unexpected("valid_at: year " + std::to_string(year) +
                           " is before year 0, which a FOR VALID_TIME AS OF literal cannot spell");
  }
  if (year > 9999) {
    return std::unexpected("valid_at: year " + std::to_string(year) +
                           " is after year 9999, which a FOR VALID_TIME AS OF literal cannot spell");
  }
  return under_context(engine, statement, "FOR VALID_TIME AS OF " + instant_literal(*instant));
}

}  // namespace tessel::graph::engine
