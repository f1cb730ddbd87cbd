#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel::graph::dir_graph {
class DirGraph;
}

// Finding a code entity of a built code graph by the name an agent gives it (the read side of reading an
// entity's source): an exact id, an id's "::" suffix, or the entity's short name.
namespace tessel::graph::engine {

// Where a found entity lives, each field as plain text; a property missing or of another kind is absent.
struct CodeEntity {
  std::string node_type;
  std::string qualified_name;
  std::string title;
  std::optional<std::string> file_path;
  std::optional<std::int64_t> line_number;  // only when stored as an integer
  std::optional<std::int64_t> end_line;     // likewise
  std::optional<std::string> signature;
};

struct CodeEntityAmbiguous {
  std::vector<std::string> candidates;  // the matching ids, in the order the search met them
};

struct CodeEntityNotFound {};

using CodeEntityLookup = std::variant<CodeEntity, CodeEntityAmbiguous, CodeEntityNotFound>;

// The node types searched when the caller names none, in search order.
inline constexpr std::string_view kCodeEntityLabels[] = {"Function", "Struct",   "Class",     "Mixin",  "Enum",
                                                         "Trait",    "Protocol", "Interface", "Module", "Constant"};

// Searches the nodes of `node_type` (or of every code-entity label, in order) in three passes, each over the types
// in order and their nodes in index order: an id equal to `qualified_name` (the first wins); when the name holds
// "::", ids ending in "::" + name; then a `name` property, or failing that a title, equal to the name. Reads only;
// the caller holds the graph for reading. Fails only when what it read was not the graph
// (`dir_graph::check_graph_reads`), with that error's text.
std::expected<CodeEntityLookup, std::string> find_code_entity(const dir_graph::DirGraph& graph,
                                                              std::string_view qualified_name,
                                                              std::optional<std::string_view> node_type);

}  // namespace tessel::graph::engine
