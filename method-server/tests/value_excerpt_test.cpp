#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "server/core/budget_preview.hpp"
#include "server/core/send_ledger.hpp"
#include "server/core/value_excerpt.hpp"

namespace ferrule::core {
namespace {

// 100 strings of 200 letters: too large for 16384 bytes together, each small enough to be shown whole.
nlohmann::json hundred_texts() {
  nlohmann::json array = nlohmann::json::array();
  for (int i = 0; i < 100; ++i) array.push_back(std::string(200, 'a'));
  return array;
}

struct ExcerptCase {
  const char* name;
  nlohmann::json value;
  std::uint64_t offset;
  std::uint64_t budget;
  std::uint64_t depth;
  nlohmann::json expected;  // the members of the node to compare ("items"/"fields" are compared by count)
  std::uint64_t next_offset;
};
void PrintTo(const ExcerptCase& c, std::ostream* os) { *os << c.name; }

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, ShowsWhatFitsAndSaysWhere) {
  const ExcerptCase& c = GetParam();
  const Excerpt excerpt = excerpt_value(c.value, "/v", c.offset, c.budget, c.depth);
  for (const auto& [member, expected] : c.expected.items()) {
    if ((member == "items" || member == "fields") && expected.is_number()) {
      EXPECT_EQ(excerpt.node[member].size(), expected.get<std::size_t>()) << member;
    } else {
      EXPECT_EQ(excerpt.node[member], expected) << member;
    }
  }
  EXPECT_EQ(excerpt.next_offset, c.next_offset);
}

const std::string kLetters(20000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Excerpts, ExcerptTest,
    ::testing::Values(
        ExcerptCase{"FitsWhole", nlohmann::json{{"a", 1}}, 0, 100, 0, {{"complete", true}, {"value", {{"a", 1}}}}, 1},
        ExcerptCase{"ScalarAtOffsetOne", 12.5, 1, 100, 0, {{"complete", true}, {"value", 12.5}}, 1},
        ExcerptCase{"TooSmallBudget", kLetters, 0, 79, 0, {{"complete", false}, {"available", 20000}}, 0},
        ExcerptCase{"TooDeep", kLetters, 7, 16000, 6, {{"complete", false}, {"available", 20000}}, 7},
        // The page's head takes 104 bytes of the 16000; the letters fill the rest.
        ExcerptCase{"StringFirstPage", kLetters, 0, 16000, 0,
                    {{"unit", "characters"}, {"total", 20000}, {"offset", 0}, {"end", 15896}}, 15896},
        ExcerptCase{"StringLastPage", kLetters, 19000, 16000, 0, {{"offset", 19000}, {"end", 20000}}, 20000},
        ExcerptCase{"StringPastTheEnd", kLetters, 25000, 16000, 0, {{"excerpt", ""}, {"end", 25000}}, 25000},
        ExcerptCase{"CharactersNotBytes", "h\u00e9llo", 1, 200, 0, {{"total", 5}, {"excerpt", "\u00e9llo"}, {"end", 5}}, 5},
        // Whole items while they fit: 66 of about 243 bytes each (value and node) after the 111-byte head.
        ExcerptCase{"HundredSmallItems", hundred_texts(), 0, 16384, 0,
                    {{"unit", "items"}, {"end", 66}, {"omitted_items", 34}, {"items", 66}}, 66},
        ExcerptCase{"ArrayFromOffset", hundred_texts(), 50, 8000, 0,
                    {{"offset", 50}, {"end", 82}, {"omitted_items", 68}, {"items", 32}}, 82},
        // No page count limit: ten thousand small numbers show as many as the budget holds.
        ExcerptCase{"ManyTinyItems", nlohmann::json(std::vector<int>(10000, 7)), 0, 16384, 0,
                    {{"unit", "items"}, {"end", 372}, {"items", 372}}, 372},
        // Every member is shown: the two small ones whole, the two long texts sharing what is left.
        ExcerptCase{"ObjectSharesItsBudget",
                    nlohmann::json{{"zeta", kLetters}, {"status", kLetters}, {"alpha", 1}, {"errors", 2}}, 0, 1000, 0,
                    {{"unit", "fields"}, {"end", 4}, {"omitted_fields", 0}, {"fields", 4}}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Excerpt, LineFeedInTheSecondHalfEndsThePage) {
  // 16 characters per line, the line feed escaped to two bytes: the 701 bytes left after the page's head take
  // 41 lines and 4 letters of the next; the page ends after the 41st line.
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(15, 'x') + "\n";
  const Excerpt excerpt = excerpt_value(text, "", 0, 800, 0);
  EXPECT_EQ(excerpt.node["excerpt"], text.substr(0, 656));
  EXPECT_EQ(excerpt.next_offset, 656u);
}

// A string page holds as many characters as fit its budget: its node, written with the largest numbers its
// head can carry, fits, and the same node with one character more does not (or the page holds one character).
// Texts mix long plain runs with what takes more than a byte each, so that the characters that stop a page
// fall inside plain runs, on escapes and on multi-byte characters.
class StringPageTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StringPageTest, HoldsTheLongestRunThatFits) {
  const std::string& text = GetParam();
  const std::uint64_t total = nlohmann::json(text).dump().size();  // above the count of characters
  const auto characters = [](std::string_view part) {
    return static_cast<std::uint64_t>(std::count_if(part.begin(), part.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  const std::uint64_t count = characters(text);
  const auto written_length = [&](std::string_view shown) {
    nlohmann::json node = nlohmann::json::object();
    node["path"] = "/v";
    node["complete"] = false;
    node["unit"] = "characters";
    node["total"] = count;
    node["offset"] = count;  // the head is measured with the largest numbers the page can carry
    node["end"] = count;
    node["excerpt"] = std::string(shown);
    return node.dump().size();
  };
  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{3}}) {
    for (std::uint64_t budget = 80; budget <= total + 120; ++budget) {
      const Excerpt excerpt = excerpt_value(text, "/v", offset, budget, 0);
      if (excerpt.node["complete"] == true) continue;
      ASSERT_EQ(excerpt.node["unit"], "characters") << "budget " << budget;
      const std::string shown = excerpt.node["excerpt"].get<std::string>();
      std::size_t from = 0;
      for (std::uint64_t skipped = 0; skipped < offset; ++skipped) {
        do ++from; while (from < text.size() && (text[from] & 0xC0) == 0x80);
      }
      ASSERT_EQ(text.compare(from, shown.size(), shown), 0) << "budget " << budget;
      ASSERT_EQ(excerpt.next_offset, offset + characters(shown)) << "budget " << budget;
      ASSERT_GE(characters(shown), 1u) << "budget " << budget;
      if (characters(shown) > 1) {
        ASSERT_LE(written_length(shown), budget) << "budget " << budget;
      }
      if (from + shown.size() < text.size()) {
        std::size_t next = from + shown.size() + 1;
        while (next < text.size() && (text[next] & 0xC0) == 0x80) ++next;
        ASSERT_GT(written_length(std::string_view(text).substr(from, next - from)), budget) << "budget " << budget;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringPageTest,
    ::testing::Values(std::string(300, 'p'),
                      std::string(37, 'a') + "\"" + std::string(40, 'b') + "\\" + std::string(50, 'c') + "\"\"" + std::string(90, 'd'),
                      std::string(20, 'x') + "\u00e9" + std::string(33, 'y') + "\U0001F600" + std::string(70, 'z') + "\u20ac\u20ac" + std::string(60, 'w'),
                      std::string(16, 'k') + "\t" + std::string(15, 'k') + std::string("\x01", 1) + std::string(64, 'm') + "\x7f" + std::string(40, 'n'),
                      "\"" + std::string(120, 'q') + "\"",
                      "\U0001F600\U0001F600" + std::string(150, 'r')));

TEST(Excerpt, ObjectMembersComeInPriorityThenByteOrderWithEscapedPaths) {
  const nlohmann::json value{{"zeta", std::string(2000, 'z')}, {"status", "ok"}, {"alpha", 1}, {"errors", 0},
                             {"a/b~c", std::string(2000, 'x')}};
  const Excerpt excerpt = excerpt_value(value, "", 0, 4000, 0);
  std::vector<std::string> paths;
  for (const auto& field : excerpt.node["fields"]) paths.push_back(field["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"/errors", "/status", "/a~1b~0c", "/alpha", "/zeta"}));
}

// Members that need the same room split it in the page's order: what an equal share leaves over goes to the
// later ones, so over every budget no member shows more characters than the one after it, and some budget
// shows the difference. Checked through each writer the budget uses: built, measured, and written as text.
TEST(Excerpt, EqualMembersShareTheRoomInPageOrder) {
  const nlohmann::json value{{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}, {"c", std::string(3000, 'c')}};
  bool differs = false;
  for (std::uint64_t budget = 600; budget < 612; ++budget) {
    const Excerpt excerpt = excerpt_value(value, "", 0, budget, 0);
    std::vector<std::uint64_t> ends;
    for (const auto& field : excerpt.node["fields"]) ends.push_back(field["end"].get<std::uint64_t>());
    ASSERT_EQ(ends.size(), 3u) << budget;
    EXPECT_LE(ends[0], ends[1]) << budget;
    EXPECT_LE(ends[1], ends[2]) << budget;
    differs = differs || ends[0] < ends[2];
    LengthMemo memo;
    const ExcerptSize size = excerpt_size(value, "", 0, budget, nullptr, TextForm::compact, ExcerptNaming::preview, memo);
    EXPECT_EQ(size.length, json_serialized_len(excerpt.node)) << budget;
    const ExcerptText text = excerpt_text(value, "", 0, budget, nullptr, nullptr, ExcerptNaming::preview);
    EXPECT_EQ(text.text, excerpt.node.dump()) << budget;
  }
  EXPECT_TRUE(differs);
}

// A result-like record: the small members come whole, and the one large member gets the rest of the budget
// rather than an equal share; the node stays within the budget.
TEST(Excerpt, SmallMembersComeWholeAndTheLargeOneTakesTheRest) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 2000; ++i) rows.push_back(nlohmann::json::array({i, "row"}));
  const nlohmann::json value{{"columns", {"id", "name"}}, {"coverage", {{"rows", 2000}}}, {"kind", "table"},
                             {"rows", rows}, {"schema_version", 1}, {"warnings", nlohmann::json::array()}};
  const Excerpt excerpt = excerpt_value(value, "", 0, 16384, 0);
  EXPECT_LE(json_serialized_len(excerpt.node), 16384u);
  std::size_t shown_rows = 0;
  for (const auto& field : excerpt.node["fields"]) {
    if (field["path"] == "/rows") {
      shown_rows = field["items"].size();
    } else {
      EXPECT_EQ(field["complete"], true) << field["path"];
    }
  }
  // Each shown row takes about 50 bytes with its node: most of the 16384 go to rows.
  EXPECT_GT(shown_rows * 50, 16384u * 3 / 4);
}

TEST(Excerpt, OverviewsSayLocationEverywhereButInsideValues) {
  nlohmann::json node = excerpt_value(nlohmann::json::array({nlohmann::json{{"path", "mine"}}, std::string(5000, 'y')}), "",
                                      0, 4000, 0)
                            .node;
  relabel_overview_paths(node);
  EXPECT_FALSE(node.contains("path"));
  EXPECT_EQ(node["location"], "");
  EXPECT_EQ(node["items"][0]["location"], "/0");
  EXPECT_EQ(node["items"][0]["value"]["path"], "mine");
  EXPECT_EQ(node["items"][1]["location"], "/1");
}

TEST(BudgetStatus, MarksAResultReturnedWhole) {
  nlohmann::json result = text_tool_result("body", false);
  result["_meta"] = "not an object";
  const std::uint64_t before = json_serialized_len(result);
  const nlohmann::json marked = attach_budget_status(result, 4096, "why");
  EXPECT_EQ(marked["_meta"], nlohmann::json::parse(R"({"ferrule/response_budget":{"budget_exceeded":true,"complete":true,
      "max_bytes":4096,"original_bytes":)" + std::to_string(before) + R"(,"reason":"why"}})"));
  ASSERT_EQ(marked["content"].size(), 2u);
  EXPECT_EQ(marked["content"][0]["text"], "Response budget exceeded: why");
  EXPECT_EQ(json_serialized_len(nlohmann::json{{"b", 1}, {"a", "\u00e9"}}), 16u);
}

TEST(Declarations, ThePreviewPropertyDecoratesInputDescriptionAndOutput) {
  nlohmann::json tool{{"name", "t"},
                      {"inputSchema", {{"type", "object"}, {"properties", {{"_response", {{"type", "string"}}}}}}},
                      {"outputSchema", {{"$defs", {{"X", 1}}}, {"$schema", "s"}, {"type", "object"}, {"title", "Out"}}}};
  const nlohmann::json decorated = add_preview_property(tool);
  EXPECT_EQ(decorated["inputSchema"]["properties"]["_response_"], response_options_schema());
  EXPECT_EQ(decorated["inputSchema"]["properties"]["_response"], tool["inputSchema"]["properties"]["_response"]);
  EXPECT_TRUE(decorated["description"].get<std::string>().starts_with("\nResponses default to 16384 serialized bytes"));
  EXPECT_NE(decorated["description"].get<std::string>().find("Set _response_.mode=full"), std::string::npos);
  const nlohmann::json& output = decorated["outputSchema"];
  EXPECT_EQ(output["$defs"], tool["outputSchema"]["$defs"]);
  EXPECT_EQ(output["$schema"], "s");
  EXPECT_EQ(output["anyOf"][0], nlohmann::json({{"type", "object"}, {"title", "Out"}}));
  EXPECT_EQ(output["anyOf"][1]["required"], nlohmann::json::array({"ferrule_preview"}));
  EXPECT_FALSE(add_preview_property(nlohmann::json{{"name", "u"}, {"inputSchema", {{"type", "object"}}}}).contains("outputSchema"));
}

}  // namespace
}  // namespace ferrule::core
