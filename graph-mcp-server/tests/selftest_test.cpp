/*
 * Exercises a server self-test from the child's command line to the printed verdict. Arguments are
 * filtered for a child process, the child is started, JSON requests go to its stdin and answers
 * are read from its stdout, results are reduced to text, and that text is judged by checks which
 * make up a report. Failures travel as error values, so the tests compare messages and expect no
 * exceptions. The client tests use small shell scripts as the child and need `sh` to be found.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "selftest.hpp"
#include "selftest_client.hpp"

namespace tessel::mcp {
namespace {

// `argv` starts with the program name and `child` does not, since selftest_child_command supplies
// the program to start.
struct ArgumentsCase {
  std::vector<std::string> argv;
  std::vector<std::string> child;
};
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.argv); }

class ChildArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ChildArgumentsTest, DropsOnlyTheSelftestOptions) {
  EXPECT_EQ(selftest_child_arguments(GetParam().argv), GetParam().child);
}

// The `=` form is a single element, while the separate form takes the next element with it; a
// final --selftest-path without a value is dropped without an error. Options are matched whole, so
// --selftests is passed on.
INSTANTIATE_TEST_SUITE_P(
    Options, ChildArgumentsTest,
    ::testing::Values(
        ArgumentsCase{{"tessel-mcp-server", "--selftest", "--selftest-path", "/w/sub", "--graph", "g.tsl"},
                      {"--graph", "g.tsl"}},
        ArgumentsCase{{"tessel-mcp-server", "--selftest-path=/w/sub", "--graph", "g.tsl", "--selftest"},
                      {"--graph", "g.tsl"}},
        // The value of a separate --selftest-path goes with it even when it looks like an option.
        ArgumentsCase{{"p", "--selftest-path", "--graph", "g.tsl"}, {"g.tsl"}},
        ArgumentsCase{{"p", "--selftest-path"}, {}},
        ArgumentsCase{{"p", "--selftests", "--name", "--selftest"}, {"--selftests", "--name"}}));

struct RespawnCase {
  const char* value;
  std::string program;
  std::vector<std::string> leading;
  std::string error_prefix;  // empty when the command is valid
};
void PrintTo(const RespawnCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.value); }

class RespawnTest : public ::testing::TestWithParam<RespawnCase> {};

TEST_P(RespawnTest, ReadsAJsonArrayOfStrings) {
  const auto command = selftest_child_command(GetParam().value);
  if (GetParam().error_prefix.empty()) {
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->program, GetParam().program);
    EXPECT_EQ(command->leading_arguments, GetParam().leading);
  } else {
    ASSERT_FALSE(command);
    EXPECT_TRUE(command.error().starts_with(GetParam().error_prefix)) << command.error();
  }
}

// White space around the array is accepted but other text after it is not, and one element that is
// not a string refuses the whole value. An empty array is valid JSON and gets a message of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Values, RespawnTest,
    ::testing::Values(
        RespawnCase{" [\"python3\", \"-m\"] ", "python3", {"-m"}, ""},
        RespawnCase{"[]", "", {}, "TESSEL_MCP_RESPAWN is an empty array (need at least the program)"},
        RespawnCase{"{\"a\": 1}", "", {}, "TESSEL_MCP_RESPAWN is not a JSON array of strings: "},
        RespawnCase{"[\"python3\", 2]", "", {}, "TESSEL_MCP_RESPAWN is not a JSON array of strings: "},
        RespawnCase{"[\"python3\"] x", "", {}, "TESSEL_MCP_RESPAWN is not a JSON array of strings: "}));

TEST(RespawnTest, UnsetMeansThisProgram) {
  const auto command = selftest_child_command(nullptr);
  ASSERT_TRUE(command) << command.error();
  EXPECT_TRUE(command->leading_arguments.empty());
  // Compares the file name alone: rfind finds the last slash, and without one npos + 1 wraps to 0,
  // which keeps the whole string. The test binary must keep this name for the test to pass.
  EXPECT_EQ(command->program.substr(command->program.rfind('/') + 1), "tessel_mcp_tests");
}

struct ResultTextCase {
  nlohmann::json result;
  std::string text;
  bool failure;
};
void PrintTo(const ResultTextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ToolResultTextTest : public ::testing::TestWithParam<ResultTextCase> {};

TEST_P(ToolResultTextTest, JoinsTextBlocksAndJudgesErrors) {
  const auto text = tool_result_text(GetParam().result);
  EXPECT_EQ(!text, GetParam().failure);
  EXPECT_EQ(text ? *text : text.error(), GetParam().text);
}

nlohmann::json text_block(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

// In the first row the two texts are joined with a line break and not trimmed, and the image block
// is skipped. Blank text is a failure even when isError is false. With isError true, the error is
// the first line that is not blank, trimmed, here "boom: it failed". A result that is not an
// object is treated as one without text.
INSTANTIATE_TEST_SUITE_P(
    Results, ToolResultTextTest,
    ::testing::Values(
        ResultTextCase{{{"content", {text_block(" a\n"), {{"type", "image"}}, text_block("b")}}}, " a\n\nb", false},
        ResultTextCase{{{"content", {text_block(" ")}}, {"isError", false}}, "tool returned no text", true},
        ResultTextCase{{{"content", nlohmann::json::array()}, {"isError", true}},
                       "tool returned isError without diagnostic text", true},
        ResultTextCase{{{"content", {text_block("\n\n  boom: it failed  \nmore")}}, {"isError", true}},
                       "boom: it failed", true},
        // A flag that is not a boolean does not count.
        ResultTextCase{{{"content", {text_block("fine")}}, {"isError", "yes"}}, "fine", false},
        ResultTextCase{nlohmann::json::array(), "tool returned no text", true}));

TEST(TruncateChars, CountsCharactersNotBytes) {
  // An é takes two bytes in UTF-8, so three of them are six bytes and still fit a limit of 3. The
  // ellipsis comes on top of the limit: four characters cut to 3 give four again.
  EXPECT_EQ(tools::truncate_chars("ééé", 3), "ééé");
  EXPECT_EQ(tools::truncate_chars("éééé", 3), "ééé…");
  EXPECT_EQ(tools::truncate_chars(std::string(250, 'x'), 200), std::string(200, 'x') + "…");
  EXPECT_EQ(first_meaningful_line("\r\n \n  " + std::string(120, 'y') + " \nz"), std::string(100, 'y') + "…");
  EXPECT_EQ(first_meaningful_line(" \n\t\n"), "");
}

struct CheckCase {
  SelftestCheck check;
  SelftestOutcome outcome;
  std::string detail;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.detail); }

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, JudgesAsTheReportSays) {
  EXPECT_EQ(GetParam().check.outcome, GetParam().outcome);
  EXPECT_EQ(GetParam().check.detail, GetParam().detail);
}

nlohmann::json count_result(const std::string& text) { return {{"content", {text_block(text)}}, {"isError", false}}; }

const char* const kCypherHint = "(if a code-mode client only sees grep/read_source, search the registry for 'cypher')";

// Missing graph tools fail, but missing GitHub tools give just a note. The node count is read
// tolerantly: blank lines, padding, a plus sign and a footer are accepted, and a count of 0
// passes. 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit integer can
// hold, so it fails, as does a reply with two rows; the detail is then the first line of the
// reply.
INSTANTIATE_TEST_SUITE_P(
    Checks, CheckTest,
    ::testing::Values(
        CheckCase{graph_tools_check({"cypher_query", "x", "graph_overview"}), SelftestOutcome::pass,
                  "cypher_query + graph_overview present (3 tools total)"},
        CheckCase{graph_tools_check({}), SelftestOutcome::fail,
                  std::string("missing cypher_query graph_overview ") + kCypherHint},
        CheckCase{graph_tools_check({"cypher_query"}), SelftestOutcome::fail,
                  std::string("missing graph_overview ") + kCypherHint},
        CheckCase{github_tools_check({"screen_stargazers", "github_issues"}), SelftestOutcome::pass,
                  "present: github_issues, screen_stargazers"},
        CheckCase{github_tools_check({"cypher_query"}), SelftestOutcome::note,
                  "none registered (needs `builtins.github: true` in the manifest, then a reachable GITHUB_TOKEN)"},
        CheckCase{graph_hydrates_check(count_result("1 row(s):\nn\n0\n\n— active graph: g")), SelftestOutcome::pass,
                  "MATCH (n) RETURN count(n) → 0 node(s)"},
        CheckCase{graph_hydrates_check(count_result("\n 1 row(s): \n\n n\n +42 ")), SelftestOutcome::pass,
                  "MATCH (n) RETURN count(n) → 42 node(s)"},
        CheckCase{graph_hydrates_check(count_result("1 row(s):\nn\n18446744073709551616")), SelftestOutcome::fail,
                  "1 row(s):"},
        CheckCase{graph_hydrates_check(count_result("2 row(s):\nn\n1\n2")), SelftestOutcome::fail, "2 row(s):"},
        CheckCase{graph_hydrates_check({{"content", {text_block("Cypher error: boom")}}, {"isError", true}}),
                  SelftestOutcome::fail, "Cypher error: boom"}));

std::string printed_report(const std::vector<SelftestCheck>& checks, std::expected<void, std::string>& verdict) {
  std::FILE* file = std::tmpfile();
  verdict = print_selftest_report(checks, file);
  // Switching one stream from writing to reading needs a flush or a reposition in between; rewind
  // does this and returns to the start of the report.
  std::rewind(file);
  std::string text;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

TEST(SelftestReport, PassesWithNotesAndFailsOnAnyFailure) {
  std::vector<SelftestCheck> checks(2);
  checks[0].name = "server initializes";
  checks[0].outcome = SelftestOutcome::pass;
  checks[0].detail = "serverInfo.name = x";
  checks[1].name = "github tools";
  checks[1].outcome = SelftestOutcome::note;
  std::expected<void, std::string> verdict;
  EXPECT_EQ(printed_report(checks, verdict),
            "  ✓ server initializes: serverInfo.name = x\n  – github tools\n\n"
            "Selftest PASSED — the server is configured correctly.\n");
  EXPECT_TRUE(verdict);

  checks[1].outcome = SelftestOutcome::fail;
  checks[1].detail = "d";
  // On failure the printed text stops after the blank line, and the closing sentence is handed to
  // the caller as the error instead.
  EXPECT_EQ(printed_report(checks, verdict), "  ✓ server initializes: serverInfo.name = x\n  ✗ github tools: d\n\n");
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error(), "Selftest FAILED — 1 check(s) did not pass (see above).");
}

// A child written in shell plays the server: what it prints is the test's fixture.
std::unique_ptr<SelftestClient> shell_child(const std::string& script) {
  auto client = SelftestClient::start("sh", {"-c", script});
  EXPECT_TRUE(client) << client.error();
  return client ? std::move(*client) : nullptr;
}

// The `read line` commands make the script wait for a request before it answers. During the first
// request the client must pass over plain text, a notification without an id, the string id "1"
// and an answer to id 2, as request ids are numbers counting up from 1. That early answer to 2 is
// dropped, not kept for later. The final sleep keeps the child alive, so its exit plays no part in
// the third result.
TEST(SelftestClient, SkipsBannersAndOtherIdsAndMatchesItsAnswer) {
  auto client = shell_child(
      "read line; echo 'starting up'; echo '{\"jsonrpc\":\"2.0\",\"method\":\"notifications/x\"}';"
      " echo '{\"id\":\"1\",\"result\":{\"wrong\":true}}'; echo '{\"id\":2,\"result\":{\"wrong\":true}}';"
      " echo '{\"id\":1,\"result\":{\"ok\":true}}'; read line; echo '{\"id\":2}'; read line;"
      " echo '{\"id\":3,\"result\":1,\"error\":{\"code\":-1}}'; sleep 5");
  ASSERT_TRUE(client);
  const auto first = client->request("initialize", nlohmann::json::object());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, nlohmann::json({{"ok", true}}));
  const auto second = client->request("tools/list", nlohmann::json::object());
  ASSERT_TRUE(second) << second.error().text();
  // An answer with the right id and no result counts as a success that holds null.
  EXPECT_TRUE(second->is_null());
  const auto third = client->request("prompts/list", nlohmann::json::object());
  // When an answer carries both a result and an error, the error wins.
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().text(), "`prompts/list` returned an error: {\"code\":-1}");
}

struct ExitCase {
  const char* script;
  std::string error;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.script); }

class SelftestClientExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SelftestClientExit, NamesWhatTheChildLastSaid) {
  auto client = shell_child(GetParam().script);
  ASSERT_TRUE(client);
  const auto answer = client->request("initialize", nlohmann::json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), GetParam().error);
}

// The exit statuses 3, 1 and 0 all lead to the same wording. Indented lines under "Caused by:" are
// shown in place of the "error:" line, trimmed and joined with a bar. `printf '%0250d'` pads 0 to
// 250 zeros, which are cut to 200 plus an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Tails, SelftestClientExit,
    ::testing::Values(
        ExitCase{"read line; exit 3", "no `initialize` response — child server exited (child printed nothing to stderr)"},
        ExitCase{"read line; printf 'error: bad\\n\\nCaused by:\\n    first cause \\n    second cause\\n' >&2; exit 1",
                 "no `initialize` response — child server exited — last stderr: first cause | second cause"},
        ExitCase{"read line; printf '%0250d\\n' 0 >&2",
                 "no `initialize` response — child server exited — last stderr: " + std::string(200, '0') + "…"}));

TEST(SelftestClient, ReportsASilentChildAfterTheWait) {
  // `exec` replaces the shell with sleep, so the client's child is the sleeping process itself,
  // with no shell in between.
  auto client = shell_child("exec sleep 30");
  ASSERT_TRUE(client);
  client->response_wait = std::chrono::seconds(1);
  const auto answer = client->request("initialize", nlohmann::json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(),
            "no `initialize` response — child server unresponsive after 1s (child printed nothing to stderr)");
}

TEST(SelftestClient, WritingToAChildThatHasGoneIsAnError) {
  auto client = shell_child("read line; exit 0");
  ASSERT_TRUE(client);
  ASSERT_FALSE(client->request("initialize", nlohmann::json::object()));  // the child is gone and reaped
  // Writing where no reader is left raises SIGPIPE, which ends a process by default, so this step
  // also shows that the client turns the condition into an error value.
  const auto sent = client->send_json_line({{"jsonrpc", "2.0"}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "write to child stdin failed (child exited?)");
}

}  // namespace
}  // namespace tessel::mcp
