/*
 * Implements a property map as a key-sorted vector of entries behind a shared pointer. Lookups use
 * binary search, and equality walks two maps in step, so both depend on keys being in byte order
 * without duplicates. Maps can share one vector; a write first goes through make_unique, which
 * copies it if another holder exists. A null pointer stands for an empty map.
 */
#include "datatypes/prop_map.hpp"

#include <algorithm>

#include "datatypes/value.hpp"

namespace tessel::datatypes {
namespace {

// Bytewise order of UTF-8 keys; std::string_view compares through char_traits<char>, which orders bytes
// as unsigned values, so a prefix sorts before its extensions and upper case before lower case.
bool key_less(const PropMap::Entry& a, std::string_view key) { return std::string_view(a.first) < key; }

}  // namespace

PropMap PropMap::from_entries(Entries entries) {
  if (entries.empty()) return PropMap();
  if (entries.size() > 1) {
    // The sort must be stable: equal keys have to keep their input order for the last one to win
    // below. For b=1, a=2, b=3 it yields a=2, b=1, b=3, which collapses to a=2, b=3.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return std::string_view(a.first) < std::string_view(b.first);
    });
    // Collapse runs of equal keys so that the entry given last wins.
    std::size_t write = 0;
    for (std::size_t read = 1; read < entries.size(); ++read) {
      if (entries[read].first == entries[write].first) {
        entries[write] = std::move(entries[read]);
      } else if (++write != read) {
        entries[write] = std::move(entries[read]);
      }
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(write + 1), entries.end());
  }
  return PropMap(std::make_shared<Entries>(std::move(entries)));
}

// The caller must supply strictly ascending, distinct keys. Nothing checks this, and get would
// miss entries in an unordered list.
PropMap PropMap::from_sorted_entries(Entries entries) {
  if (entries.empty()) return PropMap();
  return PropMap(std::make_shared<Entries>(std::move(entries)));
}

PropMap::Entries PropMap::into_entries() && {
  if (!entries_) return {};
  // The sole holder gives up its vector without copying; otherwise the other maps keep theirs and
  // the caller gets a copy.
  Entries out = entries_.use_count() == 1 ? std::move(*entries_) : *entries_;
  entries_.reset();
  return out;
}

// Returns entries that may be modified without other maps seeing the change, creating the vector
// if there is none yet.
PropMap::Entries& PropMap::make_unique() {
  if (!entries_) {
    entries_ = std::make_shared<Entries>();
  } else if (entries_.use_count() != 1) {
    entries_ = std::make_shared<Entries>(*entries_);
  }
  return *entries_;
}

// Returns the replaced value, or none when the key is new.
std::optional<Value> PropMap::insert(std::string key, Value value) {
  Entries& entries = make_unique();
  auto it = std::lower_bound(entries.begin(), entries.end(), std::string_view(key), key_less);
  if (it != entries.end() && it->first == key) {
    Value old = std::exchange(it->second, std::move(value));
    return old;
  }
  // lower_bound gave the first entry not below the key, so inserting there keeps the order.
  entries.emplace(it, std::move(key), std::move(value));
  return std::nullopt;
}

// The pointer leads into the entry vector, so a later insert can leave it dangling.
const Value* PropMap::get(std::string_view key) const noexcept {
  if (!entries_) return nullptr;
  auto it = std::lower_bound(entries_->begin(), entries_->end(), key, key_less);
  if (it != entries_->end() && it->first == key) return &it->second;
  return nullptr;
}

std::size_t PropMap::size() const noexcept { return entries_ ? entries_->size() : 0; }
const PropMap::Entry* PropMap::begin() const noexcept { return entries_ ? entries_->data() : nullptr; }
const PropMap::Entry* PropMap::end() const noexcept {
  return entries_ ? entries_->data() + entries_->size() : nullptr;
}

// Two maps without storage share nothing and give false here, although eq calls them equal.
bool PropMap::shares_entries_with(const PropMap& other) const noexcept {
  return entries_.get() != nullptr && entries_.get() == other.entries_.get();
}

bool PropMap::eq(const PropMap& other) const noexcept {
  // Shared storage, or none on either side, counts as equal without comparing any values.
  if (entries_.get() == other.entries_.get()) return true;
  if (size() != other.size()) return false;
  const Entry* a = begin();
  const Entry* b = other.begin();
  for (const Entry* end_a = end(); a != end_a; ++a, ++b) {
    if (a->first != b->first || !a->second.eq(b->second)) return false;
  }
  return true;
}

// Tells three outcomes apart: a missing key or a non-numeric value is an error, a null value
// succeeds with no coordinate, and a number is returned as a double.
std::expected<std::optional<double>, std::string> point_map_coordinate(const PropMap& map, std::string_view key) {
  const Value* value = map.get(key);
  if (value == nullptr) return std::unexpected("point(): missing '" + std::string(key) + "'");
  switch (value->kind()) {
    case ValueKind::UniqueId: return static_cast<double>(value->as_unique_id());
    // Integers beyond 2^53 in magnitude may be rounded by this conversion.
    case ValueKind::Int64: return static_cast<double>(value->as_int64());
    case ValueKind::Float64: return value->as_float64();
    case ValueKind::Null: return std::optional<double>();
    default: return std::unexpected("point(): " + std::string(key) + " must be numeric");
  }
}

}  // namespace tessel::datatypes
