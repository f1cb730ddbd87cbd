/*
 * Translates this server's description options into the engine's and has the engine write the
 * description.
 */
#include "tools/graph_description.hpp"

namespace tessel::mcp::tools {

namespace {

// Off, everything (no names) or the named entries, as the engine's description takes a section.
graph::engine::SectionSelection section_selection(const DetailSelection& selection) {
  if (!selection.on) return graph::engine::SectionOff{};
  // An empty list must not reach SectionNames: with `on` set it means all.
  if (selection.names.empty()) return graph::engine::SectionAll{};
  return graph::engine::SectionNames{selection.names};
}

}  // namespace

graph::engine::DescribeOptions describe_options(const DescriptionOptions& options) {
  graph::engine::DescribeOptions mapped;
  // Left at its default when no types are named, so the engine is not handed an empty list as a
  // request.
  if (!options.types.empty()) mapped.types = options.types;
  mapped.connections = section_selection(options.connections);
  mapped.cypher = section_selection(options.cypher);
  mapped.max_value_length = kSampleChars;
  mapped.hint_syntax = graph::engine::HintSyntax::Mcp;
  mapped.compact_overview = options.compact;
  return mapped;
}

std::expected<std::string, std::string> describe_graph(const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options) {
  return graph::engine::describe(*graph, describe_options(options));
}

}  // namespace tessel::mcp::tools
