/*
 * Compares the watched names of two property lists one by one and stops at the first difference.
 */
#include "graph/dir_graph/watched_properties.hpp"

#include <algorithm>

namespace tessel::graph::dir_graph {
namespace {

// The result points into the given list and is valid only while that list lives unchanged.
const datatypes::Value* first_named(const EventProperties& properties, const std::string& name) {
  if (!properties) return nullptr;
  const auto found = std::find_if(properties->begin(), properties->end(),
                                  [&](const auto& entry) { return entry.first == name; });
  return found == properties->end() ? nullptr : &found->second;
}

}  // namespace

bool cdc_watched_properties_changed(std::span<const std::string> watched, EventProperties old_properties,
                                    EventProperties new_properties) {
  for (const std::string& name : watched) {
    const datatypes::Value* before = first_named(old_properties, name);
    const datatypes::Value* after = first_named(new_properties, name);
    // Absence is not the same as a Null entry: a name held as Null on one side and missing on the
    // other counts as changed.
    if (before == nullptr && after == nullptr) continue;
    if (before == nullptr || after == nullptr || !before->eq(*after)) return true;
  }
  return watched.empty();
}

}  // namespace tessel::graph::dir_graph
