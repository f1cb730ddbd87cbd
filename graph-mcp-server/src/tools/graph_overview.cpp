/*
 * Answers `graph_overview` by decoding the JSON arguments into a request, refreshing the served
 * state and describing the active graph beneath a one-line header. Decoding comes first, so bad
 * arguments are answered before the state is refreshed. An overview too large for the response
 * budget is described a second time in the compact layout. The route ties this call to a shared
 * ServedGraphState, whose active_mutex is held while the graph and its header fields are read.
 */
#include "tools/graph_overview.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"

#include <string_view>
#include <mutex>
#include <shared_mutex>

#include "server/args/record_spec.hpp"
#include "server/core/budget_preview.hpp"
#include "server/core/json_length.hpp"
#include "server/support/quoted.hpp"
#include "tools/cypher_query.hpp"
#include "tools/lease_texts.hpp"
#include "tools/status_texts.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr const char* kOverviewDescription =
    "Inspect and explore the active graph's schema — start here to understand a codebase or dataset: node types, "
    "properties, connections, sample values, and a per-type example query (anchored on each type's real identifier "
    "property). With no args returns the inventory; pass types=[...] / connections=true|[...] / cypher=true|[...] "
    "for drill-down.";

constexpr const char* kSelectionMismatch = "data did not match any variant of untagged enum DetailSelection";

// A list of texts, or the decoding message.
std::expected<std::vector<std::string>, std::string> text_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: " + ferrule::args::describe_found_value(value) + ", expected a sequence");
  std::vector<std::string> names;
  for (const nlohmann::json& item : value) {
    // One item of another type refuses the whole list: ["Function", 3] gives an error, not a list
    // holding the one good name.
    if (!item.is_string()) return std::unexpected("invalid type: " + ferrule::args::describe_found_value(item) + ", expected a string");
    names.push_back(item.get<std::string>());
  }
  return names;
}

// A boolean or a list of texts, tried in that order.
std::expected<DetailSelection, std::string> detail_selection(const nlohmann::json& value) {
  DetailSelection selection;
  if (value.is_boolean()) {
    selection.on = value.get<bool>();
    return selection;
  }
  auto names = text_list(value);
  // The message of text_list is dropped for one that covers both accepted forms, since 5 and
  // ["CALLS", 1] alike fit neither a boolean nor a list of texts.
  if (!names) return std::unexpected(kSelectionMismatch);
  selection.on = true;
  selection.names = std::move(*names);  // an empty list asks for all, as true does
  return selection;
}

// Parsed, as the other fixed schemas are, so that a refused allocation releases only what was built.
constexpr std::string_view kOverviewSchema = R"json({
  "$defs": {
    "DetailSelection": {
      "anyOf": [
        {
          "type": "boolean"
        },
        {
          "items": {
            "type": "string"
          },
          "type": "array"
        }
      ]
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "properties": {
    "connections": {
      "anyOf": [
        {
          "$ref": "#/$defs/DetailSelection"
        },
        {
          "type": "null"
        }
      ],
      "description": "`true` for all connection types; or `[\"CALLS\"]` for a deep-dive."
    },
    "cypher": {
      "anyOf": [
        {
          "$ref": "#/$defs/DetailSelection"
        },
        {
          "type": "null"
        }
      ],
      "description": "`true` for the Cypher language reference; or `[\"MATCH\",\"WHERE\"]`."
    },
    "types": {
      "description": "Drill into specific node types (e.g. `[\"Function\", \"Class\"]`).",
      "items": {
        "type": "string"
      },
      "type": [
        "array",
        "null"
      ]
    }
  },
  "title": "OverviewArgs",
  "type": "object",
  "additionalProperties": false
})json";

// Parsed on the first call and kept for the life of the process, so later routes share one
// immutable tree. If that parse throws, the static stays uninitialised and the next call tries
// again.
std::shared_ptr<const nlohmann::json> overview_schema() {
  static const auto schema = vantrel::json_release::share_json_tree(vantrel::json_release::parse_json_tree(kOverviewSchema));
  return schema;
}

}  // namespace

std::expected<OverviewRequest, std::string> decode_overview_args(const std::optional<nlohmann::json>& arguments) {
  OverviewRequest request;
  if (!arguments) return request;
  if (!arguments->is_object()) {
    return std::unexpected("invalid type: " + ferrule::args::describe_found_value(*arguments) + ", expected struct OverviewArgs");
  }
  // These names must match the properties of kOverviewSchema, which allows no others: a property
  // added only to the schema would be advertised and then refused here.
  if (auto unknown = ferrule::args::unknown_field(*arguments, {"types", "connections", "cypher"})) {
    return std::unexpected(std::move(*unknown));
  }
  // Treats a null member as an absent one, as the schema allows null for each argument. The
  // pointer leads into `arguments` and is valid only while that object lives.
  const auto present = [&arguments](const char* name) -> const nlohmann::json* {
    const auto found = arguments->find(name);
    return found == arguments->end() || found->is_null() ? nullptr : &*found;
  };
  if (const nlohmann::json* types = present("types")) {
    auto names = text_list(*types);
    if (!names) return std::unexpected(std::move(names.error()));
    request.options.types = std::move(*names);
    // Set for an empty list too: `types: []` names no type, yet the caller did pass the argument.
    request.bare = false;
  }
  // Both arguments take the same form, so one loop decodes each into its own option. When both are
  // malformed, the error for `connections` is the one returned.
  for (const auto& [name, target] : {std::pair{"connections", &request.options.connections},
                                     std::pair{"cypher", &request.options.cypher}}) {
    if (const nlohmann::json* value = present(name)) {
      auto selection = detail_selection(*value);
      if (!selection) return std::unexpected(std::move(selection.error()));
      *target = std::move(*selection);
      // `false` clears this as well, because `bare` records whether an argument was given, not
      // whether it switches anything on.
      request.bare = false;
    }
  }
  return request;
}

// Reads several fields of `active`, so the caller must keep the graph from being replaced
// meanwhile; described_result does so by holding the shared lock. `root` and `file_saved` are left
// out when there is no value for them, while the other attributes are written for any graph.
std::string active_graph_header(const ActiveGraph& active) {
  std::string header = "<active_graph";
  if (active.shown_root()) header += " root=" + ferrule::support::quoted(ferrule::support::display_path(*active.shown_root()));
  header += " loaded_at=\"" + format_utc_timestamp(active.loaded_at) + "\"";
  header += " age=\"" + format_age(active.loaded_at) + "\"";
  if (const auto saved = file_saved_at(active)) header += " file_saved=\"" + format_utc_timestamp(*saved) + "\"";
  header += " load=\"" + std::to_string(active.load_count) + "\"";
  header += " state=\"" + save_state_phrase(active) + "\"/>";
  return header;
}

namespace {

// Room left in the budget for what the server appends to the tool's text after the call: the pointers to the
// skills the session has not loaded, and the result's preview metadata.
constexpr std::uint64_t kRoomForNotes = 1024;

// Builds one complete answer and can be run again with other options, as the compact retry does. A
// missing graph and a failed description become error results, and they too pass through the
// staleness warning and `finish`.
nlohmann::json described_result(ServedGraphState& state, const DescriptionOptions& options,
                                const OverviewFinish& finish) {
  std::string text;
  bool is_error = false;
  {
    // One lock spans both the description and the header, so the two speak of the same graph. It
    // is released before the staleness warning and `finish` run.
    std::shared_lock lock(state.active_mutex());
    if (!state.active()) {
      text = kNoActiveGraphText;
      is_error = true;
    } else if (auto described = describe_graph(state.active()->graph, options); !described) {
      text = "graph_overview error: " + described.error();
      is_error = true;
    } else {
      text = active_graph_header(*state.active()) + "\n" + *described;
    }
  }
  text = state.append_staleness_warning(std::move(text));
  // Runs last, so it sees the text with any warning already added. It is applied once per
  // description, hence twice in a call that falls back to the compact layout, each time to freshly
  // written text.
  if (finish) text = finish(std::move(text));
  return text_result(std::move(text), is_error);
}

}  // namespace

// The description runs no statement, so there is nothing for a cancel to stop.
nlohmann::json graph_overview_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                   const std::stop_token& /*cancelled*/, const ferrule::core::ResponseOptions& response,
                                   const OverviewFinish& finish) {
  auto request = decode_overview_args(arguments);
  if (!request) return text_result("invalid arguments: " + request.error(), true);
  // Must come before the graph is described, or the answer could show a graph that the refresh
  // would have replaced. The compact retry does not refresh again.
  state.refresh_before_call();
  nlohmann::json result = described_result(state, request->options, finish);
  // Full mode has no budget to meet, and a drill-down is returned at whatever size it has: only an
  // overview is rewritten compactly.
  if (response.full || !asks_overview(request->options)) return result;
  // An overview cut to a preview shows the first types and leaves out the rest, where agents are told to begin:
  // one that names every type, with its properties a drill-down away, serves them better.
  const std::uint64_t budget = response.max_bytes.value_or(ferrule::core::kDefaultBudgetBytes);
  // Measures the serialized result, in which JSON escapes count, rather than the raw text. With a
  // budget of 10000 bytes, a result of 8976 still passes, since 8976 + 1024 = 10000; one byte more
  // leads to the compact layout.
  if (ferrule::core::json_serialized_len(result) + kRoomForNotes <= budget) return result;
  DescriptionOptions compact = request->options;
  compact.compact = true;
  return described_result(state, compact, finish);
}

ferrule::core::ToolRoute graph_overview_route(std::shared_ptr<ServedGraphState> state) {
  ferrule::core::ToolRoute route;
  route.definition.name = "graph_overview";
  route.definition.description = kOverviewDescription;
  route.definition.input_schema = overview_schema();
  // The callable owns a share of the state, which therefore lives as long as the route does. No
  // `finish` is passed, so this route leaves the text as described_result writes it.
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state)](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return graph_overview_call(*state, context.arguments, context.request.cancelled, context.response);
      });
  return route;
}

}  // namespace tessel::mcp::tools
