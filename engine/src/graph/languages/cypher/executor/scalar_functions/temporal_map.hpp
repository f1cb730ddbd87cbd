#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// The map form of the five temporal constructors (date({year: 2024, week: 10}), datetime({datetime: d,
// timezone: 'Europe/Paris'}), ...) and the zone a zoned result is placed in.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

enum class TemporalKind { date, localtime, time, localdatetime, datetime };

std::string_view temporal_kind_name(TemporalKind kind);

// Where a zoned result lives: a fixed offset, or a named zone with an optional preferred offset that picks
// between the two readings of a repeated wall time.
struct NamedZone {
  datatypes::ZoneId zone;
  std::optional<std::int32_t> preferred_offset;
};
using ZoneSpec = std::variant<std::int32_t, NamedZone>;

// A zone text as a fixed offset or a named zone; errors quote the calling function.
Outcome<ZoneSpec> resolve_time_zone(std::string_view function, std::string_view zone);

// The instant of a wall time placed in a zone, or "datetime(): the instant is out of range".
Outcome<datatypes::ZonedDateTime> zoned_from_local(const datatypes::LocalDateTime& local, const ZoneSpec& zone);

EvalResult temporal_from_map(TemporalKind kind, const datatypes::PropMap& map);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
