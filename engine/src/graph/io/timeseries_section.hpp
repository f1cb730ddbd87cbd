#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "codec/codec_error.hpp"
#include "graph/storage/node_timeseries.hpp"

// The saved form of the nodes' time series (the "timeseries" section of a .tsl file): the node count, then per
// node in ascending slot order its slot, its dates as "YYYY-MM-DD" texts and its channels in ascending
// bytewise name order, each a name and its values as f64. Counts and lengths are varints.
namespace tessel::graph::io {

std::vector<std::uint8_t> encode_timeseries_section(const storage::TimeseriesMap& series);

// The series of a payload. Every count is checked against the bytes left before anything is reserved. A
// date that is not a calendar date, dates out of ascending order, a channel whose value count differs from
// the date count (the readers index values by date position), a slot beyond 32 bits and bytes after the
// last node are refused; a repeated slot or channel name replaces the one read before it.
std::expected<storage::TimeseriesMap, codec::CodecError> decode_timeseries_section(std::span<const std::uint8_t> payload);

}  // namespace tessel::graph::io
