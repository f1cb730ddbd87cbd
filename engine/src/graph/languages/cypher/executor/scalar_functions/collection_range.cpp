#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/collection_bodies.hpp"

// range() is the one function that builds a large value from small inputs, so its size is settled, capped and
// charged to the statement's work budget before anything is allocated.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// 8,388,608 elements of 32 bytes: 256 MiB.
constexpr std::uint64_t kMaxRangeItems = std::uint64_t{8} << 20;
constexpr std::uint64_t kValueBytes = 32;

// The element count in exact 128-bit arithmetic; 0 when the bounds run against the step.
Outcome<std::uint64_t> range_count(std::int64_t start, std::int64_t end, std::int64_t step) {
  const bool ascending = step > 0 && end >= start;
  const bool descending = step < 0 && start >= end;
  if (!ascending && !descending) return 0;
  const auto span = static_cast<unsigned __int128>(static_cast<__int128>(end) - start < 0
                                                       ? static_cast<__int128>(start) - end
                                                       : static_cast<__int128>(end) - start);
  const auto stride = static_cast<unsigned __int128>(step < 0 ? -static_cast<__int128>(step) : step);
  const unsigned __int128 quotient = span / stride;
  if (quotient > std::numeric_limits<std::uint64_t>::max())
    return fail("range() cardinality exceeds this platform's limits");
  const unsigned __int128 count = quotient + 1;
  if (count >= static_cast<unsigned __int128>(1) << 59) return fail("range() allocation size overflow");
  return static_cast<std::uint64_t>(count);
}

}  // namespace

EvalResult range_body(const ScalarCall& call) {
  if (call.args.size() != 2 && call.args.size() != 3)
    return fail("range() requires 2 or 3 arguments: range(start, end[, step])");
  std::int64_t bounds[3] = {0, 0, 1};
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    auto value = argument(call, i);
    if (!value) return value;
    auto integer = expression::expect_integer_arg(*value);
    if (!integer) return fail(std::move(integer.error()));
    bounds[i] = *integer;
  }
  const auto [start, end, step] = bounds;
  if (step == 0) return argument_error("range() step must not be zero");
  auto count = range_count(start, end, step);
  if (!count) return fail(std::move(count.error()));
  if (*count > kMaxRangeItems)
    return fail("range() would materialize " + std::to_string(*count) + " items (" +
                std::to_string(*count * kValueBytes) + " bytes), exceeding the 256 MiB collection safety limit");
  if (auto charged = charge_work_units(call.ex.budget, *count, "range()"); !charged)
    return fail(std::move(charged.error()));
  if (auto in_time = check_deadline_now(call.ex.deadline); !in_time) return fail(std::move(in_time.error()));
  Value::List items;
  try {
    items.reserve(static_cast<std::size_t>(*count));
  } catch (const std::bad_alloc&) {
    return fail("range() cannot allocate " + std::to_string(*count) + " items");
  }
  std::int64_t value = start;
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (auto in_time = check_deadline_periodic(call.ex, i); !in_time) return fail(std::move(in_time.error()));
    items.push_back(Value::int64(value));
    // The step after the last element is never taken, so a range may end at the integer limit.
    if (i + 1 < *count && __builtin_add_overflow(value, step, &value)) return fail("range() value overflow");
  }
  return Value::list(std::move(items));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
