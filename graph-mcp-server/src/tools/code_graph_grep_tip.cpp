/*
 * Adds advice to a grep response when the served graph holds code. The hook looks up whether the
 * active graph has function or class nodes and hands that answer to code_graph_grep_tip, which
 * decides from the response text and the search pattern alone. Because that function takes no lock
 * and keeps no state, it can be called without a served graph.
 */
#include "tools/code_graph_grep_tip.hpp"

#include <array>
#include <shared_mutex>
#include <string_view>

namespace tessel::mcp::tools {
namespace {

// The space that ends each opening keeps names such as "classify" or "define" from passing for a
// definition.
constexpr std::array<std::string_view, 6> kDefinitionOpenings{"fn ", "def ", "class ", "impl ", "func ", "function "};

class CodeGraphHintHook : public ferrule::core::ResultPostprocessHook {
 public:
  explicit CodeGraphHintHook(std::shared_ptr<ServedGraphState> state) : state_(std::move(state)) {}

  std::optional<std::string> postprocess(const std::string& tool, const nlohmann::json& arguments,
                                         const std::string& text, const ferrule::core::PostprocessContext&) override {
    // Tested here as well as in code_graph_grep_tip, so that calls of other tools neither take the
    // lock nor look at the graph.
    if (tool != "grep") return std::nullopt;
    return code_graph_grep_tip(tool, arguments, text, serves_code_graph());
  }

 private:
  bool serves_code_graph() const {
    // The read lock covers the null check and both lookups, so the graph reference stays valid
    // throughout; it is released before the tip is composed.
    std::shared_lock lock(state_->active_mutex());
    if (!state_->active()) return false;
    const auto& graph = *state_->active()->graph;
    return graph::engine::has_node_of_type(graph, "Function") || graph::engine::has_node_of_type(graph, "Class");
  }

  std::shared_ptr<ServedGraphState> state_;
};

}  // namespace

std::optional<std::string> code_graph_grep_tip(const std::string& tool, const nlohmann::json& arguments,
                                               const std::string& text, bool code_graph) {
  if (tool != "grep" || !code_graph) return std::nullopt;
  // Comes before the pattern is read: a definition search that found nothing gets this advice, not
  // the definition tip.
  if (text.starts_with("No matches for pattern")) {
    return "No grep matches \u2014 but the active code graph indexes the layout, so a wrong glob won't hide results "
           "there. Try `graph_overview()` then `cypher_query`.";
  }
  // Absent, non-string and non-object arguments all lead to an empty view, which the length check
  // below turns into no tip.
  const auto pattern = arguments.is_object() ? arguments.find("pattern") : arguments.end();
  std::string_view rest = pattern != arguments.end() && pattern->is_string() ? pattern->get_ref<const std::string&>()
                                                                             : std::string_view();
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '^' || rest.front() == '(')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.front() == ' ' || (rest.front() >= '\t' && rest.front() <= '\r'))) rest.remove_prefix(1);
  // Anchors, backslashes and opening brackets go first, then white space, so "^(  def load" is
  // compared as "def load". Three bytes is the length of the shortest opening, "fn ".
  if (rest.size() < 3) return std::nullopt;
  for (const std::string_view opening : kDefinitionOpenings) {
    if (rest.starts_with(opening)) {
      return "Tip: that looks like a definition search. The active code graph resolves definitions and callers "
             "exactly \u2014 e.g. `cypher_query(\"MATCH (f:Function {title:'NAME'}) RETURN f.file_path, "
             "f.line_number\")`, and CALLS edges give callers. Reserve grep for literal text (log strings, "
             "comments, config keys).";
    }
  }
  return std::nullopt;
}

std::shared_ptr<ferrule::core::ResultPostprocessHook> code_graph_hint_hook(std::shared_ptr<ServedGraphState> state) {
  return std::make_shared<CodeGraphHintHook>(std::move(state));
}

}  // namespace tessel::mcp::tools
