// The diagnostic rendering of values: kind names, payloads in full, the float and date-time forms.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"
#include "datatypes/local_datetime.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using datatypes::Date;
using datatypes::LocalDateTime;
using datatypes::PropMap;
using datatypes::Value;

// The result is dereferenced unchecked, so the arguments must name a real day; y may be negative,
// as in the row for year -1.
Date ymd(std::int32_t y, std::uint32_t m, std::uint32_t d) { return *datatypes::date_from_ymd(y, m, d); }

// Owns its strings and value, because the rows are built inside render_cases and outlive its
// locals.
struct RenderCase {
  std::string name;
  Value value;
  std::string rendered;
};

// Without this overload GoogleTest would dump the raw bytes of a failing case.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ValueRenderingTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ValueRenderingTest, RendersKindAndPayload) { EXPECT_EQ(render_value(GetParam().value), GetParam().rendered); }

// The sample elements and their expected texts are set up once here and then reused, alone and
// inside the path row, which shows that nested values render in the same form as at the top.
std::vector<RenderCase> render_cases() {
  datatypes::NodeValue alice{3, {"Person"}, PropMap::from_entries({{"name", Value::string("Alice")}})};
  // The fields are id, start, end, type, properties and incarnation. Ids 5, 3 and 4 all differ, so
  // a swap of two would show in the text.
  datatypes::RelValue knows{5, 3, 4, "KNOWS", PropMap(), std::nullopt};
  // Start and end run the other way round than in `knows`, and the incarnation is set, so its
  // Some(...) form is covered as well as None.
  datatypes::RelValue stamped{6, 4, 3, "R", PropMap(), datatypes::RelIncarnation{9, 2}};
  const std::string alice_text =
      "NodeValue { id: 3, labels: [\"Person\"], properties: PropMap([(\"name\", String(\"Alice\"))]) }";
  const std::string knows_text =
      "RelValue { id: 5, start_id: 3, end_id: 4, rel_type: \"KNOWS\", properties: PropMap([]), incarnation: None }";
  // A whole float keeps .0 at 1e15 and takes an exponent at 1e16; at the small end 0.0001 is plain
  // and 0.00001 becomes 1e-5. Years are padded to four digits and take a plus sign at 10000. A
  // fraction of a second is left out when zero and otherwise takes 3, 6 or 9 digits, the fewest
  // that lose nothing: 1'500'000 ns gives .001500. A leap second is held as second 86399 plus
  // 1'000'000'000 ns and prints as :60. ZoneId 0 prints as None. Map entries come out sorted by
  // key.
  return {
      {"unique_id", Value::unique_id(42), "UniqueId(42)"},
      {"int", Value::int64(-7), "Int64(-7)"},
      {"float_half", Value::float64(2.5), "Float64(2.5)"},
      {"float_one", Value::float64(1.0), "Float64(1.0)"},
      {"float_1e15", Value::float64(1e15), "Float64(1000000000000000.0)"},
      {"float_1e16", Value::float64(1e16), "Float64(1e16)"},
      {"float_small", Value::float64(0.0001), "Float64(0.0001)"},
      {"float_smaller", Value::float64(0.00001), "Float64(1e-5)"},
      {"string_escapes", Value::string("a\"b\\c\nd"), "String(\"a\\\"b\\\\c\\nd\")"},
      {"boolean", Value::boolean(false), "Boolean(false)"},
      {"date", Value::date(ymd(2024, 3, 1)), "DateTime(2024-03-01)"},
      {"date_small_year", Value::date(ymd(44, 3, 15)), "DateTime(0044-03-15)"},
      {"date_large_year", Value::date(ymd(10000, 1, 1)), "DateTime(+10000-01-01)"},
      {"date_negative_year", Value::date(ymd(-1, 12, 31)), "DateTime(-0001-12-31)"},
      {"point", Value::point(59.3, 18.05), "Point { lat: 59.3, lon: 18.05 }"},
      {"null", Value::null(), "Null"},
      {"node_ref", Value::node_ref(12), "NodeRef(12)"},
      {"duration", Value::duration({1, 2, 30, 0}), "Duration { months: 1, days: 2, seconds: 30, nanos: 0 }"},
      {"node", Value::node(alice), "Node(" + alice_text + ")"},
      {"empty_node", Value::node({}), "Node(NodeValue { id: 0, labels: [], properties: PropMap([]) })"},
      {"relationship", Value::relationship(knows), "Relationship(" + knows_text + ")"},
      {"stamped_relationship", Value::relationship(stamped),
       "Relationship(RelValue { id: 6, start_id: 4, end_id: 3, rel_type: \"R\", properties: PropMap([]), "
       "incarnation: Some(RelationshipIncarnation { statement_nonce: 9, generation: 2 }) })"},
      {"path", Value::path({{alice, alice}, {knows}}),
       "Path(PathValue { nodes: [" + alice_text + ", " + alice_text + "], rels: [" + knows_text + "] })"},
      {"list", Value::list({Value::int64(1), Value::null()}), "List([Int64(1), Null])"},
      {"empty_list", Value::list({}), "List([])"},
      {"empty_map", Value::map(PropMap()), "Map(PropMap([]))"},
      {"nested", Value::list({Value::map(PropMap::from_entries({{"k", Value::list({Value::int64(1)})}}))}),
       "List([Map(PropMap([(\"k\", List([Int64(1)]))]))])"},
      {"map_sorted", Value::map(PropMap::from_entries({{"b", Value::int64(2)}, {"a", Value::int64(1)}})),
       "Map(PropMap([(\"a\", Int64(1)), (\"b\", Int64(2))]))"},
      {"timestamp_on_hour", Value::timestamp(LocalDateTime{ymd(2024, 1, 1), 0, 0}), "Timestamp(2024-01-01T00:00:00)"},
      {"timestamp_millis", Value::timestamp(LocalDateTime{ymd(2024, 3, 1), 12 * 3600 + 30 * 60, 250'000'000}),
       "Timestamp(2024-03-01T12:30:00.250)"},
      {"timestamp_micros", Value::timestamp(LocalDateTime{ymd(2024, 3, 1), 0, 1'500'000}),
       "Timestamp(2024-03-01T00:00:00.001500)"},
      {"timestamp_nanos", Value::timestamp(LocalDateTime{ymd(2024, 3, 1), 0, 123}),
       "Timestamp(2024-03-01T00:00:00.000000123)"},
      {"timestamp_leap_second", Value::timestamp(LocalDateTime{ymd(2016, 12, 31), 86399, 1'000'000'000}),
       "Timestamp(2016-12-31T23:59:60)"},
      {"local_time", Value::local_time(999), "LocalTime(999)"},
      {"time", Value::time({999, 60}), "Time { nanos: 999, offset_secs: 60 }"},
      {"zoned_fixed_offset",
       Value::zoned({LocalDateTime{ymd(2024, 3, 1), 11 * 3600 + 30 * 60, 0}, datatypes::ZoneId{0}, 3600}),
       "ZonedDateTime { utc: 2024-03-01T11:30:00, offset_secs: 3600, zone: None }"},
      {"zoned_named_zone",
       Value::zoned({LocalDateTime{ymd(2024, 3, 1), 11 * 3600 + 30 * 60, 0}, datatypes::ZoneId{312}, 3600}),
       "ZonedDateTime { utc: 2024-03-01T11:30:00, offset_secs: 3600, zone: Some(ZoneId(312)) }"},
  };
}

// The case name is used unchanged as the test name, so a new row needs a unique one without spaces
// or hyphens.
INSTANTIATE_TEST_SUITE_P(Cypher, ValueRenderingTest, ::testing::ValuesIn(render_cases()),
                         [](const auto& info) { return info.param.name; });

// A literal inside a parsed statement renders through the same form.
TEST(ValueRendering, LiteralsOfParsedStatementsUseIt) {
  // The three literals cover a float that needs its .0, a string that needs quotes and a null,
  // which has no payload.
  const CypherQuery q = testing::parse_ok("RETURN 1.0 AS a, 'x' AS b, null AS c");
  const std::string text = render_query(q);
  // Searches for the literal within the whole rendering, so the form of the surrounding query is
  // not pinned here; on failure the full text is printed.
  EXPECT_NE(text.find("Literal(Float64(1.0))"), std::string::npos) << text;
  EXPECT_NE(text.find("Literal(String(\"x\"))"), std::string::npos) << text;
  EXPECT_NE(text.find("Literal(Null)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
