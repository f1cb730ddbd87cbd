/*
 * Runs the self-test from the parent's side: it works out the mode and the child's command line,
 * starts the child, talks to it and prints the outcome. run_selftest drives the steps, and
 * run_checks holds the conversation, which must open with the initialize handshake before tools
 * are listed or called. What the child answers becomes SelftestCheck entries judged largely by the
 * functions in selftest_checks.cpp. A step that cannot be carried out returns an error string
 * instead, and then no report is printed.
 */
#include "selftest.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "selftest_checks.hpp"
#include "selftest_client.hpp"
#include "release_version.hpp"
#include "text/utf8.hpp"

namespace tessel::mcp {

namespace {

// Entries of the wrong shape are skipped, and a listing without a tools array gives an empty
// vector. A malformed answer therefore shows up as missing tools in graph_tools_check and not as
// an exception.
std::vector<std::string> tool_names_of(const nlohmann::json& listing) {
  std::vector<std::string> names;
  if (!listing.is_object()) return names;
  const auto tools = listing.find("tools");
  if (tools == listing.end() || !tools->is_array()) return names;
  for (const nlohmann::json& tool : *tools) {
    if (!tool.is_object()) continue;
    const auto name = tool.find("name");
    if (name != tool.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

// An unsigned decimal within 64 bits, with an optional leading "+".
std::expected<std::vector<SelftestCheck>, std::string> run_checks(SelftestClient& client, const std::string& mode) {
  nlohmann::json initialize = nlohmann::json::object();
  initialize["capabilities"] = nlohmann::json::object();
  initialize["clientInfo"] = {{"name", "tessel-selftest"}, {"version", std::string(vantrel::release_version())}};
  initialize["protocolVersion"] = "2024-11-05";
  auto initialized = client.request("initialize", initialize);
  // A refused handshake still yields a report, with this one failed line. Requests that fail
  // outright later in this function return an error, which drops the checks gathered so far.
  if (!initialized) return std::vector{SelftestCheck::make("server initializes", SelftestOutcome::fail, initialized.error().message)};
  // MCP expects this notification after the initialize answer and before normal requests. It
  // carries no id, so there is no reply to wait for.
  if (auto sent = client.send_json_line({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}); !sent) {
    return std::unexpected(sent.error().text());
  }
  std::vector<SelftestCheck> checks;
  std::string server_name = "(unnamed)";
  bool offers_prompts = false;
  if (initialized->is_object()) {
    if (const auto info = initialized->find("serverInfo"); info != initialized->end() && info->is_object()) {
      if (const auto name = info->find("name"); name != info->end() && name->is_string()) server_name = *name;
    }
    if (const auto capabilities = initialized->find("capabilities");
        capabilities != initialized->end() && capabilities->is_object()) {
      const auto prompts = capabilities->find("prompts");
      // A prompts capability that is present but null counts as not offered, and skills_check is
      // then left out of the report.
      offers_prompts = prompts != capabilities->end() && !prompts->is_null();
    }
  }
  checks.push_back(SelftestCheck::make("server initializes", SelftestOutcome::pass, "serverInfo.name = " + server_name));

  auto listing = client.request("tools/list", nlohmann::json::object());
  if (!listing) return std::unexpected(listing.error().text());
  const std::vector<std::string> names = tool_names_of(*listing);
  checks.push_back(graph_tools_check(names));
  // The check gives nullopt when neither catalogue tool is listed, and the report then has no line
  // for recipes.
  if (auto recipes = recipe_catalog_check(client, names)) checks.push_back(std::move(*recipes));
  if (offers_prompts) checks.push_back(skills_check(client));
  checks.push_back(github_tools_check(names));

  // These strings must match what selftest_mode_name returns. A mode not named here or in the next
  // branch, such as single-graph, watch or vault, falls through to the live count query.
  if (mode == "source-root" || mode == "bare") {
    checks.push_back(SelftestCheck::make("graph hydrates", SelftestOutcome::note, "no graph in this mode (file/bare tools only)"));
  } else if (mode == "github-workspace") {
    checks.push_back(SelftestCheck::make("graph hydrates", SelftestOutcome::note,
                           "github workspace: run repo_management(org/repo) then re-check (clone not attempted)"));
  } else {
    // The alias n matters: graph_hydrates_check looks for it as the column line of the answer.
    auto counted = client.request(
        "tools/call", tool_call_params("cypher_query", {{"query", "MATCH (n) RETURN count(n) AS n"}}));
    // Only a failed request ends the run here. An answer that arrives with isError set is turned
    // into a failed check by graph_hydrates_check.
    if (!counted) return std::unexpected(counted.error().text());
    checks.push_back(graph_hydrates_check(*counted));
  }
  return checks;
}

}  // namespace

// The first option that is set wins, so a command line with both a graph and a workspace is
// reported, and checked, as single-graph.
std::string selftest_mode_name(const Cli& cli) {
  if (cli.graph) return "single-graph";
  if (cli.source_root) return "source-root";
  if (cli.workspace) return "github-workspace";
  if (cli.watch) return "watch";
  if (cli.vault) return "vault";
  return "bare";
}

// The self-test options are dropped so that the child serves instead of starting a self-test of
// its own. For example, server --selftest --selftest-path p --graph g leaves --graph g.
std::vector<std::string> selftest_child_arguments(std::span<const std::string> argv) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (argument == "--selftest" || argument.starts_with("--selftest-path=")) continue;
    if (argument == "--selftest-path") {
      ++i;  // its value goes with it, whatever it looks like
      continue;
    }
    arguments.push_back(argument);
  }
  return arguments;
}

std::expected<ChildCommand, std::string> selftest_child_command(const char* respawn) {
  ChildCommand command;
  // A variable that is unset or not valid UTF-8 falls back to the running executable. One that is
  // valid UTF-8 but not a usable array is an error, with no fallback.
  if (respawn != nullptr && text::is_valid_utf8(respawn)) {
    constexpr const char* kNotArray = "TESSEL_MCP_RESPAWN is not a JSON array of strings";
    nlohmann::json parsed;
    try {
      parsed = nlohmann::json::parse(respawn);
    } catch (const nlohmann::json::parse_error& error) {
      return std::unexpected(std::string(kNotArray) + ": " + error.what());
    }
    if (!parsed.is_array()) return std::unexpected(std::string(kNotArray) + ": expected an array, found " + parsed.type_name());
    // All elements are checked before the command is filled. As an example, ["env", "A=1",
    // "server"] gives the program env and the leading arguments A=1 and server.
    for (const nlohmann::json& element : parsed) {
      if (!element.is_string()) {
        return std::unexpected(std::string(kNotArray) + ": expected a string element, found " + element.type_name());
      }
    }
    if (parsed.empty()) return std::unexpected("TESSEL_MCP_RESPAWN is an empty array (need at least the program)");
    command.program = parsed[0].get<std::string>();
    for (std::size_t i = 1; i < parsed.size(); ++i) command.leading_arguments.push_back(parsed[i].get<std::string>());
    return command;
  }
  std::error_code error;
  // On Linux this link names the running binary, whatever argv[0] says. Passing an error_code
  // turns a failed lookup into a message instead of an exception.
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot resolve current executable for --selftest: " + error.message());
  command.program = own.string();
  return command;
}

// Only failures decide the verdict: notes are printed with a dash and do not count against it. The
// PASSED line is part of the report, while the FAILED line is returned for the caller to show.
std::expected<void, std::string> print_selftest_report(const std::vector<SelftestCheck>& checks, std::FILE* out) {
  std::size_t failed = 0;
  std::string report;
  for (const SelftestCheck& line : checks) {
    const char* mark = line.outcome == SelftestOutcome::pass ? "✓" : line.outcome == SelftestOutcome::fail ? "✗" : "–";
    if (line.outcome == SelftestOutcome::fail) ++failed;
    report += std::string("  ") + mark + " " + line.name;
    if (!line.detail.empty()) report += ": " + line.detail;
    report += '\n';
  }
  report += '\n';
  if (failed == 0) report += "Selftest PASSED — the server is configured correctly.\n";
  std::fwrite(report.data(), 1, report.size(), out);
  std::fflush(out);
  if (failed > 0) {
    return std::unexpected("Selftest FAILED — " + std::to_string(failed) + " check(s) did not pass (see above).");
  }
  return {};
}

std::expected<void, std::string> run_selftest(const Cli& cli, std::span<const std::string> argv) {
  const std::string mode = selftest_mode_name(cli);
  std::vector<std::string> arguments = selftest_child_arguments(argv);
  const std::string header = "tessel-mcp-server --selftest  (mode: " + mode + ")\n" +
                             "  spawning child server for a live MCP handshake …\n\n";
  std::fwrite(header.data(), 1, header.size(), stdout);
  // Flushed before the child is started, so that the header is not held in the buffer while the
  // handshake runs.
  std::fflush(stdout);
  auto command = selftest_child_command(std::getenv("TESSEL_MCP_RESPAWN"));
  if (!command) return std::unexpected(std::move(command.error()));
  std::vector<std::string> child_arguments = std::move(command->leading_arguments);
  // The leading arguments from TESSEL_MCP_RESPAWN come first, since they belong to the launcher,
  // and the options taken from argv follow them.
  child_arguments.insert(child_arguments.end(), arguments.begin(), arguments.end());
  auto client = SelftestClient::start(command->program, child_arguments);
  if (!client) return std::unexpected("failed to spawn child server: " + command->program + ": " + client.error());
  auto checks = run_checks(**client, mode);
  if (!checks) return std::unexpected(std::move(checks.error()));
  auto verdict = print_selftest_report(*checks, stdout);
  client->reset();  // the child is stopped before the verdict goes back
  return verdict;
}

}  // namespace tessel::mcp
