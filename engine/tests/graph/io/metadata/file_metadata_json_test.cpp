/*
 * Pins the two JSON texts of a metadata record, byte for byte where the record is small, and
 * checks that both read back to an equal record. The pretty form keeps the members in record
 * order, while the compact form sorts the keys of every object. Small records built here give the
 * exact texts, and the full record from the fixture serves for round trips and for the array form.
 * A change to a member's name, order, default or rule for being left out shows up as a changed
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "graph/io/metadata/file_metadata.hpp"
#include "metadata_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::io::metadata {
namespace {

// Clears the two members whose defaults would otherwise show in the text, so that only members
// written regardless of their value are left.
FileMetadata all_left_out() {
  FileMetadata m;
  m.auto_vacuum_threshold.reset();
  // The default is not zero: small_record leaves this member alone and its text shows 2.
  m.timeseries_data_version = 0;
  return m;
}

TEST(FileMetadataForms, RecordWithNothingSetWritesTheTwentyThreeAlwaysWrittenMembers) {
  // A missing schema or threshold is written as null, and empty maps and lists as {} and [], so
  // these members are there in any record. The text ends at the brace, with no newline after it.
  EXPECT_EQ(write_file_metadata_json_pretty(all_left_out()),
            "{\n"
            "  \"core_data_version\": 0,\n"
            "  \"library_version\": \"\",\n"
            "  \"schema_definition\": null,\n"
            "  \"property_index_keys\": [],\n"
            "  \"composite_index_keys\": [],\n"
            "  \"range_index_keys\": [],\n"
            "  \"node_type_metadata\": {},\n"
            "  \"connection_type_metadata\": {},\n"
            "  \"id_field_aliases\": {},\n"
            "  \"title_field_aliases\": {},\n"
            "  \"auto_vacuum_threshold\": null,\n"
            "  \"parent_types\": {},\n"
            "  \"spatial_configs\": {},\n"
            "  \"timeseries_configs\": {},\n"
            "  \"temporal_node_configs\": {},\n"
            "  \"temporal_edge_configs\": {},\n"
            "  \"timeseries_data_version\": 0,\n"
            "  \"topology_compressed_size\": 0,\n"
            "  \"column_sections\": [],\n"
            "  \"embeddings_compressed_size\": 0,\n"
            "  \"timeseries_compressed_size\": 0,\n"
            "  \"secondary_labels_compressed_size\": 0,\n"
            "  \"vector_index_compressed_size\": 0\n"
            "}");
  // The same 23 members, now sorted and without spaces. This writer returns a result, hence the
  // value() call, where the pretty one returns the text itself.
  EXPECT_EQ(write_file_metadata_json_compact(all_left_out()).value(),
            R"({"auto_vacuum_threshold":null,"column_sections":[],"composite_index_keys":[],)"
            R"("connection_type_metadata":{},"core_data_version":0,"embeddings_compressed_size":0,)"
            R"("id_field_aliases":{},"library_version":"","node_type_metadata":{},"parent_types":{},)"
            R"("property_index_keys":[],"range_index_keys":[],"schema_definition":null,)"
            R"("secondary_labels_compressed_size":0,"spatial_configs":{},"temporal_edge_configs":{},)"
            R"("temporal_node_configs":{},"timeseries_compressed_size":0,"timeseries_configs":{},)"
            R"("timeseries_data_version":0,"title_field_aliases":{},"topology_compressed_size":0,)"
            R"("vector_index_compressed_size":0})");
}

// Escapes, a whole float, the sorted endpoint sets, an ontology of one empty class, members left out at zero
// and written at one, a configuration's default convention left out, and an empty but present count map.
FileMetadata small_record() {
  FileMetadata m;
  m.core_data_version = 3;
  m.library_version = "0.20.0";
  m.auto_vacuum_threshold = 2.0;
  m.user_schema_version = 1;
  m.checkpoint_lsn = 1;
  m.source_root = "a\tb\n\x01\"\\/\xC3\xA9";
  dir_graph::ConnectionTypeInfo info;
  // Given as B, A on purpose; the texts must show A, B.
  info.source_types = {"B", "A"};
  info.target_types = {"C"};
  m.connection_type_metadata.emplace("R", info);
  m.ontology = ontology::OntologyStore{};
  // One class without content is enough for the ontology to be written, as "C": {} beside a
  // version that comes from the default.
  m.ontology.classes.emplace("C", ontology::ClassDecl{});
  // The Closed convention does not appear in the text, while the empty_when setting does.
  m.temporal_node_configs.emplace(
      "T", TemporalConfig{"f", "t", features::temporal::ValidityConvention::Closed, std::nullopt,
                          features::temporal::EmptyWhen::ToBeforeFrom});
  // An empty map that is set is written as {}; in the record above, where it is not set, the
  // member is missing. So a reader can tell no counts from unknown counts.
  m.edge_type_counts = EdgeTypeCounts{};
  return m;
}

TEST(FileMetadataForms, SmallRecordMatchesTheHandCheckedPrettyText) {
  // Empty containers stay on one line at any depth, as property_types shows inside R, while filled
  // ones put each item on its own line. Left-out members leave no gap: ontology follows
  // parent_types directly, and source_root comes next.
  EXPECT_EQ(write_file_metadata_json_pretty(small_record()),
            "{\n"
            "  \"core_data_version\": 3,\n"
            "  \"library_version\": \"0.20.0\",\n"
            "  \"schema_definition\": null,\n"
            "  \"property_index_keys\": [],\n"
            "  \"composite_index_keys\": [],\n"
            "  \"range_index_keys\": [],\n"
            "  \"node_type_metadata\": {},\n"
            "  \"connection_type_metadata\": {\n"
            "    \"R\": {\n"
            "      \"source_types\": [\n"
            "        \"A\",\n"
            "        \"B\"\n"
            "      ],\n"
            "      \"target_types\": [\n"
            "        \"C\"\n"
            "      ],\n"
            "      \"property_types\": {}\n"
            "    }\n"
            "  },\n"
            "  \"id_field_aliases\": {},\n"
            "  \"title_field_aliases\": {},\n"
            "  \"auto_vacuum_threshold\": 2.0,\n"
            "  \"parent_types\": {},\n"
            "  \"ontology\": {\n"
            "    \"version\": 1,\n"
            "    \"classes\": {\n"
            "      \"C\": {}\n"
            "    }\n"
            "  },\n"
            "  \"source_root\": \"a\\tb\\n\\u0001\\\"\\\\/\xC3\xA9\",\n"
            "  \"user_schema_version\": 1,\n"
            "  \"checkpoint_lsn\": 1,\n"
            "  \"spatial_configs\": {},\n"
            "  \"timeseries_configs\": {},\n"
            "  \"temporal_node_configs\": {\n"
            "    \"T\": {\n"
            "      \"valid_from\": \"f\",\n"
            "      \"valid_to\": \"t\",\n"
            "      \"empty_when\": \"to_before_from\"\n"
            "    }\n"
            "  },\n"
            "  \"temporal_edge_configs\": {},\n"
            "  \"timeseries_data_version\": 2,\n"
            "  \"topology_compressed_size\": 0,\n"
            "  \"column_sections\": [],\n"
            "  \"embeddings_compressed_size\": 0,\n"
            "  \"timeseries_compressed_size\": 0,\n"
            "  \"secondary_labels_compressed_size\": 0,\n"
            "  \"vector_index_compressed_size\": 0,\n"
            "  \"edge_type_counts\": {}\n"
            "}");
}

// Same record as above, so a difference between the two texts can lie only in layout and key
// order.
TEST(FileMetadataForms, SmallRecordMatchesTheHandCheckedCompactText) {
  // Sorting reaches the nested objects: property_types moves ahead of source_types, classes ahead
  // of version, and empty_when to the front. The raw literal is interrupted for the two UTF-8
  // bytes because escapes are not read inside raw strings.
  EXPECT_EQ(write_file_metadata_json_compact(small_record()).value(),
            R"({"auto_vacuum_threshold":2.0,"checkpoint_lsn":1,"column_sections":[],"composite_index_keys":[],)"
            R"("connection_type_metadata":{"R":{"property_types":{},"source_types":["A","B"],"target_types":["C"]}},)"
            R"("core_data_version":3,"edge_type_counts":{},"embeddings_compressed_size":0,"id_field_aliases":{},)"
            R"("library_version":"0.20.0","node_type_metadata":{},"ontology":{"classes":{"C":{}},"version":1},)"
            R"("parent_types":{},"property_index_keys":[],"range_index_keys":[],"schema_definition":null,)"
            R"("secondary_labels_compressed_size":0,"source_root":"a\tb\n\u0001\"\\/)"
            "\xC3\xA9"
            R"(","spatial_configs":{},"temporal_edge_configs":{},)"
            R"("temporal_node_configs":{"T":{"empty_when":"to_before_from","valid_from":"f","valid_to":"t"}},)"
            R"("timeseries_compressed_size":0,"timeseries_configs":{},"timeseries_data_version":2,)"
            R"("title_field_aliases":{},"topology_compressed_size":0,"user_schema_version":1,)"
            R"("vector_index_compressed_size":0})");
}

// A threshold and the exact text it must have after the colon.
struct ThresholdCase {
  std::string name;
  std::optional<double> threshold;
  std::string written;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

// Each case runs through the compact form only.
class VacuumThresholdForm : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(VacuumThresholdForm, IsWrittenInTheShortestFormOrNull) {
  FileMetadata m;
  m.auto_vacuum_threshold = GetParam().threshold;
  const std::string compact = write_file_metadata_json_compact(m).value();
  // In sorted order this key comes first and no number contains a comma, so the text before the
  // first comma is the opening brace and this one member.
  EXPECT_EQ(compact.substr(0, compact.find(',')), "{\"auto_vacuum_threshold\":" + GetParam().written);
}

// JSON has no NaN or infinity, so both become null and read back as an absent threshold. Finite
// values use the fewest digits that give the same double, so 0.3 stays 0.3. Whole values keep ".0"
// to remain floats, and exponents carry no plus sign or leading zero: 1e300, 1.5e-9.
INSTANTIATE_TEST_SUITE_P(
    Numbers, VacuumThresholdForm,
    ::testing::Values(ThresholdCase{"absent", std::nullopt, "null"}, ThresholdCase{"nan", std::nan(""), "null"},
                      ThresholdCase{"infinity", HUGE_VAL, "null"}, ThresholdCase{"tenths", 0.3, "0.3"},
                      ThresholdCase{"half", 0.5, "0.5"}, ThresholdCase{"whole", 2.0, "2.0"},
                      ThresholdCase{"huge", 1e300, "1e300"}, ThresholdCase{"tiny", 1.5e-9, "1.5e-9"}),
    test_support::CaseName{});

// The reverse of small_record, where a single empty class brought the member in: here three
// settings are changed or set but nothing is declared.
TEST(FileMetadataForms, OntologyThatDeclaresNothingIsLeftOutWhateverItsSettings) {
  FileMetadata m;
  m.ontology.closed_labels = true;
  m.ontology.enforcement = ontology::Enforcement::Error;
  m.ontology.version = 1;
  // Searching for the bare word is enough, as nothing else in this otherwise default record
  // contains it. The settings are therefore not kept by a save.
  EXPECT_EQ(write_file_metadata_json_pretty(m).find("ontology"), std::string::npos);
  EXPECT_EQ(write_file_metadata_json_compact(m).value().find("ontology"), std::string::npos);
}

// Guards against output that varies from call to call; both forms are tested because each has its
// own writer.
TEST(FileMetadataForms, WritingTwiceGivesTheSameBytes) {
  const FileMetadata m = testing::full_record();
  EXPECT_EQ(write_file_metadata_json_pretty(m), write_file_metadata_json_pretty(m));
  EXPECT_EQ(write_file_metadata_json_compact(m).value(), write_file_metadata_json_compact(m).value());
}

TEST(FileMetadataForms, CompactFormSortsTheKeysOfEveryObject) {
  const std::string compact = write_file_metadata_json_compact(testing::full_record()).value();
  // The record's own keys and a nested record's keys both come out in byte order.
  EXPECT_LT(compact.find("\"auto_vacuum_threshold\""), compact.find("\"build_info\""));
  EXPECT_LT(compact.find("\"type_connectivity\""), compact.find("\"user_schema_version\""));
  // A connectivity triple with its keys sorted as conn, count, src, tgt.
  EXPECT_NE(compact.find(R"({"conn":"KNOWS","count":2,"src":"Bot","tgt":"Person"})"), std::string::npos);
  // 4294967295 is the largest 32-bit digest and must be written unsigned; passed through a signed
  // 32-bit type it would come out as -1.
  EXPECT_NE(compact.find(R"("section_digests":{"columns:Person":17,"topology":4294967295})"), std::string::npos);
  // Holds for the whole text, since a newline inside a string value is escaped.
  EXPECT_EQ(compact.find('\n'), std::string::npos);
}

// The parameter is the name of the form and also serves as the name of the test, so it may contain
// only letters, digits and underscores.
class FormRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(FormRoundTrip, FullRecordReadsBackEqual) {
  const FileMetadata m = testing::full_record();
  const std::string text = GetParam() == "pretty" ? write_file_metadata_json_pretty(m) : write_file_metadata_json_compact(m).value();
  auto read = parse_file_metadata_json(text);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  // A member that the writer or the reader misses comes back at its default and breaks the
  // equality, provided the fixture gives it some other value. New members therefore need a value
  // in full_record.
  EXPECT_EQ(*read, m);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormRoundTrip, ::testing::Values("pretty", "compact"),
                         [](const auto& info) { return info.param; });

// The reader also takes a record as a plain array, where a value's position stands in for its key.
TEST(FileMetadataForms, ArrayFormOfAllMembersReadsLikeTheObjectForm) {
  const FileMetadata m = testing::full_record();
  // The array form lists the members' values in record order: take them from the value tree.
  const auto& members = file_metadata_to_json_value(m).value().get<nlohmann::json::object_t>();
  nlohmann::json::array_t values;
  // The key list gives the order of the positions, so it has to match the order in which the
  // reader takes them.
  for (std::string_view key : kFileMetadataKeyNames) {
    auto member = members.find(key);
    // A left-out member holds its place with a null. Skipping it would shift every later value to
    // the wrong member. The reader must take such a null as if the member were missing.
    values.push_back(member == members.end() ? nlohmann::json() : member->second);
  }
  auto read = parse_file_metadata_json(codec::json::to_compact_json(nlohmann::json(values)));
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, m);
}

}  // namespace
}  // namespace tessel::graph::io::metadata
