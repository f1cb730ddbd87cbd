/*
 * Resolves a qualified name to a code entity in the active graph and reads that entity's lines
 * from the source roots. The call checks its arguments, refreshes the state, searches the graph
 * under a shared lock, and reads the file only after that lock is released. Stored lines give the
 * default range, which the caller's own line arguments override. Each step that fails ends the
 * call with an error result, so later steps can rely on the earlier ones.
 */
#include "tools/read_code_source.hpp"
#include "json_release/json_tree_release.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"

#include <algorithm>
#include <string_view>

#include "graph/engine/code_entity.hpp"
#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "server/sources/source_read.hpp"
#include "tools/tool_arguments.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {
namespace {

std::string quoted_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += ", ";
    // Dumped as JSON so that quotes and control characters in a name are escaped. The `replace`
    // handler substitutes invalid UTF-8, where the default handler would throw; other non-ASCII
    // text stays as it is. Two names come out as ["a.f", "b.f"], and no names as [].
    text += nlohmann::json(items[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return text + "]";
}

// A fixed schema, kept as its text: parsed into a tree whose half-built form a refused allocation takes apart
// leaves first, where a tree built member by member from temporaries would be left to the library's
// allocating destructor.
constexpr std::string_view kReadCodeSourceInputSchema = R"json({
  "properties": {
    "end_line": {
      "description": "Override the entity's end line (1-indexed, inclusive). Defaults to the entity's defined end.",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "grep": {
      "description": "Regex pattern to filter lines. Returns matching lines plus context.",
      "type": [
        "string",
        "null"
      ]
    },
    "grep_context": {
      "description": "Lines of context around each grep match (default 2).",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "max_chars": {
      "description": "Cap output size in characters.",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "node_type": {
      "description": "Optional node-type hint when the qualified name is ambiguous (e.g. 'Function', 'Struct').",
      "type": [
        "string",
        "null"
      ]
    },
    "qualified_name": {
      "description": "Fully-qualified entity name to resolve (e.g. 'mypkg.parser.parse_file', 'KnowledgeGraph::cypher').",
      "type": "string"
    },
    "start_line": {
      "description": "Override the entity's start line (1-indexed). Defaults to the entity's defined start.",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    }
  },
  "required": [
    "qualified_name"
  ],
  "type": "object",
  "additionalProperties": false
})json";

nlohmann::json read_code_source_input_schema() {
  return vantrel::json_release::parse_json_tree(kReadCodeSourceInputSchema);
}

constexpr const char* kReadCodeSourceDescription =
    "Read source code by fully-qualified entity name. Resolves the name among the active graph's code entities "
    "(an exact id, else an id ending in it, else the one entity of that name), then reads the corresponding file "
    "slice from the configured source root(s): a `cypher_query` for the entity's file and lines and a `read_source` "
    "of them, in a single MCP call. Same line-range / grep / max_chars filters as `read_source`.";

}  // namespace

nlohmann::json read_code_source_call(ServedGraphState& state, const std::vector<std::string>& roots,
                                     const std::optional<nlohmann::json>& arguments) {
  // Every answer that reads no source says why as an error result.
  const auto failed = [](std::string text) { return text_result(std::move(text), true); };
  // A copy taken apart leaves first when the call is done with it: the library's destructor of a tree allocates.
  nlohmann::json given;
  // Declared after `given`, so it is destroyed first, while the tree still exists, and before the
  // copy, so it also runs if copying throws. Swapping the two declarations would leave it
  // referring to a dead object.
  const vantrel::json_release::JsonTreeRelease release_given(given);
  // Arguments that are absent or not an object are read as an empty object, so the caller is told
  // that `qualified_name` is missing.
  if (arguments && arguments->is_object()) {
    vantrel::json_release::copy_json_tree(*arguments, given);
  } else {
    given = nlohmann::json::object();
  }
  // Keep this list equal to the schema's properties: a name missing here is refused although the
  // schema offers it.
  if (auto unknown = ferrule::args::unknown_field(given, {"qualified_name", "node_type", "start_line", "end_line",
                                                          "grep", "grep_context", "max_chars"})) {
    return failed("read_code_source: " + *unknown);
  }
  const auto qualified_name = text_argument(given, "qualified_name");
  if (!qualified_name) return failed("read_code_source: missing required argument `qualified_name`.");
  const auto node_type = text_argument(given, "node_type");

  // Done before the lock is taken and the graph searched, so that the name is looked up in the
  // refreshed graph.
  state.refresh_before_call();
  // Declared outside the locked block so that the outcome outlives the lock; the file read below
  // then does not keep writers of the state waiting.
  graph::engine::CodeEntityLookup lookup;
  {
    std::shared_lock lock(state.active_mutex());
    if (!state.active()) return failed(std::string("read_code_source: ") + kNoActiveGraphText);
    // Without `node_type` the search gets no hint, and a name shared by several entities may come
    // back as ambiguous.
    auto searched = graph::engine::find_code_entity(*state.active()->graph, *qualified_name,
                                                    node_type ? std::optional<std::string_view>(*node_type) : std::nullopt);
    if (!searched) return text_result("read_code_source: " + searched.error(), true);
    lookup = std::move(*searched);
  }
  if (std::holds_alternative<graph::engine::CodeEntityNotFound>(lookup)) {
    return failed("read_code_source: graph.source(" + *qualified_name +
                       ") returned no match. Try passing `node_type` or using a different qualified name.");
  }
  // The candidates are listed so that the caller can repeat the call with one of them, without
  // another query to find them.
  if (const auto* ambiguous = std::get_if<graph::engine::CodeEntityAmbiguous>(&lookup)) {
    return failed("read_code_source: ambiguous qualified_name " + *qualified_name +
                       "; matches: " + quoted_list(ambiguous->candidates) +
                  ". Pass one of them as `qualified_name`, or `node_type` to narrow.");
  }
  // Holds only because the two other outcomes have returned above. An outcome added to the variant
  // needs its own branch, or std::get throws here.
  const auto& entity = std::get<graph::engine::CodeEntity>(lookup);
  if (!entity.file_path) return failed("read_code_source: graph.source(" + *qualified_name + ") returned no file_path");
  // Stored lines of 0 or below mean nothing: the entity is read from line 1.
  const std::int64_t start = std::max<std::int64_t>(entity.line_number.value_or(1), 1);
  const std::int64_t end = std::max<std::int64_t>(entity.end_line.value_or(entity.line_number.value_or(1)), 1);

  // Checked after the lookup, so an unknown or ambiguous name is reported first even on a server
  // without roots.
  if (roots.empty()) {
    return failed(
        "read_code_source: no source roots configured. Declare `source_root:` in the server's manifest (beside "
        "the graph: `<graph name>_mcp.yaml`, or the file `--mcp-config` names).");
  }
  ferrule::sources::ReadOptions options;
  // Each end is overridden on its own: for an entity at 40-60, passing only `end_line` 45 reads
  // from 40 to 45.
  options.start_line = count_argument(given, "start_line").value_or(static_cast<std::uint64_t>(start));
  options.end_line = count_argument(given, "end_line").value_or(static_cast<std::uint64_t>(end));
  // Filters that were not given stay unset, which leaves their defaults to read_source_file.
  options.grep = text_argument(given, "grep");
  options.grep_context = count_argument(given, "grep_context");
  options.max_chars = count_argument(given, "max_chars");
  const ferrule::sources::SourceText body = ferrule::sources::read_source_file(*entity.file_path, roots, options);
  // The heading comes before the read error as well as before the source, so a failed read still
  // shows which file and lines the name resolved to. The result is flagged as an error exactly
  // when no body was read.
  return text_result("// " + *qualified_name + " (" + *entity.file_path + ":" + std::to_string(start) + "-" +
                         std::to_string(end) + ")\n" + (body ? *body : body.error()),
                     !body.has_value());
}

ferrule::core::ToolRoute read_code_source_route(std::shared_ptr<ServedGraphState> state) {
  ferrule::core::ToolRoute route;
  route.definition.name = "read_code_source";
  route.definition.description = kReadCodeSourceDescription;
  route.definition.input_schema = vantrel::json_release::share_json_tree(read_code_source_input_schema());
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state)](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        // The source roots are taken from the context at each call and not captured when the route
        // is built, while the state is shared by all calls.
        return read_code_source_call(*state, current_source_roots(context), context.arguments);
      });
  return route;
}

}  // namespace tessel::mcp::tools
