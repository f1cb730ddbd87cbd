#include "server/core/source_tools.hpp"

#include "json_release/json_tree_release.hpp"
#include "server/args/tool_args.hpp"
#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"
#include "server/core/tool_definitions.hpp"
#include "server/core/typed_tool.hpp"
#include "server/sources/source_paths.hpp"
#include "server/sources/source_listing.hpp"
#include "server/sources/source_read.hpp"
#include "server/sources/source_search.hpp"

namespace ferrule::core {
namespace {

// A source tool that could not do what it was asked (no root, a path it refuses, a pattern that does not
// compile, a file it cannot read) says so as an error result, so that a client need not read the text to know.
nlohmann::json text_result(sources::SourceText text) {
  const bool failed = !text.has_value();
  std::string shown = failed ? std::move(text.error()) : std::move(*text);
  return text_tool_result(std::move(shown), failed);
}

// The server's notes follow the text whether the tool succeeded or not.
sources::SourceText postprocess(MethodServer& server, const std::string& tool, const nlohmann::json& decoded,
                                sources::SourceText text) {
  if (text) return postprocess_tool_text(server, tool, decoded, std::move(*text));
  return std::unexpected(postprocess_tool_text(server, tool, decoded, std::move(text.error())));
}

// The current roots, or the answer that explains there are none (returned without notes: there is nothing the
// agent could do with a hint about a tool that cannot run).
std::expected<std::vector<std::string>, std::string> current_roots(const MethodServer& server, std::string_view label) {
  const MethodServerConfig& config = server.config();
  std::vector<std::string> roots;
  if (config.source_roots_provider) roots = config.source_roots_provider->source_roots();
  if (!roots.empty()) return roots;
  std::string text(label);
  text += ": no active source root. Declare source_root in the server's manifest, start the server with "
          "--source-root DIR, or choose one with set_root_dir where that tool is listed.";
  for (const std::string& note : config.source_root_notes) text += "\n" + note;
  return std::unexpected(std::move(text));
}

template <typename Handler>
ToolRoute route(ToolDefinition definition, const args::RecordSpec& record, Handler handler) {
  ToolRoute built;
  built.definition = std::move(definition);
  built.call = std::make_shared<const ToolCall>([&record, handler](ToolCallContext& context) -> protocol::RpcOutcome {
    auto decoded = decode_routed_arguments(record, context);
    if (!decoded) return std::unexpected(decoded.error());
    // Taken apart leaves first when the call is done with it: the library's destructor of a tree allocates.
    const vantrel::json_release::JsonTreeRelease release_decoded(*decoded);
    return text_result(handler(context.server, *decoded, context.arguments));
  });
  return built;
}

}  // namespace

ToolRoute ping_route() {
  return route(ping_tool_definition(), args::ping_args(), [](MethodServer& server, const nlohmann::json& decoded, const std::optional<nlohmann::json>&) {
    const auto args = args::PingArgs::from_decoded(decoded);
    return sources::SourceText(postprocess_tool_text(server, "ping", decoded, args.message.value_or("pong")));
  });
}

ToolRoute list_source_route() {
  return route(list_source_tool_definition(), args::list_source_args(),
               [](MethodServer& server, const nlohmann::json& decoded, const std::optional<nlohmann::json>&) {
                 const auto roots = current_roots(server, "Cannot list source");
                 if (!roots) return sources::SourceText(std::unexpected(roots.error()));
                 const auto args = args::ListSourceArgs::from_decoded(decoded);
                 const auto directory = sources::resolve_source_dir(args.path, *roots);
                 if (!directory) {
                   return sources::SourceText(std::unexpected(
                       sources::names_missing_directory(args.path, *roots)
                           ? "Error: path '" + args.path + "' does not exist."
                           : "Error: path '" + args.path + "' resolves outside the configured source roots."));
                 }
                 sources::ListOptions options;
                 options.glob = args.glob;
                 options.depth = args.depth;
                 options.dirs_only = args.dirs_only;
                 return postprocess(server, "list_source", decoded,
                                    sources::list_source_tree(*directory, roots->front(), options));
               });
}

ToolRoute read_source_route() {
  return route(read_source_tool_definition(), args::read_source_args(),
               [](MethodServer& server, const nlohmann::json& decoded, const std::optional<nlohmann::json>&) {
                 const auto roots = current_roots(server, "Cannot read source");
                 if (!roots) return sources::SourceText(std::unexpected(roots.error()));
                 const auto args = args::ReadSourceArgs::from_decoded(decoded);
                 sources::ReadOptions options;
                 options.start_line = args.start_line;
                 options.end_line = args.end_line;
                 options.grep = args.grep;
                 options.grep_context = args.grep_context;
                 options.max_matches = args.max_matches;
                 options.max_chars = args.max_chars;
                 options.rev = args.rev;
                 return postprocess(server, "read_source", decoded,
                                    sources::read_source_file(args.file_path, *roots, options));
               });
}

ToolRoute grep_route() {
  return route(grep_tool_definition(), args::grep_args(),
               [](MethodServer& server, const nlohmann::json& decoded, const std::optional<nlohmann::json>& raw) {
    const auto roots = current_roots(server, "Cannot grep");
    if (!roots) return sources::SourceText(std::unexpected(roots.error()));
    const auto args = args::GrepArgs::from_decoded(decoded);
    sources::GrepOptions options;
    // Without max_results the search stops at 50; an explicit null lifts the cap (the budget step still keeps
    // the answer that reaches the agent small).
    const bool uncapped = raw && raw->is_object() && raw->contains("max_results") && raw->at("max_results").is_null();
    if (!uncapped) options.max_results = args.max_results.value_or(50);
    options.glob = args.glob;
    options.context = args.context;
    options.case_insensitive = args.case_insensitive;
    return postprocess(server, "grep", decoded, sources::grep_source_roots(*roots, args.pattern, options));
  });
}

}  // namespace ferrule::core
