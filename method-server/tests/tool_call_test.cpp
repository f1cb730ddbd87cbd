#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;

const args::RecordSpec& blob_args() {
  static const args::RecordSpec record{
      .type_name = "BlobArgs",
      .description = std::nullopt,
      .fields = {{"bytes", args::FieldKind::uint, "Length of the answer.", std::nullopt},
                 {"_response", args::FieldKind::optional_text, "A property of the tool's own.", std::nullopt}},
  };
  return record;
}

// A tool whose text is `bytes` letters long, and that echoes a "_response" member of its own when given one.
ToolRoute blob_route() {
  return typed_tool_route("blob", "Answers a text of the requested length.", blob_args(), [](const nlohmann::json& args) {
    if (args.contains("_response")) return ToolOutcome{"own:" + args["_response"].get<std::string>(), false};
    return ToolOutcome{std::string(args["bytes"].get<std::uint64_t>(), 'x'), false};
  });
}

Client make_client() {
  Client client{MethodServer::create(MethodServerConfig{})};
  client.server->register_tool_route(blob_route());
  client.initialize();
  return client;
}

// The preview document a budgeted answer carries as its one text.
nlohmann::json preview_of(const nlohmann::json& result) {
  EXPECT_EQ(result["structuredContent"], nlohmann::json({{"ferrule_preview", true}}));
  return nlohmann::json::parse(result["content"][0]["text"].get<std::string>())["response_budget"];
}

TEST(ResponseBudget, SmallResultsPassLargeOnesBecomeNumberedPreviews) {
  Client client = make_client();
  auto small = client.call("blob", nlohmann::json{{"bytes", 16000}});
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)["content"][0]["text"].get<std::string>().size(), 16000u);

  for (const char* expected : {"r1", "r2"}) {
    auto large = client.call("blob", nlohmann::json{{"bytes", 20000}});
    ASSERT_TRUE(large);
    EXPECT_EQ(preview_of(*large)["result_id"], expected);
    EXPECT_LE(large->dump().size(), 16384u);
  }
}

TEST(ResponseBudget, OptionsWidenOrLiftTheBudget) {
  Client client = make_client();
  auto wide = client.call("blob", nlohmann::json{{"bytes", 20000}, {"_response_", {{"max_bytes", 65536}}}});
  ASSERT_TRUE(wide);
  EXPECT_FALSE(wide->contains("_meta"));
  auto full = client.call("blob", nlohmann::json{{"bytes", 2000000}, {"_response_", {{"mode", "full"}}}});
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)["content"][0]["text"].get<std::string>().size(), 2000000u);
  // The tool declares "_response" itself, so it receives that member untouched.
  EXPECT_EQ(client.call_text("blob", nlohmann::json{{"bytes", 1}, {"_response", "mine"}}), "own:mine");
}

struct OptionsCase {
  const char* name;
  const char* options;
  const char* message;
};
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class ResponseOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ResponseOptionsTest, RefusedBeforeTheToolRuns) {
  Client client = make_client();
  auto answer = client.call("ping", nlohmann::json{{"_response", nlohmann::json::parse(GetParam().options)}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32602);
  EXPECT_EQ(answer.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ResponseOptionsTest,
    ::testing::Values(OptionsCase{"BelowMinimumFirst", R"({"mode":"full","max_bytes":100})", "max_bytes must be at least 4096"},
                      OptionsCase{"FullWithMax", R"({"mode":"full","max_bytes":4096})", "full mode cannot also specify max_bytes"},
                      OptionsCase{"UnknownMode", R"({"mode":"huge"})", "unknown variant `huge`, expected `bounded` or `full`"},
                      OptionsCase{"UnknownField", R"({"size":1})", "unknown field `size`, expected `mode` or `max_bytes`"},
                      OptionsCase{"LongArray", R"(["bounded",5000,1])", "invalid length 3, expected at most 2 elements"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseBudget, NullOptionsMeanDefaultsAndAreRemoved) {
  Client client = make_client();
  EXPECT_EQ(client.call_text("ping", nlohmann::json{{"_response", nullptr}}), "pong");
}

// The tool and the budget each read the call's arguments: the tool to run, the preview to say what it answers.
TEST(ResponseBudget, APreviewShowsTheArgumentsTheToolRanWith) {
  Client client = make_client();
  auto large = client.call("blob", nlohmann::json{{"bytes", 20000}, {"_response_", {{"max_bytes", 16384}}}});
  ASSERT_TRUE(large);
  // A preview at all: the tool answered the 20,000 letters asked.
  const nlohmann::json preview = preview_of(*large);
  const nlohmann::json& scope = preview["scope"];
  EXPECT_EQ(scope["complete"], true);
  EXPECT_EQ(scope["value"], nlohmann::json({{"bytes", 20000}}));
}

TEST(Expansion, OpensRetainedResultsOfTheSameSessionOnly) {
  Client client = make_client();
  auto preview = client.call("blob", nlohmann::json{{"bytes", 20000}});
  ASSERT_TRUE(preview);
  const std::string id = preview_of(*preview)["result_id"];

  auto whole = client.call("expand_response", nlohmann::json{{"result_id", id}, {"response", {{"mode", "full"}}}});
  ASSERT_TRUE(whole);
  EXPECT_EQ((*whole)["content"][0]["text"].get<std::string>(), std::string(20000, 'x'));

  // The payload of a one-text result is its text; an offset equal to its length is accepted, one more is not.
  auto end = client.call("expand_response", nlohmann::json{{"result_id", id}, {"offset", 20000}});
  ASSERT_TRUE(end);
  auto past = client.call("expand_response", nlohmann::json{{"result_id", id}, {"offset", 20001}});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "offset is beyond the selected value");

  auto pointer = client.call("expand_response", nlohmann::json{{"result_id", id}, {"path", "/3"}});
  ASSERT_FALSE(pointer);
  EXPECT_EQ(pointer.error().message, "No value at that JSON Pointer");

  auto offset_full = client.call("expand_response",
                                 nlohmann::json{{"result_id", id}, {"offset", 1}, {"response", {{"mode", "full"}}}});
  ASSERT_FALSE(offset_full);
  EXPECT_EQ(offset_full.error().message, "full mode requires offset 0");

  Client stranger{client.server};
  stranger.initialize();
  auto foreign = stranger.call("expand_response", nlohmann::json{{"result_id", id}});
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message,
            "Result unavailable in this session (expired or evicted). The original operation was not rerun.");

  auto missing = client.call("expand_response", nlohmann::json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `result_id`");
}

// Following each preview's `next.page` call, as a client would send it, yields the whole text once, in order.
TEST(Expansion, PagesCoverTheWholeValueInOrder) {
  Client client = make_client();
  std::string expected;
  for (int line = 0; expected.size() < 50000; ++line) expected += "line " + std::to_string(line) + "\n";
  client.server->register_tool_route(typed_tool_route("lines", "Many lines.", blob_args(), [&](const nlohmann::json&) {
    return ToolOutcome{expected, false};
  }));
  auto answer = client.call("lines", nlohmann::json{{"bytes", 0}});
  std::string collected;
  for (int page = 0; page < 100 && answer; ++page) {
    EXPECT_LE(answer->dump().size(), 16384u);
    const nlohmann::json document = preview_of(*answer);
    const nlohmann::json& node = document["preview"];
    ASSERT_EQ(node["offset"], collected.size());
    collected += node["excerpt"].get<std::string>();
    if (!document["next"].contains("page")) break;
    const nlohmann::json& call = document["next"]["page"];
    ASSERT_EQ(call["name"], "expand_response");
    answer = client.call(call["name"].get<std::string>(), call["arguments"]);
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(collected, expected);
}

// A tool answering like a query tool: a short text and a structured record whose rows carry the content,
// beside a few small members that describe them.
// Rows of an id and a name, or of the id alone.
ToolRoute table_route(std::size_t rows, bool named = true) {
  ToolRoute route;
  route.definition.name = "table";
  route.definition.description = "Rows.";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  route.call = std::make_shared<const ToolCall>([rows, named](ToolCallContext&) -> protocol::RpcOutcome {
    nlohmann::json table = nlohmann::json::array();
    for (std::size_t i = 0; i < rows; ++i) {
      table.push_back(named ? nlohmann::json::array({i, "name_" + std::to_string(i)}) : nlohmann::json::array({i}));
    }
    nlohmann::json structured = {{"columns", {"id", "name"}},
                                 {"coverage", {{"executed_rows", rows}}},
                                 {"kind", "table"},
                                 {"rows", std::move(table)}};
    return nlohmann::json{{"content", nlohmann::json::array({{{"type", "text"}, {"text", "a table"}}})},
                          {"isError", false},
                          {"structuredContent", std::move(structured)}};
  });
  return route;
}

// The rows one preview shows, checked to follow on from `from`.
std::size_t rows_shown(const nlohmann::json& node, std::size_t from) {
  std::size_t shown = 0;
  for (const auto& item : node["items"]) {
    EXPECT_EQ(item["complete"], true);
    EXPECT_EQ(item["value"][0], from + shown);
    ++shown;
  }
  return shown;
}

// The budget goes to the rows: the small members come whole, the first page shows as many rows as fit, and
// following next.page walks the rows once, in order, each page filled to its budget.
TEST(Expansion, PagesOfAStructuredResultWalkItsRows) {
  Client client = make_client();
  client.server->register_tool_route(table_route(3000));
  auto answer = client.call("table", nlohmann::json::object());
  ASSERT_TRUE(answer);
  nlohmann::json document = preview_of(*answer);
  std::map<std::string, nlohmann::json> fields;
  for (const auto& field : document["preview"]["fields"]) fields[field["path"]] = field;
  EXPECT_EQ(fields["/coverage"]["value"], nlohmann::json({{"executed_rows", 3000}}));
  EXPECT_EQ(fields["/kind"]["value"], "table");
  const nlohmann::json& rows = fields["/rows"];
  EXPECT_EQ(rows["total"], 3000);
  std::size_t collected = rows_shown(rows, 0);
  EXPECT_GT(collected, 100u) << "the rows get most of the 16384 bytes";
  ASSERT_EQ(document["next"]["page"]["arguments"]["path"], "/rows");
  ASSERT_EQ(document["next"]["page"]["arguments"]["offset"], collected);
  for (int page = 0; page < 100 && document["next"].contains("page"); ++page) {
    answer = client.call("expand_response", document["next"]["page"]["arguments"]);
    ASSERT_TRUE(answer);
    EXPECT_LE(answer->dump().size(), 16384u);
    document = preview_of(*answer);
    EXPECT_FALSE(document.contains("content_overview")) << "later pages do not repeat the overviews";
    const std::size_t shown = rows_shown(document["preview"], collected);
    EXPECT_GT(shown, 100u) << "a page of rows alone holds as many";
    collected += shown;
  }
  EXPECT_EQ(collected, 3000u);

  // A larger max_bytes shows proportionally more rows at once, and the answer stays within it.
  const std::string id = preview_of(*client.call("table", nlohmann::json::object()))["result_id"];
  auto wide = client.call("expand_response",
                          nlohmann::json{{"result_id", id}, {"path", "/rows"}, {"_response", {{"max_bytes", 32768}}}});
  ASSERT_TRUE(wide);
  EXPECT_LE(wide->dump().size(), 32768u);
  EXPECT_GT(rows_shown(preview_of(*wide)["preview"], 0), 250u);
}

// However many rows a result has, the first answer is the first page of them with the count of all, and the
// last rows are one page call away. (A million rows of one small integer each stay within the retention
// capacity; the result and its payload are held apart, so each row counts twice.)
class FirstPageTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FirstPageTest, ShowsTheFirstRowsAndCountsThemAll) {
  const std::size_t count = GetParam();
  Client client = make_client();
  client.server->register_tool_route(table_route(count, false));
  auto answer = client.call("table", nlohmann::json::object());
  ASSERT_TRUE(answer);
  EXPECT_LE(answer->dump().size(), 16384u);
  const nlohmann::json document = preview_of(*answer);
  EXPECT_GT(document["original_bytes"].get<std::uint64_t>(), count * 4);
  const nlohmann::json* rows = nullptr;
  for (const auto& field : document["preview"]["fields"]) {
    if (field["path"] == "/rows") rows = &field;
  }
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ((*rows)["total"], count);
  EXPECT_EQ((*rows)["offset"], 0);
  const std::size_t shown = rows_shown(*rows, 0);
  EXPECT_GT(shown, 100u);
  EXPECT_EQ((*rows)["omitted_items"], count - shown);
  EXPECT_EQ(document["next"]["page"]["arguments"],
            nlohmann::json({{"result_id", document["result_id"]}, {"path", "/rows"}, {"offset", shown},
                            {"_response", {{"mode", "bounded"}}}}));
  auto last = client.call("expand_response",
                          nlohmann::json{{"result_id", document["result_id"]}, {"path", "/rows"}, {"offset", count - 5}});
  ASSERT_TRUE(last);
  const nlohmann::json page = preview_of(*last);
  EXPECT_EQ(rows_shown(page["preview"], count - 5), 5u);
  EXPECT_FALSE(page["next"].contains("page"));
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstPageTest, ::testing::Values(3000, 1'000'000),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "rows_" + std::to_string(info.param);
                         });

// The options of the expansion tool are `_response` like every other tool's; `response` is still read, and
// giving both is refused.
TEST(Expansion, ReadsItsOptionsUnderEitherName) {
  Client client = make_client();
  const std::string id = preview_of(*client.call("blob", nlohmann::json{{"bytes", 20000}}))["result_id"];
  for (const char* name : {"_response", "response"}) {
    auto whole = client.call("expand_response", nlohmann::json{{"result_id", id}, {name, {{"mode", "full"}}}});
    ASSERT_TRUE(whole) << name;
    EXPECT_EQ((*whole)["content"][0]["text"].get<std::string>().size(), 20000u) << name;
  }
  auto both = client.call("expand_response", nlohmann::json{{"result_id", id},
                                                            {"_response", {{"mode", "full"}}},
                                                            {"response", {{"mode", "full"}}}});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message, "`_response` and `response` name the same options; give one of them");
}

TEST(Expansion, TheThirtyThirdRetentionEvictsTheOldest) {
  Client client = make_client();
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(client.call("blob", nlohmann::json{{"bytes", 20000}}));
  auto first = client.call("expand_response", nlohmann::json{{"result_id", "r1"}});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, -32602);
  EXPECT_TRUE(client.call("expand_response", nlohmann::json{{"result_id", "r2"}}));
}

// An evicted result is held only until it is freed: a transport frees it once the answer is written, and
// without one the next retention frees what the last one let go, so no more than one call's evictions wait.
TEST(Expansion, EvictedResultsWaitOnlyUntilTheNextFreeing) {
  Client client = make_client();
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(client.call("blob", nlohmann::json{{"bytes", 20000}}));
  const auto counts = [&] {
    std::lock_guard lock(client.server->retained_mutex());
    const RetainedResults& store = client.server->retained_results();
    return std::pair{store.entries.size(), store.released.size()};
  };
  EXPECT_EQ(counts(), (std::pair<std::size_t, std::size_t>{32, 1}));
  client.server->settle_retained_results();
  EXPECT_EQ(counts(), (std::pair<std::size_t, std::size_t>{32, 0}));
  EXPECT_FALSE(client.call("expand_response", nlohmann::json{{"result_id", "r8"}}));
  EXPECT_TRUE(client.call("expand_response", nlohmann::json{{"result_id", "r9"}}));
}

// Three results of at least 12 MB each exceed the 32 MiB the retained results may hold together: the oldest goes
// although the count is far below its bound.
TEST(Expansion, RetainedBytesBeyondTheCapacityEvictTheOldest) {
  Client client = make_client();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.call("blob", nlohmann::json{{"bytes", 12'000'000}}));
  auto first = client.call("expand_response", nlohmann::json{{"result_id", "r1"}});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, -32602);
  EXPECT_TRUE(client.call("expand_response", nlohmann::json{{"result_id", "r3"}}));
}

// A preview reports the size of the whole answer it stands for, to the byte, whatever members the result has
// besides its payload: the size the full answer has when asked for.
struct OriginalSizeCase {
  const char* name;
  std::function<nlohmann::json()> result;
};
void PrintTo(const OriginalSizeCase& c, std::ostream* os) { *os << c.name; }

class OriginalSizeTest : public ::testing::TestWithParam<OriginalSizeCase> {};

TEST_P(OriginalSizeTest, IsTheSizeOfTheFullAnswer) {
  Client client{MethodServer::create(MethodServerConfig{})};
  ToolRoute route;
  route.definition.name = "shaped";
  route.definition.description = "A result of a given shape.";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  route.call = std::make_shared<const ToolCall>(
      [make = GetParam().result](ToolCallContext&) -> protocol::RpcOutcome { return make(); });
  client.server->register_tool_route(std::move(route));
  client.initialize();
  auto bounded = client.call("shaped", nlohmann::json::object());
  auto full = client.call("shaped", nlohmann::json{{"_response", {{"mode", "full"}}}});
  ASSERT_TRUE(bounded);
  ASSERT_TRUE(full);
  EXPECT_EQ(preview_of(*bounded)["original_bytes"].get<std::uint64_t>(),
            full->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size());
}

nlohmann::json escaped_rows(std::size_t count) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) rows.push_back({i, "quote \" back \\ line\n é ✓ \x01 " + std::to_string(i)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OriginalSizeTest,
    ::testing::Values(
        OriginalSizeCase{"structured_with_text_and_metadata",
                         [] {
                           return nlohmann::json{
                               {"content", {{{"type", "text"}, {"text", "a \"table\"\n"}}}},
                               {"isError", false},
                               {"w\"ith\\é", "a member of its own"},
                               {"_meta", {{"n\"ame\\é", {1, 2.5, nullptr}}, {"ferrule/preview", {{"hint", "x"}}}}},
                               {"structuredContent", {{"columns", {"id", "name"}}, {"rows", escaped_rows(600)}}}};
                         }},
        OriginalSizeCase{"structured_only",
                         [] { return nlohmann::json{{"structuredContent", {{"rows", escaped_rows(600)}}}}; }},
        OriginalSizeCase{"text_only",
                         [] {
                           return nlohmann::json{{"content", {{{"type", "text"}, {"text", escaped_rows(600).dump()}}}},
                                                 {"isError", false}};
                         }},
        OriginalSizeCase{"null_structured_content",
                         [] {
                           return nlohmann::json{{"content", {{{"type", "text"}, {"text", std::string(20000, 'q')}}}},
                                                 {"structuredContent", nullptr}};
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolCall, UnknownAndDisabledToolsAreRefused) {
  Client client = make_client();
  auto answer = client.call("no_such_tool");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Unknown tool");
  client.server->change_router([](ToolRouter& router, RouterState&) { router.disable("ping"); });
  answer = client.call("ping");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Unknown tool");
}

TEST(ToolCall, DecodingFailuresReachTheClientAsErrorResults) {
  Client client = make_client();
  auto strict = client.call("grep", nlohmann::json::object());
  ASSERT_TRUE(strict);
  EXPECT_EQ((*strict)["isError"], true);
  EXPECT_EQ((*strict)["content"][0]["text"], "failed to deserialize parameters: missing field `pattern`");

  auto typed = client.call("blob", nlohmann::json{{"bytes", "many"}});
  ASSERT_TRUE(typed);
  EXPECT_EQ((*typed)["isError"], true);
  EXPECT_EQ((*typed)["content"][0]["text"], "invalid arguments: invalid type: string \"many\", expected usize");

  // Without an argument object a typed tool runs with its record's defaults.
  auto defaults = client.call("blob");
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["isError"], false);
}

TEST(ToolCall, PingAnswersPongOrEchoes) {
  Client client = make_client();
  EXPECT_EQ(client.call_text("ping"), "pong");
  EXPECT_EQ(client.call_text("ping", nlohmann::json::object()), "pong");
  EXPECT_EQ(client.call_text("ping", nlohmann::json{{"message", nullptr}}), "pong");
  EXPECT_EQ(client.call_text("ping", nlohmann::json{{"message", "  hi "}}), "  hi ");
}

TEST(ToolCall, ARegistrationReplacesTheBuiltInRoute) {
  Client client = make_client();
  client.server->register_tool_route(typed_tool_route("ping", "Mine.", blob_args(), [](const nlohmann::json&) {
    return ToolOutcome{"replaced", false};
  }));
  EXPECT_EQ(client.call_text("ping"), "replaced");
  auto tools = client.request("tools/list");
  ASSERT_TRUE(tools);
  int pings = 0;
  for (const auto& tool : (*tools)["tools"]) pings += tool["name"] == "ping";
  EXPECT_EQ(pings, 1);
}

TEST(JoinWithBlankLine, AddsOnlyNonEmptyExtras) {
  EXPECT_EQ(join_with_blank_line("a", std::nullopt), "a");
  EXPECT_EQ(join_with_blank_line("a", ""), "a");
  EXPECT_EQ(join_with_blank_line("a", "b"), "a\n\nb");
  EXPECT_EQ(join_with_blank_line("", "b"), "\n\nb");
}

}  // namespace
}  // namespace ferrule::core
