#pragma once

#include <absl/container/flat_hash_set.h>

#include <string_view>

namespace vantrel::ingest::assembly_edges {

// The qualified names of parse records (functions or constants), as views of the records, for the membership
// tests that decide whether a link's end is a parsed symbol.
template <typename Records>
absl::flat_hash_set<std::string_view> qualified_names(const Records& records) {
  absl::flat_hash_set<std::string_view> names;
  names.reserve(records.size());
  for (const auto& r : records) names.insert(r.qualified_name);
  return names;
}

}  // namespace vantrel::ingest::assembly_edges
