#pragma once

#include <cstdint>
#include <optional>

#include "datatypes/temporal.hpp"

// Kept with the scans, in the column store's namespace, so that readers of cells name it without the store's
// headers.
namespace tessel::graph::storage::column_store {

inline constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// The timestamp `micros` microseconds after 1970-01-01T00:00:00 (floor division, so negative counts
// land on the day before); none when the date lies outside the calendar's range.
std::optional<datatypes::LocalDateTime> timestamp_from_micros(std::int64_t micros);

// Microseconds since 1970-01-01T00:00:00 of a timestamp whose fraction is a whole number of
// microseconds below one second (the caller checks `timestamp_fits_column`).
std::int64_t timestamp_to_micros(const datatypes::LocalDateTime& timestamp);


}  // namespace tessel::graph::storage::column_store
