#include "graph/languages/cypher/executor/statement_clock.hpp"

#include <chrono>

#include "datatypes/local_datetime.hpp"

namespace tessel::graph::languages::cypher::executor {

datatypes::LocalDateTime StatementClock::now_utc() const {
  std::call_once(taken_, [this] {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const auto seconds = nanos / 1'000'000'000 - (nanos % 1'000'000'000 < 0 ? 1 : 0);
    const auto frac = static_cast<std::uint32_t>(nanos - seconds * 1'000'000'000);
    // The system clock stays far inside the calendar range; 1970-01-01 is the reading of a clock that does not.
    reading_ = datatypes::local_datetime_from_epoch_seconds(seconds, frac).value_or(datatypes::LocalDateTime{});
  });
  return reading_;
}

}  // namespace tessel::graph::languages::cypher::executor
