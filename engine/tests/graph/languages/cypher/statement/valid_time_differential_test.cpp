#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "datatypes/local_datetime.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "seeded_graph_suite.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_count_guarded.hpp"
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "support/valid_time_declarations.hpp"

// A statement run as of an instant must give exactly the rows of the same statement run without the context
// and with the validity of every node and relationship it binds written out by hand in WHERE. Random graphs
// (fixed seeds) declare half-open bounds on Function nodes and CALLS relationships and closed bounds on File
// nodes, with open ends, empty and inverted intervals, self-loops and parallel relationships; DEFINES and
// IMPORTS are undeclared. Files are rectangles and functions points on a small grid. The statements reach node
// scans, hops, undirected and variable-length walks, the fused counts, the fused aggregates, the containment join
// and the valid-at join, each run with everything on, with the endpoint index off and with each fusion off.
// Graphs of their own mix date, local and zoned date-time bounds and are asked at dates and date-times.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

struct ValidTimeGraphShape {
  std::uint64_t seed = 0;
  std::size_t functions = 0;
  std::size_t calls = 0;
};

// A bound drawn around the instants the tests ask for (2019 to 2021), absent one time in three.
Value bound(Draw& draw) {
  if (draw.one_in(3)) return Value::null();
  return date(2018 + static_cast<std::int32_t>(draw.below(5)), 1 + static_cast<std::uint32_t>(draw.below(12)), 1);
}

// A rectangle on a 0..10 grid, none one time in five.
Value random_rectangle(Draw& draw) {
  if (draw.one_in(5)) return Value::null();
  const auto at = [](std::uint64_t x, std::uint64_t y) { return std::to_string(x) + " " + std::to_string(y); };
  const std::uint64_t x = draw.below(6), y = draw.below(6), w = 2 + draw.below(4), h = 2 + draw.below(4);
  return Value::string("POLYGON((" + at(x, y) + "," + at(x + w, y) + "," + at(x + w, y + h) + "," + at(x, y + h) + "," +
                       at(x, y) + "))");
}

// Half units over the grid, so that points fall inside, on edges and outside; none one time in eight.
Value random_coordinate(Draw& draw) {
  if (draw.one_in(8)) return Value::null();
  return Value::float64(static_cast<double>(draw.below(23)) / 2.0);
}

// A bound of the graphs where dates meet date-times: a date, a local date-time or a zoned date-time on the
// first day of a few months of 2019 to 2021 (so that date-times fall inside the days that date bounds and the
// instants name), at midnight, in the morning, at noon or late in the evening; absent one time in three.
Value mixed_bound(Draw& draw) {
  using features::temporal::testing::at;
  if (draw.one_in(3)) return Value::null();
  static constexpr std::uint32_t kMonths[] = {1, 3, 6, 7};
  const auto year = 2019 + static_cast<std::int32_t>(draw.below(3));
  const auto month = kMonths[draw.below(4)];
  static constexpr std::uint32_t kHours[] = {0, 0, 6, 12, 23};
  const datatypes::LocalDateTime wall = at(year, month, 1, kHours[draw.below(5)], 30 * static_cast<std::uint32_t>(draw.below(2)));
  switch (draw.below(3)) {
    case 0: return date(year, month, 1);
    case 1: return Value::timestamp(wall);
    default: {
      static constexpr std::int32_t kOffsets[] = {-5 * 3600, 0, 2 * 3600};
      const std::int32_t offset = kOffsets[draw.below(3)];
      return Value::zoned(datatypes::ZonedDateTime{*datatypes::shift_seconds(wall, -offset), datatypes::ZoneId{}, offset});
    }
  }
}

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// The first microsecond of an instant (its day's first for a date), as microseconds since the epoch read as UTC.
std::int64_t first_micro(const Value& v) {
  if (v.is(datatypes::ValueKind::DateTime)) return static_cast<std::int64_t>(v.as_date().days) * kMicrosPerDay;
  const datatypes::LocalDateTime& t =
      v.is(datatypes::ValueKind::ZonedDateTime) ? v.as_zoned().utc : v.as_timestamp();
  return datatypes::epoch_seconds(t) * 1'000'000 + t.frac / 1000;
}

// The last microsecond an instant covers: a date covers its whole day, a date-time is one point.
std::int64_t last_micro(const Value& v) {
  return first_micro(v) + (v.is(datatypes::ValueKind::DateTime) ? kMicrosPerDay - 1 : 0);
}

// A bound's microsecond form: a from bound at its first microsecond; a to bound at its last under closed (a date
// to bound covers its day) and its first under half-open; none for an open side.
Value bound_micros(const Value& bound, bool to, bool closed) {
  if (bound.is_null()) return Value::null();
  return Value::int64(to && closed ? last_micro(bound) : first_micro(bound));
}

// The bounds of a row with, where dates meet date-times, their microsecond forms beside them.
void push_bounds(std::vector<Value>& row, Value from, Value to, bool closed, bool mixed) {
  const Value from_micros = bound_micros(from, false, closed), to_micros = bound_micros(to, true, closed);
  row.push_back(std::move(from));
  row.push_back(std::move(to));
  if (!mixed) return;
  row.push_back(from_micros);
  row.push_back(to_micros);
}

// The graph of `shape`: bounds that are all dates, or (`mixed`) dates, local and zoned date-times side by side.
// A mixed graph writes one node a batch, so that each row keeps the kinds of its own bounds.
dir_graph::SharedGraph valid_time_graph(const ValidTimeGraphShape& shape, bool mixed) {
  Draw draw(shape.seed);
  // The shapes and points come from their own draws, so the rest of the graph does not depend on them.
  Draw places(shape.seed + 1000);
  const auto draw_bound = [&] { return mixed ? mixed_bound(draw) : bound(draw); };
  const auto with_micros = [&](std::vector<std::string> names, const char* from, const char* to) {
    if (!mixed) return names;
    names.insert(names.begin() + 4, {std::string(from) + "_us", std::string(to) + "_us"});
    return names;
  };
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const auto load = [&](const std::vector<std::string>& names, std::vector<std::vector<Value>> rows, const char* type) {
    std::vector<std::vector<std::vector<Value>>> batches;
    if (mixed) {
      for (auto& row : rows) batches.push_back({std::move(row)});
    } else {
      batches.push_back(std::move(rows));
    }
    for (auto& batch : batches) {
      auto added = mutation::add_nodes_batch(graph, frame_of(names, std::move(batch)), type, "id", "name", std::nullopt);
      if (!added) throw std::runtime_error(added.error());
    }
  };
  std::vector<std::vector<Value>> functions;
  for (std::size_t i = 0; i < shape.functions; ++i) {
    std::vector<Value> row{Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(draw.below(3)))};
    Value from = draw_bound();
    push_bounds(row, std::move(from), draw_bound(), false, mixed);
    row.push_back(random_coordinate(places));
    row.push_back(random_coordinate(places));
    functions.push_back(std::move(row));
  }
  load(with_micros({"id", "name", "vf", "vt", "lat", "lon"}, "vf", "vt"), std::move(functions), "Function");
  // The mixed graphs hold more files, so that closed bounds meet the date-time instants often enough.
  const std::size_t file_count = mixed ? 8 : 4;
  std::vector<std::vector<Value>> files;
  for (std::size_t i = 0; i < file_count; ++i) {
    std::vector<Value> row{Value::string("file:" + std::to_string(i)), Value::string("f" + std::to_string(i))};
    Value from = draw_bound();
    push_bounds(row, std::move(from), draw_bound(), true, mixed);
    row.push_back(random_rectangle(places));
    files.push_back(std::move(row));
  }
  load(with_micros({"id", "name", "opened", "closed", "wkt"}, "opened", "closed"), std::move(files), "File");
  const auto fn = [&](std::size_t i) { return node_of(graph, "Function", "fn:" + std::to_string(i)); };
  const auto file = [&](std::size_t i) { return node_of(graph, "File", "file:" + std::to_string(i)); };
  for (std::size_t c = 0; c < shape.calls; ++c) {
    const std::size_t from = draw.below(shape.functions);
    const std::size_t to = draw.one_in(8) ? from : draw.below(shape.functions);
    Value since = draw_bound();
    Value until = draw_bound();
    std::vector<std::pair<std::string, Value>> properties;
    if (mixed) {
      properties.emplace_back("since_us", bound_micros(since, false, false));
      properties.emplace_back("until_us", bound_micros(until, true, false));
    }
    properties.emplace_back("since", std::move(since));
    properties.emplace_back("until", std::move(until));
    add_edge(graph, fn(from), fn(to), "CALLS", std::move(properties));
  }
  for (std::size_t i = 0; i < shape.functions; ++i)
    if (!draw.one_in(4)) add_edge(graph, file(draw.below(file_count)), fn(i), "DEFINES");
  // From their own draws, so the rest of the graph does not depend on them.
  Draw imports(shape.seed + 2000);
  for (std::size_t i = 0; i < file_count; ++i) add_edge(graph, file(i), file(imports.below(file_count)), "IMPORTS");
  declare_spatial_labels(graph, {"File"}, {"Function"});
  declare_node_valid_time(graph, "Function",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_node_valid_time(graph, "File",
                          TemporalConfig{"opened", "closed", ValidityConvention::Closed, std::nullopt, std::nullopt});
  declare_relationship_valid_time(
      graph, "CALLS", TemporalConfig{"since", "until", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return graph_handle;
}

dir_graph::SharedGraph random_valid_time_graph(const ValidTimeGraphShape& shape) { return valid_time_graph(shape, false); }
dir_graph::SharedGraph random_mixed_valid_time_graph(const ValidTimeGraphShape& shape) { return valid_time_graph(shape, true); }

// How the validity of a row is written out by hand. Where every bound and instant is a date, the bounds are
// compared with the instant itself. Where dates meet date-times, Cypher's comparison of the two kinds is not the
// validity rule, so each bound is compared through the microsecond form stored beside it (`<bound>_us`) and an
// instant through the first and the last microsecond it covers (`<instant>_lo`, `<instant>_hi`: a date instant
// is its whole day); an interval that is empty at full precision is then said to be valid nowhere in so many words.
struct Writing {
  bool micros = false;

  std::string bound(const std::string& v, const char* name) const { return v + "." + name + (micros ? "_us" : ""); }
  std::string low(const std::string& at) const { return micros ? at + "_lo" : at; }
  std::string high(const std::string& at) const { return micros ? at + "_hi" : at; }
  // Begun by `hi` and not ended before `lo` (at `lo` still, when closed); not empty when `nonempty` or micros.
  std::string interval(const std::string& v, const char* from, const char* to, bool closed, const std::string& lo,
                       const std::string& hi, bool nonempty) const {
    const std::string f = bound(v, from), t = bound(v, to), order = closed ? " <= " : " < ";
    std::string out = "(" + f + " IS NULL OR " + f + " <= " + hi + ") AND (" + t + " IS NULL OR " + lo + order + t + ")";
    if (nonempty || micros) out += " AND (" + f + " IS NULL OR " + t + " IS NULL OR " + f + order + t + ")";
    return out;
  }

  // The validity of one variable: half-open for Function and CALLS, closed for File.
  std::string function_valid_at(const std::string& v, const std::string& at) const {
    return interval(v, "vf", "vt", false, low(at), high(at), false);
  }
  std::string file_valid_at(const std::string& v, const std::string& at) const {
    return interval(v, "opened", "closed", true, low(at), high(at), false);
  }
  std::string function_valid(const std::string& v) const { return function_valid_at(v, "$t"); }
  std::string file_valid(const std::string& v) const { return file_valid_at(v, "$t"); }
  std::string node_valid(const std::string& v) const {
    return "(NOT " + v + ":Function OR (" + function_valid(v) + ")) AND (NOT " + v + ":File OR (" + file_valid(v) +
           "))";
  }
  std::string calls_valid(const std::string& r) const {
    return interval(r, "since", "until", false, low("$t"), high("$t"), false);
  }
  std::string any_valid(const std::string& r) const { return "(type(" + r + ") <> 'CALLS' OR (" + calls_valid(r) + "))"; }

  // valid_during written out: not empty, begun by $b, not ended before $a.
  std::string function_during(const std::string& v) const {
    return interval(v, "vf", "vt", false, low("$a"), high("$b"), true);
  }
  std::string file_during(const std::string& v) const {
    return interval(v, "opened", "closed", true, low("$a"), high("$b"), true);
  }
  std::string calls_during(const std::string& r) const {
    return interval(r, "since", "until", false, low("$a"), high("$b"), true);
  }

  // Each instant of $instants as `t`, with its span where the span is compared.
  std::string unwind_instants() const {
    return micros ? "UNWIND $spans AS s WITH s.at AS t, s.lo AS t_lo, s.hi AS t_hi" : "UNWIND $instants AS t";
  }
};

const Writing kByBounds{false};
const Writing kByMicros{true};

struct DifferentialCase {
  std::string label;
  std::string as_of;     // run under FOR VALID_TIME AS OF $t
  std::string by_hand;   // run under FOR VALID_TIME ALL
  bool ordered = false;
};

void PrintTo(const DifferentialCase& c, std::ostream* out) { *out << c.as_of; }

const std::vector<ValidTimeGraphShape> kValidTimeShapes = {
    {11, 8, 20}, {12, 15, 45}, {13, 25, 30}, {14, 6, 40}, {15, 30, 90}};
// Before every bound, on bounds (first days of months), between them, and after every bound.
const std::vector<Value> kInstants = {date(2017, 6, 15), date(2018, 1, 1),  date(2018, 7, 14), date(2019, 3, 1),
                                      date(2019, 12, 31), date(2020, 1, 1), date(2020, 6, 1),  date(2021, 2, 28),
                                      date(2021, 7, 1),  date(2022, 12, 1), date(2023, 1, 1)};

// Where dates meet date-times: graphs of their own, and dates beside local and zoned date-times at midnight
// (the first microsecond of a day that date bounds name), inside such a day, at the edges of days, and zoned
// ones whose UTC day is not their local day.
const std::vector<ValidTimeGraphShape> kMixedShapes = {{31, 12, 30}, {32, 20, 50}, {33, 30, 90}};
const std::vector<Value> kMixedInstants = [] {
  using features::temporal::testing::at;
  const auto zoned = [](datatypes::LocalDateTime wall, std::int32_t offset) {
    return Value::zoned(datatypes::ZonedDateTime{*datatypes::shift_seconds(wall, -offset), datatypes::ZoneId{}, offset});
  };
  datatypes::LocalDateTime last_microsecond = at(2020, 5, 31, 23, 59);
  last_microsecond.secs += 59;
  last_microsecond.frac = 999'999'000;
  return std::vector<Value>{date(2018, 1, 1),
                            date(2019, 3, 1),
                            Value::timestamp(at(2019, 3, 1, 0, 0)),
                            Value::timestamp(at(2019, 3, 1, 6, 30)),
                            date(2020, 1, 1),
                            Value::timestamp(at(2020, 1, 1, 12, 0)),
                            zoned(at(2019, 12, 31, 19, 0), -5 * 3600),
                            Value::timestamp(last_microsecond),
                            date(2020, 6, 1),
                            zoned(at(2020, 6, 1, 1, 0), 2 * 3600),
                            Value::timestamp(at(2021, 7, 1, 23, 0)),
                            date(2023, 1, 1)};
}();

// The endpoint indexes answer the whole-type counts when the cap lets them be built, and the row-by-row
// guards when it does not; the graph's caches are emptied at each switch so that neither reuses the other.
struct EndpointIndexMode {
  const char* name;
  const char* cap;  // null: the default cap
};
const std::vector<EndpointIndexMode> kIndexModes = {{"endpoint index", nullptr}, {"no endpoint index", "0"}};

class IndexModeScope {
 public:
  IndexModeScope(const EndpointIndexMode& mode, const DirGraph& graph) : graph_(graph) {
    if (mode.cap == nullptr) {
      ::unsetenv(kCapVariable);
    } else {
      ::setenv(kCapVariable, mode.cap, 1);
    }
    temporal_caches(graph_).clear();
  }
  ~IndexModeScope() {
    ::unsetenv(kCapVariable);
    temporal_caches(graph_).clear();
  }
  IndexModeScope(const IndexModeScope&) = delete;
  IndexModeScope& operator=(const IndexModeScope&) = delete;

 private:
  static constexpr const char* kCapVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";
  const DirGraph& graph_;
};

// One way of running a statement: everything on, the endpoint index (and the masks and tables built within its
// budget) off, every fusion off, or one fusion pass off.
struct RunMode {
  std::string name;
  EndpointIndexMode index;
  bool fusions_off = false;
  std::set<std::string> skipped;
};

std::vector<std::string> fusion_pass_names() {
  std::vector<std::string> names;
  for (const std::string_view name : planner::optimizer_pass_names())
    if (planner::is_fusion_pass(name)) names.emplace_back(name);
  return names;
}

const std::vector<RunMode>& run_modes() {
  static const std::vector<RunMode> modes = [] {
    std::vector<RunMode> all = {{"every pass", kIndexModes[0], false, {}},
                                {"no endpoint index", kIndexModes[1], false, {}},
                                {"no fusion", kIndexModes[0], true, {}}};
    for (const std::string& name : fusion_pass_names()) all.push_back({name + " off", kIndexModes[0], false, {name}});
    return all;
  }();
  return modes;
}

// The parameters of one instant: $t the instant, $a and $b a range from it to the instant three places on (past
// the end of the list it wraps, so the last ranges end before they start), $instants every instant; for the
// written-out microsecond forms, the first and the last microsecond of each ($t_lo, $t_hi, ...) and $spans,
// every instant with its two.
param::QueryParams instant_params(const std::vector<Value>& instants, std::size_t i) {
  const Value& t = instants[i];
  const Value& b = instants[(i + 3) % instants.size()];
  param::QueryParams params{{"t", t}, {"a", t}, {"b", b}, {"instants", Value::list(instants)}};
  for (const auto& [name, instant] : {std::pair<std::string, const Value*>{"t", &t}, {"a", &t}, {"b", &b}}) {
    params.insert_or_assign(name + "_lo", Value::int64(first_micro(*instant)));
    params.insert_or_assign(name + "_hi", Value::int64(last_micro(*instant)));
  }
  Value::List spans;
  for (const Value& instant : instants)
    spans.push_back(Value::map(datatypes::PropMap::from_entries({{"at", instant},
                                                                 {"lo", Value::int64(first_micro(instant))},
                                                                 {"hi", Value::int64(last_micro(instant))}})));
  params.insert_or_assign("spans", Value::list(std::move(spans)));
  return params;
}
param::QueryParams instant_params(std::size_t i) { return instant_params(kInstants, i); }

// The graphs of a suite with the shapes they were drawn from, and the instants it asks at.
struct SuiteGraphs {
  const std::vector<ValidTimeGraphShape>& shapes;
  const std::vector<Value>& instants;
  const std::vector<dir_graph::SharedGraph>& graphs;
};

// Runs `prefix + c.as_of` on every graph at every instant in every mode, against `c.by_hand` run once per graph
// and instant under FOR VALID_TIME ALL, clause by clause, on the graph in memory. `run_on` holds the graphs the
// first runs on: the same graphs, or their copies in disk mode.
void expect_rows_of_the_written_validity(const SuiteGraphs& suite, const std::vector<const DirGraph*>& run_on,
                                         const std::vector<RunMode>& modes, const DifferentialCase& c,
                                         const std::string& prefix) {
  const std::vector<dir_graph::SharedGraph>& graphs = suite.graphs;
  const std::vector<Value>& instants = suite.instants;
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    std::vector<std::vector<std::string>> wanted;
    for (std::size_t i = 0; i < instants.size(); ++i) {
      const param::QueryParams params = instant_params(instants, i);
      ExecuteOptions options;
      options.params = &params;
      options.fusions_off = true;
      // The written-out validity reads every version, or the graph's default would filter it first.
      wanted.push_back(rows_of(*graphs[g], "FOR VALID_TIME ALL " + c.by_hand, c.ordered, options));
      ASSERT_FALSE(!wanted.back().empty() && wanted.back().front().starts_with("<error")) << wanted.back().front();
    }
    for (const RunMode& mode : modes) {
      const IndexModeScope scope(mode.index, *run_on[g]);
      for (std::size_t i = 0; i < instants.size(); ++i) {
        SCOPED_TRACE("graph seed " + std::to_string(suite.shapes[g].seed) + " at " +
                     datatypes::value_debug(instants[i]) + " with " + mode.name);
        const param::QueryParams params = instant_params(instants, i);
        ExecuteOptions options;
        options.params = &params;
        options.fusions_off = mode.fusions_off;
        options.skip_passes = mode.skipped;
        EXPECT_EQ(rows_of(*run_on[g], prefix + c.as_of, c.ordered, options), wanted[i]);
      }
    }
  }
}

std::vector<const DirGraph*> in_memory(const std::vector<dir_graph::SharedGraph>& graphs) {
  std::vector<const DirGraph*> out;
  for (const dir_graph::SharedGraph& graph : graphs) out.push_back(graph.get());
  return out;
}

std::vector<const DirGraph*> on_disk(const std::vector<tessel::testing::DiskModeGraph>& graphs) {
  std::vector<const DirGraph*> out;
  for (const auto& disk : graphs) {
    if (!pattern::is_disk_mode(*disk.graph)) throw std::runtime_error("the copy is not in disk mode");
    out.push_back(disk.graph.get());
  }
  return out;
}

class ValidTimeDifferential : public SeededGraphSuite<DifferentialCase, kValidTimeShapes, random_valid_time_graph> {};

TEST_P(ValidTimeDifferential, AsOfGivesTheRowsOfTheHandWrittenPredicates) {
  expect_rows_of_the_written_validity({kValidTimeShapes, kInstants, *graphs_}, in_memory(*graphs_), run_modes(), GetParam(), "FOR VALID_TIME AS OF $t ");
}

// In disk mode no endpoint index is kept: the statements read the per-instant disk mask or the guards.
TEST_P(ValidTimeDifferential, OnDiskAsOfGivesTheRowsOfTheHandWrittenPredicates) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity({kValidTimeShapes, kInstants, *graphs_}, on_disk(disk_graphs()), modes, GetParam(), "FOR VALID_TIME AS OF $t ");
}

// The validity functions in WHERE, in a statement with no prefix (the graph's default gives way to them), give
// the rows of their bounds written out: valid_at(x, t) as above; valid_during(x, a, b) true of an interval that
// is not empty, begins no later than b and ends after a (at or after a when closed). UNWIND over instants takes the valid-at join where its shape allows.
class ValidityFunctionDifferential
    : public SeededGraphSuite<DifferentialCase, kValidTimeShapes, random_valid_time_graph> {};

TEST_P(ValidityFunctionDifferential, TheFunctionsGiveTheRowsOfTheWrittenBounds) {
  expect_rows_of_the_written_validity({kValidTimeShapes, kInstants, *graphs_}, in_memory(*graphs_), run_modes(), GetParam(), "");
}

TEST_P(ValidityFunctionDifferential, OnDiskTheFunctionsGiveTheRowsOfTheWrittenBounds) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity({kValidTimeShapes, kInstants, *graphs_}, on_disk(disk_graphs()), modes, GetParam(), "");
}

// The filter must hide something on these graphs, or the comparison above would hold without it.
TEST(ValidTimeDifferentialGraphs, TheContextHidesNodesAndRelationships) {
  const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[1]);
  const DirGraph& graph = *graph_handle;
  const param::QueryParams params{{"t", kInstants[1]}};
  ExecuteOptions options;
  options.params = &params;
  for (const std::string text : {"MATCH (n) RETURN n.id", "MATCH (a)-[r:CALLS]->(b) RETURN id(r)",
                                 "MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id"}) {
    const auto all = rows_of(graph, "FOR VALID_TIME ALL " + std::string(text), false, options);
    const auto seen = rows_of(graph, "FOR VALID_TIME AS OF $t " + std::string(text), false, options);
    EXPECT_LT(seen.size(), all.size()) << text;
    EXPECT_FALSE(seen.empty()) << text;
  }
}

// A whole-type count under the context is answered by the declaration's endpoint index when the cap allows
// one, and the index is kept for the next statement; under a cap of 0 the index is declined and the same
// count comes from the guards.
TEST(ValidTimeDifferentialGraphs, TypeCountsReadTheEndpointIndex) {
  const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[2]);
  const DirGraph& graph = *graph_handle;
  const std::string text = "FOR VALID_TIME AS OF date('2020-01-01') MATCH (n:Function) RETURN count(*) AS c";
  std::vector<std::string> counts;
  for (const EndpointIndexMode& mode : kIndexModes) {
    const IndexModeScope scope(mode, graph);
    counts.push_back(rows_of(graph, text, false, ExecuteOptions{}).at(0));
    const auto lookup = temporal_caches(graph).find_endpoint_index(
        graph_generation(graph), {features::temporal::DeclarationKind::Node, "Function", std::nullopt},
        graph_catalogue(graph).valid_time_registry().nodes.at("Function"));
    ASSERT_TRUE(lookup) << mode.name;
    EXPECT_EQ(lookup->index != nullptr, mode.cap == nullptr) << mode.name;
    EXPECT_EQ(lookup->rows_seen, kValidTimeShapes[2].functions);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

// Under the default cap the statements above read the declarations through the graph's cached mask, one per
// set of declarations reached and counts, rather than through row-by-row guards; under a cap of 0 no mask is
// built. Both statements below reach every node label and CALLS, so they share one mask.
TEST(ValidTimeDifferentialGraphs, StatementsReadTheDeclarationsThroughACachedMask) {
  const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[1]);
  const DirGraph& graph = *graph_handle;
  for (const EndpointIndexMode& mode : kIndexModes) {
    const IndexModeScope scope(mode, graph);
    const param::QueryParams params{{"t", kInstants[3]}};
    ExecuteOptions options;
    options.params = &params;
    const auto first = rows_of(graph, "FOR VALID_TIME AS OF $t MATCH (a)-[r:CALLS]->(b) RETURN id(r)", false, options);
    const auto again =
        rows_of(graph, "FOR VALID_TIME AS OF $t MATCH (n) OPTIONAL MATCH (n)-[:CALLS]->() RETURN n.id", false, options);
    EXPECT_FALSE(first.empty() || again.empty()) << mode.name;
    EXPECT_EQ(temporal_caches(graph).mask_count(), mode.cap == nullptr ? 1u : 0u) << mode.name;
  }
}

// The endpoint index reads a node's bounds straight from its type's date or timestamp columns; that road must
// file every row as the by-name read files it, which the reference index here is built from.
struct ColumnBoundCase {
  const char* name;
  ValidityConvention convention;
  bool timestamps;
};
void PrintTo(const ColumnBoundCase& c, std::ostream* os) { *os << c.name; }

class ColumnBounds : public ::testing::TestWithParam<ColumnBoundCase> {};

TEST_P(ColumnBounds, FileEveryRowAsTheByNameRead) {
  using features::temporal::testing::at;
  const ColumnBoundCase& c = GetParam();
  Draw draw(c.timestamps ? 21 : 22);
  const auto bound = [&]() {
    if (draw.one_in(4)) return Value::null();
    const auto year = 2019 + static_cast<std::int32_t>(draw.below(2));
    const auto month = 1 + static_cast<std::uint32_t>(draw.below(3));
    const auto day_of_month = 1 + static_cast<std::uint32_t>(draw.below(3));
    if (!c.timestamps) return date(year, month, day_of_month);
    return Value::timestamp(at(year, month, day_of_month, static_cast<std::uint32_t>(draw.below(2)) * 12, 0));
  };
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < 300; ++i) {
    Value from = bound();
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string("f"), std::move(from), bound()});
  }
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "vf", "vt"}, std::move(rows)), "Function",
                                         "id", "name", std::nullopt);
  ASSERT_TRUE(added) << added.error();
  const TemporalConfig config{"vf", "vt", c.convention, std::nullopt, std::nullopt};
  declare_node_valid_time(graph, "Function", config);
  // The bounds sit in columns of the kind the direct read takes.
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Function"));
  ASSERT_TRUE(store);
  for (const char* name : {"vf", "vt"}) {
    const auto slot = store->schema->slot_of(storage::InternedKey::from_name(name).value);
    ASSERT_TRUE(slot) << name;
    EXPECT_EQ(store->columns.at(*slot)->kind(), c.timestamps ? storage::column_store::ColumnKind::timestamp
                                                              : storage::column_store::ColumnKind::date)
        << name;
  }
  features::temporal::EndpointIndexBuilder reference(c.convention, features::temporal::kTemporalIndexMaxBytesDefault);
  for (const NodeIndex node : dir_graph::nodes_with_label(graph, "Function")) {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    ASSERT_TRUE(view);
    reference.add_row(node, dir_graph::node_property_by_name(graph, *view, "vf"),
                      dir_graph::node_property_by_name(graph, *view, "vt"));
  }
  const auto want = std::move(reference).finish();
  const auto got = dir_graph::temporal_endpoint_index_get(
      graph, {features::temporal::DeclarationKind::Node, "Function", std::nullopt}, config);
  ASSERT_TRUE(want.index && got.index);
  EXPECT_EQ(got.rows_seen, want.rows_seen);
  EXPECT_EQ(got.empty_rows, want.empty_rows);
  EXPECT_GT(want.empty_rows, 0u);
  EXPECT_EQ(got.index->starts, want.index->starts);
  EXPECT_EQ(got.index->start_ids, want.index->start_ids);
  EXPECT_EQ(got.index->ends, want.index->ends);
  EXPECT_EQ(got.index->end_ids, want.index->end_ids);
  EXPECT_EQ(got.index->empty_ids, want.index->empty_ids);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnBounds,
                         ::testing::Values(ColumnBoundCase{"closed_dates", ValidityConvention::Closed, false},
                                           ColumnBoundCase{"half_open_dates", ValidityConvention::HalfOpen, false},
                                           ColumnBoundCase{"closed_timestamps", ValidityConvention::Closed, true},
                                           ColumnBoundCase{"half_open_timestamps", ValidityConvention::HalfOpen, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count statements keep their fused clauses under the context, so the rows above came from the guarded
// counts rather than from a clause-by-clause plan; so does a grouped aggregate, whose counts then walk the
// relationships the filter admits rather than read the stored counts.
TEST(ValidTimeDifferentialGraphs, CountStatementsKeepTheirFusedClauses) {
  const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[0]);
  const DirGraph& graph = *graph_handle;
  for (const std::string text :
       {"MATCH (n) RETURN count(n) AS c", "MATCH (n:Function) RETURN count(*) AS c",
        "MATCH (n:Function|File) RETURN count(n) AS c", "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
        "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c", "MATCH (a)-[r:CALLS]-(b) RETURN count(*) AS c",
        "MATCH (a)-[r]->(b) RETURN count(r) AS c", "MATCH (a)-[r]->(b) RETURN type(r) AS t, count(*) AS c",
        "MATCH (a)-[:CALLS]->({id: 'fn:0'}) RETURN count(a) AS c"}) {
    const Plan plan = plan_of(graph, "FOR VALID_TIME AS OF date('2020-01-01') " + text, false);
    ASSERT_EQ(plan.steps.size(), 1u) << render_steps(plan.steps);
    EXPECT_TRUE(plan.steps.front().is_fused()) << render_steps(plan.steps);
  }
  const Plan grouped =
      plan_of(graph, "FOR VALID_TIME AS OF date('2020-01-01') MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, "
                     "count(*) AS c", false);
  ASSERT_EQ(grouped.steps.size(), 1u) << render_steps(grouped.steps);
  EXPECT_TRUE(grouped.steps.front().is_fused()) << render_steps(grouped.steps);
}

// EXPLAIN under the context shows the plan that runs: the fused step it shows without the context, whose
// operator tests rows under the filter the instant installs.
struct ExplainCase {
  std::string text;
  std::string operation;
};

bool shows_operation(const DirGraph& graph, const std::string& text, const std::string& operation) {
  const auto result = execute_read(graph, "EXPLAIN " + text, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  const auto rows = shown_rows(*result);
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(S(operation)) != std::string::npos; });
}

TEST(ValidTimeDifferentialGraphs, ExplainShowsThePlanThatRuns) {
  const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[0]);
  const DirGraph& graph = *graph_handle;
  const std::vector<ExplainCase> cases = {
      {"MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id", "SpatialJoin :File ⊇ :Function"},
      {"MATCH (f:Function), (d:File) WHERE contains(d, f) AND f.name <> 'name0' RETURN d.id, f.id",
       "SpatialJoin :File ⊇ :Function"},
      {"MATCH (d:File), (f:Function) WHERE contains(d, f) AND NOT (f)-[:CALLS]->() RETURN d.id, f.id",
       "SpatialJoin :File ⊇ :Function"},
      {"MATCH (a:File) MATCH (b:File) WHERE contains(a, centroid(b)) RETURN a.id, b.id", "SpatialJoin :File ⊇ :File"},
      {"MATCH (n:Function) RETURN count(*) AS c", "FusedCountTypedNode :Function"},
      {"MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, count(*) AS c", "FusedMatchReturnAggregate"},
      {"MATCH (a:Function)-[:CALLS]->(b)-[:CALLS]->(c) RETURN a.id AS a, count(c) AS c", "FusedMatchReturnAggregate"},
      {"MATCH (a:Function)-[r:CALLS]->(b) WITH a, count(b) AS c WHERE c > 1 RETURN a.id, c",
       "FusedMatchWithAggregate"},
      {"MATCH (a:Function) OPTIONAL MATCH (a)-[r:CALLS]->(b) RETURN a.id AS a, count(b) AS c",
       "FusedOptionalMatchAggregate"},
      {"MATCH (n:Function) RETURN n.name AS name, count(*) AS c", "FusedNodeScanAggregate"},
      {"MATCH (n:Function) RETURN n.id ORDER BY n.id DESC LIMIT 3", "FusedNodeScanTopK (k=3)"},
      {"MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS a, b.id AS b ORDER BY a, b LIMIT 4", "FusedOrderByTopK"},
  };
  for (const ExplainCase& c : cases) {
    EXPECT_TRUE(shows_operation(graph, "FOR VALID_TIME ALL " + c.text, c.operation)) << c.text;
    EXPECT_TRUE(shows_operation(graph, "FOR VALID_TIME AS OF date('2020-01-01') " + c.text, c.operation)) << c.text;
  }
}

std::vector<DifferentialCase> valid_time_statements(const Writing& w) {
  const std::string kWhereNode = " WHERE " + w.node_valid("n") + " ";
  const std::string kWhereHop = " WHERE " + w.node_valid("a") + " AND " + w.node_valid("b") + " AND " + w.calls_valid("r") + " ";

  return {
    {"function scan", "MATCH (n:Function) RETURN n.id", "MATCH (n:Function) WHERE " + w.function_valid("n") + " RETURN n.id"},
    {"all nodes", "MATCH (n) RETURN n.id", "MATCH (n)" + kWhereNode + "RETURN n.id"},
    {"property anchor", "MATCH (n {name: 'name1'}) RETURN n.id", "MATCH (n {name: 'name1'})" + kWhereNode + "RETURN n.id"},
    {"id anchor", "MATCH (n:Function {id: 'fn:2'}) RETURN n.id, n.name",
     "MATCH (n:Function {id: 'fn:2'}) WHERE " + w.function_valid("n") + " RETURN n.id, n.name"},
    {"untyped id anchor", "MATCH (n {id: 'fn:2'}) RETURN n.id", "MATCH (n {id: 'fn:2'})" + kWhereNode + "RETURN n.id"},
    {"id anchor of a hop", "MATCH (a {id: 'fn:1'})-[r:CALLS]->(b) RETURN b.id",
     "MATCH (a {id: 'fn:1'})-[r:CALLS]->(b)" + kWhereHop + "RETURN b.id"},
    {"one hop", "MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id, b.id, id(r)"},
    {"one hop undirected", "MATCH (a)-[r:CALLS]-(b) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]-(b)" + kWhereHop + "RETURN a.id, b.id, id(r)"},
    {"undeclared relationship", "MATCH (d:File)-[:DEFINES]->(f) RETURN d.id, f.id",
     "MATCH (d:File)-[:DEFINES]->(f) WHERE " + w.file_valid("d") + " AND " + w.function_valid("f") + " RETURN d.id, f.id"},
    {"two hops", "MATCH (d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) RETURN d.id, g.id",
     "MATCH (d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) WHERE " + w.file_valid("d") + " AND " + w.function_valid("f") + " AND " +
         w.function_valid("g") + " AND " + w.calls_valid("r") + " RETURN d.id, g.id"},
    {"variable length", "MATCH (a:Function {id: 'fn:1'})-[:CALLS*1..2]->(b) RETURN b.id",
     "MATCH p = (a:Function {id: 'fn:1'})-[:CALLS*1..2]->(b) WHERE all(x IN nodes(p) WHERE " + w.node_valid("x") +
         ") AND all(r IN relationships(p) WHERE " + w.calls_valid("r") + ") RETURN b.id"},
    {"count of nodes", "MATCH (n) RETURN count(n) AS c", "MATCH (n)" + kWhereNode + "RETURN count(n) AS c"},
    {"count of a label", "MATCH (n:Function) RETURN count(*) AS c",
     "MATCH (n:Function) WHERE " + w.function_valid("n") + " RETURN count(*) AS c"},
    {"count of a label union", "MATCH (n:Function|File) RETURN count(n) AS c",
     "MATCH (n:Function|File)" + kWhereNode + "RETURN count(n) AS c"},
    {"count by label", "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
     "MATCH (n)" + kWhereNode + "RETURN labels(n) AS t, count(*) AS c"},
    {"count of a relationship type", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c",
     "MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN count(r) AS c"},
    {"undirected count of a relationship type", "MATCH (a)-[r:CALLS]-(b) RETURN count(*) AS c",
     "MATCH (a)-[r:CALLS]-(b)" + kWhereHop + "RETURN count(*) AS c"},
    {"count of all relationships", "MATCH (a)-[r]->(b) RETURN count(r) AS c",
     "MATCH (a)-[r]->(b) WHERE " + w.node_valid("a") + " AND " + w.node_valid("b") + " AND " + w.any_valid("r") +
         " RETURN count(r) AS c"},
    {"count by relationship type", "MATCH (a)-[r]->(b) RETURN type(r) AS t, count(*) AS c",
     "MATCH (a)-[r]->(b) WHERE " + w.node_valid("a") + " AND " + w.node_valid("b") + " AND " + w.any_valid("r") +
         " RETURN type(r) AS t, count(*) AS c"},
    {"anchored count", "MATCH (a)-[:CALLS]->({id: 'fn:0'}) RETURN count(a) AS c",
     "MATCH (a)-[r:CALLS]->(b {id: 'fn:0'})" + kWhereHop + "RETURN count(a) AS c"},
    {"grouped aggregate", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, count(*) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.name AS n, count(*) AS c"},
    {"ordered top rows", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     true},
    {"grouped two-hop aggregate", "MATCH (a:Function)-[:CALLS]->(b)-[:CALLS]->(c) RETURN a.id AS a, count(c) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b)-[s:CALLS]->(c) WHERE " + w.node_valid("a") + " AND " + w.node_valid("b") +
         " AND " + w.node_valid("c") + " AND " + w.calls_valid("r") + " AND " + w.calls_valid("s") +
         " RETURN a.id AS a, count(c) AS c"},
    {"grouped aggregate by node", "MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.id AS a, count(b) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b:Function) WHERE " + w.function_valid("a") + " AND " + w.function_valid("b") +
         " AND " + w.calls_valid("r") + " RETURN a.id AS a, count(b) AS c"},
    {"chain count", "MATCH (e:File)-[:IMPORTS]->(d:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(*) AS c",
     "MATCH (e:File)-[:IMPORTS]->(d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) WHERE " + w.file_valid("e") + " AND " +
         w.file_valid("d") + " AND " + w.function_valid("f") + " AND " + w.function_valid("g") + " AND " +
         w.calls_valid("r") + " RETURN count(*) AS c"},
    {"optional match aggregate", "MATCH (a:Function) OPTIONAL MATCH (a)-[r:CALLS]->(b) RETURN a.id AS a, count(b) AS c",
     "MATCH (a:Function) WHERE " + w.function_valid("a") + " OPTIONAL MATCH (a)-[r:CALLS]->(b) WHERE " +
         w.node_valid("b") + " AND " + w.calls_valid("r") + " RETURN a.id AS a, count(b) AS c"},
    {"aggregate in WITH", "MATCH (a:Function)-[r:CALLS]->(b) WITH a, count(b) AS c WHERE c > 1 RETURN a.id, c",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "WITH a, count(b) AS c WHERE c > 1 RETURN a.id, c"},
    // Ordered by the count alone, whose ties leave the order open: a limit above the number of groups.
    {"top groups in WITH",
     "MATCH (b:Function)<-[:CALLS]-(a) WITH b, count(a) AS n RETURN b.id AS id, n ORDER BY n DESC LIMIT 100",
     "MATCH (b:Function)<-[r:CALLS]-(a)" + kWhereHop + "WITH b, count(a) AS n RETURN b.id AS id, n ORDER BY n DESC "
     "LIMIT 100"},
    {"grouped node scan", "MATCH (n:Function) RETURN n.name AS name, count(*) AS c",
     "MATCH (n:Function) WHERE " + w.function_valid("n") + " RETURN n.name AS name, count(*) AS c"},
    {"top rows of a node scan", "MATCH (n:Function) RETURN n.id AS id ORDER BY id DESC LIMIT 3",
     "MATCH (n:Function) WHERE " + w.function_valid("n") + " RETURN n.id AS id ORDER BY id DESC LIMIT 3", true},
    {"top rows of a hop", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS a, b.id AS b ORDER BY a, b LIMIT 4",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id AS a, b.id AS b ORDER BY a, b LIMIT 4", true},
    {"optional match", "MATCH (a:Function) OPTIONAL MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id",
     "MATCH (a:Function) WHERE " + w.function_valid("a") + " OPTIONAL MATCH (a)-[r:CALLS]->(b) WHERE " +
         w.node_valid("b") + " AND " + w.calls_valid("r") + " RETURN a.id, b.id"},
    {"row-driven match", "MATCH (a:Function) WITH a MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id",
     "MATCH (a:Function) WITH a MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id, b.id"},
    {"count subquery", "MATCH (a:Function) RETURN a.id, COUNT { (a)-[:CALLS]->() } AS c",
     "MATCH (a:Function) WHERE " + w.function_valid("a") + " RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE " +
         w.node_valid("b") + " AND " + w.calls_valid("r") + " } AS c"},
    {"pattern predicate", "MATCH (a:Function) WHERE NOT (a)-[:CALLS]->() RETURN a.id",
     "MATCH (a:Function) WHERE " + w.function_valid("a") + " AND COUNT { (a)-[r:CALLS]->(b) WHERE " + w.node_valid("b") +
         " AND " + w.calls_valid("r") + " } = 0 RETURN a.id"},
    {"valid_at against the written bounds", "MATCH (n:Function) RETURN n.id",
     "MATCH (n:Function) WHERE valid_at(n, $t) RETURN n.id"},
    {"containment join", "MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND " + w.file_valid("d") + " AND " + w.function_valid("f") +
         " RETURN d.id, f.id"},
    {"containment join with a remainder",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND f.name <> 'name0' RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND f.name <> 'name0' AND " + w.file_valid("d") + " AND " +
         w.function_valid("f") + " RETURN d.id, f.id"},
    {"containment join with a pattern in its remainder",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND NOT (f)-[:CALLS]->() RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND " + w.file_valid("d") + " AND " + w.function_valid("f") +
         " AND COUNT { (f)-[r:CALLS]->(b) WHERE " + w.node_valid("b") + " AND " + w.calls_valid("r") +
         " } = 0 RETURN d.id, f.id"},
    {"containment join of centroids", "MATCH (a:File) MATCH (b:File) WHERE contains(a, centroid(b)) RETURN a.id, b.id",
     "MATCH (a:File) WHERE " + w.file_valid("a") + " MATCH (b:File) WHERE contains(a, centroid(b)) AND " +
         w.file_valid("b") + " RETURN a.id, b.id"},
    {"containment join of bound probes",
     "MATCH (g:Function)-[r:CALLS]->(f:Function) WITH DISTINCT f MATCH (d:File), (f:Function) WHERE contains(d, f) "
     "RETURN d.id, f.id",
     "MATCH (g:Function)-[r:CALLS]->(f:Function) WHERE " + w.function_valid("g") + " AND " + w.function_valid("f") +
         " AND " + w.calls_valid("r") + " WITH DISTINCT f MATCH (d:File), (f:Function) WHERE contains(d, f) AND " +
         w.file_valid("d") + " RETURN d.id, f.id"},
};
}

INSTANTIATE_TEST_SUITE_P(Statements, ValidTimeDifferential, ::testing::ValuesIn(valid_time_statements(kByBounds)),
                         [](const auto& info) { return case_name(info.param.label); });

std::vector<DifferentialCase> validity_function_statements(const Writing& w) {
  const std::string kWhereNode = " WHERE " + w.node_valid("n") + " ";
  return {
    {"valid_at of a function", "MATCH (n:Function) WHERE valid_at(n, $t) RETURN n.id",
     "MATCH (n:Function) WHERE " + w.function_valid("n") + " RETURN n.id"},
    {"valid_at of any node", "MATCH (n) WHERE valid_at(n, $t) RETURN n.id", "MATCH (n)" + kWhereNode + "RETURN n.id"},
    {"valid_at not", "MATCH (n:File) WHERE NOT valid_at(n, $t) RETURN n.id",
     "MATCH (n:File) WHERE NOT (" + w.file_valid("n") + ") RETURN n.id"},
    {"valid_at of a relationship", "MATCH (a)-[r:CALLS]->(b) WHERE valid_at(r, $t) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]->(b) WHERE " + w.calls_valid("r") + " RETURN a.id, b.id, id(r)"},
    {"valid_at across an undeclared relationship",
     "MATCH (d:File)-[r:DEFINES]->(f) WHERE valid_at(d, $t) AND valid_at(f, $t) RETURN d.id, f.id",
     "MATCH (d:File)-[r:DEFINES]->(f) WHERE " + w.file_valid("d") + " AND " + w.function_valid("f") + " RETURN d.id, f.id"},
    {"valid_at in a grouped aggregate",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE valid_at(a, $t) AND valid_at(r, $t) RETURN a.name AS n, count(*) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE " + w.function_valid("a") + " AND " + w.calls_valid("r") +
         " RETURN a.name AS n, count(*) AS c"},
    {"valid_at in a count subquery",
     "MATCH (a:Function) RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE valid_at(r, $t) AND valid_at(b, $t) } AS c",
     "MATCH (a:Function) RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE " + w.calls_valid("r") + " AND " +
         w.function_valid("b") + " } AS c"},
    {"valid_at in ordered top rows",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE valid_at(b, $t) RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a "
     "LIMIT 3",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE " + w.function_valid("b") +
         " RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     true},
    {"valid_during of a function", "MATCH (n:Function) WHERE valid_during(n, $a, $b) RETURN n.id",
     "MATCH (n:Function) WHERE " + w.function_during("n") + " RETURN n.id"},
    {"valid_during of a closed file", "MATCH (n:File) WHERE valid_during(n, $a, $b) RETURN n.id",
     "MATCH (n:File) WHERE " + w.file_during("n") + " RETURN n.id"},
    {"valid_during count of a relationship",
     "MATCH (a)-[r:CALLS]->(b) WHERE valid_during(r, $a, $b) RETURN count(r) AS c",
     "MATCH (a)-[r:CALLS]->(b) WHERE " + w.calls_during("r") + " RETURN count(r) AS c"},
    {"valid_at or a one-day valid_during",
     "MATCH (n:Function) WHERE valid_at(n, $t) OR valid_during(n, $b, $b) RETURN n.id",
     "MATCH (n:Function) WHERE (" + w.function_valid("n") + ") OR (" + w.function_valid_at("n", "$b") + ") RETURN n.id"},
    {"UNWIND count per instant",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) RETURN t, count(n) AS c",
     w.unwind_instants() + " MATCH (n:Function) WHERE " + w.function_valid_at("n", "t") + " RETURN t, count(n) AS c"},
    {"UNWIND count of a closed label",
     "UNWIND $instants AS t MATCH (n:File) WHERE valid_at(n, t) RETURN t, count(*) AS c",
     w.unwind_instants() + " MATCH (n:File) WHERE " + w.file_valid_at("n", "t") + " RETURN t, count(*) AS c"},
    {"UNWIND rows with a residual",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) AND n.name <> 'name0' RETURN t, n.id",
     w.unwind_instants() + " MATCH (n:Function) WHERE " + w.function_valid_at("n", "t") +
         " AND n.name <> 'name0' RETURN t, n.id"},
    {"UNWIND joined rows then an aggregate",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) WITH t, n.name AS name RETURN name, count(t) AS c",
     w.unwind_instants() + " MATCH (n:Function) WHERE " + w.function_valid_at("n", "t") +
         " WITH t, n.name AS name RETURN name, count(t) AS c"},
};
}

INSTANTIATE_TEST_SUITE_P(Statements, ValidityFunctionDifferential, ::testing::ValuesIn(validity_function_statements(kByBounds)),
                         [](const auto& info) { return case_name(info.param.label); });

// Where dates meet date-times, the statements of both tables run again on graphs of their own at dates and
// date-times, the validity written out in microseconds: a date instant holds every interval that overlaps its
// day, a date-time one every interval that holds it; a date from bound begins its day, a date to bound ends it
// under closed and begins it under half-open; a zoned value counts by its UTC wall time.
class MixedInstantDifferential
    : public SeededGraphSuite<DifferentialCase, kMixedShapes, random_mixed_valid_time_graph> {};

TEST_P(MixedInstantDifferential, AsOfGivesTheRowsOfTheWrittenMicroseconds) {
  expect_rows_of_the_written_validity({kMixedShapes, kMixedInstants, *graphs_}, in_memory(*graphs_), run_modes(),
                                      GetParam(), "FOR VALID_TIME AS OF $t ");
}

TEST_P(MixedInstantDifferential, OnDiskAsOfGivesTheRowsOfTheWrittenMicroseconds) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity({kMixedShapes, kMixedInstants, *graphs_}, on_disk(disk_graphs()), modes,
                                      GetParam(), "FOR VALID_TIME AS OF $t ");
}

INSTANTIATE_TEST_SUITE_P(Statements, MixedInstantDifferential, ::testing::ValuesIn(valid_time_statements(kByMicros)),
                         [](const auto& info) { return case_name(info.param.label); });

class MixedInstantFunctionDifferential
    : public SeededGraphSuite<DifferentialCase, kMixedShapes, random_mixed_valid_time_graph> {};

TEST_P(MixedInstantFunctionDifferential, TheFunctionsGiveTheRowsOfTheWrittenMicroseconds) {
  expect_rows_of_the_written_validity({kMixedShapes, kMixedInstants, *graphs_}, in_memory(*graphs_), run_modes(),
                                      GetParam(), "");
}

TEST_P(MixedInstantFunctionDifferential, OnDiskTheFunctionsGiveTheRowsOfTheWrittenMicroseconds) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity({kMixedShapes, kMixedInstants, *graphs_}, on_disk(disk_graphs()), modes,
                                      GetParam(), "");
}

INSTANTIATE_TEST_SUITE_P(Statements, MixedInstantFunctionDifferential,
                         ::testing::ValuesIn(validity_function_statements(kByMicros)),
                         [](const auto& info) { return case_name(info.param.label); });

// The mixed graphs must hold bounds of every kind, and a date instant must see other rows than midnight of the
// same day as a date-time, or the comparisons above would not reach the rules that tell them apart.
TEST(MixedInstantGraphs, BoundsOfEveryKindAndDatesThatDifferFromTheirMidnight) {
  std::set<datatypes::ValueKind> kinds;
  bool date_differs_from_midnight = false;
  for (const ValidTimeGraphShape& shape : kMixedShapes) {
    const dir_graph::SharedGraph graph_handle = random_mixed_valid_time_graph(shape);
    const DirGraph& graph = *graph_handle;
    for (const NodeIndex node : dir_graph::nodes_with_label(graph, "Function")) {
      const auto view = storage::storage_node_view(graph_backend(graph), node);
      ASSERT_TRUE(view);
      for (const char* name : {"vf", "vt"}) kinds.insert(dir_graph::node_property_by_name(graph, *view, name).kind());
    }
    const auto rows_at = [&](const Value& instant) {
      const param::QueryParams params{{"t", instant}};
      ExecuteOptions options;
      options.params = &params;
      return rows_of(graph, "FOR VALID_TIME AS OF $t MATCH (n) RETURN n.id", false, options);
    };
    date_differs_from_midnight = date_differs_from_midnight || rows_at(kMixedInstants[1]) != rows_at(kMixedInstants[2]);
  }
  EXPECT_EQ(kinds, (std::set<datatypes::ValueKind>{datatypes::ValueKind::DateTime, datatypes::ValueKind::Null,
                                                   datatypes::ValueKind::Timestamp,
                                                   datatypes::ValueKind::ZonedDateTime}));
  EXPECT_TRUE(date_differs_from_midnight);
}

// Switching a fusion off shows something only where the fusion runs: each fusion pass must rewrite some
// statement of the two tables above on some graph, except those whose shapes need embedding stores or text
// indexes, which these graphs do not hold.
TEST(ValidTimeDifferentialGraphs, EveryFusionRewritesSomeStatementOfTheTables) {
  const std::set<std::string> kNeedOtherStores = {"fuse_vector_score_order_limit", "fuse_text_bm25_order_limit"};
  std::set<std::string> fired;
  const param::QueryParams params = instant_params(3);
  for (std::size_t g = 0; g < kValidTimeShapes.size(); ++g) {
    const dir_graph::SharedGraph graph_handle = random_valid_time_graph(kValidTimeShapes[g]);
    const DirGraph& graph = *graph_handle;
    const auto note = [&](const std::string& text) {
      planner::StatementOptions options;
      options.params = &params;
      auto plan = planner::plan_statement(graph, "EXPLAIN " + text, options, false, std::nullopt);
      ASSERT_TRUE(plan) << text << ": " << plan.error().message();
      fired.insert(plan->plan->optimizer_tags.begin(), plan->plan->optimizer_tags.end());
    };
    for (const DifferentialCase& c : valid_time_statements(kByBounds)) note("FOR VALID_TIME AS OF $t " + c.as_of);
    for (const DifferentialCase& c : validity_function_statements(kByBounds)) note(c.as_of);
  }
  for (const std::string& name : fusion_pass_names()) {
    if (kNeedOtherStores.contains(name)) continue;
    EXPECT_TRUE(fired.contains(name)) << name << " rewrote no statement of the tables";
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
