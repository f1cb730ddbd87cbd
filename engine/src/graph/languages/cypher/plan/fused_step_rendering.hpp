#pragma once

#include <string>

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/plan/fused_steps.hpp"

// The structural rendering of the records fused steps share, for the steps' own renderings in their operators'
// files. The overloads sit in the records' own namespace, where the shared list and option renderers find them
// by argument lookup.
namespace tessel::graph::languages::cypher {

void put(std::string& out, const FusedSortKey& k);
void put(std::string& out, const ChainGroupKey& k);
void put(std::string& out, const AggregateTopK& k);
void put(std::string& out, const AggregateOrder& x);
void put(std::string& out, const StepMatch& m);
void put(std::string& out, const StepProjection& p);
void put(std::string& out, const ValidAtJoin& j);
void put(std::string& out, AnchorDirection d);
void put(std::string& out, SpatialProbeKind k);

}  // namespace tessel::graph::languages::cypher
