#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace vantrel::ingest::vault {

// One edge a build stage makes, before any edge is written.
struct EdgeRow {
  std::string source_id;
  std::string target_id;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> properties;
  bool operator==(const EdgeRow&) const = default;
};

// (edge type, source label, target label) -> rows, in the order the stages made them: one key is one batch load.
using EdgeTables = std::map<std::tuple<std::string, std::string, std::string>, std::vector<EdgeRow>>;

}  // namespace vantrel::ingest::vault
