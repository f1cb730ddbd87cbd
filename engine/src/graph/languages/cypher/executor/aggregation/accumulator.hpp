#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/executor/aggregation/value_set.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/aggregate_kind.hpp"

// The accumulators every aggregation path shares: the materialised groups, the aggregate functions and the
// streaming operator all count, sum and rank through these, so the three cannot disagree on which values
// count. Numbers are Int64, Float64 and UniqueId; every other kind, Boolean included, is skipped.
namespace tessel::graph::languages::cypher::executor::aggregation {

inline constexpr std::string_view kSumOverflowText = "Integer overflow in sum: result is outside the 64-bit integer range";

// An exact integer sum: 64-bit while it fits, then 128-bit, then marked overflowed (no further additions).
class CheckedIntegerSum {
 public:
  void add(std::int64_t v) noexcept;
  // Adds another partial sum: the exact sum of both, overflowed when either is or the 128-bit sum is.
  void merge(const CheckedIntegerSum& other) noexcept;
  // The sum when it lies in the signed 64-bit range.
  std::optional<std::int64_t> value() const noexcept;

 private:
  enum class State : std::uint8_t { Small, Big, Overflow };
  State state_ = State::Small;
  std::int64_t small_ = 0;
  __int128 big_ = 0;
};

// Whether a value counts as a number for sums, averages and the spread functions.
bool is_aggregate_number(const Value& v) noexcept;
// Its value as a double (a UniqueId as its unsigned number).
double aggregate_number(const Value& v) noexcept;

// Sum and average of the numbers offered: exact over integers, floating as soon as one non-integer counts.
class NumericSum {
 public:
  // Takes the value when it is a number; answers whether it counted.
  bool add(const Value& v) noexcept;
  // Takes in the numbers another sum was offered, as if they had been offered here after this sum's own. The
  // float total is the sum of the two totals, which equals the total of adding them one by one only when
  // every partial total is exact (integers below 2^53).
  void merge(const NumericSum& other) noexcept;
  std::uint64_t count() const noexcept { return count_; }
  // Int64 0 without numbers; the exact Int64 over integers (failing outside 64 bits); else Float64.
  EvalResult sum() const;
  // Null without numbers, else the float total divided by the count.
  Value average() const;

 private:
  CheckedIntegerSum int_sum_;
  double total_ = 0.0;
  std::uint64_t count_ = 0;
  bool all_integers_ = true;
};

// The ranking of min() and max(): ORDER BY order of values, the first of equally ranked values kept.
class Extreme {
 public:
  explicit Extreme(bool maximum) noexcept : maximum_(maximum) {}
  void add(const Value& v);
  void add(Value&& v);
  Value result() const { return current_ ? *current_ : Value::null(); }

 private:
  bool replaces(const Value& v) const noexcept;
  bool maximum_;
  std::optional<Value> current_;
};

using cypher::AggregateKind;
using cypher::plain_aggregate_kind;

// One aggregate item's state in one group of the streaming operator.
struct AggregateAccumulator {
  NumericSum numbers;
  Extreme min{false};
  Extreme max{true};
  std::optional<hashing::FlatHashSet<std::uint32_t>> node_set;
  struct Distinct {
    ValueSet seen;
    std::vector<Value> in_order;
  };
  std::optional<Distinct> distinct_values;
  std::uint64_t count = 0;
};

// Folds the state of the rows after `into`'s own: counts and sums added, the extremes kept where `into` ranks
// them first (the first of equally ranked values stays), distinct values and nodes added in `from`'s order.
void accumulator_merge(AggregateAccumulator& into, const AggregateAccumulator& from);

// `value` none stands for the row of count(*). Null is ignored by every kind.
void accumulator_update(AggregateAccumulator& acc, std::optional<Value> value, AggregateKind kind);
// Adds a DISTINCT value (not Null) once.
void accumulator_add_distinct(AggregateAccumulator& acc, Value value);
EvalResult accumulator_finish(const AggregateAccumulator& acc, AggregateKind kind);
EvalResult accumulator_finish_distinct(const AggregateAccumulator& acc, bool distinct, AggregateKind kind);

}  // namespace tessel::graph::languages::cypher::executor::aggregation
