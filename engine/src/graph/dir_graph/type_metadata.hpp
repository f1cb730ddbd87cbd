#pragma once

#include <map>
#include <string>

#include "graph/schema/connection_type_fwd.hpp"

namespace tessel::graph::dir_graph {

// Node type -> (property -> dtype name: a value kind name, "Unknown" for Null, "mixed" for several kinds).
using NodeTypeMetadata = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;
// Node type -> the name of the property that serves it (as its id, as its title, or as its parent type).
using TypeNameMapping = std::map<std::string, std::string, std::less<>>;

}  // namespace tessel::graph::dir_graph
