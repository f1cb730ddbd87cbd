/*
 * Short builders for the dates, local date-times and property maps in the value tests; ymd, and at
 * through it, need a date that exists because the lookup result is dereferenced directly.
 */
#pragma once

#include <limits>

#include "datatypes/value.hpp"

namespace tessel::datatypes::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline Date ymd(int y, unsigned m, unsigned d) { return *date_from_ymd(y, m, d); }

inline LocalDateTime at(int y, unsigned m, unsigned d, unsigned h = 0, unsigned min = 0, unsigned s = 0,
                        std::uint32_t frac = 0) {
  return LocalDateTime{ymd(y, m, d), h * 3600 + min * 60 + s, frac};
}

inline PropMap map_of(PropMap::Entries entries) { return PropMap::from_entries(std::move(entries)); }

}  // namespace tessel::datatypes::testing
