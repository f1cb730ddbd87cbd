#pragma once

#include <span>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// SET n.p.k[i] = v: the stored value of `p` rebuilt with `v` at the end of the path. Missing map levels are
// created on the way, list positions must exist (negative ones count from the end), and a list never grows.
namespace tessel::graph::languages::cypher::write {

// A path step made concrete for one row: a list position when `index` is set, else the map key `key`.
struct PathSegment {
  std::optional<std::int64_t> index;
  std::string key;
};

// The row's segments: every index expression must give an Int64.
Outcome<std::vector<PathSegment>> evaluate_set_path(const WriteClauseContext& ctx, const std::vector<SetPathStep>& path,
                                                    const ResultRow& row);

// `current` with `replacement` written at the end of `segments`; `label` names the property in messages.
Outcome<datatypes::Value> value_with_path_replaced(datatypes::Value current, std::string label,
                                                   std::span<const PathSegment> segments,
                                                   datatypes::Value replacement);

}  // namespace tessel::graph::languages::cypher::write
