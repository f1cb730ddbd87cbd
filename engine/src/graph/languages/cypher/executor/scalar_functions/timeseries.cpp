/*
 * Answers aggregate, listing, lookup and difference queries over a time series stored for a node.
 * A call first resolves its channel argument to views of the stored keys and values, then turns
 * date arguments into positions by binary search, so the keys must be in ascending order. The
 * aggregates share one walk over the selected range and differ in the visitor they pass; the other
 * bodies use the same resolving steps directly. Failures along the way become the call's error,
 * while an absent observation becomes Null. The bodies are reached through a table sorted by name.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_periods.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"
#include "graph/storage/node_view.hpp"

// The readers of node time series. The first argument names a node and a channel as `n.channel`; the others
// are date keys ('2020', '2020-2', '2020-2-15', an integer year, a date or date-time) that select the keys
// of the periods they name. Non-finite values are missing observations: skipped by the aggregates, Null in
// listings and lookups.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;

constexpr std::string_view kRangeArguments = "() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])";

// One node's channel as the functions read it.
struct Channel {
  // The keys and values are parallel: the same index names one observation. Both spans borrow from
  // the series stored in the graph, so a Channel must not be kept across a change to that series.
  std::span<const Date> keys;
  std::span<const double> values;
  std::string_view resolution;
};

// The first date of what the argument names, with how much of it was given; the precision decides
// where the period ends.
struct DateKey {
  Date date;
  DatePrecision precision = DatePrecision::day;
};

// Half-open positions into a channel's keys.
struct KeyRange {
  // The range covers from up to but not including to, so equal positions select nothing.
  std::size_t from = 0;
  std::size_t to = 0;
};

// The expression is inspected, not evaluated: its variable picks the node and its property name
// picks the channel. Evaluating it would read an ordinary property instead.
Outcome<Channel> resolve_channel(const ScalarCall& call, const Expression& first) {
  const auto* access = first.as<expr::PropertyAccess>();
  if (access == nullptr) return fail("ts_*() first argument must be a property access (e.g. n.channel)");
  const std::string& variable = access->variable;
  if (!call.row.node(variable)) return fail("ts_*(): variable '" + variable + "' is not bound to a node");
  const dir_graph::DirGraph* graph = call.ex.graph;
  // A node the statement deleted took its series with it.
  const auto node = expression::live_node_of(call.ex.identity_tracker, call.row, variable);
  const storage::NodeTimeseries* series = nullptr;
  // A missing graph or a node that is no longer live leaves series null and ends in the error
  // below. Past that error both graph and node are known to be set, which the later dereferences
  // rely on.
  if (graph != nullptr && node) {
    const auto found = graph_timeseries(*graph).find(*node);
    if (found != graph_timeseries(*graph).end()) series = &found->second;
  }
  if (series == nullptr) return fail("ts_*(): node '" + variable + "' has no timeseries data");
  const auto channel = series->channels.find(access->property);
  if (channel == series->channels.end()) {
    std::string available;
    // The names are quoted and separated by commas, so channels oil and gas are listed as "oil",
    // "gas".
    for (const auto& [name, values] : series->channels) {
      available += (available.empty() ? "\"" : ", \"") + name + "\"";
    }
    return fail("ts_*(): channel '" + access->property + "' not found on node '" + variable + "'. Available: [" +
                available + "]");
  }
  // The resolution is configured per node type, so the lookup goes from the node's record to its
  // type key, then to the type's name and that name's config.
  const auto view = storage::storage_node_view(graph_backend(*graph), *node);
  if (!view) return fail("ts_*(): node not found in graph");
  const auto type = graph_interner(*graph).try_resolve(view->record->node_type);
  if (!type) return fail("internal error: the type key of node " + std::to_string(*node) + " has no name");
  const auto config = graph_catalogue(*graph).timeseries_configs().find(std::string(*type));
  if (config == graph_catalogue(*graph).timeseries_configs().end()) {
    return fail("ts_*(): no timeseries config for node type '" + std::string(*type) + "'");
  }
  // The store keeps one value per key; a shorter channel is read over its own length only.
  const std::size_t length = std::min(series->keys.size(), channel->second.size());
  return Channel{std::span(series->keys).first(length), std::span(channel->second).first(length),
                 config->second.resolution};
}

// A date argument, or none for Null.
Outcome<std::optional<DateKey>> date_argument(const ScalarCall& call, const Expression& expression) {
  // The error is rewrapped with std::unexpected because this function's Outcome holds a different
  // value type.
  auto value = expression::evaluate_expression(call.ex, expression, call.row);
  if (!value) return std::unexpected(std::move(value.error()));
  switch (value->kind()) {
    case ValueKind::Null: return std::optional<DateKey>();
    case ValueKind::String: {
      auto reading = parse_lenient_date_text(value->as_string());
      if (!reading) return std::unexpected(std::move(reading.error()));
      return std::optional<DateKey>(DateKey{reading->date, reading->precision});
    }
    case ValueKind::Int64: {
      const std::int64_t year = value->as_int64();
      // The range is tested on the 64-bit value before the cast; 4294969316 would otherwise be
      // narrowed to 2020 and pass as a valid year.
      const auto date = year < datatypes::kMinYear || year > datatypes::kMaxYear
                            ? std::nullopt
                            : datatypes::date_from_ymd(static_cast<std::int32_t>(year), 1, 1);
      if (!date) return fail("ts_*() invalid year: " + std::to_string(year));
      // An integer stands for the whole year: 2020 becomes 2020-01-01 with year precision.
      return std::optional<DateKey>(DateKey{*date, DatePrecision::year});
    }
    case ValueKind::DateTime: return std::optional<DateKey>(DateKey{value->as_date(), DatePrecision::day});
    // The time of day is dropped, so a timestamp selects its whole day.
    case ValueKind::Timestamp: return std::optional<DateKey>(DateKey{value->as_timestamp().date, DatePrecision::day});
    // The day is taken from the UTC value, which can differ from the local day: 2020-03-01 00:30
    // at +02:00 selects 2020-02-29.
    case ValueKind::ZonedDateTime: return std::optional<DateKey>(DateKey{value->as_zoned().utc.date, DatePrecision::day});
    default:
      return fail("ts_*() date argument must be a string, integer, date, datetime, or null, got " +
                  datatypes::value_debug(*value));
  }
}

// Gives the position of the first key not before the date, or keys.size() when every key is
// earlier. This suits the inclusive lower end of a range.
std::size_t first_at_or_after(std::span<const Date> keys, Date date) {
  return static_cast<std::size_t>(std::ranges::lower_bound(keys, date) - keys.begin());
}

// Gives the position behind the last key not after the date, or 0 when every key is later. This
// suits the exclusive upper end of a range.
std::size_t after_last_at_or_before(std::span<const Date> keys, Date date) {
  return static_cast<std::size_t>(std::ranges::upper_bound(keys, date) - keys.begin());
}

// The keys the date arguments after the channel select: all without one; one key's period; or from the
// first key at or after the start to the last key within the end key's period. A start past that end
// selects nothing.
Outcome<KeyRange> key_range(const ScalarCall& call, std::span<const Date> keys, std::span<const Expression> bounds) {
  KeyRange range{0, keys.size()};
  if (bounds.empty()) return range;
  auto start = date_argument(call, bounds[0]);
  if (!start) return std::unexpected(std::move(start.error()));
  if (bounds.size() == 1) {
    // A single Null bound selects everything, as if it had been left out.
    if (!*start) return range;
    // With keys 2019-12-01, 2020-01-01, 2020-06-01 and 2021-01-01, the integer 2020 gives from = 1
    // and to = 3, which selects the two keys of that year.
    range.from = first_at_or_after(keys, (*start)->date);
    range.to = after_last_at_or_before(keys, period_end_date((*start)->date, (*start)->precision));
  } else {
    auto end = date_argument(call, bounds[1]);
    if (!end) return std::unexpected(std::move(end.error()));
    // With two bounds a Null leaves its own side open, so a Null start with an end reads from the
    // first key.
    if (*start) range.from = first_at_or_after(keys, (*start)->date);
    if (*end) range.to = after_last_at_or_before(keys, period_end_date((*end)->date, (*end)->precision));
  }
  // A reversed range becomes empty here. With the four keys above, start 2021 and end 2019 give
  // from = 3 and to = 1, and to is raised to 3. Without this, to - from would wrap around when
  // ts_series_body reserves its rows.
  range.to = std::max(range.from, range.to);
  return range;
}

// The first observation inside the window from the key's date truncated to the series resolution to the end
// of the key's own period, when that observation is finite.
std::optional<double> value_in_period(const Channel& channel, const std::optional<DateKey>& key) {
  if (!key) return std::nullopt;
  const Date from = period_start_date(key->date, channel.resolution);
  const Date to = period_end_date(key->date, key->precision);
  const std::size_t at = first_at_or_after(channel.keys, from);
  // The index is tested against the size before the key is read, since a search past the last key
  // returns the size.
  if (at == channel.keys.size() || channel.keys[at] > to) return std::nullopt;
  // Only the first observation in the window counts; when it is not finite, later ones are not
  // tried.
  if (!std::isfinite(channel.values[at])) return std::nullopt;
  return channel.values[at];
}

std::string arguments_text(std::string_view name) { return std::string(name) + std::string(kRangeArguments); }

// The finite values of the channel's selected range, each handed to `visit`.
template <typename Visit>
Status visit_range(const ScalarCall& call, Visit&& visit) {
  // The count is checked before args[0] and subspan(1) are taken, since both need at least one
  // argument.
  if (call.args.empty() || call.args.size() > 3) return fail(arguments_text(call.name));
  auto channel = resolve_channel(call, call.args[0]);
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto range = key_range(call, channel->keys, call.args.subspan(1));
  if (!range) return std::unexpected(std::move(range.error()));
  for (std::size_t i = range->from; i < range->to; ++i) {
    // Filtering here spares the visitors their own test; a single NaN would otherwise turn a whole
    // sum into NaN.
    if (std::isfinite(channel->values[i])) visit(channel->values[i]);
  }
  return {};
}

EvalResult ts_sum_body(const ScalarCall& call) {
  // A range without finite values sums to 0.0, whereas the average and the extremes give Null for
  // it.
  double sum = 0.0;
  if (auto done = visit_range(call, [&](double v) { sum += v; }); !done) return std::unexpected(std::move(done.error()));
  return Value::float64(sum);
}

EvalResult ts_avg_body(const ScalarCall& call) {
  double sum = 0.0;
  std::size_t count = 0;
  auto done = visit_range(call, [&](double v) {
    sum += v;
    ++count;
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // Only finite observations were counted, so 1, NaN and 3 average to 4 / 2 = 2.
  return count == 0 ? Value::null() : Value::float64(sum / static_cast<double>(count));
}

template <bool kLargest>
EvalResult ts_extreme_body(const ScalarCall& call) {
  std::optional<double> best;
  auto done = visit_range(call, [&](double v) {
    // The empty optional makes the first value win whatever its sign; starting from 0 would give a
    // wrong maximum for a series of negative values.
    if (!best || (kLargest ? v > *best : v < *best)) best = v;
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return best ? Value::float64(*best) : Value::null();
}

// Counts finite observations, not keys, so the result can be smaller than the number of rows
// ts_series returns for the same range.
EvalResult ts_count_body(const ScalarCall& call) {
  std::int64_t count = 0;
  if (auto done = visit_range(call, [&](double) { ++count; }); !done) return std::unexpected(std::move(done.error()));
  return Value::int64(count);
}

// Walks the range itself instead of using visit_range, because it needs the keys and must keep a
// row for a missing observation.
EvalResult ts_series_body(const ScalarCall& call) {
  if (call.args.empty() || call.args.size() > 3) return fail(arguments_text(call.name));
  auto channel = resolve_channel(call, call.args[0]);
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto range = key_range(call, channel->keys, call.args.subspan(1));
  if (!range) return std::unexpected(std::move(range.error()));
  Value::List rows;
  rows.reserve(range->to - range->from);
  for (std::size_t i = range->from; i < range->to; ++i) {
    datatypes::PropMap row;
    row.insert("time", Value::string(datatypes::format_iso_date(channel->keys[i])));
    const double v = channel->values[i];
    row.insert("value", std::isfinite(v) ? Value::float64(v) : Value::null());
    rows.push_back(Value::map(std::move(row)));
  }
  return Value::list(std::move(rows));
}

// Returns the first or last finite value, searching from the matching end. A series whose last
// entry is missing therefore gives an earlier value, and one without finite values gives Null.
template <bool kLast>
EvalResult ts_end_body(const ScalarCall& call) {
  if (call.args.size() != 1) {
    return fail(std::string(kLast ? "ts_last" : "ts_first") + "() requires 1 argument: (n.channel)");
  }
  auto channel = resolve_channel(call, call.args[0]);
  if (!channel) return std::unexpected(std::move(channel.error()));
  const auto finite = [](double v) { return std::isfinite(v); };
  if constexpr (kLast) {
    const auto found = std::ranges::find_if(channel->values.rbegin(), channel->values.rend(), finite);
    if (found != channel->values.rend()) return Value::float64(*found);
  } else {
    const auto found = std::ranges::find_if(channel->values, finite);
    if (found != channel->values.end()) return Value::float64(*found);
  }
  return Value::null();
}

EvalResult ts_at_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("ts_at() requires 2 arguments: (n.channel, '2020-2')");
  auto channel = resolve_channel(call, call.args[0]);
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto key = date_argument(call, call.args[1]);
  if (!key) return std::unexpected(std::move(key.error()));
  // A Null key is answered before the precision check, so it never fails for its precision.
  if (!*key) return Value::null();
  // The key's precision is checked against the resolution of the series, and a failed check is
  // returned as the error, not as Null.
  if (auto coarse = ts_key_precision_check((*key)->precision, channel->resolution); !coarse) {
    return std::unexpected(std::move(coarse.error()));
  }
  // The key's date is cut to the start of its period at the series resolution and that one date is
  // looked up. Unlike value_in_period, no window of dates is searched.
  const DateSearch found = sorted_dates_search(channel->keys, period_start_date((*key)->date, channel->resolution));
  if (!found.found || !std::isfinite(channel->values[found.index])) return Value::null();
  return Value::float64(channel->values[found.index]);
}

EvalResult ts_delta_body(const ScalarCall& call) {
  if (call.args.size() != 3) return fail("ts_delta() requires 3 arguments: (n.channel, '2019-12', '2021-1')");
  auto channel = resolve_channel(call, call.args[0]);
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto from = date_argument(call, call.args[1]);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = date_argument(call, call.args[2]);
  if (!to) return std::unexpected(std::move(to.error()));
  // Each key is looked up on its own, and the result is the second value minus the first: 10 at
  // the first key and 7 at the second give -3. The keys need not be in time order.
  const auto before = value_in_period(*channel, *from);
  const auto after = value_in_period(*channel, *to);
  // A difference needs both observations; treating a missing one as 0 would report a change that
  // was not measured.
  if (!before || !after) return Value::null();
  return Value::float64(*after - *before);
}

// A new function goes in at its place by name, and the array size must be raised with it.
constexpr std::array<ScalarFunction, 10> kTimeseriesFunctions{{
    {"ts_at", ts_at_body},
    {"ts_avg", ts_avg_body},
    {"ts_count", ts_count_body},
    {"ts_delta", ts_delta_body},
    {"ts_first", ts_end_body<false>},
    {"ts_last", ts_end_body<true>},
    {"ts_max", ts_extreme_body<true>},
    {"ts_min", ts_extreme_body<false>},
    {"ts_series", ts_series_body},
    {"ts_sum", ts_sum_body},
}};
// An entry out of order stops the build here instead of making a name impossible to find at run
// time.
static_assert(std::ranges::is_sorted(kTimeseriesFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily timeseries_functions() noexcept { return kTimeseriesFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
