#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// A node as it was before the first change a capture saw: its identity (index, node type, id), its title and
// its stored property entries, with id and title read from the column store when they are kept there.
// The secondary label names are filled in later by the label writers; none means not yet known.
struct NodeBeforeImage {
  NodeIndex node = kNoIndex;
  InternedKey node_type;
  datatypes::Value id;
  datatypes::Value title;
  std::vector<std::pair<InternedKey, datatypes::Value>> properties;
  std::optional<std::vector<std::string>> label_names;
};

// An edge as it was before the first change a capture saw: its endpoints, connection type and property list
// in stored order.
struct EdgeBeforeImage {
  EdgeIndex edge = kNoIndex;
  NodeIndex source = kNoIndex;
  NodeIndex target = kNoIndex;
  InternedKey connection_type;
  std::vector<std::pair<InternedKey, datatypes::Value>> properties;
};

}  // namespace tessel::graph::storage
