#pragma once

#include <optional>
#include <expected>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// What creating an equality index on one node property found and did.
struct SinglePropertyIndexOutcome {
  // The note of the persistent-index bundle check, passed on to the user.
  std::optional<std::string> bundle_note;
  // Created as a persistent (on-disk) index rather than in memory.
  bool persistent = false;
  // No index existed on the pair before the creation.
  bool was_absent = false;
  // An index answers for the pair now.
  bool exists_now = false;
  // The node type has nodes, or a node schema of that name is declared.
  bool type_known = false;

  friend bool operator==(const SinglePropertyIndexOutcome&, const SinglePropertyIndexOutcome&) = default;
};

// The CREATE INDEX core for one node property: refuses a name that is only a secondary label, then builds the
// equality index and hands the request to the capture log. The error is the refusal or the builder's message.
std::expected<SinglePropertyIndexOutcome, std::string> create_single_property_index(DirGraph& graph,
                                                                                    std::string_view type,
                                                                                    std::string_view property);

}  // namespace tessel::graph::dir_graph
