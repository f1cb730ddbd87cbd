#pragma once

#include <string>
#include <variant>

#include "datatypes/prop_map.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/backend.hpp"

namespace tessel::graph::storage {

// A node as the path-expanding matcher hands it on: deferred (only its index, when the statement defers
// node records) or full.
struct DeferredNodeRecord {
  NodeIndex node = kNoIndex;
};

struct FullNodeRecord {
  std::string node_type;
  std::string title;
  datatypes::Value id;
  datatypes::PropMap properties;
  NodeIndex node = kNoIndex;
};

using PathNodeRecord = std::variant<DeferredNodeRecord, FullNodeRecord>;

// The node's record for a path result. A node that does not exist gives node type and title "Unknown".
PathNodeRecord node_output_record(const GraphBackend& backend, const StringInterner& interner, bool defer_node_records,
                                  NodeIndex node);

// The title as path results show it: a string unchanged, integers in decimal, floats in their shortest
// round-tripping decimal form, anything else in its debug form.
std::string node_title_text(const datatypes::Value& title);

}  // namespace tessel::graph::storage
