/*
 * Gives a default valid time as text; the date is read only for the Date kind, and an unlisted
 * kind yields "today".
 */
#include "graph/schema/graph_config.hpp"

#include "datatypes/civil_date.hpp"

namespace tessel::graph::dir_graph {

std::string valid_time_default_text(const ValidTimeDefault& value) {
  switch (value.kind) {
    case ValidTimeDefault::Kind::Today: return "today";
    case ValidTimeDefault::Kind::All: return "all";
    case ValidTimeDefault::Kind::Date: return datatypes::format_iso_date(value.date);
  }
  return "today";
}

}  // namespace tessel::graph::dir_graph
