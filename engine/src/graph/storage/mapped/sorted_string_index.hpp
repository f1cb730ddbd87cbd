#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// A text property's sorted string index: the texts in ascending byte order (a proper prefix first, equal
// texts side by side) and, beside them, the node of each text. Equality and prefix lookups are one binary
// search and a walk over the adjacent run.
namespace tessel::graph::storage::mapped {

// A node's index in its graph (the storage's NodeIndex, which this folder sits below).
using NodeIndex = std::uint32_t;

struct SortedStringIndex {
  std::vector<std::string> keys;
  // values[i] is the node of keys[i]; never shorter than `keys` in a sound index.
  std::vector<NodeIndex> values;
};

// The nodes whose text equals `text`, in key order; empty when none does. A matching key without a value
// is an internal fault of the index, reported as such.
std::expected<std::vector<NodeIndex>, std::string> mapped_string_index_lookup(const SortedStringIndex& index,
                                                                              std::string_view text);

// The nodes whose text starts with `prefix`, in key order; the empty prefix answers every node.
std::expected<std::vector<NodeIndex>, std::string> mapped_string_index_prefix(const SortedStringIndex& index,
                                                                              std::string_view prefix);

}  // namespace tessel::graph::storage::mapped
