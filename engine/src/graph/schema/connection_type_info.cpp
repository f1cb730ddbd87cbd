/*
 * Decides how the recorded dtype of a connection property changes as new dtypes are seen.
 * type_name_matches holds the whole rule; the check and the merge both ask it, so a property
 * reported as current is one the merge would leave alone.
 */
#include "graph/schema/connection_type_info.hpp"

#include <algorithm>
#include <cctype>

namespace tessel::graph::dir_graph {
namespace {

// This abseil's string_view is its own type, so hash lookups by text convert explicitly.
absl::string_view as_key(std::string_view text) { return {text.data(), text.size()}; }

// The lambda takes unsigned char because tolower does not accept negative values, which bytes
// above 127 could otherwise become.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::optional<std::string> type_name_matches(std::string_view recorded, std::string_view incoming) {
  // Must come first, or a new "Null" would turn a recorded "String" into "mixed". With "String"
  // recorded, "Float" gives "mixed", and from then on nothing changes it.
  if (incoming == "Null" || incoming == "Unknown") return std::nullopt;
  if (equals_ignoring_ascii_case(recorded, incoming) || recorded == "mixed") return std::nullopt;
  if (recorded == "Unknown" || recorded == "Null") return std::string(incoming);
  return std::string("mixed");
}

bool connection_property_type_is_current(const ConnectionTypeInfo& info, std::string_view property,
                                         std::string_view dtype) {
  const auto it = info.property_types.find(as_key(property));
  // An unrecorded property is not current, even for "Null", as the merge would still add it.
  return it != info.property_types.end() && !type_name_matches(it->second, dtype);
}

void merge_connection_property_type(hashing::FlatHashMap<std::string, std::string>& property_types,
                                    std::string property, std::string dtype) {
  const auto it = property_types.find(property);
  if (it == property_types.end()) {
    property_types.emplace(std::move(property), std::move(dtype));
  } else if (auto changed = type_name_matches(it->second, dtype)) {
    it->second = std::move(*changed);
  }
}

}  // namespace tessel::graph::dir_graph
