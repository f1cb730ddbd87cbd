/*
 * Answers IN over a list of literals, by hash probes once the list is longer than kScanLimit.
 * from_values sorts the members into an index, and membership_contains probes it, comparing one by
 * one where a probe cannot decide. Both sides take their keys from membership_key_of and unwrap
 * texts with bracketed_text, so a change to either helper alters what is stored and what is looked
 * up together. The put functions render keys, index and set as text.
 */
#include "graph/languages/cypher/plan/membership_set.hpp"
#include "graph/languages/cypher/plan/membership_contains.hpp"
#include "graph/languages/cypher/parser/render_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/text_dates.hpp"

namespace tessel::graph::languages::cypher {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// Beyond this magnitude not every integer is a double, so a number there may equal a member of the other
// numeric kind without sharing its key: such members are also compared one by one.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

// The bound is inclusive: the integer 9007199254740993 converts to the double 9007199254740992, so
// the ambiguity already starts at 2^53. Infinities count as beyond it, NaN does not.
bool beyond_exact_range(const Value& v) {
  if (v.is(ValueKind::Int64)) {
    const std::int64_t n = v.as_int64();
    return n >= (std::int64_t{1} << 53) || n <= -(std::int64_t{1} << 53);
  }
  if (v.is(ValueKind::Float64)) return std::fabs(v.as_float64()) >= kExactLimit;
  return false;
}

// The text of a one-element list written as text, ["x"], which also stands for x.
std::optional<std::string> bracketed_text(const std::string& s) {
  // The size check keeps the opening and closing pairs from overlapping: the three characters ["]
  // would pass both other tests, and size - 4 would wrap around. For ["ab"], six characters,
  // substr(2, 2) gives ab.
  if (s.size() >= 4 && s.starts_with("[\"") && s.ends_with("\"]")) return s.substr(2, s.size() - 4);
  return std::nullopt;
}

bool is_instant_like(const Value& v) {
  return v.is(ValueKind::DateTime) || v.is(ValueKind::Timestamp) || v.is(ValueKind::ZonedDateTime);
}

}  // namespace

// Kinds that share a key match by hash alone: a UniqueId shares Int with integers, and a date
// shares Timestamp with a date-time at its midnight. Texts get no key here; both users handle them
// before asking for one.
std::optional<MembershipKey> membership_key_of(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64: return MembershipKey{membership_key::Int{value.as_int64()}};
    case ValueKind::UniqueId: return MembershipKey{membership_key::Int{static_cast<std::int64_t>(value.as_unique_id())}};
    case ValueKind::Float64: {
      const double d = value.as_float64();
      if (std::isnan(d)) return std::nullopt;
      // 2.0 becomes Int 2 and both zeros become Int 0, while 2.5 keeps its bits as a Float. The
      // magnitude test also keeps the cast within int64; a whole number at or past the limit stays
      // a Float, and the residual list covers its match with an integer.
      if (std::fabs(d) < kExactLimit && d == std::trunc(d)) {
        return MembershipKey{membership_key::Int{static_cast<std::int64_t>(d)}};
      }
      return MembershipKey{membership_key::Float{d == 0.0 ? 0 : std::bit_cast<std::uint64_t>(d)}};
    }
    case ValueKind::Boolean: return MembershipKey{membership_key::Bool{value.as_boolean()}};
    case ValueKind::DateTime: return MembershipKey{membership_key::Timestamp{{value.as_date(), 0, 0}}};
    case ValueKind::Timestamp: return MembershipKey{membership_key::Timestamp{value.as_timestamp()}};
    case ValueKind::ZonedDateTime: return MembershipKey{membership_key::Timestamp{value.as_zoned().utc}};
    case ValueKind::LocalTime: return MembershipKey{membership_key::LocalTime{value.as_local_time()}};
    case ValueKind::Time: return MembershipKey{membership_key::Time{value.as_time().utc_nanos()}};
    default: return std::nullopt;
  }
}

MembershipSet MembershipSet::from_values(std::vector<Value> values) {
  MembershipSet set;
  for (const Value& v : values) set.has_null = set.has_null || v.is_null();
  if (values.size() > kScanLimit) {
    auto index = std::make_shared<MembershipIndex>();
    for (const Value& v : values) {
      // Nulls stay out of the index; has_null alone stands for them when a probe misses.
      if (v.is_null()) continue;
      if (v.is(ValueKind::String)) {
        const std::string& s = v.as_string();
        index->strings.insert(s);
        // A member ["x"] is stored under both texts, so the value x finds it. The opposite case, a
        // value ["x"] against a member x, is unwrapped at lookup.
        if (auto inner = bracketed_text(s)) index->strings.insert(std::move(*inner));
        if (datatypes::datetime_from_comparison_text(s)) index->temporal_strings.push_back(v);
        continue;
      }
      // Temporals go on to receive a scalar key as well: other temporal values find them by hash,
      // and this list serves text values.
      if (v.is(ValueKind::DateTime) || v.is(ValueKind::Timestamp) || v.is(ValueKind::ZonedDateTime)) {
        index->temporals.push_back(v);
      }
      const auto key = membership_key_of(v);
      if (key) index->scalars.insert(*key);
      const bool nan = v.is(ValueKind::Float64) && std::isnan(v.as_float64());
      // Members without a key go to the residual only, numbers beyond the exact range to both
      // scalars and residual. NaN has no key either but is left out of the index.
      if ((!key && !nan) || beyond_exact_range(v)) index->residual.push_back(v);
    }
    set.index = std::move(index);
  }
  set.values = std::move(values);
  return set;
}

std::optional<bool> membership_contains(const MembershipSet& set, const Value& value) {
  if (set.values.empty()) return false;
  if (value.is_null()) return std::nullopt;
  bool saw_null = false;
  const auto any_equal = [&](const std::vector<Value>& members) {
    for (const Value& member : members) {
      // An undecided comparison is no match, yet it is remembered: a later member may still give
      // true, and only a complete miss turns into null.
      const auto eq = datatypes::value_ternary_eq(value, member);
      if (eq == true) return true;
      saw_null = saw_null || !eq.has_value();
    }
    return false;
  };
  // A short list is compared whole, null members included, so has_null is not consulted here.
  if (set.index == nullptr) {
    if (any_equal(set.values)) return true;
    return saw_null ? std::nullopt : std::optional<bool>(false);
  }
  const MembershipIndex& index = *set.index;
  if (value.is(ValueKind::String)) {
    // A text equals a member text, or one of the two is the other written as a one-element list; it may
    // also read as a date equal to a temporal member.
    const std::string& text = value.as_string();
    if (index.strings.contains(text)) return true;
    if (const auto inner = bracketed_text(text); inner && index.strings.contains(*inner)) return true;
    if (any_equal(index.temporals)) return true;
  } else if (const auto key = membership_key_of(value)) {
    if (index.scalars.contains(*key)) return true;
    if (is_instant_like(value) && any_equal(index.temporal_strings)) return true;
  }
  // Members without a key, and numbers too large for their key to stand for every equal number.
  if (any_equal(index.residual)) return true;
  // For nine integers and a null, a value among them has already returned true; any other integer
  // ends here as null, not false.
  return saw_null || set.has_null ? std::nullopt : std::optional<bool>(false);
}

namespace {

using render_detail::Raw;
using render_detail::Rec;
using render_detail::tuple;

}  // namespace

using render_detail::put;

void put(std::string& out, const MembershipKey& k) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, membership_key::Int>) out += "Int(" + std::to_string(x.value) + ")";
        else if constexpr (std::is_same_v<T, membership_key::Float>) out += "Float(" + std::to_string(x.bits) + ")";
        else if constexpr (std::is_same_v<T, membership_key::Bool>) tuple(out, "Bool", x.value);
        else if constexpr (std::is_same_v<T, membership_key::Timestamp>) {
          out += "Timestamp(";
          datatypes::append_local_datetime(out, x.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, membership_key::LocalTime>) {
          out += "LocalTime(" + std::to_string(x.nanos) + ")";
        } else {
          // The last branch takes whatever alternative remains, which is Time; a new key type
          // needs its own branch above.
          out += "Time(" + std::to_string(x.utc_nanos) + ")";
        }
      },
      k.v);
}

// Members in the order of their texts: a table's own order follows where its arrays lie, and planning
// compares these texts to tell whether a pass changed a step.
template <typename Set>
void put_set(std::string& out, const Set& set) {
  std::vector<std::string> members;
  members.reserve(set.size());
  for (const auto& member : set) put(members.emplace_back(), member);
  // The order is that of the texts, not the numbers: Int(10) comes before Int(9).
  std::sort(members.begin(), members.end());
  out += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ", ";
    out += members[i];
  }
  out += '}';
}

// Only the two hash sets need sorting; the three vectors already follow the order of the list.
void put(std::string& out, const MembershipIndex& x) {
  Rec rec(out, "MembershipIndex");
  rec.f("scalars", Raw{[&] {
       std::string s;
       put_set(s, x.scalars);
       return s;
     }()})
      .f("strings", Raw{[&] {
        std::string s;
        put_set(s, x.strings);
        return s;
      }()})
      .f("residual", x.residual)
      .f("temporal_strings", x.temporal_strings)
      .f("temporals", x.temporals);
}

void put(std::string& out, const MembershipSet& x) {
  Rec rec(out, "MembershipSet");
  rec.f("values", x.values).f("has_null", x.has_null);
  if (x.index) rec.f("index", Raw{[&] {
       std::string s = "Some(";
       put(s, *x.index);
       return s + ")";
     }()});
  else rec.f("index", Raw{"None"});
}

}  // namespace tessel::graph::languages::cypher
