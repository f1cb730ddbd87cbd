#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// The widened column kind for a recorded dtype meeting an incoming kind, or none. Names are compared after
// ASCII lower-casing: int64 meeting float64 (either way round) widens to float64, a recorded mixed meeting
// int64 or float64 stays mixed; every other pair does not widen.
std::optional<std::string_view> column_kind_widen(std::string_view recorded, std::string_view incoming);

// The recorded dtype per property name of a node type.
using RecordedKinds = std::map<std::string, std::string, std::less<>>;

// The kind name one written value must record for its property, when the type's recorded metadata must change:
// no recorded dtype, a recorded "Unknown" meeting a non-null value, or a recorded dtype that differs, is not
// "mixed" and widens. A Null is reported as "Unknown". Reads only; allocates nothing.
std::optional<std::string_view> property_kind_change(const RecordedKinds* recorded, std::string_view name,
                                                     const Value& value);

// Walks a new node's properties and yields (property name, observed kind name) where the type's recorded
// metadata must change, by `property_kind_change`.
class PropertyKindMismatches {
 public:
  PropertyKindMismatches(std::span<const PropMap::Entry> properties, const RecordedKinds* recorded)
      : properties_(properties), recorded_(recorded) {}

  std::optional<std::pair<std::string_view, std::string_view>> next();

 private:
  std::span<const PropMap::Entry> properties_;
  const RecordedKinds* recorded_;
  std::size_t pos_ = 0;
};

}  // namespace tessel::datatypes
