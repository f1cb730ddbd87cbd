#pragma once

#include <functional>
#include <map>
#include <string>

namespace tessel::graph::dir_graph {

// What a graph has seen of one connection type (`connection_type_info.hpp` defines it).
struct ConnectionTypeInfo;
// Connection type name -> its info; shared between copies of a graph and copied on write.
using ConnectionTypeMetadata = std::map<std::string, ConnectionTypeInfo, std::less<>>;

}  // namespace tessel::graph::dir_graph
