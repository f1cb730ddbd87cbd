/*
 * Checks the command-line grammar of the MCP server by parsing argument lists in memory, without
 * starting a server. A parse yields either the filled-in options or a stop that carries a text and
 * an exit status; help and version arrive as stops too, with text to show instead of options. The
 * boolean passed to the parser says whether the program serves vault mode, which changes what the
 * help lists but not whether --vault is parsed. Tables of accepted and refused lines cover values,
 * conflicts and requirements, and the later tests hold the help and the refusal texts to each
 * other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_line/mcp_server_grammar.hpp"

namespace vantrel::cli {
namespace {

// Puts a program name in front, because the parser takes the first element as the name and not as
// an option. The vector is taken by value, so the insertion leaves the caller's test case
// untouched. These lines are parsed as for a program that serves vault mode.
std::expected<tessel::mcp::Cli, command_line::ParseStop> parse_server_line(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tessel-mcp-server");
  return parse_mcp_server_arguments(arguments, true);
}

TEST(McpServerGrammar, NoOptionsLeaveEveryFieldAtItsDefault) {
  const auto cli = parse_server_line({});
  ASSERT_TRUE(cli.has_value());
  // Tests whether these fields are set at all, not what they hold, so an option given an empty
  // value would count as present.
  EXPECT_FALSE(cli->graph || cli->storage || cli->source_root || cli->workspace || cli->watch || cli->vault ||
               cli->vault_cache || cli->write_scope || cli->lease_label || cli->valid_time_default ||
               cli->selftest_path || cli->mcp_config || cli->name || cli->max_line_bytes || cli->max_response_bytes ||
               cli->max_write_bytes || cli->max_intermediate_bytes || cli->record_budget);
  EXPECT_FALSE(cli->writable || cli->parallel || cli->selftest);
  // The default is there even without --workspace; the rule that --stale-after-days requires
  // --workspace applies only when the option is actually written.
  EXPECT_EQ(cli->stale_after_days, 7u);
}

// The check is a plain function pointer, so the lambdas in the table cannot capture anything; each
// reads only the parsed options it is handed.
struct ServerAcceptedCase {
  const char* name;
  std::vector<std::string> arguments;
  void (*check)(const tessel::mcp::Cli&);
};
void PrintTo(const ServerAcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedTest : public ::testing::TestWithParam<ServerAcceptedCase> {};

TEST_P(AcceptedTest, Parses) {
  const auto cli = parse_server_line(GetParam().arguments);
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  GetParam().check(*cli);
}

// The values sit on the edges of what is accepted. " ALL " is trimmed and lowered to "all",
// 2024-02-29 exists only because 2024 is a leap year, and +4294967295 is the largest 32-bit
// unsigned number, written with a plus sign. An empty --write-scope yields an empty string, which
// differs from leaving the option out.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedTest,
    ::testing::Values(
        ServerAcceptedCase{"valid_time_all_any_case_with_blanks", {"--valid-time-default", " ALL "},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.valid_time_default, "all"); }},
        ServerAcceptedCase{"valid_time_date", {"--valid-time-default=2024-02-29"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.valid_time_default, "2024-02-29"); }},
        ServerAcceptedCase{"stale_after_zero", {"--workspace", "w", "--stale-after-days", "0"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.stale_after_days, 0u); }},
        ServerAcceptedCase{"stale_after_max", {"--workspace", "w", "--stale-after-days", "+4294967295"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.stale_after_days, 4294967295u); }},
        ServerAcceptedCase{"empty_write_scope_is_an_empty_pin", {"--write-scope", ""},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.write_scope, std::string()); }},
        ServerAcceptedCase{"selftest_path_alone", {"--selftest-path", "sub"},
                           [](const tessel::mcp::Cli& cli) {
                             EXPECT_EQ(cli.selftest_path, std::filesystem::path("sub"));
                             // Giving a path for the self-test does not by itself switch the
                             // self-test on.
                             EXPECT_FALSE(cli.selftest);
                           }},
        ServerAcceptedCase{"paths_kept_verbatim", {"--graph", " a b.tsl ", "--storage", "disk"},
                           [](const tessel::mcp::Cli& cli) {
                             // Unlike the valid-time default, a path is not trimmed, since blanks
                             // can be part of a file name.
                             EXPECT_EQ(cli.graph, std::filesystem::path(" a b.tsl "));
                             EXPECT_EQ(cli.storage, "disk");
                           }},
        ServerAcceptedCase{"vault_with_its_cache", {"--vault", "notes", "--vault-cache", "none"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.vault_cache, "none"); }},
        ServerAcceptedCase{"transport_ceilings", {"--max-line-bytes", "1024", "--max-response-bytes", "2048"},
                           [](const tessel::mcp::Cli& cli) {
                             // Two different values show that neither option writes into the
                             // other's field.
                             EXPECT_EQ(cli.max_line_bytes, 1024u);
                             EXPECT_EQ(cli.max_response_bytes, 2048u);
                           }},
        ServerAcceptedCase{"write_ceiling", {"--writable", "--max-write-bytes", "1048576"},
                           [](const tessel::mcp::Cli& cli) {
                             EXPECT_TRUE(cli.writable);
                             EXPECT_EQ(cli.max_write_bytes, 1048576u);
                           }},
        ServerAcceptedCase{"intermediate_ceiling", {"--graph", "g.tsl", "--max-intermediate-bytes", "65536"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.max_intermediate_bytes, 65536u); }},
        ServerAcceptedCase{"record_budget", {"--graph", "g", "--record-budget", "+4096"},
                           [](const tessel::mcp::Cli& cli) { EXPECT_EQ(cli.record_budget, 4096u); }},
        ServerAcceptedCase{"csv_import_directory", {"--graph", "g.tsl", "--allow-csv-import", " imports/"},
                           [](const tessel::mcp::Cli& cli) {
                             EXPECT_EQ(cli.allow_csv_import, std::filesystem::path(" imports/"));
                             // Permitting CSV import from a directory does not make the server
                             // writable.
                             EXPECT_FALSE(cli.writable);
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is a fragment looked for anywhere in the refusal, so a case can pin just the option
// name where the rest of the wording is left open.
struct ServerRefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};
void PrintTo(const ServerRefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public ::testing::TestWithParam<ServerRefusedCase> {};

TEST_P(RefusedTest, IsAUsageError) {
  const auto cli = parse_server_line(GetParam().arguments);
  ASSERT_FALSE(cli.has_value());
  // Status 2 marks a usage error, in contrast to the 0 that --version stops with.
  EXPECT_EQ(cli.error().exit_status(), 2);
  EXPECT_NE(cli.error().text.find(GetParam().message), std::string::npos) << cli.error().text;
}

// Several cases lie one step past an accepted value: 4294967296 is one more than the 32-bit
// maximum, and 2024-02-30 has the right shape but is no calendar day, so checking the digits alone
// would let it through. In the graph and source-root case the message names --graph first although
// --source-root was typed first.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    ::testing::Values(
        ServerRefusedCase{"watch_and_vault", {"--watch", "a", "--vault", "b"},
                          "the argument '--watch <WATCH>' cannot be used with '--vault <VAULT>'"},
        ServerRefusedCase{"graph_and_source_root", {"--source-root", "a", "--graph", "b"},
                          "the argument '--graph <GRAPH>' cannot be used with '--source-root <SOURCE_ROOT>'"},
        ServerRefusedCase{"vault_cache_without_vault", {"--vault-cache", "none"},
                          "the argument '--vault-cache <PATH|none>' requires '--vault <VAULT>'"},
        ServerRefusedCase{"no_such_day", {"--valid-time-default", "2024-02-30"},
                          "valid-time default '2024-02-30' is not 'today', 'all' or a YYYY-MM-DD date"},
        ServerRefusedCase{"stale_after_too_large", {"--workspace", "w", "--stale-after-days", "4294967296"},
                          "--stale-after-days"},
        ServerRefusedCase{"stale_after_negative", {"--workspace", "w", "--stale-after-days", "-1"}, "--stale-after-days"},
        // A workspace-mode setting beside a graph would be dropped without a word.
        ServerRefusedCase{"stale_after_without_workspace", {"--graph", "g.tsl", "--stale-after-days", "3"},
                          "the argument '--stale-after-days <STALE_AFTER_DAYS>' requires '--workspace <WORKSPACE>'"},
        ServerRefusedCase{"zero_line_ceiling", {"--max-line-bytes", "0"}, "the ceiling must be at least 1 byte"},
        ServerRefusedCase{"zero_write_ceiling", {"--max-write-bytes", "0"}, "the ceiling must be at least 1 byte"},
        ServerRefusedCase{"zero_intermediate_ceiling", {"--max-intermediate-bytes", "0"},
                          "the ceiling must be at least 1 byte"},
        ServerRefusedCase{"unknown_option", {"--stdio"}, "unexpected argument '--stdio'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(McpServerGrammar, HelpAndVersionNameTheProgramAsStarted) {
  const std::vector<std::string> version{"vantrel-mcp", "--version"};
  const auto stop = parse_mcp_server_arguments(version, false);
  // Version output travels on the error side of the result, so a caller must look at the exit
  // status to tell it from a refusal.
  ASSERT_FALSE(stop.has_value());
  EXPECT_EQ(stop.error().exit_status(), 0);
  // The number is written out here, so this line has to change together with the program's
  // version.
  EXPECT_EQ(stop.error().text, "vantrel-mcp 0.2.31\n");
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns a string. If parsing unexpectedly succeeds, the failure is recorded and an empty
// string is returned instead of reading a missing error.
std::string help_of(bool vault_served) {
  const std::vector<std::string> arguments{"vantrel-mcp", "--help"};
  const auto stop = parse_mcp_server_arguments(arguments, vault_served);
  EXPECT_FALSE(stop.has_value());
  return stop.has_value() ? std::string() : stop.error().text;
}

// Both lists hold bare option names; the test itself adds the start of the value placeholder
// before searching.
struct HelpCase {
  const char* name;
  bool vault_served;
  std::vector<const char*> listed;
  std::vector<const char*> absent;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class McpServerHelp : public testing::TestWithParam<HelpCase> {};

// The help lists the modes the program serves, and says something about each option it lists.
TEST_P(McpServerHelp, ListsTheServedModesAndExplainsEveryOption) {
  const HelpCase& c = GetParam();
  const std::string help = help_of(c.vault_served);
  // The added " <" ends the option name, so a search for --vault cannot be satisfied by
  // "--vault-cache <". Options without a value placeholder cannot be checked this way.
  for (const char* listed : c.listed) EXPECT_NE(help.find(std::string(listed) + " <"), std::string::npos) << listed;
  for (const char* absent : c.absent) EXPECT_EQ(help.find(std::string(absent) + " <"), std::string::npos) << absent;
  // 8388608 is 8 * 1024 * 1024, that is 8 MiB.
  EXPECT_NE(help.find("[default: 8388608]"), std::string::npos) << "the response ceiling is under the clients' 10 MiB";
  EXPECT_NE(help.find("`memory`, `mapped` (column data in memory-mapped files) or `disk`"), std::string::npos)
      << "every storage mode the server takes is offered";
  std::vector<std::string> lines;
  // Splits the help at newlines. On a last line without a newline, end is npos, the oversized
  // length is clamped by substr, and setting the position to the full size ends the loop.
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at);
    lines.push_back(help.substr(at, end - at));
    at = end == std::string::npos ? help.size() : end + 1;
  }
  std::size_t options = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Takes only lines with exactly six blanks before the dashes, so wrapped text and entries that
    // begin with a short flag are not counted.
    if (!lines[i].starts_with("      --")) continue;
    ++options;
    // An entry's text starts at column 28, on the option's line or, for a long head, on the next one.
    const std::string text = lines[i].size() > 28 ? lines[i].substr(28) : (i + 1 < lines.size() ? lines[i + 1] : "");
    // A line of 28 characters or fewer has no text of its own and is judged by the line after it;
    // if it is the last line, the text is empty and the check fails.
    EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << lines[i];
  }
  // Guards the loop above: if the help layout changed and no line matched, the test would
  // otherwise pass without checking anything.
  EXPECT_GE(options, 15u);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, McpServerHelp,
    testing::Values(
        // The code-review program brings its own graph producer, which rules vault mode out at start-up.
        HelpCase{"own_graph_producer", false, {"--graph", "--source-root", "--workspace", "--watch", "--stale-after-days"},
                 {"--vault", "--vault-cache"}},
        HelpCase{"plain_server", true,
                 {"--graph", "--source-root", "--workspace", "--watch", "--stale-after-days", "--vault", "--vault-cache"},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal that names another option names one the help lists.
TEST(McpServerGrammar, RefusalsNameOptionsTheHelpLists) {
  // Taken for a program without vault mode, the same setting the refusals below are parsed with.
  const std::string help = help_of(false);
  // Each line breaks one rule between two options: a missing requirement first, then two pairs
  // that exclude each other.
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {"--graph", "g.tsl", "--stale-after-days", "3"}, {"--graph", "g.tsl", "--source-root", "s"},
           {"--workspace", "w", "--watch", "d"}}) {
    std::vector<std::string> arguments{"vantrel-mcp"};
    arguments.insert(arguments.end(), line.begin(), line.end());
    const auto stop = parse_mcp_server_arguments(arguments, false);
    ASSERT_FALSE(stop.has_value()) << line.front();
    const std::string& text = stop.error().text;
    std::size_t named = 0;
    // Finds each quoted option and cuts its name at the next blank. In "the argument '--graph
    // <GRAPH>'" the quote is at 13 and the blank at 21, so 21 - 13 - 1 = 7 characters give
    // "--graph".
    for (std::size_t at = text.find("'--"); at != std::string::npos; at = text.find("'--", at + 1)) {
      const std::string option = text.substr(at + 1, text.find(' ', at) - at - 1);
      EXPECT_NE(help.find(option + " <"), std::string::npos) << text;
      ++named;
    }
    // Both the offending option and its counterpart must be named; the count also catches a text
    // in which the scan finds nothing.
    EXPECT_EQ(named, 2u) << text;
  }
  // Vault mode is read all the same on such a program, so that start-up can say why it is refused.
  const std::vector<std::string> vault{"vantrel-mcp", "--vault", "notes"};
  const auto cli = parse_mcp_server_arguments(vault, false);
  ASSERT_TRUE(cli.has_value());
  EXPECT_EQ(cli->vault, std::filesystem::path("notes"));
}

TEST(McpServerGrammar, TheOptionsCarryTheProgramName) {
  const std::vector<std::string> arguments{"vantrel-mcp", "--graph", "g.tsl"};
  const auto cli = parse_mcp_server_arguments(arguments, false);
  ASSERT_TRUE(cli.has_value());
  // The name is whatever stood first in the arguments, not a constant of the parser, so two
  // programs can share this grammar.
  EXPECT_EQ(cli->program, "vantrel-mcp");
  EXPECT_EQ(parse_server_line({})->program, "tessel-mcp-server");
}

}  // namespace
}  // namespace vantrel::cli
