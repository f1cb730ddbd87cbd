/*
 * Computes aggregate expressions over one group of materialised rows, evaluating the argument row
 * by row. compute_aggregate is the entry: it recurses through operators down to aggregate calls,
 * which aggregate_function folds, and to plain parts, which take their value from the group's
 * first row. Most folds share for_each_argument_value, so filtering, DISTINCT and the deadline
 * test keep one order. Forms without a branch of their own are rewritten by NestedAggregates,
 * which binds each folded value in a scratch row where the rest is then evaluated. An error ends
 * the computation and is handed up.
 */
#include "graph/languages/cypher/executor/aggregation/aggregate_functions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/executor/aggregation/accumulator.hpp"
#include "graph/languages/cypher/executor/aggregation/value_set.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/index_access.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/expression/value_operators.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/record_parts.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

using expression::evaluate_expression;

namespace {

// Returns a reference to one of its inputs, so `empty` must live as long as the result is used.
const ResultRow& first_row_or_empty(GroupRows rows, const ResultRow& empty) {
  return rows.empty() ? empty : *rows.front();
}

// For an empty group the expression sees a row without bindings, which is enough for a literal
// such as a percentile's p.
EvalResult evaluate_on_first_row(const CypherExecutor& ex, const Expression& e, GroupRows rows) {
  const ResultRow empty;
  return evaluate_expression(ex, e, first_row_or_empty(rows, empty));
}

// IEEE total order of doubles: negative NaN first, -0.0 before 0.0, positive NaN last.
bool total_order_less(double a, double b) {
  // For a negative double the shift gives all ones, halved to a mask of every bit but the sign, so
  // larger magnitudes get smaller keys; for others the mask is 0. Thus -0.0 maps to -1 and 0.0 to
  // 0. Sorting needs this because NaN breaks the ordering std::sort requires of a plain `<`.
  auto key = [](double d) {
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

bool is_present(const Value& v) { return !v.is_null(); }

// The argument's values over the rows in row order, each after the deadline test: values that `counts`
// refuses are skipped, and with DISTINCT so is a value taken before. `take` may end the walk with an error.
template <typename Counts, typename Take>
Status for_each_argument_value(const CypherExecutor& ex, const Expression& arg, GroupRows rows, bool distinct,
                               Counts counts, Take take) {
  ValueSet seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto ok = check_deadline_periodic(ex, i); !ok) return ok;
    auto v = evaluate_expression(ex, arg, *rows[i]);
    if (!v) return fail(std::move(v.error()));
    if (!counts(*v)) continue;
    // The `counts` filter has already run, so refused values never enter the set. The value is
    // inserted without being moved, since `take` receives it next.
    if (distinct && !seen.insert(*v).second) continue;
    if (Status taken = take(std::move(*v)); !taken) return taken;
  }
  return {};
}

// Goes through NumericSum rather than a vector of doubles, so integer sums stay exact. The filter
// passes only numbers, so the answer of add() needs no check.
EvalResult sum_of(const CypherExecutor& ex, const Expression& arg, GroupRows rows, bool distinct) {
  NumericSum sum;
  Status walked = for_each_argument_value(ex, arg, rows, distinct, is_aggregate_number, [&](Value v) -> Status {
    sum.add(v);
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return sum.sum();
}

// Takes no DISTINCT flag, because repeated values cannot change an extreme. Nulls are dropped by
// Extreme itself, and a group without other values gives Null.
EvalResult extreme_of(const CypherExecutor& ex, const Expression& arg, GroupRows rows, bool maximum) {
  Extreme extreme(maximum);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto ok = check_deadline_periodic(ex, i); !ok) return fail(std::move(ok.error()));
    auto v = evaluate_expression(ex, arg, *rows[i]);
    if (!v) return v;
    extreme.add(std::move(*v));
  }
  return extreme.result();
}

// Sample variance, dividing by n - 1, so fewer than two numbers give Null instead of a division by
// zero. For 2, 4, 6 the mean is 4, the squares add up to 8, the variance is 4 and the deviation 2.
EvalResult spread_of(const std::vector<double>& numbers, bool deviation) {
  if (numbers.size() < 2) return Value::null();
  double total = 0.0;
  for (const double x : numbers) total += x;
  const double mean = total / static_cast<double>(numbers.size());
  double squares = 0.0;
  for (const double x : numbers) squares += (x - mean) * (x - mean);
  const double variance = squares / static_cast<double>(numbers.size() - 1);
  return Value::float64(deviation ? std::sqrt(variance) : variance);
}

// Works on its own copy because it sorts. An even count averages the two middle numbers: 1, 2, 3,
// 10 gives 2.5.
EvalResult median_of(std::vector<double> numbers) {
  if (numbers.empty()) return Value::null();
  std::sort(numbers.begin(), numbers.end(), total_order_less);
  const std::size_t n = numbers.size();
  if (n % 2 == 1) return Value::float64(numbers[n / 2]);
  return Value::float64((numbers[n / 2 - 1] + numbers[n / 2]) * 0.5);
}

// Checks run in a fixed order: argument count, the numbers, then p, and only then the empty case.
// A p out of range is therefore an error even when the group has no numbers.
EvalResult percentile_of(const CypherExecutor& ex, std::string_view name, std::span<const Expression> args,
                         GroupRows rows, bool distinct) {
  const bool continuous = name == "percentile_cont";
  const std::string prefix = std::string(name) + "()";
  if (args.size() != 2)
    return fail(prefix + " requires 2 arguments: " + std::string(name) + "(expr, p)");
  auto numbers = collect_numeric_values(ex, args, rows, distinct);
  if (!numbers) return fail(std::move(numbers.error()));
  // p is read once, from the first row, and holds for the whole group.
  auto p_value = evaluate_on_first_row(ex, args[1], rows);
  if (!p_value) return p_value;
  if (!is_aggregate_number(*p_value)) return fail(prefix + ": p must be numeric");
  const double p = aggregate_number(*p_value);
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(p >= 0.0 && p <= 1.0)) return argument_error(prefix + ": p must be between 0 and 1");
  if (numbers->empty()) return Value::null();
  std::vector<double>& v = *numbers;
  std::sort(v.begin(), v.end(), total_order_less);
  const std::size_t n = v.size();
  if (continuous) {
    if (n == 1) return Value::float64(v[0]);
    // Interpolates between the neighbours of a fractional position: for 10, 20, 30, 40 and p 0.25,
    // x is 0.75, lo is 0, hi is 1 and the result is 17.5. With p at most 1, x is at most n - 1,
    // which keeps `hi` inside the vector.
    const double x = static_cast<double>(n - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(x));
    const auto hi = static_cast<std::size_t>(std::ceil(x));
    return Value::float64(v[lo] + (x - std::floor(x)) * (v[hi] - v[lo]));
  }
  // The discrete form picks a stored number by its rank from 1: with 10, 20, 30, 40 and p 0.5 the
  // rank is 2 and the result 20.
  const double raw = std::ceil(static_cast<double>(n) * p);
  std::uint64_t k = 0;
  // The literal rounds to 2^64 as a double, so the cast below sees only values that fit;
  // converting one outside the range would be undefined.
  if (raw >= 18446744073709551615.0) k = std::numeric_limits<std::uint64_t>::max();
  else if (raw > 0) k = static_cast<std::uint64_t>(raw);
  // p = 0 gives rank 0, which is raised to 1 and selects the smallest number; without this, `k -
  // 1` would wrap around.
  k = std::clamp<std::uint64_t>(k, 1, n);
  return Value::float64(v[k - 1]);
}

// Expects at least one argument, which compute_aggregate checks before calling. Names handled
// before the numeric collection walk the rows in their own way; the rest share one vector of
// doubles.
EvalResult aggregate_function(const CypherExecutor& ex, const expr::FunctionCall& call, GroupRows rows) {
  const std::string& name = call.name;
  const std::span<const Expression> args = call.args;
  if (name == "count") return aggregate_count(ex, args, rows, call.distinct);
  if (name == "sum") return sum_of(ex, args[0], rows, call.distinct);
  if (name == "min" || name == "max") return extreme_of(ex, args[0], rows, name == "max");
  if (name == "mode") return aggregate_mode(ex, args, rows, call.distinct);
  if (name == "collect") return aggregate_collect(ex, args, rows, call.distinct);
  if (name == "percentile_cont" || name == "percentile_disc") return percentile_of(ex, name, args, rows, call.distinct);
  auto numbers = collect_numeric_values(ex, args, rows, call.distinct);
  if (!numbers) return fail(std::move(numbers.error()));
  if (name == "avg" || name == "mean" || name == "average") {
    if (numbers->empty()) return Value::null();
    // The mean is taken over doubles, so integers whose sum leaves the 64-bit range still give an
    // average where sum() fails.
    double total = 0.0;
    for (const double x : *numbers) total += x;
    return Value::float64(total / static_cast<double>(numbers->size()));
  }
  if (name == "std" || name == "stdev") return spread_of(*numbers, true);
  if (name == "variance" || name == "var_samp") return spread_of(*numbers, false);
  // Any name not matched above ends here as a median, so a new aggregate name needs its own branch
  // before this line.
  return median_of(std::move(*numbers));
}

// An ordinary function over aggregates: the arguments are computed, bound as "__agg_arg_{i}" and the call
// evaluated over those variables.
EvalResult call_over_aggregates(const CypherExecutor& ex, const expr::FunctionCall& call, GroupRows rows) {
  // The scope holds nothing but the computed arguments: f(sum(n.x), 2) binds the sum and 2, then
  // runs as f(__agg_arg_0, __agg_arg_1). The rewritten call can therefore refer only to these
  // variables.
  ResultRow scope;
  expr::FunctionCall rewritten{call.name, {}, call.distinct};
  rewritten.args.reserve(call.args.size());
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const Expression& arg = call.args[i];
    auto v = contains_aggregate(arg) ? compute_aggregate(ex, arg, rows) : evaluate_on_first_row(ex, arg, rows);
    if (!v) return v;
    const std::string name = "__agg_arg_" + std::to_string(i);
    scope.bind_value(name, std::move(*v));
    rewritten.args.push_back(Expression{expr::Variable{name}});
  }
  return evaluate_expression(ex, Expression{std::move(rewritten)}, scope);
}

// An absent bound gives none, which leaves that side open, while a bound that evaluates to Null is
// an error like any other non-number. Floats lose their fraction: 2.9 reads as 2 and -2.9 as -2.
Outcome<std::optional<std::int64_t>> aggregate_slice_bound(const CypherExecutor& ex,
                                                           const std::optional<Owned<Expression>>& bound,
                                                           GroupRows rows, std::string_view name) {
  if (!bound) return std::optional<std::int64_t>();
  auto v = evaluate_on_first_row(ex, **bound, rows);
  if (!v) return fail(std::move(v.error()));
  if (v->is(ValueKind::Int64)) return std::optional<std::int64_t>(v->as_int64());
  if (v->is(ValueKind::Float64)) {
    // Toward zero, saturating; NaN reads as 0.
    const double d = v->as_float64();
    if (std::isnan(d)) return std::optional<std::int64_t>(0);
    // As a double this literal is 2^63, one past the largest Int64, so both limits must be handled
    // before the cast.
    if (d >= 9223372036854775807.0) return std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max());
    if (d <= -9223372036854775808.0) return std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::min());
    return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
  }
  return fail("Slice " + std::string(name) + " must be integer, got " + datatypes::value_debug(*v));
}

EvalResult slice_over_aggregates(const CypherExecutor& ex, const expr::ListSlice& s, GroupRows rows) {
  auto source = compute_aggregate(ex, *s.expr, rows);
  if (!source) return source;
  auto list = expect_list_arg(*source, "A list slice");
  if (!list) return fail(std::move(list.error()));
  // Returns before the bounds are evaluated, so slicing Null gives Null even where a bound would
  // fail.
  if (list->is_null()) return Value::null();
  auto start = aggregate_slice_bound(ex, s.start, rows, "start");
  if (!start) return fail(std::move(start.error()));
  auto end = aggregate_slice_bound(ex, s.end, rows, "end");
  if (!end) return fail(std::move(end.error()));
  return Value::list(expression::slice_items(list->items(), *start, *end));
}

// Both operands go back through compute_aggregate, so in sum(n.x) + n.y the left side folds the
// group and the right side comes from its first row. The left operand is evaluated first, and its
// error is the one reported.
template <int Tag>
EvalResult binary_over_aggregates(const CypherExecutor& ex, const expr::Binary<Tag>& b,
                                  expression::BinaryOperator op, GroupRows rows) {
  auto left = compute_aggregate(ex, *b.left, rows);
  if (!left) return left;
  auto right = compute_aggregate(ex, *b.right, rows);
  if (!right) return right;
  return expression::apply_binary_operator(op, *left, *right);
}

}  // namespace

// Tries the specific forms first, then any other expression that contains an aggregate, then plain
// ones. Function calls and operators take their branch even without an aggregate inside, because
// their operands then resolve to first-row values. The group may be empty: count(*) gives 0, and
// sum(n.x) gives 0 as well.
EvalResult compute_aggregate(const CypherExecutor& ex, const Expression& e, GroupRows rows) {
  if (const auto* call = e.as<expr::FunctionCall>()) {
    if (is_aggregate_function_name(call->name)) {
      // The aggregate functions read args[0] without a test of their own, so this check must stay
      // ahead of them.
      if (call->args.empty()) return fail(call->name + "() requires an argument");
      return aggregate_function(ex, *call, rows);
    }
    return call_over_aggregates(ex, *call, rows);
  }
  using expression::BinaryOperator;
  if (const auto* b = e.as<expr::Add>()) return binary_over_aggregates(ex, *b, BinaryOperator::Add, rows);
  if (const auto* b = e.as<expr::Subtract>()) return binary_over_aggregates(ex, *b, BinaryOperator::Subtract, rows);
  if (const auto* b = e.as<expr::Multiply>()) return binary_over_aggregates(ex, *b, BinaryOperator::Multiply, rows);
  if (const auto* b = e.as<expr::Divide>()) return binary_over_aggregates(ex, *b, BinaryOperator::Divide, rows);
  if (const auto* b = e.as<expr::Modulo>()) return binary_over_aggregates(ex, *b, BinaryOperator::Modulo, rows);
  if (const auto* b = e.as<expr::Concat>()) return binary_over_aggregates(ex, *b, BinaryOperator::Concat, rows);
  if (const auto* a = e.as<expr::IndexAccess>()) {
    auto container = compute_aggregate(ex, *a->expr, rows);
    if (!container) return container;
    // Only the container is folded over the group: collect(n.x)[0] builds the list, then reads the
    // index on the first row.
    auto index = evaluate_on_first_row(ex, *a->index, rows);
    if (!index) return index;
    return expression::evaluate_index_access(*container, *index);
  }
  if (const auto* s = e.as<expr::ListSlice>()) return slice_over_aggregates(ex, *s, rows);
  // Has to precede the first-row evaluation below, which would hand the aggregate call to the row
  // evaluator instead of folding the group.
  if (contains_aggregate(e)) return evaluate_mixed_aggregate_expression(ex, e, rows);
  if (!rows.empty()) return evaluate_expression(ex, e, *rows.front());
  // With no rows a constant still has its value, while anything that would read a row becomes
  // Null.
  if (expression::is_constant_expression(e)) return evaluate_expression(ex, e, ResultRow{});
  return Value::null();
}

// Returns the child unchanged when nothing in it aggregates, else a variable bound in `scratch` to
// the folded value. In [sum(n.x), n.y] the first item becomes __nested_agg_0 and n.y stays. The
// shared counter keeps names distinct within one expression.
Outcome<Expression> extract_nested_aggregates(const CypherExecutor& ex, const Expression& child, GroupRows rows,
                                              ResultRow& scratch, std::uint64_t& counter) {
  if (!contains_aggregate(child)) return child;
  auto v = compute_aggregate(ex, child, rows);
  if (!v) return fail(std::move(v.error()));
  std::string name = "__nested_agg_" + std::to_string(counter++);
  scratch.bind_value(name, std::move(*v));
  return Expression{expr::Variable{std::move(name)}};
}

// Replaces each outermost part of the expression that aggregates by the value it folds the group to, through
// every form the shared walk reaches but the parts evaluated per element (as contains_aggregate reads them),
// then evaluates the rest on the group's first row.
class NestedAggregates {
 public:
  NestedAggregates(const CypherExecutor& ex, GroupRows rows, ResultRow& scratch)
      : ex_(ex), rows_(rows), scratch_(scratch) {}

  // The visitor callbacks return nothing, so the first error is stored and later parts are
  // skipped; the caller must look at failure() after the walk.
  void expression(Expression& child) {
    if (failure_) return;
    auto replaced = extract_nested_aggregates(ex_, child, rows_, scratch_, counter_);
    if (!replaced) failure_ = std::move(replaced.error());
    else child = std::move(*replaced);
  }

  // An EXISTS predicate is left whole; other predicates are walked so that aggregates inside their
  // operands are replaced too.
  void predicate(Predicate& p) {
    if (p.as<pred::Exists>() == nullptr) visit_predicate_parts(p, *this);
  }

  // Does nothing on purpose: these parts depend on the current element, so they cannot be replaced
  // by one value for the group.
  template <typename Part>
  void per_element(Part&) {}

  std::optional<std::string>& failure() { return failure_; }

 private:
  const CypherExecutor& ex_;
  GroupRows rows_;
  // Must be the row the rewritten expression is later evaluated on, since the new variables are
  // bound only here.
  ResultRow& scratch_;
  std::uint64_t counter_ = 0;
  std::optional<std::string> failure_;
};

EvalResult evaluate_mixed_aggregate_expression(const CypherExecutor& ex, const Expression& e, GroupRows rows) {
  // Both the row and the expression are copied, because the walk adds bindings to one and replaces
  // parts of the other, and the group's own row and the caller's expression must stay as they are.
  ResultRow scratch = rows.empty() ? ResultRow{} : *rows.front();
  Expression copy = e;
  NestedAggregates replace(ex, rows, scratch);
  visit_expression_parts(copy, replace);
  // Checked before evaluation, as a failed walk leaves aggregates in the copy.
  if (replace.failure()) return fail(std::move(*replace.failure()));
  return evaluate_expression(ex, copy, scratch);
}

EvalResult aggregate_count(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows, bool distinct) {
  const Expression& arg = args[0];
  // count(*) is the number of rows, with no evaluation and no regard to DISTINCT.
  if (args.size() == 1 && arg.as<expr::Star>()) return Value::int64(static_cast<std::int64_t>(rows.size()));
  const auto* variable = arg.as<expr::Variable>();
  std::int64_t count = 0;
  // DISTINCT keeps nodes, edges and other values in separate sets, and the count grows only when
  // an insert is new. Two rows with the same node add 1 in total.
  hashing::FlatHashSet<NodeIndex> nodes;
  hashing::FlatHashSet<EdgeIndex> edges;
  ValueSet values;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto ok = check_deadline_periodic(ex, i); !ok) return fail(std::move(ok.error()));
    const ResultRow& row = *rows[i];
    // A variable bound to a node or edge counts as present without being evaluated; this holds
    // only without DISTINCT, which needs the identity.
    if (!distinct && variable != nullptr &&
        (expression::node_binding_read(arg, variable->name, row) != nullptr ||
         expression::edge_binding_read(arg, variable->name, row) != nullptr)) {
      ++count;
      continue;
    }
    auto v = evaluate_expression(ex, arg, row);
    if (!v) return v;
    if (v->is_null()) continue;
    if (!distinct) {
      ++count;
    } else if (const auto node = variable ? expression::live_node_read(ex.identity_tracker, arg, variable->name, row)
                                          : std::nullopt) {
      // A node the statement deleted is counted by its value, which a later node in its slot never equals.
      count += nodes.insert(*node).second ? 1 : 0;
    } else if (const EdgeBinding* edge = variable ? expression::edge_binding_read(arg, variable->name, row) : nullptr) {
      count += edges.insert(edge->edge).second ? 1 : 0;
    } else {
      count += values.insert(std::move(*v)).second ? 1 : 0;
    }
  }
  return Value::int64(count);
}

EvalResult aggregate_mode(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows, bool distinct) {
  if (rows.empty()) return Value::null();
  struct Tally {
    Value first;
    std::uint64_t count = 0;
  };
  // Keyed by the debug rendering, whose byte order also breaks ties between equal counts.
  std::map<std::string, Tally> table;
  Status walked = for_each_argument_value(ex, args[0], rows, distinct, is_present, [&](Value v) -> Status {
    // The rendering is made before the value is moved into the tally, and the first value with
    // that rendering is the one returned.
    auto [it, inserted] = table.try_emplace(datatypes::value_debug(v));
    if (inserted) it->second.first = std::move(v);
    ++it->second.count;
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  const Tally* best = nullptr;
  // The map is walked in key order and only a strictly greater count replaces the best, so among
  // equal counts the smallest rendering wins.
  for (const auto& [key, tally] : table)
    if (best == nullptr || tally.count > best->count) best = &tally;
  return best ? best->first : Value::null();
}

// Nulls are left out, and a group without values gives an empty list rather than Null.
EvalResult aggregate_collect(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows,
                             bool distinct) {
  Value::List out;
  std::uint64_t bytes = 0;
  Status walked = for_each_argument_value(ex, args[0], rows, distinct, is_present, [&](Value v) -> Status {
    if (Status charged = charge_work_units(ex.budget, 1, "collect()"); !charged) return charged;
    // The running size is checked before the value is appended, so a list that grows too large
    // stops the walk instead of being built in full first.
    bytes += estimated_value_bytes(v);
    if (Status held = check_materialised_bytes(ex.budget, bytes, "collect()"); !held) return held;
    out.push_back(std::move(v));
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return Value::list(std::move(out));
}

// Reads only the first argument, so percentile calls can pass both of theirs. The numbers keep row
// order, and callers that need them sorted do it themselves.
Outcome<std::vector<double>> collect_numeric_values(const CypherExecutor& ex, std::span<const Expression> args,
                                                    GroupRows rows, bool distinct) {
  std::vector<double> numbers;
  numbers.reserve(rows.size());
  Status walked = for_each_argument_value(ex, args[0], rows, distinct, is_aggregate_number, [&](Value v) -> Status {
    numbers.push_back(aggregate_number(v));
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return numbers;
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
