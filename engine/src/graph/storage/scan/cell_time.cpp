/*
 * Converts between microsecond counts and date, second and nanosecond fields; the two directions
 * are inverses for whole microseconds.
 */
#include "graph/storage/scan/cell_time.hpp"

#include "datatypes/civil_date.hpp"

namespace tessel::graph::storage::column_store {

std::optional<datatypes::LocalDateTime> timestamp_from_micros(std::int64_t micros) {
  std::int64_t days = micros / kMicrosPerDay;
  std::int64_t rest = micros % kMicrosPerDay;
  // Division truncates toward zero, so -1 gives day 0, rest -1; this makes it day -1, rest
  // 86,399,999,999, which is 23:59:59.999999.
  if (rest < 0) {
    rest += kMicrosPerDay;
    --days;
  }
  const auto date = datatypes::date_from_days(days);
  if (!date) return std::nullopt;
  return datatypes::LocalDateTime{*date, static_cast<std::uint32_t>(rest / 1'000'000),
                                  static_cast<std::uint32_t>(rest % 1'000'000) * 1000};
}

std::int64_t timestamp_to_micros(const datatypes::LocalDateTime& timestamp) {
  return (static_cast<std::int64_t>(timestamp.date.days) * 86'400 + timestamp.secs) * 1'000'000 +
         timestamp.frac / 1000;
}


}  // namespace tessel::graph::storage::column_store
