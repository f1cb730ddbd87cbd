#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"

// The values of an IN list over literals, held so that a membership test does not compare the stored value
// with every member when the list is long.
namespace tessel::graph::languages::cypher {

namespace membership_key {
struct Int {
  std::int64_t value = 0;
  friend bool operator==(const Int&, const Int&) = default;
};
struct Float {
  std::uint64_t bits = 0;  // both zeros are 0
  friend bool operator==(const Float&, const Float&) = default;
};
struct Bool {
  bool value = false;
  friend bool operator==(const Bool&, const Bool&) = default;
};
struct Timestamp {
  datatypes::LocalDateTime value;  // a date at midnight, a local date-time, or a zoned one's UTC instant
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
struct LocalTime {
  std::uint64_t nanos = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};
struct Time {
  std::int64_t utc_nanos = 0;
  friend bool operator==(const Time&, const Time&) = default;
};
}  // namespace membership_key

// A hashable scalar key: numbers that compare equal across kinds share one key (2 and 2.0 are both Int 2).
struct MembershipKey {
  std::variant<membership_key::Int, membership_key::Float, membership_key::Bool, membership_key::Timestamp,
               membership_key::LocalTime, membership_key::Time>
      v;
  friend bool operator==(const MembershipKey&, const MembershipKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const MembershipKey& k) {
    return std::visit(
        [&](const auto& x) -> H {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, membership_key::Int>) return H::combine(std::move(h), 0, x.value);
          else if constexpr (std::is_same_v<T, membership_key::Float>) return H::combine(std::move(h), 1, x.bits);
          else if constexpr (std::is_same_v<T, membership_key::Bool>) return H::combine(std::move(h), 2, x.value);
          else if constexpr (std::is_same_v<T, membership_key::Timestamp>)
            return H::combine(std::move(h), 3, x.value.date.days, x.value.secs, x.value.frac);
          else if constexpr (std::is_same_v<T, membership_key::LocalTime>) return H::combine(std::move(h), 4, x.nanos);
          else return H::combine(std::move(h), 5, x.utc_nanos);
        },
        k.v);
  }
};

// The key of a value, or none for a value of a kind without one (and for null and NaN).
std::optional<MembershipKey> membership_key_of(const datatypes::Value& value);

struct MembershipIndex {
  hashing::FlatHashSet<MembershipKey> scalars;
  hashing::FlatHashSet<std::string> strings;
  std::vector<datatypes::Value> residual;          // compared one by one
  std::vector<datatypes::Value> temporal_strings;  // texts that read as a date or a date-time
  std::vector<datatypes::Value> temporals;         // dates, local and zoned date-times
};

struct MembershipSet {
  // Lists longer than this get an index; shorter ones are scanned.
  static constexpr std::size_t kScanLimit = 8;

  std::vector<datatypes::Value> values;
  bool has_null = false;
  std::shared_ptr<const MembershipIndex> index;  // shared by copies

  static MembershipSet from_values(std::vector<datatypes::Value> values);

  // The index is derived from the values, so two sets are equal when their values are.
  bool operator==(const MembershipSet& other) const { return has_null == other.has_null && values == other.values; }
};

// The structural renderings, as the plan's records render.
void put(std::string& out, const MembershipKey& k);
void put(std::string& out, const MembershipIndex& x);
void put(std::string& out, const MembershipSet& x);

}  // namespace tessel::graph::languages::cypher
