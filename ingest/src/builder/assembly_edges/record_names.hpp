#pragma once

#include "hashing/flat_hash.hpp"

#include <string_view>

namespace vantrel::ingest::assembly_edges {

// The qualified names of parse records (functions or constants), as views of the records, for the membership
// tests that decide whether a link's end is a parsed symbol.
template <typename Records>
hashing::FlatHashSet<std::string_view> qualified_names(const Records& records) {
  hashing::FlatHashSet<std::string_view> names;
  names.reserve(records.size());
  for (const auto& r : records) names.insert(r.qualified_name);
  return names;
}

}  // namespace vantrel::ingest::assembly_edges
