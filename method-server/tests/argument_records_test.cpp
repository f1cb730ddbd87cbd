/*
 * Checks that one record description gives both the JSON Schema shown for a tool and the decoding
 * of the arguments sent to it. The schema tests read chosen members of what input_schema returns,
 * and DecodeTest sends a table of argument texts through decode_record. The last two tests cover
 * default_record, which needs no input, and the way from JSON to revs and back. Error messages are
 * compared as whole texts, so a change of wording in the decoder has to be made here too.
 */
#include <gtest/gtest.h>

#include "server/args/revs_request.hpp"
#include "server/args/tool_args.hpp"

namespace ferrule::args {
namespace {

// Returns the keys in iteration order. A default nlohmann::json object keeps its members sorted by
// key, so the lists expected below are in byte order ("$schema" before "additionalProperties") and
// not in the order a record declares its fields.
std::vector<std::string> member_names(const nlohmann::json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) names.push_back(name);
  return names;
}

TEST(InputSchema, GrepMembersAndOrderFollowTheRecord) {
  // The copy is const, so operator[] inserts nothing while the test reads it, but it also requires
  // that the key exists.
  const nlohmann::json schema = *input_schema(grep_args());
  EXPECT_EQ(member_names(schema),
            (std::vector<std::string>{"$schema", "additionalProperties", "properties", "required", "title", "type"}));
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(member_names(schema["properties"]),
            (std::vector<std::string>{"case_insensitive", "context", "glob", "max_results", "pattern"}));
  EXPECT_EQ(schema["required"], nlohmann::json::array({"pattern"}));
  EXPECT_EQ(schema["title"], "GrepArgs");
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  // The handler's default of 50 is not a declared default.
  EXPECT_FALSE(schema["properties"]["max_results"].contains("default"));
  // JSON arrays compare by position, so "integer" has to come before "null". An optional field
  // takes null in its type and stays out of "required".
  EXPECT_EQ(schema["properties"]["max_results"]["type"], nlohmann::json::array({"integer", "null"}));
}

TEST(InputSchema, DefaultsRequiredListsAndDefinitions) {
  const nlohmann::json list = *input_schema(list_source_args());
  // A record without required fields leaves the member out instead of writing an empty array.
  EXPECT_FALSE(list.contains("required"));
  EXPECT_EQ(list["properties"]["path"]["default"], ".");
  EXPECT_EQ(list["properties"]["depth"]["default"], 1);
  EXPECT_EQ(list["properties"]["dirs_only"]["default"], false);
  // glob is neither required nor given a default, so it stays absent when the caller omits it; the
  // ListDefaults case below decodes {} without it.
  EXPECT_FALSE(list["properties"]["glob"].contains("default"));

  EXPECT_FALSE(input_schema(ping_args())->contains("required"));
  EXPECT_EQ((*input_schema(read_source_args()))["required"], nlohmann::json::array({"file_path"}));

  const nlohmann::json root = *input_schema(set_root_dir_args());
  // "$defs" sorts before "$schema", which makes it the first key of a schema that has definitions.
  EXPECT_EQ(member_names(root).front(), "$defs");
  EXPECT_TRUE(root["$defs"].contains("RevsRequest"));
  // The reference comes first in anyOf, and its text has to match the key under "$defs" checked
  // above.
  EXPECT_EQ(root["properties"]["revs"]["anyOf"][0]["$ref"], "#/$defs/RevsRequest");

  const nlohmann::json skill = *input_schema(skill_args());
  EXPECT_EQ(member_names(skill), (std::vector<std::string>{"$schema", "additionalProperties", "description", "properties",
                                                         "required", "title", "type"}));

  const nlohmann::json issues = *input_schema(github_issues_args());
  // Unsigned numbers are bounded below and name no format: JSON Schema has no unsigned one.
  for (const char* field : {"number", "limit"}) {
    EXPECT_FALSE(issues["properties"][field].contains("format")) << field;
    EXPECT_EQ(issues["properties"][field]["minimum"], 0) << field;
  }
  // The first alternative of RevsRequest is the count, which follows the same rule as the unsigned
  // fields of a record.
  EXPECT_FALSE(root["$defs"]["RevsRequest"]["anyOf"][0].contains("format"));
  EXPECT_EQ(root["$defs"]["RevsRequest"]["anyOf"][0]["minimum"], 0);
}

// The ping record as a record that lets undeclared keys through.
const RecordSpec& lenient_ping_args() {
  // Built once from a copy, so ping_args() itself goes on refusing unknown keys, as
  // UnknownKeyRefused needs. The static also lets the function return a reference, which the
  // function pointer in DecodeCase asks for.
  static const RecordSpec record = [] {
    RecordSpec lenient = ping_args();
    lenient.deny_unknown_fields = false;
    return lenient;
  }();
  return record;
}

// One row of the table. The record is a function and not a reference, so the description is
// fetched when the test runs and not while the table is being registered. A row sets either
// decoded or error and leaves the other null.
struct DecodeCase {
  const char* name;
  const RecordSpec& (*record)();
  const char* arguments;
  const char* decoded;  // null when decoding fails
  const char* error;
};
// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOrRefusesWithTheDecoderMessage) {
  const DecodeCase& c = GetParam();
  auto decoded = decode_record(c.record(), nlohmann::json::parse(c.arguments));
  if (c.decoded != nullptr) {
    ASSERT_TRUE(decoded) << decoded.error();
    // Comparing parsed values makes spacing and member order in the table irrelevant.
    EXPECT_EQ(*decoded, nlohmann::json::parse(c.decoded));
  } else {
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// Null means absent only for optional fields: a null message or revs is dropped, while a null path
// is refused although path has a default, since the default covers just a missing key. For
// unsigned fields -1 is an invalid value but 1.5 an invalid type. A bad revs gets one message for
// the whole enum, whichever form it came closest to.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeTest,
    ::testing::Values(
        DecodeCase{"PingEmpty", ping_args, "{}", "{}", nullptr},
        DecodeCase{"PingNullMessage", ping_args, R"({"message":null})", "{}", nullptr},
        DecodeCase{"UnknownKeyRefused", ping_args, R"({"message":" hi ","other":3})", nullptr,
                   "unknown field `other`, expected one of `message`"},
        DecodeCase{"UnknownKeysIgnoredWhereTheRecordAllows", lenient_ping_args, R"({"message":" hi ","other":3})",
                   R"({"message":" hi "})", nullptr},
        DecodeCase{"ListDefaults", list_source_args, "{}", R"({"path":".","depth":1,"dirs_only":false})", nullptr},
        DecodeCase{"ListNullPathRefused", list_source_args, R"({"path":null})", nullptr,
                   "invalid type: null, expected a string"},
        DecodeCase{"MissingRequired", read_source_args, "{}", nullptr, "missing field `file_path`"},
        DecodeCase{"StringForInteger", read_source_args, R"({"file_path":"a","start_line":"3"})", nullptr,
                   "invalid type: string \"3\", expected usize"},
        DecodeCase{"NegativeForUnsigned", grep_args, R"({"pattern":"x","context":-1})", nullptr,
                   "invalid value: integer `-1`, expected usize"},
        DecodeCase{"FractionForUnsigned", grep_args, R"({"pattern":"x","context":1.5})", nullptr,
                   "invalid type: floating point `1.5`, expected usize"},
        DecodeCase{"BooleanAsText", grep_args, R"({"pattern":"x","case_insensitive":"yes"})", nullptr,
                   "invalid type: string \"yes\", expected a boolean"},
        DecodeCase{"NotAnObject", grep_args, "[1]", nullptr, "invalid type: sequence, expected struct GrepArgs"},
        DecodeCase{"RevsCount", set_root_dir_args, R"({"path":"a","revs":3})", R"({"path":"a","revs":3})", nullptr},
        DecodeCase{"RevsList", set_root_dir_args, R"({"path":"a","revs":["v1","v2"]})",
                   R"({"path":"a","revs":["v1","v2"]})", nullptr},
        DecodeCase{"RevsNull", set_root_dir_args, R"({"path":"a","revs":null})", R"({"path":"a"})", nullptr},
        DecodeCase{"RevsString", set_root_dir_args, R"({"path":"a","revs":"v1"})", nullptr,
                   "data did not match any variant of untagged enum RevsRequest"},
        DecodeCase{"RevsNegative", set_root_dir_args, R"({"path":"a","revs":-1})", nullptr,
                   "data did not match any variant of untagged enum RevsRequest"},
        DecodeCase{"RevsFraction", set_root_dir_args, R"({"path":"a","revs":2.5})", nullptr,
                   "data did not match any variant of untagged enum RevsRequest"},
        DecodeCase{"RevsObject", set_root_dir_args, R"({"path":"a","revs":{"n":3}})", nullptr,
                   "data did not match any variant of untagged enum RevsRequest"},
        DecodeCase{"RevsMixedList", set_root_dir_args, R"({"path":"a","revs":["v1",2]})", nullptr,
                   "data did not match any variant of untagged enum RevsRequest"},
        DecodeCase{"IssuesWordsAreFreeText", github_issues_args, R"({"kind":"bogus"})",
                   R"({"kind":"bogus","state":"open","limit":20,"refresh":false})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The declared defaults match what decoding {} gives for list_source_args, and glob is left out
// here too. The texts name and path of the first two records have no default to take and come out
// empty.
TEST(DefaultRecord, FillsTextsAndDeclaredDefaults) {
  EXPECT_EQ(default_record(skill_args()), nlohmann::json::parse(R"({"name":""})"));
  EXPECT_EQ(default_record(github_api_args()), nlohmann::json::parse(R"({"path":""})"));
  EXPECT_EQ(default_record(list_source_args()), nlohmann::json::parse(R"({"path":".","depth":1,"dirs_only":false})"));
}

TEST(RevsRequest, RoundTripsBothForms) {
  // The last number is 2^64 - 1, which neither a signed 64-bit integer nor a double could carry
  // through unchanged. "[]" has to come back as an empty list and not as a count of zero.
  for (const char* text : {"3", "[]", R"(["v1.0","HEAD~2"])", "18446744073709551615"}) {
    const auto json = nlohmann::json::parse(text);
    auto revs = revs_from_json(json);
    ASSERT_TRUE(revs) << text;
    EXPECT_EQ(revs_to_json(*revs), json);
  }
}

}  // namespace
}  // namespace ferrule::args
