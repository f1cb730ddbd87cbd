#include "graph/engine/valid_at_literal.hpp"

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "graph/features/temporal/valid_interval.hpp"

namespace tessel::graph::engine {

std::optional<std::string> valid_at_instant_literal(std::string_view text) {
  const auto instant = features::temporal::parse_valid_time_text(text);
  if (!instant) return std::nullopt;
  const std::int32_t year = datatypes::date_to_ymd(instant->at.date).year;
  if (year < 0 || year > 9999) return std::nullopt;
  if (instant->is_date) return "date('" + datatypes::format_iso_date(instant->at.date) + "')";
  return "datetime('" + datatypes::format_local_datetime(instant->at) + "')";
}

}  // namespace tessel::graph::engine
