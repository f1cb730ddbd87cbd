/*
 * Judges the child server's answers and turns each into a SelftestCheck with a pass, fail or note
 * outcome. Some checks need only the list of tool names, while the recipe and skills checks send
 * requests of their own through the client. Tool answers go through tool_result_text, which
 * reduces a result to its text or to a short reason for failure. Answers are probed for shape
 * before they are read, so an unexpected one ends in an outcome rather than an exception.
 */
#include "selftest_checks.hpp"

#include "tools/text_cut.hpp"

namespace tessel::mcp {

using tools::trim_blanks;
using tools::truncate_chars;

namespace {

// Caps the line quoted from a tool's answer; the limit below caps the message of a failed request.
constexpr std::size_t kLineChars = 100;
constexpr std::size_t kErrorChars = 200;
constexpr const char* kListRecipes = "list_recipe_queries";
constexpr const char* kRunRecipe = "run_recipe_query";


// The non-blank lines of `text`, trimmed.
std::vector<std::string_view> meaningful_lines(std::string_view text) {
  // The views point into the caller's text, which has to outlive them. For example, "a\n\n b"
  // gives a and b.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim_blanks(text.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    // The last line has no newline after it. Without this break, end + 1 would wrap to 0, nothing
    // would be removed and the loop would never finish.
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

std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161, a digit of 5 passes
    // and reaches exactly UINT64_MAX; a digit of 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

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
  // A server without a catalogue is a valid setup, so it gets no line at all instead of a failure.
  if (!listed && !runnable) return std::nullopt;
  if (listed != runnable) {
    const std::string present = listed ? kListRecipes : kRunRecipe;
    const std::string missing = listed ? kRunRecipe : kListRecipes;
    return SelftestCheck::make(kName, SelftestOutcome::fail, "half-registered catalog: " + present + " is present without " + missing);
  }
  auto answer = client.request("tools/call", tool_call_params(kListRecipes, nlohmann::json::object()));
  if (!answer) return SelftestCheck::make(kName, SelftestOutcome::fail, truncate_chars(answer.error().message, kErrorChars));
  // The text is required even when structured content is present, so an answer flagged isError or
  // one with blank text fails here before its payload is looked at.
  auto text = tool_result_text(*answer);
  if (!text) return SelftestCheck::make(kName, SelftestOutcome::fail, text.error());
  nlohmann::json payload;
  if (const auto structured = answer->find("structuredContent"); structured != answer->end()) {
    payload = *structured;
  } else {
    // With exceptions turned off, text that is not JSON gives a discarded value. That is not an
    // object, so recipes stays null and the check fails below.
    payload = nlohmann::json::parse(*text, nullptr, false);
  }
  // Points into payload and is valid only while payload is alive and unchanged.
  const nlohmann::json* recipes = nullptr;
  if (payload.is_object()) {
    if (const auto found = payload.find("recipes"); found != payload.end() && found->is_array()) recipes = &*found;
  }
  if (recipes == nullptr) {
    return SelftestCheck::make(kName, SelftestOutcome::fail,
                 "list_recipe_queries returned no `recipes` array: " + first_meaningful_line(*text));
  }
  if (recipes->empty()) {
    return SelftestCheck::make(kName, SelftestOutcome::fail, "recipe routes registered without a non-empty catalog");
  }
  std::uint64_t queries = 0;
  for (const nlohmann::json& recipe : *recipes) {
    if (!recipe.is_object()) continue;
    const auto count = recipe.find("query_count");
    // A count that is missing, negative or fractional adds nothing, though its recipe is still
    // included in the recipe total. Two recipes with counts 3 and 4 are reported as 2 recipe(s), 7
    // quer(ies).
    if (count != recipe.end() && count->is_number_unsigned()) queries += count->get<std::uint64_t>();
  }
  return SelftestCheck::make(kName, SelftestOutcome::pass,
               "list_recipe_queries + run_recipe_query present; " + std::to_string(recipes->size()) + " recipe(s), " +
                   std::to_string(queries) + " quer(ies) served");
}

// Check 5, run when the server says it offers prompts.
SelftestCheck skills_check(SelftestClient& client) {
  constexpr const char* kName = "skills";
  auto answer = client.request("prompts/list", nlohmann::json::object());
  if (!answer) return SelftestCheck::make(kName, SelftestOutcome::fail, truncate_chars(answer.error().message, kErrorChars));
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
  // Having no names is a note, not a failure, so it does not affect the verdict. An answer without
  // a prompts array ends here as well.
  if (names.empty()) {
    return SelftestCheck::make(kName, SelftestOutcome::note,
                 "0 served — `skills:` is on but no skill resolved; the project layer is "
                 "`<manifest-basename>.skills/` next to the YAML");
  }
  return SelftestCheck::make(kName, SelftestOutcome::pass, std::to_string(names.size()) + " served: " + joined(names));
}

// The checks after the handshake; an error ends the self-test without a report.
std::expected<std::string, std::string> tool_result_text(const nlohmann::json& result) {
  // Joins the text blocks of a tool result with newlines and skips blocks of other types. Success
  // guarantees text that is not blank, and therefore also that the result was an object, which
  // recipe_catalog_check relies on when it searches the answer.
  bool is_error = false;
  std::string text;
  if (result.is_object()) {
    if (const auto flag = result.find("isError"); flag != result.end() && flag->is_boolean()) is_error = *flag;
    if (const auto content = result.find("content"); content != result.end() && content->is_array()) {
      bool first = true;
      for (const nlohmann::json& block : *content) {
        // The object test has to come first, because value throws on anything else. A block with
        // no type compares as null and is skipped.
        if (!block.is_object() || block.value("type", nlohmann::json()) != "text") continue;
        const auto piece = block.find("text");
        if (piece == block.end() || !piece->is_string()) continue;
        // A flag is used instead of testing for empty text, so that an empty first block still
        // keeps its line: an empty block followed by a gives a newline and then a.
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

// Returns an empty string when there is no line with content, so it can be appended to a message
// without a test.
std::string first_meaningful_line(std::string_view text) {
  const auto lines = meaningful_lines(text);
  return lines.empty() ? std::string() : truncate_chars(lines.front(), kLineChars);
}

SelftestCheck graph_tools_check(const std::vector<std::string>& tool_names) {
  const bool cypher = contains(tool_names, "cypher_query");
  const bool overview = contains(tool_names, "graph_overview");
  if (cypher && overview) {
    return SelftestCheck::make("graph tools registered", SelftestOutcome::pass,
                 "cypher_query + graph_overview present (" + std::to_string(tool_names.size()) + " tools total)");
  }
  // Names just the tools that are absent: with only graph_overview listed, the detail begins with
  // missing cypher_query.
  return SelftestCheck::make("graph tools registered", SelftestOutcome::fail,
               std::string("missing ") + (cypher ? "" : "cypher_query ") + (overview ? "" : "graph_overview ") +
                   "(if a code-mode client only sees grep/read_source, search the registry for 'cypher')");
}

SelftestCheck github_tools_check(const std::vector<std::string>& tool_names) {
  std::vector<std::string> present;
  for (const char* name : {"github_issues", "github_api", "screen_stargazers"}) {
    if (contains(tool_names, name)) present.emplace_back(name);
  }
  // One of the three tools is enough to pass. Finding none is a note, since a server can be run
  // without them.
  if (present.empty()) {
    return SelftestCheck::make("github tools", SelftestOutcome::note,
                 "none registered (needs `builtins.github: true` in the manifest, then a reachable GITHUB_TOKEN)");
  }
  return SelftestCheck::make("github tools", SelftestOutcome::pass, "present: " + joined(present));
}

SelftestCheck graph_hydrates_check(const nlohmann::json& result) {
  constexpr const char* kName = "graph hydrates";
  auto text = tool_result_text(result);
  if (!text) return SelftestCheck::make(kName, SelftestOutcome::fail, text.error());
  const auto lines = meaningful_lines(*text);
  // Expects the exact layout of a one-row answer: the row count, the column name n from the query
  // in run_checks, then the number. A change to that alias or to the wording of the first line
  // would fail this check.
  if (lines.size() >= 3 && lines[0] == "1 row(s):" && lines[1] == "n") {
    // Any number that parses passes, zero included, so a graph that loads but is empty reports 0
    // node(s) and not a failure.
    if (const auto nodes = parse_count(lines[2])) {
      return SelftestCheck::make(kName, SelftestOutcome::pass, "MATCH (n) RETURN count(n) → " + std::to_string(*nodes) + " node(s)");
    }
  }
  // Reached when the layout differs or the number does not parse; the detail then quotes the first
  // line of what the tool really said.
  return SelftestCheck::make(kName, SelftestOutcome::fail, first_meaningful_line(*text));
}

}  // namespace tessel::mcp
