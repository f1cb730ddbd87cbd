#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// What the description says of each property of one node type: its kind, how many nodes carry it, and either
// its few distinct values or one sample. Large types are read through an evenly strided sample and the counts
// scaled up.
namespace tessel::graph::description {

// The description's name of a value kind ("int", "str", "datetime" for a calendar date, "timestamp" for a date
// with a time, "unknown" for Null, ...).
std::string_view description_kind_name(datatypes::ValueKind kind);

// The accumulator of one property. `distinct` never holds more than `limit` values (none: unbounded).
struct PropertyStats {
  hashing::FlatHashSet<datatypes::Value, datatypes::ValueHashFx> distinct;
  std::uint64_t count = 0;
  std::optional<std::uint64_t> limit;
  std::optional<std::string_view> kind;
  bool mixed = false;
};

struct PropertyStatsRow {
  std::string name;
  std::string kind;
  std::optional<std::vector<datatypes::Value>> values;  // all distinct values, in value order, when few
  std::optional<datatypes::Value> sample;               // one value when too many to list
  std::uint64_t count = 0;
  std::uint64_t distinct = 0;
  bool approximate = false;

  friend bool operator==(const PropertyStatsRow&, const PropertyStatsRow&) = default;
};

// Null and NaN change nothing.
void property_stats_add_value(PropertyStats& stats, const datatypes::Value& value);

// Rows "type", "title", "id", then the other properties in byte order. `max_values` 0 lists no values and keeps
// every distinct set unbounded. With `sampled` and 0 < `sample_size` < the type's node count, only every
// (count / sample_size)-th node is read.
std::expected<std::vector<PropertyStatsRow>, std::string> node_type_property_stats(const dir_graph::DirGraph& graph,
                                                                                  std::string_view type,
                                                                                  std::uint64_t max_values,
                                                                                  bool sampled,
                                                                                  std::uint64_t sample_size);

// How many properties the type's nodes carry besides id, title and type: the distinct keys keys() gives its
// nodes, less those three. The node type metadata may record more (a builder declares every property a
// language could give a node); a count of those would promise data no query finds.
std::uint64_t carried_property_count(const dir_graph::DirGraph& graph, std::string_view type);

// The description reads a type in detail up to this many nodes, sampling from the second constant on.
inline constexpr std::uint64_t kPropertyStatsMaxValues = 15;
inline constexpr std::uint64_t kPropertyStatsSampleSize = 200;
inline constexpr std::uint64_t kPropertyStatsSampledFrom = 200'001;

// A count scaled by a sampling factor: rounded half away from zero, clamped to the unsigned 64-bit range.
std::uint64_t scaled_count(std::uint64_t count, double factor);

}  // namespace tessel::graph::description
