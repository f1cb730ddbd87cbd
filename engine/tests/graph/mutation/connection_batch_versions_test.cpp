/*
 * Loads rows for a relationship type with declared validity fields and checks when a row counts as
 * a version already held and when it becomes a parallel edge. The fixture supplies two nodes and
 * one declaration; the tests send frames through `load` and check the report, the sorted text from
 * `edge_lines`, or both. The parameterised suite sets one stored row against one incoming row, and
 * the later tests cover repeats inside a load, a second declaration, a refused bound, stamped keys
 * and provisional endpoints.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "edge_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::mutation {
namespace {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_relationship_valid_time;
using testing::edge;
using testing::frame;
using testing::i;
using testing::Row;
using testing::s;

// Callers pass real calendar dates only, as the conversion result is dereferenced without a check.
Value day(std::int32_t y, std::uint32_t m, std::uint32_t d) { return Value::date(*datatypes::date_from_ymd(y, m, d)); }
// `secs` counts from midnight of the given day: 36000 is 10 * 3600, so `at(2024, 3, 1, 36000)` is
// the moment the text 2024-03-01T10:00:00 names.
Value at(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t secs) {
  return Value::timestamp(datatypes::LocalDateTime{*datatypes::date_from_ymd(y, m, d), secs, 0});
}
const Value kNull = Value::null();

// N holds 1 and 2; OWNS declares its validity by vf and vt.
class ConnectionVersions : public ::testing::Test {
 protected:
  // Nodes and declaration must be in place before the first load, so that endpoints 1 and 2
  // resolve to stored nodes and `vf` and `vt` are read as bounds. A failed assertion here keeps
  // the test body from running.
  void SetUp() override {
    ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "N", "id"));
    declare_relationship_valid_time(graph, "OWNS",
                                    TemporalConfig{"vf", "vt", ValidityConvention::Closed, std::nullopt, std::nullopt});
  }

  // Columns `a` and `b` carry the source and target ids, so each frame needs both, and each row
  // lists its cells in the order of `columns`. Without `mode`, no conflict mode is passed on.
  std::expected<ConnectionBatchReport, std::string> load(std::vector<std::string> columns, std::vector<Row> rows,
                                                         std::optional<std::string_view> mode = std::nullopt) {
    return add_connections(graph, frame(std::move(columns), std::move(rows)), "OWNS", "N", "a", "N", "b",
                           std::nullopt, std::nullopt, mode);
  }

  std::string owns(testing::Props properties) { return edge("OWNS", "N", i(1), "N", i(2), std::move(properties)); }

  DirGraph graph = DirGraph::new_empty();
};

// One stored and one incoming row over the same columns. `name` becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct VersionCase {
  std::string name;
  std::vector<std::string> columns;
  Row stored;  // the first load's one row
  Row row;     // the second load's one row
  // Applies to the second load only; the first runs without a mode, so the stored edge is written
  // the same way in each case.
  std::optional<std::string> mode;
  bool adds_version = false;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class ConnectionVersionCases : public ConnectionVersions, public ::testing::WithParamInterface<VersionCase> {};

// A second load meets the version the first wrote: it writes nothing when the row is that version again, and
// a parallel edge otherwise; the conflict mode never merges into the stored version.
TEST_P(ConnectionVersionCases, SecondLoadAddsAVersionOrNothing) {
  const VersionCase& c = GetParam();
  ASSERT_TRUE(load(c.columns, {c.stored}).has_value());
  // The text is taken before the second load so that a change to the stored edge shows as a
  // missing line afterwards; the size check keeps `before[0]` valid.
  const std::vector<std::string> before = testing::edge_lines(graph);
  ASSERT_EQ(before.size(), 1u);

  const auto report = load(c.columns, {c.row}, c.mode);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->connections_updated, 0u);
  EXPECT_EQ(report->connections_created, c.adds_version ? 1u : 0u);
  const std::vector<std::string> after = testing::edge_lines(graph);
  ASSERT_EQ(after.size(), c.adds_version ? 2u : 1u);
  // The stored version is never changed, whatever the mode.
  EXPECT_NE(std::find(after.begin(), after.end(), before[0]), after.end());
}

// Endpoints and start alone do not make a version. With the same start, a changed end or a `w` of
// 1.5 against 1 gives a new one, while 1.0 matches the stored 1 and the text 2024-01-01 matches
// that date. Midnight of a day stays distinct from the day itself. Under `sum`, a stored `w` of 1
// and an incoming 2 leave the edge at 1 beside a second edge, not a single edge at 3.
const std::vector<VersionCase>& version_cases() {
  const std::vector<std::string> cols{"a", "b", "vf", "vt", "w"};
  static const std::vector<VersionCase> cases{
      {"SameVersionWritesNothing", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(1)}, std::nullopt, false},
      {"NewValidFromOpensAVersion", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 6, 1), kNull, i(1)}, std::nullopt, true},
      {"ClosingTheOpenVersionAddsTheClosedOne", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), day(2024, 5, 31), i(1)}, std::nullopt, true},
      {"OverlappingPeriodIsAnotherVersion", cols, {i(1), i(2), day(2024, 1, 1), day(2024, 12, 31), i(1)},
       {i(1), i(2), day(2024, 6, 1), day(2025, 6, 1), i(1)}, std::nullopt, true},
      {"DateTextEqualsTheDate", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), s("2024-01-01"), kNull, i(1)}, std::nullopt, false},
      {"DateTextToBoundEqualsTheDate", cols, {i(1), i(2), day(2024, 1, 1), day(2024, 12, 31), i(1)},
       {i(1), i(2), day(2024, 1, 1), s("2024-12-31"), i(1)}, std::nullopt, false},
      {"MidnightDateTimeIsNotTheDate", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), at(2024, 1, 1, 0), kNull, i(1)}, std::nullopt, true},
      {"WholeFloatEqualsTheInteger", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, Value::float64(1.0)}, std::nullopt, false},
      {"FractionalFloatDiffers", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, Value::float64(1.5)}, std::nullopt, true},
      {"DateTimeTextEqualsTheTimestamp", cols, {i(1), i(2), day(2024, 1, 1), kNull, at(2024, 3, 1, 36000)},
       {i(1), i(2), day(2024, 1, 1), kNull, s("2024-03-01T10:00:00")}, std::nullopt, false},
      {"OtherTextDiffers", cols, {i(1), i(2), day(2024, 1, 1), kNull, s("a")},
       {i(1), i(2), day(2024, 1, 1), kNull, s("b")}, std::nullopt, true},
      {"NoValidFromOnEitherSideGroupsTogether", cols, {i(1), i(2), kNull, kNull, i(1)},
       {i(1), i(2), kNull, kNull, i(1)}, std::nullopt, false},
      {"ValidFromOnOneSideOnly", cols, {i(1), i(2), kNull, kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(1)}, std::nullopt, true},
      {"SumDoesNotAddIntoTheVersion", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(2)}, "sum", true},
      {"SumOfTheSameVersionWritesNothing", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(1)}, "sum", false},
      {"ReplaceKeepsTheStoredVersion", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(5)}, "replace", true},
      {"UpdateKeepsTheStoredVersion", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(5)}, "update", true},
      {"SkipStillAddsANewVersion", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 2, 1), kNull, i(1)}, "skip", true},
      {"PreserveOfTheSameVersionWritesNothing", cols, {i(1), i(2), day(2024, 1, 1), kNull, i(1)},
       {i(1), i(2), day(2024, 1, 1), kNull, i(1)}, "preserve", false},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionVersionCases, ::testing::ValuesIn(version_cases()),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

// Within one load a row repeating an earlier row's version is dropped, even in the type's first load, while a
// row with another start becomes its own version.
TEST_F(ConnectionVersions, RepeatsWithinOneLoadWriteOneVersion) {
  // Rows one and two are one version, rows three and four another, so four rows give two creations
  // and no update. The frame has no `vt` column, so the grouping has to work without an end.
  const auto report = load({"a", "b", "vf", "w"}, {Row{i(1), i(2), day(2024, 1, 1), i(1)},
                                                   Row{i(1), i(2), day(2024, 1, 1), i(1)},
                                                   Row{i(1), i(2), day(2024, 2, 1), i(1)},
                                                   Row{i(1), i(2), day(2024, 2, 1), i(1)}});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->connections_created, 2u);
  EXPECT_EQ(report->connections_updated, 0u);
  EXPECT_EQ(testing::edge_lines(graph),
            (std::vector<std::string>{owns({{"vf", day(2024, 1, 1)}, {"w", i(1)}}),
                                      owns({{"vf", day(2024, 2, 1)}, {"w", i(1)}})}));
  // No parallel copies were made, so none are reported.
  for (const RecordedDiagnostic& diagnostic : report->diagnostics) EXPECT_NE(diagnostic.kind, "identical_rows");
}

// Every declaration of the type contributes its fields: bounds under a second declaration's from and to
// fields compare as instants too, and its from-field starts a row that lacks the first one's.
TEST_F(ConnectionVersions, FieldsOfEveryDeclarationCompareAsInstants) {
  // Adds to the declaration from `SetUp`; `vf` and `vt` stay declared for the type, but none of
  // these rows supplies them.
  declare_relationship_valid_time(graph, "OWNS",
                                  TemporalConfig{"since", "until", ValidityConvention::HalfOpen, "N", std::nullopt});
  const std::vector<std::string> cols{"a", "b", "since", "until"};
  ASSERT_TRUE(load(cols, {Row{i(1), i(2), day(2024, 1, 1), day(2024, 3, 1)}}).has_value());
  // The first row spells the stored period as text and is dropped; the second ends a month later
  // and is added, which makes one creation out of two rows.
  const auto report = load(cols, {Row{i(1), i(2), s("2024-01-01"), s("2024-03-01")},
                                  Row{i(1), i(2), s("2024-01-01"), s("2024-04-01")}});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->connections_created, 1u);
  // The added edge is expected with dates although its row held text, so this also pins the
  // conversion of both bounds on writing.
  EXPECT_EQ(testing::edge_lines(graph),
            (std::vector<std::string>{owns({{"since", day(2024, 1, 1)}, {"until", day(2024, 3, 1)}}),
                                      owns({{"since", day(2024, 1, 1)}, {"until", day(2024, 4, 1)}})}));
}

// A bound that reads as no instant is refused before anything is written, on the first load as on later ones.
TEST_F(ConnectionVersions, AValidFromThatIsNoInstantIsRefused) {
  const std::vector<std::string> cols{"a", "b", "vf", "vt", "w"};
  // No edge exists yet, so this covers the first load of the type; the equal snapshot shows that
  // the refusal left no edge behind.
  const std::vector<std::string> before = testing::edge_lines(graph);
  const auto report = load(cols, {Row{i(1), i(2), s("soon"), kNull, i(1)}});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(),
            "row 0 (0-based) of the load, property 'vf': the from bound 'soon' (STRING) is not a date, a local "
            "datetime, a zoned datetime or an ISO date/datetime string (NULL leaves it open)");
  EXPECT_EQ(testing::edge_lines(graph), before);
}

// The provenance keys do not tell versions apart when the type stamps them, and do when it does not.
TEST_F(ConnectionVersions, StampedProvenanceKeysAreLeftOutOfTheComparison) {
  const std::vector<std::string> cols{"a", "b", "vf", "w", "updated_at"};
  ASSERT_TRUE(load(cols, {Row{i(1), i(2), day(2024, 1, 1), i(1), at(2000, 1, 1, 0)}}).has_value());

  // Only `updated_at` differs, by a year; without stamping it is an ordinary property, so the row
  // becomes the second edge.
  const auto unstamped = load(cols, {Row{i(1), i(2), day(2024, 1, 1), i(1), at(2001, 1, 1, 0)}});
  ASSERT_TRUE(unstamped.has_value()) << unstamped.error();
  EXPECT_EQ(unstamped->connections_created, 1u);

  // Stamping is switched on between loads, so the two stored edges still hold different
  // `updated_at` values when the next row arrives without one. That row then equals a stored
  // version, and the total stays at two.
  schema::SchemaDefinition stamping;
  stamping.connection_schemas["OWNS"].auto_timestamp = true;
  ASSERT_TRUE(schema::define_schema(graph, std::move(stamping), false).has_value());
  const auto stamped = load({"a", "b", "vf", "w"}, {Row{i(1), i(2), day(2024, 1, 1), i(1)}});
  ASSERT_TRUE(stamped.has_value()) << stamped.error();
  EXPECT_EQ(stamped->connections_created, 0u);
  EXPECT_EQ(testing::edge_lines(graph).size(), 2u);
}

// Rows on a provisional endpoint group by that endpoint like rows on stored nodes.
TEST_F(ConnectionVersions, RepeatsOnAProvisionalEndpointWriteOneVersion) {
  // Node 9 is not among the fixture's nodes, so both rows depend on the placeholder made for it.
  // One placeholder and one edge are expected; a placeholder per row would split the repeats into
  // separate groups.
  const auto report =
      load({"a", "b", "vf"}, {Row{i(1), i(9), day(2024, 1, 1)}, Row{i(1), i(9), day(2024, 1, 1)}});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->connections_created, 1u);
  EXPECT_EQ(report->provisional_nodes, 1u);
}

}  // namespace
}  // namespace tessel::graph::mutation
