#pragma once

#include <cstdint>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

// How duration() turns named components into months, days, seconds and nanoseconds. Months and days are never
// folded into seconds; only fractions cascade downwards (a month's fraction as days of 30.436875, a day's as
// seconds, a second's as nanoseconds).
namespace tessel::graph::languages::cypher::executor::scalar_functions {

class DurationAccumulator {
 public:
  // One component under its key (years ... nanoseconds); an integer is exact, a float may carry a fraction.
  Status add_integer(std::string_view key, std::int64_t n);
  Status add_float(std::string_view key, double value);
  // The Duration value, or the overflow text of the component that does not fit.
  EvalResult finish() const;

 private:
  Status add_whole(std::string_view key, std::int64_t n);
  __int128 nanos_ = 0;
  std::int64_t months_ = 0;
  std::int64_t days_ = 0;
  std::int64_t seconds_ = 0;
  double fractional_months_ = 0.0;
  double fractional_days_ = 0.0;
  double fractional_seconds_ = 0.0;
};

// An ISO-8601 duration text (PnYnMnWnDTnHnMnS or PYYYY-MM-DDThh:mm:ss) as a Duration; the text as written is
// quoted by the cannot-parse error, while an accumulator error passes unchanged.
EvalResult parse_duration_text(std::string_view text);

// duration(value): a map of components, a duration text or a duration.
EvalResult duration_of_value(const Value& value);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
