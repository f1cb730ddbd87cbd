#pragma once

#include "hashing/flat_hash.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {

// The time series of one node: its observation dates in ascending order and, per channel, one value per date
// (same length and order as `keys`). A NaN or infinite value stands for a missing observation. Channels are
// kept ordered by name so that listings and saved bytes do not depend on insertion order.
struct NodeTimeseries {
  std::vector<datatypes::Date> keys;
  std::map<std::string, std::vector<double>, std::less<>> channels;

  friend bool operator==(const NodeTimeseries&, const NodeTimeseries&) = default;
};

// The series of a graph's nodes, keyed by node slot; a node without series has no entry.
using TimeseriesMap = hashing::FlatHashMap<NodeIndex, NodeTimeseries>;

}  // namespace tessel::graph::storage
