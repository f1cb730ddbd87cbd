/*
 * Lists a node's property names by gathering its interned keys and resolving each through the
 * interner, so unnamed keys are noticed and engine-owned names dropped in a single pass.
 */
#include "graph/languages/cypher/evaluator_support/node_property_list.hpp"

#include <array>
#include <string_view>

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::languages::cypher {

namespace {

bool is_engine_owned_name(std::string_view name) {
  constexpr std::array<std::string_view, 6> kOwned{"id", "type", "title", "git_sha", "updated_at", "modified_by"};
  for (const std::string_view owned : kOwned) {
    if (owned == name) return true;
  }
  return false;
}

// The column store row wins when a view carries both sources. With neither, or with a record that
// has no property map, the result is empty.
std::vector<storage::InternedKey> property_keys(const storage::NodeProperties& view) {
  std::vector<storage::InternedKey> keys;
  if (view.store != nullptr) {
    for (const auto key : view.store->row_keys(view.row)) keys.push_back(storage::InternedKey{key});
  } else if (view.record != nullptr) {
    if (const auto* map = view.record->property_map()) {
      keys.reserve(map->size());
      for (const auto& [key, value] : *map) keys.push_back(key);
    }
  }
  return keys;
}

}  // namespace

bool node_view_property_list(std::vector<std::string>& names, const storage::NodeProperties& view,
                             const storage::StringInterner& interner) {
  if (interner.size() == 0) return true;
  const auto keys = property_keys(view);
  bool unnamed = false;
  for (const auto key : keys) {
    const auto name = interner.try_resolve(key);
    if (!name) {
      unnamed = true;
      continue;
    }
    // An engine-owned key does have a name, so leaving it out here does not set `unnamed`.
    if (!is_engine_owned_name(*name)) names.emplace_back(*name);
  }
  return unnamed;
}

}  // namespace tessel::graph::languages::cypher
