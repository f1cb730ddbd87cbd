#include "selftest.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "selftest_client.hpp"
#include "tools/text_cut.hpp"
#include "text/utf8.hpp"

namespace tessel::mcp {

using tools::first_chars;
using tools::trim_blanks;
using tools::truncate_chars;

namespace {

constexpr std::size_t kLineChars = 100;
constexpr std::size_t kErrorChars = 200;
constexpr const char* kListRecipes = "list_recipe_queries";
constexpr const char* kRunRecipe = "run_recipe_query";

// The non-blank lines of `text`, trimmed.
std::vector<std::string_view> meaningful_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim_blanks(text.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

SelftestCheck check(std::string name, SelftestOutcome outcome, std::string detail) {
  SelftestCheck made;
  made.name = std::move(name);
  made.outcome = outcome;
  made.detail = std::move(detail);
  return made;
}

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
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

nlohmann::json tool_call_params(const char* name, nlohmann::json arguments) {
  nlohmann::json params = nlohmann::json::object();
  params["arguments"] = std::move(arguments);
  params["name"] = name;
  return params;
}

// Check 2: a recipe catalogue is either wholly registered and non-empty, or not registered at all.
std::optional<SelftestCheck> recipe_catalog_check(SelftestClient& client, const std::vector<std::string>& names) {
  constexpr const char* kName = "recipe catalog tools";
  const bool listed = contains(names, kListRecipes);
  const bool runnable = contains(names, kRunRecipe);
  if (!listed && !runnable) return std::nullopt;
  if (listed != runnable) {
    const std::string present = listed ? kListRecipes : kRunRecipe;
    const std::string missing = listed ? kRunRecipe : kListRecipes;
    return check(kName, SelftestOutcome::fail, "half-registered catalog: " + present + " is present without " + missing);
  }
  auto answer = client.request("tools/call", tool_call_params(kListRecipes, nlohmann::json::object()));
  if (!answer) return check(kName, SelftestOutcome::fail, truncate_chars(answer.error().message, kErrorChars));
  auto text = tool_result_text(*answer);
  if (!text) return check(kName, SelftestOutcome::fail, text.error());
  nlohmann::json payload;
  if (const auto structured = answer->find("structuredContent"); structured != answer->end()) {
    payload = *structured;
  } else {
    payload = nlohmann::json::parse(*text, nullptr, false);
  }
  const nlohmann::json* recipes = nullptr;
  if (payload.is_object()) {
    if (const auto found = payload.find("recipes"); found != payload.end() && found->is_array()) recipes = &*found;
  }
  if (recipes == nullptr) {
    return check(kName, SelftestOutcome::fail,
                 "list_recipe_queries returned no `recipes` array: " + first_meaningful_line(*text));
  }
  if (recipes->empty()) {
    return check(kName, SelftestOutcome::fail, "recipe routes registered without a non-empty catalog");
  }
  std::uint64_t queries = 0;
  for (const nlohmann::json& recipe : *recipes) {
    if (!recipe.is_object()) continue;
    const auto count = recipe.find("query_count");
    if (count != recipe.end() && count->is_number_unsigned()) queries += count->get<std::uint64_t>();
  }
  return check(kName, SelftestOutcome::pass,
               "list_recipe_queries + run_recipe_query present; " + std::to_string(recipes->size()) + " recipe(s), " +
                   std::to_string(queries) + " quer(ies) served");
}

// Check 5, run when the server says it offers prompts.
SelftestCheck skills_check(SelftestClient& client) {
  constexpr const char* kName = "skills";
  auto answer = client.request("prompts/list", nlohmann::json::object());
  if (!answer) return check(kName, SelftestOutcome::fail, truncate_chars(answer.error().message, kErrorChars));
  std::vector<std::string> names;
  if (answer->is_object()) {
    if (const auto prompts = answer->find("prompts"); prompts != answer->end() && prompts->is_array()) {
      for (const nlohmann::json& prompt : *prompts) {
        if (!prompt.is_object()) continue;
        const auto name = prompt.find("name");
        if (name != prompt.end() && name->is_string()) names.push_back(name->get<std::string>());
      }
    }
  }
  if (names.empty()) {
    return check(kName, SelftestOutcome::note,
                 "0 served — `skills:` is on but no skill resolved; the project layer is "
                 "`<manifest-basename>.skills/` next to the YAML");
  }
  return check(kName, SelftestOutcome::pass, std::to_string(names.size()) + " served: " + joined(names));
}

// The checks after the handshake; an error ends the self-test without a report.
std::expected<std::vector<SelftestCheck>, std::string> run_checks(SelftestClient& client, const std::string& mode) {
  nlohmann::json initialize = nlohmann::json::object();
  initialize["capabilities"] = nlohmann::json::object();
  initialize["clientInfo"] = {{"name", "tessel-selftest"}, {"version", kServerVersion}};
  initialize["protocolVersion"] = "2024-11-05";
  auto initialized = client.request("initialize", initialize);
  if (!initialized) return std::vector{check("server initializes", SelftestOutcome::fail, initialized.error().message)};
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
      offers_prompts = prompts != capabilities->end() && !prompts->is_null();
    }
  }
  checks.push_back(check("server initializes", SelftestOutcome::pass, "serverInfo.name = " + server_name));

  auto listing = client.request("tools/list", nlohmann::json::object());
  if (!listing) return std::unexpected(listing.error().text());
  const std::vector<std::string> names = tool_names_of(*listing);
  checks.push_back(graph_tools_check(names));
  if (auto recipes = recipe_catalog_check(client, names)) checks.push_back(std::move(*recipes));
  if (offers_prompts) checks.push_back(skills_check(client));
  checks.push_back(github_tools_check(names));

  if (mode == "source-root" || mode == "bare") {
    checks.push_back(check("graph hydrates", SelftestOutcome::note, "no graph in this mode (file/bare tools only)"));
  } else if (mode == "github-workspace") {
    checks.push_back(check("graph hydrates", SelftestOutcome::note,
                           "github workspace: run repo_management(org/repo) then re-check (clone not attempted)"));
  } else {
    auto counted = client.request(
        "tools/call", tool_call_params("cypher_query", {{"query", "MATCH (n) RETURN count(n) AS n"}}));
    if (!counted) return std::unexpected(counted.error().text());
    checks.push_back(graph_hydrates_check(*counted));
  }
  return checks;
}

}  // namespace

std::string selftest_mode_name(const Cli& cli) {
  if (cli.graph) return "single-graph";
  if (cli.source_root) return "source-root";
  if (cli.workspace) return "github-workspace";
  if (cli.watch) return "watch";
  if (cli.vault) return "vault";
  return "bare";
}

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
  if (respawn != nullptr && text::is_valid_utf8(respawn)) {
    constexpr const char* kNotArray = "TESSEL_MCP_RESPAWN is not a JSON array of strings";
    nlohmann::json parsed;
    try {
      parsed = nlohmann::json::parse(respawn);
    } catch (const nlohmann::json::parse_error& error) {
      return std::unexpected(std::string(kNotArray) + ": " + error.what());
    }
    if (!parsed.is_array()) return std::unexpected(std::string(kNotArray) + ": expected an array, found " + parsed.type_name());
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
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot resolve current executable for --selftest: " + error.message());
  command.program = own.string();
  return command;
}

std::expected<std::string, std::string> tool_result_text(const nlohmann::json& result) {
  bool is_error = false;
  std::string text;
  if (result.is_object()) {
    if (const auto flag = result.find("isError"); flag != result.end() && flag->is_boolean()) is_error = *flag;
    if (const auto content = result.find("content"); content != result.end() && content->is_array()) {
      bool first = true;
      for (const nlohmann::json& block : *content) {
        if (!block.is_object() || block.value("type", nlohmann::json()) != "text") continue;
        const auto piece = block.find("text");
        if (piece == block.end() || !piece->is_string()) continue;
        if (!first) text += '\n';
        text += piece->get<std::string>();
        first = false;
      }
    }
  }
  const bool blank = trim_blanks(text).empty();
  if (is_error) {
    if (blank) return std::unexpected("tool returned isError without diagnostic text");
    return std::unexpected(first_meaningful_line(text));
  }
  if (blank) return std::unexpected("tool returned no text");
  return text;
}

std::string first_meaningful_line(std::string_view text) {
  const auto lines = meaningful_lines(text);
  return lines.empty() ? std::string() : truncate_chars(lines.front(), kLineChars);
}

SelftestCheck graph_tools_check(const std::vector<std::string>& tool_names) {
  const bool cypher = contains(tool_names, "cypher_query");
  const bool overview = contains(tool_names, "graph_overview");
  if (cypher && overview) {
    return check("graph tools registered", SelftestOutcome::pass,
                 "cypher_query + graph_overview present (" + std::to_string(tool_names.size()) + " tools total)");
  }
  return check("graph tools registered", SelftestOutcome::fail,
               std::string("missing ") + (cypher ? "" : "cypher_query ") + (overview ? "" : "graph_overview ") +
                   "(if a code-mode client only sees grep/read_source, search the registry for 'cypher')");
}

SelftestCheck github_tools_check(const std::vector<std::string>& tool_names) {
  std::vector<std::string> present;
  for (const char* name : {"github_issues", "github_api", "screen_stargazers"}) {
    if (contains(tool_names, name)) present.emplace_back(name);
  }
  if (present.empty()) {
    return check("github tools", SelftestOutcome::note,
                 "none registered (needs `builtins.github: true` in the manifest, then a reachable GITHUB_TOKEN)");
  }
  return check("github tools", SelftestOutcome::pass, "present: " + joined(present));
}

SelftestCheck graph_hydrates_check(const nlohmann::json& result) {
  constexpr const char* kName = "graph hydrates";
  auto text = tool_result_text(result);
  if (!text) return check(kName, SelftestOutcome::fail, text.error());
  const auto lines = meaningful_lines(*text);
  if (lines.size() >= 3 && lines[0] == "1 row(s):" && lines[1] == "n") {
    if (const auto nodes = parse_count(lines[2])) {
      return check(kName, SelftestOutcome::pass, "MATCH (n) RETURN count(n) → " + std::to_string(*nodes) + " node(s)");
    }
  }
  return check(kName, SelftestOutcome::fail, first_meaningful_line(*text));
}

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
  std::fflush(stdout);
  auto command = selftest_child_command(std::getenv("TESSEL_MCP_RESPAWN"));
  if (!command) return std::unexpected(std::move(command.error()));
  std::vector<std::string> child_arguments = std::move(command->leading_arguments);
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
