#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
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
// The key compares with views, so a stage that adds many rows finds its table without copying the key's texts.
using EdgeTables = std::map<std::tuple<std::string, std::string, std::string>, std::vector<EdgeRow>, std::less<>>;

// The rows of one table, made empty when the build has none of that key yet.
inline std::vector<EdgeRow>& edge_rows(EdgeTables& tables, std::string_view type, std::string_view source_label,
                                       std::string_view target_label) {
  const auto found = tables.find(std::tuple(type, source_label, target_label));
  if (found != tables.end()) return found->second;
  return tables.try_emplace(std::tuple(std::string(type), std::string(source_label), std::string(target_label)))
      .first->second;
}

}  // namespace vantrel::ingest::vault
