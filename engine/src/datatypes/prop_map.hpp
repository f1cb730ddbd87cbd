#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::datatypes {

class Value;

// The payload of a Map value: (key, value) entries sorted ascending by the bytes of the key, each key once.
// The entry list is shared by reference count: copying a map costs one increment, and a write copies the
// list first when anybody else holds it. An empty map holds no list at all, so it never allocates.
class PropMap {
 public:
  using Entry = std::pair<std::string, Value>;
  using Entries = std::vector<Entry>;

  PropMap() noexcept = default;

  // Entries in any order; of repeated keys the one that came last wins.
  static PropMap from_entries(Entries entries);
  // Entries known to be strictly increasing by key (checked by the caller).
  static PropMap from_sorted_entries(Entries entries);

  // The sorted entries; moved out without copying when this map is their only holder.
  Entries into_entries() &&;

  // Sets the key's value; answers the value it replaced, or none for a new key.
  std::optional<Value> insert(std::string key, Value value);
  const Value* get(std::string_view key) const noexcept;

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Entry* begin() const noexcept;
  const Entry* end() const noexcept;

  bool eq(const PropMap& other) const noexcept;
  friend bool operator==(const PropMap& a, const PropMap& b) noexcept { return a.eq(b); }

  // Whether both maps hold the very same entry list (an empty map holds none).
  bool shares_entries_with(const PropMap& other) const noexcept;

 private:
  explicit PropMap(std::shared_ptr<Entries> entries) noexcept : entries_(std::move(entries)) {}
  Entries& make_unique();

  std::shared_ptr<Entries> entries_;
};

// The coordinate `key` of a point map: the number as a double, none for Null, or the error text
// ("point(): missing '{}'" / "point(): {} must be numeric").
std::expected<std::optional<double>, std::string> point_map_coordinate(const PropMap& map, std::string_view key);

}  // namespace tessel::datatypes
