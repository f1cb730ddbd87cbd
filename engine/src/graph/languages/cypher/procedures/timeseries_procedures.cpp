/*
 * Declares the shape of a node type's time series and stores observations in them. The set call
 * validates a config and puts it in the graph's catalogue; add requires that config, which
 * supplies the resolution that turns a time into a key date and the channels an entry may name.
 * Add works in two passes: it reads and checks all entries, then journals each touched node's
 * earlier series and writes, so an invalid entry fails the call before a series changes. In a
 * series the keys are sorted dates, and each channel's values run parallel to them, with NaN for a
 * missing one.
 */
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/timeseries_procedures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_periods.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/storage/change_record_list.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::languages::cypher::procedures {
namespace {

using datatypes::Date;
using datatypes::Value;
using embedding_args::call_prefix;
using executor::fail;

constexpr std::string_view kSet = "db.timeseries.set";
constexpr std::string_view kAdd = "db.timeseries.add";
constexpr std::array<std::string_view, 5> kSetKeys{"type", "resolution", "channels", "units", "bin_type"};
constexpr std::array<std::string_view, 2> kAddKeys{"type", "entries"};
constexpr std::array<std::string_view, 3> kEntryKeys{"node", "time", "values"};
// One call's entries are checked and held in memory together before any is written.
constexpr std::size_t kMaxSeriesEntriesPerCall = 1'000'000;

// A missing or null parameter gives an empty list, which unit_map and read_entry take to mean that
// any channel name is allowed. Otherwise the caller's order is kept.
executor::Outcome<std::vector<std::string>> channel_list(const ProcedureArgs& args) {
  std::vector<std::string> channels;
  const Value* value = argument(args, "channels");
  if (value == nullptr || value->is_null()) return channels;
  if (!value->is(datatypes::ValueKind::List)) return fail(call_prefix(kSet) + "'channels' must be a list of strings");
  for (const Value& element : value->as_list()) {
    if (!element.is(datatypes::ValueKind::String)) return fail(call_prefix(kSet) + "'channels' must be a list of strings");
    if (std::ranges::find(channels, element.as_string()) != channels.end())
      return fail(call_prefix(kSet) + "channel '" + element.as_string() + "' is listed twice");
    channels.push_back(element.as_string());
  }
  return channels;
}

using UnitMap = std::map<std::string, std::string, std::less<>>;

// Needs the channel list already read, because a unit may only be given for a declared channel.
// Channels without a unit are accepted.
executor::Outcome<UnitMap> unit_map(const ProcedureArgs& args, const std::vector<std::string>& channels) {
  UnitMap units;
  const Value* value = argument(args, "units");
  if (value == nullptr || value->is_null()) return units;
  if (!value->is(datatypes::ValueKind::Map)) return fail(call_prefix(kSet) + "'units' must be a map of channel to unit text");
  for (const auto& [channel, unit] : value->as_map()) {
    if (!unit.is(datatypes::ValueKind::String))
      return fail(call_prefix(kSet) + "'units' must be a map of channel to unit text");
    // With channels ['open', 'close'], a unit for 'high' is refused; with no channels declared, it
    // is accepted.
    if (!channels.empty() && std::ranges::find(channels, channel) == channels.end())
      return fail(call_prefix(kSet) + "'units' names channel '" + channel + "', which 'channels' does not list");
    units.emplace(channel, unit.as_string());
  }
  return units;
}

// All parameters are validated before the catalogue is touched, so a failed call leaves the
// earlier config in place.
ProcedureRows set_config(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters(kSet, args, kSetKeys); !ok) return fail(std::move(ok.error()));
  auto type = embedding_args::require_string_arg(args, "type", kSet);
  if (!type) return fail(std::move(type.error()));
  if (!graph.has_node_type(*type)) return fail(call_prefix(kSet) + "no node type '" + *type + "' in the graph");
  auto resolution = embedding_args::require_string_arg(args, "resolution", kSet);
  if (!resolution) return fail(std::move(resolution.error()));
  auto channels = channel_list(args);
  if (!channels) return fail(std::move(channels.error()));
  auto units = unit_map(args, *channels);
  if (!units) return fail(std::move(units.error()));
  auto bin_type = embedding_args::optional_string_arg(args, "bin_type", kSet);
  if (!bin_type) return fail(std::move(bin_type.error()));
  // The parsed values are moved only now, after unit_map has finished reading the channel list.
  dir_graph::TimeseriesConfig config;
  config.resolution = std::move(*resolution);
  config.channels = std::move(*channels);
  config.units = std::move(*units);
  config.bin_type = std::move(*bin_type);
  graph.catalogue_for_write().set_timeseries_config(*type, std::move(config));
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "type", Value::string(*type));
  return rows;
}

// An entry's time as the date of the series key it belongs to: the start of its period at the type's
// resolution ('2020-2-15' is the key 2020-02-01 of a monthly series).
executor::Outcome<Date> entry_date(const Value& time, std::string_view resolution, const std::string& label) {
  std::optional<Date> date;
  switch (time.kind()) {
    case datatypes::ValueKind::String: {
      // Text goes through the lenient parser, and its error is prefixed with the entry's label so
      // the caller can find the bad entry in a long list.
      auto reading = executor::scalar_functions::parse_lenient_date_text(time.as_string());
      if (!reading) return fail(call_prefix(kAdd) + label + ": " + reading.error());
      date = reading->date;
      break;
    }
    case datatypes::ValueKind::DateTime: date = time.as_date(); break;
    case datatypes::ValueKind::Timestamp: date = time.as_timestamp().date; break;
    // The UTC date decides the period, not the local one: 2020-03-01T00:30+02:00 is 2020-02-29 in
    // UTC and so falls in February of a monthly series.
    case datatypes::ValueKind::ZonedDateTime: date = time.as_zoned().utc.date; break;
    default:
      return fail(call_prefix(kAdd) + label + " 'time' must be a date text, date or datetime, got " +
                  std::string(datatypes::value_kind_name(time.kind())));
  }
  // Times in one period share a key. At monthly resolution, 2020-02-03 and 2020-02-20 both become
  // 2020-02-01, and the later entry overwrites the channels it names.
  return executor::scalar_functions::period_start_date(*date, resolution);
}

// One entry after checking: the node is resolved, the date is already a series key and the numbers
// are converted, so the write pass has nothing left to reject.
struct Observation {
  std::uint32_t node = 0;
  Date date;
  // Channel -> value; NaN for a Null, which records a missing observation.
  std::map<std::string, double, std::less<>> values;
};

// Turns one entry into an Observation without changing the graph. The position in its error labels
// is zero-based, so the first entry is entries[0].
executor::Outcome<Observation> read_entry(const dir_graph::DirGraph& graph, const Value& entry, std::size_t position,
                                          std::string_view type, const dir_graph::TimeseriesConfig& config) {
  const std::string label = "entries[" + std::to_string(position) + "]";
  if (!entry.is(datatypes::ValueKind::Map)) return fail(call_prefix(kAdd) + label + " must be a map");
  // Unknown keys are rejected before required ones are looked for, so a misspelt 'vaules' is
  // reported as such and not as a missing 'values'.
  for (const auto& [key, value] : entry.as_map()) {
    if (std::ranges::find(kEntryKeys, key) == kEntryKeys.end())
      return fail(call_prefix(kAdd) + label + " has unknown key '" + key + "'. Accepted: node, time, values.");
  }
  Observation out;
  const Value* node = entry.as_map().get("node");
  if (node == nullptr) return fail(call_prefix(kAdd) + label + " requires 'node'");
  auto resolved = embedding_args::resolve_node_of_type(graph, *node, kAdd, label, type);
  if (!resolved) return fail(std::move(resolved.error()));
  out.node = *resolved;
  const Value* time = entry.as_map().get("time");
  if (time == nullptr) return fail(call_prefix(kAdd) + label + " requires 'time'");
  auto date = entry_date(*time, config.resolution, label);
  if (!date) return fail(std::move(date.error()));
  out.date = *date;
  const Value* values = entry.as_map().get("values");
  // An empty map passes. It still adds its date to the series, with every existing channel missing
  // there.
  if (values == nullptr || !values->is(datatypes::ValueKind::Map))
    return fail(call_prefix(kAdd) + label + " requires 'values', a map of channel to number");
  for (const auto& [channel, value] : values->as_map()) {
    if (!config.channels.empty() && std::ranges::find(config.channels, channel) == config.channels.end()) {
      std::string declared;
      for (const std::string& name : config.channels) declared += (declared.empty() ? "" : ", ") + name;
      return fail(call_prefix(kAdd) + label + " names channel '" + channel + "', which type '" + std::string(type) +
                  "' does not declare. Declared: " + declared + ".");
    }
    // Starts as NaN so that a null value falls through the branches below unchanged and is stored
    // as missing.
    double number = std::numeric_limits<double>::quiet_NaN();
    if (value.is(datatypes::ValueKind::Int64)) {
      // Series hold doubles, so integers beyond 2^53 can be rounded: 9007199254740993 becomes
      // 9007199254740992.
      number = static_cast<double>(value.as_int64());
    } else if (value.is(datatypes::ValueKind::Float64)) {
      number = value.as_float64();
    } else if (!value.is_null()) {
      return fail(call_prefix(kAdd) + label + " value of channel '" + channel + "' must be a number or null, got " +
                  std::string(datatypes::value_kind_name(value.kind())));
    }
    out.values.emplace(channel, number);
  }
  return out;
}

// Writes one observation: a new date gets its sorted place (every other channel is missing there), a known
// date has the given channels overwritten; a new channel is missing at every other date.
void write_observation(storage::NodeTimeseries& series, const Observation& observation) {
  // The binary search relies on the keys being sorted, and inserting at the position it finds
  // keeps them so.
  const auto at = std::ranges::lower_bound(series.keys, observation.date);
  // The index is computed before the insert below, which may invalidate the iterator; the same
  // index then serves each channel's vector.
  const auto position = static_cast<std::size_t>(at - series.keys.begin());
  const double missing = std::numeric_limits<double>::quiet_NaN();
  if (at == series.keys.end() || *at != observation.date) {
    series.keys.insert(at, observation.date);
    // Each channel must grow along with the keys or its values would shift against the dates.
    // Adding February to keys January and March turns [1, 3] into [1, NaN, 3].
    for (auto& [name, values] : series.channels) {
      values.insert(values.begin() + static_cast<std::ptrdiff_t>(position), missing);
    }
  }
  for (const auto& [channel, value] : observation.values) {
    auto found = series.channels.find(channel);
    if (found == series.channels.end()) {
      // Sized after the date was inserted, so the new vector matches the keys and the position is
      // in range.
      found = series.channels.emplace(channel, std::vector<double>(series.keys.size(), missing)).first;
    }
    // Only channels named in the entry are set. A null in the entry overwrites an earlier number
    // with NaN, while leaving the channel out keeps that number.
    found->second[position] = value;
  }
}

ProcedureRows add_observations(dir_graph::DirGraph& graph, const ProcedureArgs& args,
                               const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters(kAdd, args, kAddKeys); !ok) return fail(std::move(ok.error()));
  auto type = embedding_args::require_string_arg(args, "type", kAdd);
  if (!type) return fail(std::move(type.error()));
  // The iterator is used while the entries are read, so the catalogue must not change before that
  // loop ends.
  const auto config = graph_catalogue(graph).timeseries_configs().find(*type);
  if (config == graph_catalogue(graph).timeseries_configs().end()) {
    return fail(call_prefix(kAdd) + "no timeseries config for node type '" + *type + "'; declare one with CALL " +
                std::string(kSet) + "({type: '" + *type + "', resolution: 'month'})");
  }
  auto list = embedding_args::require_list_arg(args, "entries", kAdd);
  if (!list) return fail(std::move(list.error()));
  // Checked before the reserve below, so an oversized list does not cause a large allocation.
  if ((*list)->size() > kMaxSeriesEntriesPerCall) {
    return fail(call_prefix(kAdd) + "'entries' holds " + std::to_string((*list)->size()) + " entries, more than the " +
                std::to_string(kMaxSeriesEntriesPerCall) + " one call accepts; split them over several calls");
  }
  std::vector<Observation> observations;
  observations.reserve((*list)->size());
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    auto observation = read_entry(graph, (**list)[i], i, *type, config->second);
    if (!observation) return fail(std::move(observation.error()));
    observations.push_back(std::move(*observation));
  }
  // Each node's series as it was goes into the statement's journal once, so that a failed statement puts it
  // back; a record without a series means the node had none.
  storage::ChangeRecordList* journal = storage::storage_change_records_mut(graph_backend_for_write(graph));
  hashing::FlatHashSet<std::uint32_t> journalled;
  for (const Observation& observation : observations) {
    // Only a node's first entry is journalled. If node 7 appears twice, a copy taken at the second
    // entry would already contain the first write and could not restore the original series.
    if (journal != nullptr && journalled.insert(observation.node).second) {
      const auto found = graph_timeseries(graph).find(observation.node);
      std::shared_ptr<const storage::NodeTimeseries> before;
      // The copy has to be made before write_observation, which changes the stored series in
      // place.
      if (found != graph_timeseries(graph).end())
        before = std::make_shared<const storage::NodeTimeseries>(found->second);
      journal->records.push_back(storage::NodeTimeseriesRemoved{observation.node, std::move(before)});
    }
    write_observation(graph_node_timeseries_for_write(graph, observation.node), observation);
  }
  std::vector<executor::ResultRow> rows(1);
  // Counts entries, not distinct dates: two entries for the same node and period report 2 although
  // they share one key.
  bind_yielded(rows[0], items, "stored", Value::int64(static_cast<std::int64_t>(observations.size())));
  return rows;
}

}  // namespace

bool is_timeseries_procedure(std::string_view name) { return name == kSet || name == kAdd; }

ProcedureRows call_timeseries_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                        const std::vector<YieldItem>& items) {
  // Any name other than the set procedure's is handled as add, so callers must check
  // is_timeseries_procedure first.
  if (name == kSet) return set_config(graph, args, items);
  return add_observations(graph, args, items);
}

}  // namespace tessel::graph::languages::cypher::procedures
