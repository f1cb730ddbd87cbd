/*
 * Turns the map from node slot to time series into postcard bytes and back. Encoding writes a node
 * count and then, per node, its slot, its dates as text and its named channels of doubles;
 * decoding reads the same order through one `Reader`, whose position carries from node to node.
 * Any failure gives up the whole section, so a caller never gets a partly filled map.
 */
#include "graph/io/timeseries_section.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/text_reads.hpp"
#include "codec/postcard/writer.hpp"
#include "graph/io/section_codec.hpp"

namespace tessel::graph::io {
namespace {

using codec::postcard::Reader;
using storage::NodeTimeseries;

// A date text holds at least "Y-M-D"; a value is eight bytes; a channel is a name length and a value count.
constexpr std::size_t kSeriesMinDateBytes = 6;
constexpr std::size_t kSeriesValueBytes = 8;
constexpr std::size_t kSeriesMinChannelBytes = 2;
// A node is its slot, its date count and its channel count.
constexpr std::size_t kSeriesMinNodeBytes = 3;

// Reads one node's dates and channels, leaving `r` at the next node's slot. Errors are plain text
// here; `decode_timeseries_section` wraps them in a `CodecError`.
std::expected<NodeTimeseries, std::string> read_series(Reader& r) {
  NodeTimeseries series;
  POSTCARD_TEXT_READ(dates, r.read_len(kSeriesMinDateBytes));
  series.keys.reserve(dates);
  for (std::size_t i = 0; i < dates; ++i) {
    POSTCARD_TEXT_READ(text, r.read_str());
    const auto date = datatypes::parse_date_dashed(text);
    if (!date) return std::unexpected("invalid date '" + std::string(text) + "'");
    // Strictly ascending: a repeated date fails just as an earlier one does.
    if (!series.keys.empty() && !(series.keys.back() < *date)) {
      return std::unexpected("dates are not in ascending order at '" + std::string(text) + "'");
    }
    series.keys.push_back(*date);
  }
  POSTCARD_TEXT_READ(channels, r.read_len(kSeriesMinChannelBytes));
  for (std::size_t c = 0; c < channels; ++c) {
    POSTCARD_TEXT_READ(name, r.read_str());
    POSTCARD_TEXT_READ(count, r.read_len(kSeriesValueBytes));
    // Value i belongs to date i, so the lengths must match: 3 dates with a channel of 2 values is
    // refused, and a node without dates may only have empty channels.
    if (count != dates) {
      return std::unexpected("channel '" + std::string(name) + "' holds " + std::to_string(count) + " values for " +
                             std::to_string(dates) + " dates");
    }
    std::vector<double> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      POSTCARD_TEXT_READ(value, r.read_f64());
      values.push_back(value);
    }
    // A channel name that comes twice keeps the later values.
    series.channels.insert_or_assign(std::string(name), std::move(values));
  }
  return series;
}

}  // namespace

// Keys and values are written as they stand, so the caller must hold dates strictly ascending and
// channels as long as the dates, or `read_series` refuses the result.
std::vector<std::uint8_t> encode_timeseries_section(const storage::TimeseriesMap& series) {
  std::vector<const storage::TimeseriesMap::value_type*> ordered;
  ordered.reserve(series.size());
  for (const auto& entry : series) ordered.push_back(&entry);
  // Sorting by slot makes the bytes independent of the map's iteration order.
  std::ranges::sort(ordered, {}, [](const auto* entry) { return entry->first; });

  std::vector<std::uint8_t> out;
  codec::postcard::Writer w(out);
  w.write_len(ordered.size());
  std::string date;
  for (const auto* entry : ordered) {
    w.write_varint(entry->first);
    w.write_len(entry->second.keys.size());
    for (const datatypes::Date key : entry->second.keys) {
      // The string is reused for each date, and the next call appends to it.
      date.clear();
      datatypes::append_iso_date(date, key);
      w.write_str(date);
    }
    // The channel map is ordered by name bytes already.
    w.write_len(entry->second.channels.size());
    for (const auto& [name, values] : entry->second.channels) {
      w.write_str(name);
      w.write_len(values.size());
      for (const double value : values) w.write_f64(value);
    }
  }
  return out;
}

std::expected<storage::TimeseriesMap, codec::CodecError> decode_timeseries_section(std::span<const std::uint8_t> payload) {
  const auto failed = [](std::string reason) {
    return std::unexpected(codec::CodecError{codec::codec_failure::Decode{kCodecName, std::move(reason)}});
  };
  Reader r(payload);
  auto nodes = r.read_len(kSeriesMinNodeBytes);
  if (!nodes) return failed(nodes.error().text());
  storage::TimeseriesMap series;
  series.reserve(*nodes);
  for (std::size_t i = 0; i < *nodes; ++i) {
    auto slot = r.read_varint64();
    if (!slot) return failed(slot.error().text());
    // Checked at 64 bits, before the cast to `NodeIndex` below; `kNoIndex` itself is refused too.
    if (*slot >= storage::kNoIndex) return failed("node slot " + std::to_string(*slot) + " is out of range");
    auto read = read_series(r);
    if (!read) return failed(std::move(read.error()));
    // A repeated slot replaces the earlier series, so the map can end up smaller than the
    // announced count.
    series.insert_or_assign(static_cast<storage::NodeIndex>(*slot), std::move(*read));
  }
  // Bytes left after the last announced node are an error of their own kind, carrying how many
  // remain.
  if (!r.at_end()) return std::unexpected(codec::CodecError{codec::codec_failure::TrailingBytes{r.remaining()}});
  return series;
}

}  // namespace tessel::graph::io
