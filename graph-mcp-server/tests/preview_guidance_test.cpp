/*
 * Pins how preview_guidance turns a tool result into a short guidance object, or into null when
 * there is nothing useful to say. A first table covers which results get guidance at all: failed
 * calls without structured content and cypher_result envelopes do, the other shapes listed do not.
 * The remaining tests wrap envelopes with with_envelope and check the condensed form, the limit on
 * warnings, and the fallback for members that are missing or of the wrong type.
 */
#include <gtest/gtest.h>

#include <string>

#include "preview_guidance.hpp"

namespace tessel::mcp {
namespace {

// Starts from an explicit array so that a count of 0 yields an empty list and not null. The
// entries are numbered from w0, which lets a test tell which end of the list was kept.
nlohmann::json warnings(std::size_t count) {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back("w" + std::to_string(i));
  return list;
}

// Sets the kind last, so even an empty object passed in is recognised as a cypher_result envelope.
nlohmann::json with_envelope(nlohmann::json envelope) {
  envelope["kind"] = "cypher_result";
  return {{"content", nlohmann::json::array()}, {"isError", false}, {"structuredContent", std::move(envelope)}};
}

// The pointer leads to the text of the first content item, where a failed call keeps its error
// message.
const nlohmann::json kFailureGuidance = {
    {"errors", {{{"json_pointer", "/content/0/text"}, {"kind", "error"}}}},
    {"summary", "The tool failed; inspect the retained error text before retrying."}};

struct ClassifyCase {
  const char* name;
  nlohmann::json result;
  nlohmann::json guidance;
};
// GoogleTest picks this overload up by argument-dependent lookup and shows the case name in
// failure messages instead of a dump of the value.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, GivesGuidanceOnlyWhereItHelps) {
  EXPECT_EQ(preview_guidance("t", nullptr, GetParam().result), GetParam().guidance);
}

// An expected nullptr becomes JSON null, meaning no guidance. The string "true" does not count as
// a failure flag, since it is not a boolean.
INSTANTIATE_TEST_SUITE_P(
    Results, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"not_an_object", nlohmann::json::array(), nullptr},
        ClassifyCase{"failed_without_structure", {{"isError", true}, {"content", {{{"type", "text"}}}}},
                     kFailureGuidance},
        ClassifyCase{"not_failed", {{"isError", false}}, nullptr},
        ClassifyCase{"flag_not_boolean", {{"isError", "true"}}, nullptr},
        ClassifyCase{"no_flag", nlohmann::json::object(), nullptr},
        // Structured content other than an envelope gets nothing, even when the call failed.
        ClassifyCase{"other_structure_failed", {{"isError", true}, {"structuredContent", {{"kind", "other"}}}}, nullptr},
        ClassifyCase{"structure_without_kind", {{"structuredContent", nlohmann::json::object()}}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CypherGuidance, CondensesTheEnvelope) {
  nlohmann::json envelope = {{"schema_version", 1},
                             {"rows", {{1}, {2}, {3}}},
                             {"coverage", {{"executed_rows", 3}}},
                             {"navigation", {{"cells", nlohmann::json::array()}}},
                             {"diagnostics", {{"warnings", nlohmann::json::array()}}},
                             {"identity", {{"footer", "f"}, {"rebuild_warning", nullptr}, {"steering", {"s"}}}}};
  const nlohmann::json guidance = preview_guidance("cypher_query", nullptr, with_envelope(envelope));
  // The summary takes its 3 from the three rows. The null rebuild_warning comes out as an empty
  // string, and the pointers under complete_values_remain_at are listed even though this envelope
  // has no columns member.
  const nlohmann::json expected = {
      {"coverage", {{"navigation_json_pointer", "/navigation"}, {"query_and_executor", {{"executed_rows", 3}}}}},
      {"identity", {{"footer", "f"}, {"rebuild_warning", ""}, {"steering", {"s"}}}},
      {"navigation", {{"cells", nlohmann::json::array()}}},
      {"omissions",
       {{"complete_navigation_at", "/navigation"},
        {"complete_values_remain_at", {"/columns", "/rows", "/diagnostics"}},
        {"guidance_is_bounded", true},
        {"warnings", 0}}},
      {"schema", {{"kind", "cypher_result"}, {"version", 1}}},
      {"summary", "cypher_query retained 3 executed row(s) in original order."},
      {"warnings", nlohmann::json::array()}};
  EXPECT_EQ(guidance, expected);
}

// The counts satisfy kept + omitted = count: 12 warnings give 8 kept and 4 omitted, while 8 fit
// exactly and omit none.
struct WarningsCase {
  std::size_t count;
  std::size_t kept;
  std::size_t omitted;
};
void PrintTo(const WarningsCase& c, std::ostream* os) { *os << "count=" << c.count << " kept=" << c.kept; }

class WarningsTest : public ::testing::TestWithParam<WarningsCase> {};

TEST_P(WarningsTest, KeepsTheFirstEight) {
  const nlohmann::json guidance =
      preview_guidance("q", nullptr, with_envelope({{"diagnostics", {{"warnings", warnings(GetParam().count)}}}}));
  EXPECT_EQ(guidance["warnings"].size(), GetParam().kept);
  EXPECT_EQ(guidance["omissions"]["warnings"], GetParam().omitted);
  // With a count of 0 there is no first element to read, and operator[] on a const json array does
  // not check the index.
  if (GetParam().kept > 0) {
    EXPECT_EQ(guidance["warnings"][0], "w0");
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, WarningsTest,
                         ::testing::Values(WarningsCase{0, 0, 0}, WarningsCase{8, 8, 0}, WarningsCase{12, 8, 4}));

TEST(CypherGuidance, CutsTextsAndNullsWhatIsMissing) {
  std::string long_warning;
  // Each é takes two bytes in UTF-8, so the warning is 600 bytes long. The cut leaves 512 bytes
  // and falls between two characters.
  for (int i = 0; i < 300; ++i) long_warning += "é";
  const nlohmann::json guidance = preview_guidance(
      "q", nullptr,
      with_envelope({{"rows", "not rows"}, {"diagnostics", {{"warnings", {long_warning, 5, {{"a", 1}}}}}},
                     {"identity", "just text"}}));
  // Rows that are not an array count as 0 rows.
  EXPECT_EQ(guidance["summary"], "q retained 0 executed row(s) in original order.");
  EXPECT_EQ(guidance["warnings"][0].get<std::string>(), long_warning.substr(0, 512));  // 256 two-byte characters
  // Entries that are not strings keep their place in the list as empty texts, so positions still
  // match the envelope.
  EXPECT_EQ(guidance["warnings"][1], "");
  EXPECT_EQ(guidance["warnings"][2], "");
  // An identity that is present but not an object still gives the full shape with empty members;
  // an envelope without identity gives plain null, as the last check shows.
  EXPECT_EQ(guidance["identity"], nlohmann::json({{"footer", nullptr}, {"rebuild_warning", nullptr},
                                                  {"steering", nlohmann::json::array()}}));
  EXPECT_TRUE(guidance["navigation"].is_null());
  EXPECT_TRUE(guidance["schema"]["version"].is_null());
  EXPECT_TRUE(guidance["coverage"]["query_and_executor"].is_null());
  EXPECT_TRUE(preview_guidance("q", nullptr, with_envelope(nlohmann::json::object()))["identity"].is_null());
}

}  // namespace
}  // namespace tessel::mcp
