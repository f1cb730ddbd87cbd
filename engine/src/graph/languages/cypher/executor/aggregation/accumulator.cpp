/*
 * Folds values into per-group state and turns that state into the aggregate's result. Rows enter
 * through accumulator_update, partial states are joined by accumulator_merge, and
 * accumulator_finish reads the one field its kind needs. DISTINCT values take another path:
 * accumulator_add_distinct only collects them, and accumulator_finish_distinct folds them at the
 * end, so a value seen in two partial states is not added twice.
 */
#include "graph/languages/cypher/executor/aggregation/accumulator.hpp"

#include <limits>

#include "datatypes/cypher_compare.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

void CheckedIntegerSum::add(std::int64_t v) noexcept {
  switch (state_) {
    case State::Small: {
      std::int64_t next = 0;
      if (!__builtin_add_overflow(small_, v, &next)) {
        small_ = next;
        return;
      }
      state_ = State::Big;
      // The wrapped result went to `next`, so small_ still holds the sum before `v`: INT64_MAX
      // plus 1 becomes 2^63 here.
      big_ = static_cast<__int128>(small_) + v;
      return;
    }
    case State::Big: {
      __int128 next = 0;
      if (__builtin_add_overflow(big_, static_cast<__int128>(v), &next)) {
        state_ = State::Overflow;
        return;
      }
      big_ = next;
      return;
    }
    case State::Overflow: return;
  }
}

void CheckedIntegerSum::merge(const CheckedIntegerSum& other) noexcept {
  if (state_ == State::Overflow) return;
  if (other.state_ == State::Overflow) {
    state_ = State::Overflow;
    return;
  }
  // Two small sums go through add(), which widens only when the 64-bit addition overflows.
  if (state_ == State::Small && other.state_ == State::Small) {
    add(other.small_);
    return;
  }
  const __int128 mine = state_ == State::Small ? static_cast<__int128>(small_) : big_;
  const __int128 theirs = other.state_ == State::Small ? static_cast<__int128>(other.small_) : other.big_;
  __int128 next = 0;
  if (__builtin_add_overflow(mine, theirs, &next)) {
    state_ = State::Overflow;
    return;
  }
  state_ = State::Big;
  big_ = next;
}

std::optional<std::int64_t> CheckedIntegerSum::value() const noexcept {
  switch (state_) {
    case State::Small: return small_;
    case State::Big:
      // A wide sum can return to range: INT64_MAX, then 1, then -1 gives INT64_MAX again, so
      // passing the limit on the way is not an error.
      if (big_ >= std::numeric_limits<std::int64_t>::min() && big_ <= std::numeric_limits<std::int64_t>::max())
        return static_cast<std::int64_t>(big_);
      return std::nullopt;
    case State::Overflow: return std::nullopt;
  }
  return std::nullopt;
}

bool is_aggregate_number(const Value& v) noexcept {
  return v.is(ValueKind::Int64) || v.is(ValueKind::Float64) || v.is(ValueKind::UniqueId);
}

// Call it only after is_aggregate_number accepted the value, because any kind not listed is read
// as a Float64.
double aggregate_number(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Int64: return static_cast<double>(v.as_int64());
    case ValueKind::UniqueId: return static_cast<double>(v.as_unique_id());
    default: return v.as_float64();
  }
}

bool NumericSum::add(const Value& v) noexcept {
  if (!is_aggregate_number(v)) return false;
  // The float total is kept for integers too, so a later Float64 or UniqueId can switch the result
  // to floating without revisiting earlier values.
  total_ += aggregate_number(v);
  if (v.is(ValueKind::Int64)) int_sum_.add(v.as_int64());
  else all_integers_ = false;
  ++count_;
  return true;
}

void NumericSum::merge(const NumericSum& other) noexcept {
  total_ += other.total_;
  int_sum_.merge(other.int_sum_);
  all_integers_ = all_integers_ && other.all_integers_;
  count_ += other.count_;
}

EvalResult NumericSum::sum() const {
  if (count_ == 0) return Value::int64(0);
  // This test comes first because int_sum_ lacks the non-integers: 1 and 2.5 leave it at 1 while
  // total_ is 3.5.
  if (!all_integers_) return Value::float64(total_);
  if (const auto exact = int_sum_.value()) return Value::int64(*exact);
  return fail(std::string(kSumOverflowText));
}

Value NumericSum::average() const {
  if (count_ == 0) return Value::null();
  return Value::float64(total_ / static_cast<double>(count_));
}

bool Extreme::replaces(const Value& v) const noexcept {
  if (v.is_null()) return false;
  if (!current_) return true;
  // Both comparisons are strict, so an equally ranked later value never displaces the current one.
  const auto order = datatypes::cypher_order_cmp(v, *current_);
  return maximum_ ? order > 0 : order < 0;
}

void Extreme::add(const Value& v) {
  if (replaces(v)) current_ = v;
}

void Extreme::add(Value&& v) {
  if (replaces(v)) current_ = std::move(v);
}

void accumulator_update(AggregateAccumulator& acc, std::optional<Value> value, AggregateKind kind) {
  // A missing value carries no argument to fold, so it affects count(*) alone.
  if (!value) {
    if (kind == AggregateKind::CountStar) ++acc.count;
    return;
  }
  if (value->is_null()) return;
  switch (kind) {
    case AggregateKind::CountStar:
    case AggregateKind::Count: ++acc.count; return;
    case AggregateKind::Sum:
    case AggregateKind::Avg: acc.numbers.add(*value); return;
    case AggregateKind::Min: acc.min.add(std::move(*value)); return;
    case AggregateKind::Max: acc.max.add(std::move(*value)); return;
  }
}

void accumulator_merge(AggregateAccumulator& into, const AggregateAccumulator& from) {
  into.count += from.count;
  into.numbers.merge(from.numbers);
  // Null here means that `from` saw no value. Offering its extreme to `into` lets the value
  // already held win a tie.
  if (Value least = from.min.result(); !least.is_null()) into.min.add(std::move(least));
  if (Value most = from.max.result(); !most.is_null()) into.max.add(std::move(most));
  if (from.node_set) {
    if (!into.node_set) into.node_set.emplace();
    into.node_set->insert(from.node_set->begin(), from.node_set->end());
  }
  if (from.distinct_values) {
    if (!into.distinct_values) into.distinct_values.emplace();
    // Values are added one by one because those `into` has already seen must be dropped.
    for (const Value& v : from.distinct_values->in_order) accumulator_add_distinct(into, v);
  }
}

void accumulator_add_distinct(AggregateAccumulator& acc, Value value) {
  if (value.is_null()) return;
  if (!acc.distinct_values) acc.distinct_values.emplace();
  // The insert has to run first, as the move leaves `value` unusable.
  if (acc.distinct_values->seen.insert(value).second) acc.distinct_values->in_order.push_back(std::move(value));
}

EvalResult accumulator_finish(const AggregateAccumulator& acc, AggregateKind kind) {
  switch (kind) {
    case AggregateKind::CountStar:
    case AggregateKind::Count: return Value::int64(static_cast<std::int64_t>(acc.count));
    case AggregateKind::Sum: return acc.numbers.sum();
    case AggregateKind::Avg: return acc.numbers.average();
    case AggregateKind::Min: return acc.min.result();
    case AggregateKind::Max: return acc.max.result();
  }
  return Value::null();
}

EvalResult accumulator_finish_distinct(const AggregateAccumulator& acc, bool distinct, AggregateKind kind) {
  if (kind == AggregateKind::CountStar || !distinct) return accumulator_finish(acc, kind);
  if (kind == AggregateKind::Count) {
    // The two sets are simply added, 2 nodes and 3 values giving 5, so an item must be recorded in
    // only one of them.
    const std::size_t nodes = acc.node_set ? acc.node_set->size() : 0;
    const std::size_t values = acc.distinct_values ? acc.distinct_values->in_order.size() : 0;
    return Value::int64(static_cast<std::int64_t>(nodes + values));
  }
  // Replays the distinct values in first-seen order through the ordinary update: 5, 5, 3 was kept
  // as 5, 3 and sums to 8.
  AggregateAccumulator fresh;
  if (acc.distinct_values) {
    for (const Value& v : acc.distinct_values->in_order) accumulator_update(fresh, v, kind);
  }
  return accumulator_finish(fresh, kind);
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
