#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/json/record_reader.hpp"
#include "graph/schema/build_records.hpp"
#include "graph/schema/connection_type_records.hpp"
#include "support/sorted_json.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::JsonReader;

// Reads one member's value with `read` and writes what it read back in the form a `.tsl` head records (keys
// in byte order); the outcome is that text, or the read error.
struct MemberCase {
  std::string name;
  std::string text;
  std::string outcome;
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

std::string round_trip_connection_types(std::string_view text) {
  JsonReader reader(text);
  auto read = connection_type_metadata_deserialize(reader);
  if (!read) return read.error().text();
  return tessel::testing::sorted_members_text(
      [&](codec::json::JsonWriter& writer) { json_pretty_field_connection_type_metadata(writer, *read); });
}

class ConnectionTypeMetadataJsonTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(ConnectionTypeMetadataJsonTest, FoldsEveryEntryShapeIntoTheCurrentRecord) {
  EXPECT_EQ(round_trip_connection_types(GetParam().text), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConnectionTypeMetadataJsonTest,
    ::testing::Values(
        MemberCase{"single_types", R"({"R":{"source_type":"A","target_type":"B"}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":["A"],"target_types":["B"]}}})"},
        MemberCase{"set_wins_over_single", R"({"R":{"source_type":"A","source_types":["C"]}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":["C"],"target_types":[]}}})"},
        MemberCase{"empty_set_wins_over_single", R"({"R":{"source_type":"A","source_types":[]}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":[],"target_types":[]}}})"},
        MemberCase{"null_set_without_single", R"({"R":{"source_types":null}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":[],"target_types":[]}}})"},
        MemberCase{"two_element_array", R"({"R":["A","B"]})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":["A"],"target_types":["B"]}}})"},
        MemberCase{"one_element_array", R"({"R":["A"]})",
                   "invalid length 1, expected struct Legacy with 5 elements at line 1 column 10"},
        MemberCase{"repeated_names_collapse_and_sort", R"({"R":{"source_types":["b","a","b"],"property_types":{"w":"Float64"}}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{"w":"Float64"},"source_types":["a","b"],"target_types":[]}}})"},
        MemberCase{"same_type_twice_keeps_second", R"({"R":{"source_type":"A"},"R":{"source_type":"Z"}})",
                   R"({"connection_type_metadata":{"R":{"property_types":{},"source_types":["Z"],"target_types":[]}}})"},
        MemberCase{"null_is_not_a_map", "null", "invalid type: null, expected a map at line 1 column 4"}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

std::string round_trip_connectivity(std::string_view text) {
  JsonReader reader(text);
  auto read = connectivity_triples_deserialize(reader);
  if (!read) return read.error().text();
  codec::json::JsonWriter writer(codec::json::JsonLayout::Compact);
  writer.begin_object();
  json_pretty_field_type_connectivity(writer, *read);
  writer.end_object();
  return writer.text();
}

class TypeConnectivityJsonTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(TypeConnectivityJsonTest, ReadsTriplesAndLeavesNoneOut) {
  EXPECT_EQ(round_trip_connectivity(GetParam().text), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Triples, TypeConnectivityJsonTest,
    ::testing::Values(MemberCase{"null_is_none_and_left_out", "null", "{}"},
                      MemberCase{"empty_list_kept", "[]", R"({"type_connectivity":[]})"},
                      MemberCase{"object_and_array_forms", R"([{"src":"A","conn":"R","tgt":"B","count":3},["B","S","A",1]])",
                                 R"({"type_connectivity":[{"src":"A","conn":"R","tgt":"B","count":3},{"src":"B","conn":"S","tgt":"A","count":1}]})"},
                      MemberCase{"missing_count", R"([{"src":"A","conn":"R","tgt":"B"}])",
                                 "missing field `count` at line 1 column 33"},
                      MemberCase{"negative_count", R"([{"src":"A","conn":"R","tgt":"B","count":-1}])",
                                 "invalid value: integer `-1`, expected u64 at line 1 column 43"}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

TEST(BuildInfoJson, SummaryOrderDiffersBetweenTheWrittenTextAndTheSavedHead) {
  BuildInfo info;
  info.summary = {{DiagnosticGroup::DataQuality, 2}, {DiagnosticGroup::Stubs, 1}};
  info.diagnostics = {{DiagnosticGroup::Stubs, "stubs_vivified", "m"}};
  codec::json::JsonWriter writer(codec::json::JsonLayout::Compact);
  writer.begin_object();
  json_pretty_field_build_info(writer, info);
  writer.end_object();
  EXPECT_EQ(writer.text(),
            R"({"build_info":{"summary":{"stubs":1,"data_quality":2},"diagnostics":[{"group":"stubs","kind":"stubs_vivified","message":"m"}]}})");
  EXPECT_EQ(
      tessel::testing::sorted_members_text([&](codec::json::JsonWriter& w) { json_pretty_field_build_info(w, info); }),
      R"({"build_info":{"diagnostics":[{"group":"stubs","kind":"stubs_vivified","message":"m"}],"summary":{"data_quality":2,"stubs":1}}})");
  const std::string text = writer.text().substr(std::string_view(R"({"build_info":)").size());
  JsonReader reader(std::string_view(text).substr(0, text.size() - 1));
  auto read = BuildInfo::deserialize(reader);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, info);
}

struct BuildCase {
  std::string name;
  std::string text;
  std::string error;  // empty: reads
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildRecordsReadTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildRecordsReadTest, RefusesWhatTheRecordsDoNotHold) {
  JsonReader reader(GetParam().text);
  std::string outcome;
  if (GetParam().name.starts_with("table")) {
    auto read = TablePropertyMeta::deserialize(reader);
    if (!read) outcome = read.error().text();
  } else {
    auto read = BuildInfo::deserialize(reader);
    if (!read) outcome = read.error().text();
  }
  EXPECT_EQ(outcome, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BuildRecordsReadTest,
    ::testing::Values(
        BuildCase{"build_null_is_none", "null", ""},
        BuildCase{"build_group_case_differs", R"({"summary":{},"diagnostics":[{"group":"Stubs","kind":"k","message":"m"}]})",
                  "unknown variant `Stubs`, expected one of `declarations`, `stubs`, `data_shape`, `data_quality`, "
                  "`cosmetic` at line 1 column 45"},
        BuildCase{"build_fractional_count", R"({"summary":{"stubs":1.5},"diagnostics":[]})",
                  "invalid type: floating point `1.5`, expected u64 at line 1 column 23"},
        BuildCase{"table_null_is_refused", "null", "invalid type: null, expected a map at line 1 column 4"},
        BuildCase{"table_unchecked_columns", R"({"t":{"columns":["a"],"dtypes":{"z":"int"},"nullable":["q"]}})", ""},
        BuildCase{"table_two_element_array", R"({"t":[["a"],{}]})", ""}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

TEST(TablePropertyMetaJson, EmptyNullableIsLeftOut) {
  TablePropertyMetas tables{{"t", TablePropertyMeta{{"a"}, {{"a", "int"}}, {}}}};
  EXPECT_EQ(tessel::testing::sorted_members_text(
                [&](codec::json::JsonWriter& w) { json_pretty_field_table_property_meta(w, tables); }),
            R"({"table_property_meta":{"t":{"columns":["a"],"dtypes":{"a":"int"}}}})");
  EXPECT_EQ(tessel::testing::sorted_members_text(
                [](codec::json::JsonWriter& w) { json_pretty_field_table_property_meta(w, {}); }),
            "{}");
}

}  // namespace
}  // namespace tessel::graph::schema
