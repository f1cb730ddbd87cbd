/*
 * Builds the advertised definitions of the four source tools: each function hands a fixed name and
 * description to one helper, which adds the input schema. That schema comes from the same argument
 * record the matching route in source_tools.cpp decodes with, so what clients are shown and what
 * the server accepts change together. No state is kept, and every call returns a fresh value the
 * caller owns.
 */
#include "server/core/tool_definitions.hpp"

#include "server/args/tool_args.hpp"

namespace ferrule::core {
namespace {

// Leaves the output schema unset, so the tool's JSON carries no `outputSchema` member.
ToolDefinition definition(std::string name, std::string description, const args::RecordSpec& record) {
  ToolDefinition tool;
  tool.name = std::move(name);
  tool.description = std::move(description);
  tool.input_schema = args::input_schema(record);
  return tool;
}

}  // namespace

// The name is also written out in ping_route, which passes it to the result notes; a rename has to
// touch both. The 'pong' promised here is likewise that handler's fallback when `message` is
// absent.
ToolDefinition ping_tool_definition() {
  return definition("ping",
                    "Liveness probe — returns 'pong' (or echoes `message` if supplied). Use to confirm the server "
                    "framework is wired correctly before relying on graph- or source-aware tools.",
                    args::ping_args());
}

ToolDefinition list_source_tool_definition() {
  return definition("list_source",
                    "List directory contents under the configured source root. `path` is resolved against the first "
                    "source root (\".\" lists the root itself). `depth` controls recursion (1 = flat ls, 2+ = tree). "
                    "`glob` filters entry names. `dirs_only=true` shows only directories.",
                    args::list_source_args());
}

ToolDefinition read_source_tool_definition() {
  return definition("read_source",
                    "Read a file from the configured source root(s). Pass `start_line`/`end_line` to slice, `grep` to "
                    "filter to matching lines, `max_chars` to cap output. Pass `rev` (a tag, branch, or commit SHA) to "
                    "read the file's content at that git revision via `git show` instead of the working tree — useful "
                    "for comparing a file across releases (requires a git repo source root). Path traversal attempts "
                    "are rejected. Available only when source roots are configured.",
                    args::read_source_args());
}

// The default of 50 is only text here. The number that takes effect is in grep_route, so change
// the two together.
ToolDefinition grep_tool_definition() {
  return definition("grep",
                    "Search the source files under the configured source roots line by line with the RE2 regular "
                    "expression engine. `pattern` is a regex (RE2 syntax: no look-around or back-references, matching "
                    "in linear time). `glob` filters file paths (e.g. \"*.py\"). `context` adds N surrounding lines per "
                    "match. Set `case_insensitive=true` for case-insensitive matching. `max_results` caps total "
                    "matches (default 50).",
                    args::grep_args());
}

}  // namespace ferrule::core
