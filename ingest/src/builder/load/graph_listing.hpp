#pragma once

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::load {

// A whole graph as sorted lines, so that tests and cross-checks compare graphs as text:
//   node <TAB> type <TAB> id <TAB> title <TAB> name=value;name=value...
//   edge <TAB> type <TAB> source type <TAB> source id <TAB> target type <TAB> target id <TAB> name=value;...
// Properties are sorted by name, null ones left out, values in their one-line representation (texts quoted);
// a backslash, tab, line feed or carriage return inside any field is written as \\, \t, \n or \r.
std::vector<std::string> graph_listing(const tessel::graph::dir_graph::DirGraph& graph);

}  // namespace vantrel::ingest::load
