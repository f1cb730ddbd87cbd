#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vault/note_parser.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_edges.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace vantrel::ingest::vault {

// The title of a hub node: the written form seen most often, ties going to the first in byte order; the value
// itself when no form was recorded.
std::string hub_display_form(std::string_view value, const std::map<std::string, std::uint64_t>& forms);

// The tag-label stage: for every `tag_labels` rule, one node of the rule's label per distinct lower-cased tag
// value, and an edge of the rule's type to it from the construct that holds the tag (or from the note). Writes
// the nodes, returns the edges; a rule no note's tag falls under only warns. Fails with a node load's error.
std::expected<EdgeTables, std::string> build_tag_hubs(tessel::graph::dir_graph::DirGraph& graph,
                                                      const std::vector<ParsedNote>& notes, const VaultConfig& config,
                                                      VaultBuildReport& report);

}  // namespace vantrel::ingest::vault
