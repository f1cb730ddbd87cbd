/*
 * Checks that parse_file_metadata_json turns JSON text into a FileMetadata or into an error with a
 * message and a position. A table of refused texts pins wording and column together, and separate
 * tests cover what is accepted: object and array forms, defaults, skipped keys and dropped
 * declarations. The accepting tests mostly go through read_ok, while the array, truncation and
 * stray byte tests start from testing::full_record() as the writer functions put it out. Those
 * tests therefore also depend on writer and reader agreeing on the format.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "graph/io/metadata/file_metadata.hpp"
#include "metadata_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::io::metadata {
namespace {

// One text that must be refused. The input is built from a C string literal, so it ends at the
// first zero byte; a case that holds one would need a std::string made with an explicit length.
struct RefusalCase {
  std::string name;
  std::string input;
  std::string error;  // the whole text, position included
};

// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MetadataRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MetadataRefusal, FailsWithTheReadersMessageAndPosition) {
  auto read = parse_file_metadata_json(GetParam().input);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), GetParam().error);
}

// Writes all openers and then all closers, so nested("[", "]", 2) gives [[]] and a depth of 0
// gives an empty string.
std::string nested(std::string_view open, std::string_view close, std::size_t depth) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += open;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

// Columns count from 1, and 0 means that nothing was read. A refused number is reported at its
// last digit: in {"core_data_version":-1} it fills columns 22 and 23, giving 23. A repeated member
// is reported at the colon after its second key: the second checkpoint_lsn key ends at column 36,
// giving 37. In the depth case the brackets begin at column 26, so the 126th stands at 151; one
// more would be level 128, counting the record's brace, and is refused with the position still at
// 151.
INSTANTIATE_TEST_SUITE_P(
    Texts, MetadataRefusal,
    ::testing::Values(
        RefusalCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        RefusalCase{"white_space_only", " \n\t", "EOF while parsing a value at line 2 column 1"},
        RefusalCase{"null_record", "null", "invalid type: null, expected struct FileMetadata at line 1 column 4"},
        RefusalCase{"string_record", "\"x\"", "invalid type: string \"x\", expected struct FileMetadata at line 1 column 3"},
        RefusalCase{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        RefusalCase{"second_record", "{} {}", "trailing characters at line 1 column 4"},
        RefusalCase{"trailing_byte", "{}x", "trailing characters at line 1 column 3"},
        RefusalCase{"duplicate_member", R"({"checkpoint_lsn":1,"checkpoint_lsn":1})",
                    "duplicate field `checkpoint_lsn` at line 1 column 37"},
        RefusalCase{"duplicate_after_null", R"({"oldest_writer":null,"oldest_writer":"x"})",
                    "duplicate field `oldest_writer` at line 1 column 38"},
        RefusalCase{"u32_negative", R"({"core_data_version":-1})",
                    "invalid value: integer `-1`, expected u32 at line 1 column 23"},
        RefusalCase{"u32_too_large", R"({"core_data_version":4294967296})",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
        RefusalCase{"u32_fraction", R"({"core_data_version":1.0})",
                    "invalid type: floating point `1.0`, expected u32 at line 1 column 24"},
        RefusalCase{"u32_negative_zero", R"({"core_data_version":-0})",
                    "invalid type: floating point `-0.0`, expected u32 at line 1 column 23"},
        RefusalCase{"u64_negative", R"({"checkpoint_lsn":-1})",
                    "invalid value: integer `-1`, expected u64 at line 1 column 20"},
        RefusalCase{"u64_exponent", R"({"checkpoint_lsn":1e2})",
                    "invalid type: floating point `100.0`, expected u64 at line 1 column 21"},
        RefusalCase{"string_member_number", R"({"library_version":5})",
                    "invalid type: integer `5`, expected a string at line 1 column 20"},
        RefusalCase{"ontology_null", R"({"ontology":null})",
                    "invalid type: null, expected struct OntologyStore at line 1 column 16"},
        RefusalCase{"declarations_null", R"({"temporal_declarations":null})",
                    "invalid type: null, expected a sequence at line 1 column 29"},
        RefusalCase{"configs_null", R"({"spatial_configs":null})",
                    "invalid type: null, expected a map at line 1 column 23"},
        RefusalCase{"missing_colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
        RefusalCase{"missing_comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        RefusalCase{"trailing_comma", R"({"a":1,})", "trailing comma at line 1 column 8"},
        RefusalCase{"key_not_string", R"({1:2})", "key must be a string at line 1 column 2"},
        RefusalCase{"eof_in_object", R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        RefusalCase{"eof_in_array_form", "[1,\"v\"", "EOF while parsing a list at line 1 column 6"},
        RefusalCase{"eof_in_null", R"({"source_fingerprint":nul)", "EOF while parsing a value at line 1 column 25"},
        RefusalCase{"bad_literal", R"({"source_fingerprint":nulx})", "expected ident at line 1 column 26"},
        RefusalCase{"control_byte_in_string", "{\"library_version\":\"a\x01\"}",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        RefusalCase{"invalid_utf8_in_string", "{\"library_version\":\"\xFF\"}",
                    "invalid unicode code point at line 1 column 21"},
        RefusalCase{"short_column_section", R"({"column_sections":[["A",10]]})",
                    "invalid length 2, expected struct PortableColumnSection with 4 elements at line 1 column 28"},
        RefusalCase{"column_section_missing_field", R"({"column_sections":[{"type_name":"A","compressed_size":1}]})",
                    "missing field `row_count` at line 1 column 57"},
        RefusalCase{"handoff_missing_field", R"({"cdc_handoff":{"epoch":1}})",
                    "missing field `last_seq` at line 1 column 26"},
        RefusalCase{"unknown_label_mode", R"({"managed_labels":{"A":"shut"}})",
                    "unknown variant `shut`, expected `closed` or `open` at line 1 column 29"},
        RefusalCase{"unknown_enforcement", R"({"ontology":{"enforcement":"bogus"}})",
                    "unknown variant `bogus`, expected one of `advisory`, `warn`, `error` at line 1 column 34"},
        RefusalCase{"short_location", R"({"spatial_configs":{"T":{"location":["a"]}}})",
                    "invalid length 1, expected a tuple of size 2 at line 1 column 41"},
        RefusalCase{"long_location", R"({"spatial_configs":{"T":{"location":["a","b","c"]}}})",
                    "trailing characters at line 1 column 46"},
        RefusalCase{"duplicate_location", R"({"spatial_configs":{"T":{"location":null,"location":["a","b"]}}})",
                    "duplicate field `location` at line 1 column 52"},
        RefusalCase{"null_resolution", R"({"timeseries_configs":{"T":{"resolution":null}}})",
                    "invalid type: null, expected a string at line 1 column 45"},
        RefusalCase{"five_element_series", R"({"timeseries_configs":{"T":["day",[],{},null,1]}})",
                    "trailing characters at line 1 column 46"},
        RefusalCase{"edge_config_not_list", R"({"temporal_edge_configs":{"R":{"valid_from":"a","valid_to":"b"}}})",
                    "invalid type: map, expected a sequence at line 1 column 31"},
        RefusalCase{"temporal_config_missing_bound", R"({"temporal_node_configs":{"T":{"valid_from":"a"}}})",
                    "missing field `valid_to` at line 1 column 48"},
        RefusalCase{"convention_two_members", R"({"temporal_node_configs":{"T":{"valid_from":"a","valid_to":"b","convention":{"closed":null,"half_open":null}}}})",
                    "invalid type: map, expected enum ValidityConvention at line 1 column 103"},
        RefusalCase{"convention_unknown", R"({"temporal_node_configs":{"T":{"valid_from":"a","valid_to":"b","convention":"open"}}})",
                    "unknown variant `open`, expected `closed` or `half_open` at line 1 column 82"},
        RefusalCase{"convention_number", R"({"temporal_node_configs":{"T":{"valid_from":"a","valid_to":"b","convention":3}}})",
                    "invalid type: integer `3`, expected enum ValidityConvention at line 1 column 77"},
        RefusalCase{"property_type_unknown", R"({"ddl_property_type_constraints":{"T":{"p":"Text"}}})",
                    "unknown variant `Text`, expected one of `Boolean`, `String`, `Integer`, `Float`, `Date`, "
                    "`LocalDateTime`, `Duration`, `Point`, `LocalTime`, `ZonedTime`, `ZonedDateTime` at line 1 "
                    "column 49"},
        RefusalCase{"digest_too_large", R"({"section_digests":{"topology":4294967296}})",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 41"},
        RefusalCase{"edge_count_negative", R"({"edge_type_counts":{"R":-1}})",
                    "invalid value: integer `-1`, expected usize at line 1 column 27"},
        RefusalCase{"member_at_depth_128", "{\"temporal_declarations\":" + nested("[", "]", 127) + "}",
                    "recursion limit exceeded at line 1 column 151"}),
    test_support::CaseName{});

// Uses EXPECT because a fatal assertion returns without a value, which this function cannot do. A
// refused text records a failure and still yields a default record, so a later comparison with the
// defaults may pass although the test fails. The streamed error() is evaluated only when the check
// fails, when there is an error to ask for.
FileMetadata read_ok(std::string_view text) {
  auto read = parse_file_metadata_json(text);
  EXPECT_TRUE(read.has_value()) << text << ": " << read.error().text();
  return read.value_or(FileMetadata{});
}

TEST(MetadataReader, ArrayFormRefusesAFiftySixthElement) {
  // The array form of a full record (every member present), then one element more.
  const nlohmann::json tree = file_metadata_to_json_value(testing::full_record()).value();
  // The array form carries no keys, so the values must follow the order of kFileMetadataKeyNames.
  // Each find has to hit, because value() on the end iterator is not valid.
  nlohmann::json::array_t values;
  for (std::string_view key : kFileMetadataKeyNames) values.push_back(tree.find(key).value());
  // The parentheses matter: with braces, nlohmann::json would take the list as the single element
  // of a new outer array.
  std::string text = codec::json::to_compact_json(nlohmann::json(values));
  ASSERT_TRUE(parse_file_metadata_json(text).has_value());
  // The insertion goes in front of the closing bracket, so a text ending in x] then ends in x,0].
  // The read just above shows that the list was good without it.
  text.insert(text.size() - 1, ",0");
  auto read = parse_file_metadata_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "trailing characters");
}

// Both texts leave out every member. The literal values checked afterwards tie down the defaults
// themselves, which comparing one default record with another cannot do.
TEST(MetadataReader, EmptyObjectAndEmptyArrayGiveTheDefaults) {
  const FileMetadata defaults;
  EXPECT_EQ(read_ok("{}"), defaults);
  EXPECT_EQ(read_ok("[]"), defaults);
  EXPECT_EQ(defaults.auto_vacuum_threshold, 0.3);
  EXPECT_EQ(defaults.timeseries_data_version, 2u);
  EXPECT_EQ(defaults.ontology, ontology::OntologyStore::empty_store());
}

// Null and absence differ for the threshold: null gives no value, while a text without the key
// leaves 0.3.
TEST(MetadataReader, NullThresholdIsNoneWhileAMissingOneIsTheDefault) {
  EXPECT_EQ(read_ok(R"({"auto_vacuum_threshold":null})").auto_vacuum_threshold, std::nullopt);
  EXPECT_EQ(read_ok(R"({"auto_vacuum_threshold":1})").auto_vacuum_threshold, 1.0);
  EXPECT_EQ(read_ok(R"({"timeseries_data_version":1})").timeseries_data_version, 1u);
  EXPECT_EQ(read_ok(R"({"schema_definition":null})").schema_definition, std::nullopt);
  // This is 2^64 - 1, the largest u64; a reader that went through a double would round it to 2^64.
  EXPECT_EQ(read_ok(R"({"checkpoint_lsn":18446744073709551615})").checkpoint_lsn, 18446744073709551615ULL);
}

TEST(MetadataReader, KeysMatchExactlyAfterEscapesAreDecoded) {
  EXPECT_EQ(read_ok(R"({"Checkpoint_lsn":5})").checkpoint_lsn, 0u);
  EXPECT_EQ(read_ok(R"({"checkpoint\u005flsn":5})").checkpoint_lsn, 5u);
  // A key that is no member may repeat and may hold anything well-formed, nested without a depth limit.
  EXPECT_EQ(read_ok(R"({"extra":1,"extra":[{"x":null}],"checkpoint_lsn":2})").checkpoint_lsn, 2u);
  EXPECT_EQ(read_ok("{\"extra\":" + std::string(500, '[') + std::string(500, ']') + "}"), FileMetadata{});
}

TEST(MetadataReader, MemberValueMayNestOneLevelLessThanTheLimit) {
  // The record's own brace takes one level: an array 126 deep inside it makes 127.
  std::string text = "{\"temporal_declarations\":" + std::string(126, '[') + std::string(126, ']') + "}";
  // The outermost bracket is the list itself. Its one element, an array 125 deep, is no
  // declaration and is dropped, so a successful read still gives an empty list.
  EXPECT_TRUE(read_ok(text).temporal_declarations.empty());
}

// A bad element here does not fail the record, unlike the values in the refusal table. B lacks its
// end, C lacks a convention, 7 and the foreign object are no declarations, and E has a negative
// count, so A and D remain. D uses the array form, where the eighth element, 3, becomes
// abutting_rows.
TEST(MetadataReader, DeclarationsThatDoNotConvertAreDroppedInOrder) {
  const FileMetadata m = read_ok(
      R"({"temporal_declarations":[{"kind":"node","name":"A","from":"f","to":"t","convention":"closed"},)"
      R"({"kind":"node","name":"B","from":"f","convention":"closed"},7,{"foreign":true},)"
      R"({"kind":"node","name":"C","from":"f","to":"t"},)"
      R"(["relationship","D",null,"f","t","half_open",null,3],)"
      R"({"kind":"node","name":"E","from":"f","to":"t","convention":"closed","abutting_rows":-1}]})");
  ASSERT_EQ(m.temporal_declarations.size(), 2u);
  EXPECT_EQ(m.temporal_declarations[0].name, "A");
  EXPECT_EQ(m.temporal_declarations[1].name, "D");
  EXPECT_EQ(m.temporal_declarations[1].abutting_rows, 3u);
  EXPECT_EQ(m.temporal_declarations[1].convention, features::temporal::ValidityConvention::HalfOpen);
}

// Names inside these maps follow looser rules than the record's own members: C is given twice and
// the later entry wins, where a repeated member would be refused. Entries may be objects or
// arrays, and what they leave out takes a default, so the two elements of N give the Closed
// convention. M spells its enum value as an object with one null member.
TEST(MetadataReader, ConfigurationFormsAndTheirDefaults) {
  const FileMetadata m = read_ok(
      R"({"spatial_configs":{"A":{},"B":[],"C":{"geometry":"g","junk":[1,2]},"C":{"geometry":"later"}},)"
      R"("timeseries_configs":{"S":["month",["output","flow"],{"output":"MU"},"sum"],"T":{}},)"
      R"("temporal_node_configs":{"N":["a","b"],"M":{"valid_from":"a","valid_to":"b","convention":{"half_open":null}}}})");
  EXPECT_EQ(m.spatial_configs.at("A"), SpatialConfig{});
  EXPECT_EQ(m.spatial_configs.at("B"), SpatialConfig{});
  EXPECT_EQ(m.spatial_configs.at("C").geometry, "later");
  // The expected value has its own parentheses because the preprocessor splits macro arguments at
  // commas inside braces.
  EXPECT_EQ(m.timeseries_configs.at("S"), (TimeseriesConfig{"month", {"output", "flow"}, {{"output", "MU"}}, "sum"}));
  EXPECT_EQ(m.timeseries_configs.at("T"), TimeseriesConfig{});
  EXPECT_EQ(m.temporal_node_configs.at("N"), (TemporalConfig{"a", "b", features::temporal::ValidityConvention::Closed, std::nullopt, std::nullopt}));
  EXPECT_EQ(m.temporal_node_configs.at("M").convention, features::temporal::ValidityConvention::HalfOpen);
}

TEST(MetadataReader, OntologyMembersLeftOutTakeTheDeclaredDocumentsDefaults) {
  const FileMetadata m = read_ok(R"({"ontology":{"classes":{"A":{}}},"managed_labels":{"A":"open","A":"closed"}})");
  EXPECT_EQ(m.ontology.version, 1u);
  EXPECT_FALSE(m.ontology.closed_labels);
  EXPECT_EQ(m.ontology.classes.size(), 1u);
  EXPECT_EQ(m.managed_labels.at("A"), dir_graph::ManagedLabelMode::Closed);
  // An ontology present as an empty array is compared with a plain OntologyStore{}, while a record
  // without the member is compared with empty_store() in the defaults test.
  EXPECT_EQ(read_ok(R"({"ontology":[]})").ontology, ontology::OntologyStore{});
  EXPECT_EQ(read_ok(R"({"ontology":{"enforcement":{"warn":null}}})").ontology.enforcement, ontology::Enforcement::Warn);
}

class Truncation : public ::testing::TestWithParam<std::string> {};

// Every proper prefix of a real record is refused, never half read and never a crash (run it under the
// sanitizer build to see the latter).
TEST_P(Truncation, EveryPrefixOfARealRecordIsRefused) {
  const FileMetadata m = testing::full_record();
  const std::string text = GetParam() == "pretty" ? write_file_metadata_json_pretty(m) : write_file_metadata_json_compact(m).value();
  // Lengths run from 0, the empty text, to size() - 1. This relies on the text ending in its
  // closing brace: with a newline after it, the longest prefix would be a whole record and be
  // accepted.
  for (std::size_t length = 0; length < text.size(); ++length) {
    auto read = parse_file_metadata_json(std::string_view(text).substr(0, length));
    ASSERT_FALSE(read.has_value()) << "prefix of " << length << " bytes was accepted";
    EXPECT_NE(read.error().message.find("EOF while parsing"), std::string::npos)
        << "prefix of " << length << " bytes: " << read.error().text();
  }
  EXPECT_TRUE(parse_file_metadata_json(text).has_value());
}

INSTANTIATE_TEST_SUITE_P(Forms, Truncation, ::testing::Values("pretty", "compact"),
                         [](const auto& info) { return info.param; });

// Tries seven stray bytes at each position. Which texts still read is left open, since a 9 may
// merely change a number and a quote put over a quote changes nothing, but a refusal has to carry
// a message. The parses number seven times the text's length, so a larger full_record() slows this
// test directly.
TEST(MetadataReader, EveryByteReplacedByAStrayOneEitherReadsOrFailsCleanly) {
  const std::string text = write_file_metadata_json_compact(testing::full_record()).value();
  for (const char stray : {'\0', '"', '}', ']', '\\', '9', '\xFF'}) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      // A fresh copy keeps the damage to one byte per parse. The string keeps its length even when
      // that byte is zero.
      std::string damaged = text;
      damaged[at] = stray;
      auto read = parse_file_metadata_json(damaged);
      if (!read) {
        EXPECT_FALSE(read.error().message.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tessel::graph::io::metadata
