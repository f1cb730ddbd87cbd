#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_input.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_rounding.hpp"

// Numeric functions never fail on a scalar's kind: Null and every non-number scalar give Null, so that a numeric
// call over a column of mixed kinds filters rather than aborts the statement. toInteger() and toFloat() refuse
// lists, maps, graph elements and paths, which no column of scalars holds.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using expression::evaluate_expression;
using expression::ScalarCall;
using expression::ScalarFunction;

// The first argument evaluated; the others are ignored, but one must be there.
EvalResult first_argument(const ScalarCall& call) {
  if (call.args.empty()) return fail(std::string(call.name) + "() requires at least one argument");
  return evaluate_expression(call.ex, call.args[0], call.row);
}

// A one-argument function of a double whose result is a Float64, or Null outside the function's domain.
template <double (*F)(double)>
EvalResult float_function(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  const auto x = numeric_input(*v);
  if (!x) return Value::null();
  return Value::float64(F(*x));
}

template <double (*F)(double)>
EvalResult positive_domain(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  const auto x = numeric_input(*v);
  // NaN fails the comparison too, and so gives Null.
  if (!x || !(*x > 0.0)) return Value::null();
  return Value::float64(F(*x));
}

double ceil_of(double x) { return std::ceil(x); }
double floor_of(double x) { return std::floor(x); }
double exp_of(double x) { return std::exp(x); }
double ln_of(double x) { return std::log(x); }
double log10_of(double x) { return std::log10(x); }
double sin_of(double x) { return std::sin(x); }
double cos_of(double x) { return std::cos(x); }
double tan_of(double x) { return std::tan(x); }
double asin_of(double x) { return std::asin(x); }
double acos_of(double x) { return std::acos(x); }
double atan_of(double x) { return std::atan(x); }
double cot_of(double x) { return 1.0 / std::tan(x); }
double haversin_of(double x) { return (1.0 - std::cos(x)) * 0.5; }
double degrees_of(double x) { return x * 57.29577951308232; }
double radians_of(double x) { return x * 0.017453292519943295; }

EvalResult abs_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  if (v->is(ValueKind::Int64)) {
    const std::int64_t i = v->as_int64();
    if (i == std::numeric_limits<std::int64_t>::min()) return fail("Integer overflow in abs()");
    return Value::int64(i < 0 ? -i : i);
  }
  const auto x = numeric_input(*v);
  if (!x) return Value::null();
  return Value::float64(std::fabs(*x));
}

EvalResult sqrt_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  const auto x = numeric_input(*v);
  if (!x || !(*x >= 0.0)) return Value::null();
  return Value::float64(std::sqrt(*x));
}

EvalResult sign_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  const auto x = numeric_input(*v);
  if (!x) return Value::null();
  return Value::int64(*x > 0.0 ? 1 : (*x < 0.0 ? -1 : 0));
}

// The precision argument of round(): integers and floats clamped to the range where rounding can change a
// double; any other kind means 0 places.
std::int64_t rounding_precision(const Value& p) {
  constexpr std::int64_t kLowest = -309;
  constexpr std::int64_t kHighest = 324;
  if (p.is(ValueKind::Int64)) return std::clamp(p.as_int64(), kLowest, kHighest);
  if (p.is(ValueKind::Float64)) {
    const double f = p.as_float64();
    if (std::isnan(f)) return 0;
    return static_cast<std::int64_t>(
        std::trunc(std::clamp(f, static_cast<double>(kLowest), static_cast<double>(kHighest))));
  }
  return 0;
}

EvalResult round_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  const auto x = numeric_input(*v);
  if (!x) return Value::null();
  std::int64_t precision = 0;
  if (call.args.size() >= 2) {
    auto p = evaluate_expression(call.ex, call.args[1], call.row);
    if (!p) return p;
    precision = rounding_precision(*p);
  }
  return Value::float64(round_to_precision(precision, *x));
}

EvalResult pi_body(const ScalarCall&) { return Value::float64(std::numbers::pi); }

// A function of exactly two numbers, Null when either is Null or not a number. Aliases share the usage text of
// the name the catalogue gives (power(2) names pow).
EvalResult two_number_function(const ScalarCall& call, std::string_view usage, double (*f)(double, double)) {
  if (call.args.size() != 2) return fail(std::string(usage));
  auto a = evaluate_expression(call.ex, call.args[0], call.row);
  if (!a) return a;
  auto b = evaluate_expression(call.ex, call.args[1], call.row);
  if (!b) return b;
  const auto x = numeric_input(*a);
  const auto y = numeric_input(*b);
  if (!x || !y) return Value::null();
  return Value::float64(f(*x, *y));
}

EvalResult pow_body(const ScalarCall& call) {
  return two_number_function(call, "pow() requires 2 arguments: base, exponent",
                             [](double base, double exponent) { return std::pow(base, exponent); });
}

// atan2(y, x): the first argument is y.
EvalResult atan2_body(const ScalarCall& call) {
  return two_number_function(call, "atan2() requires 2 arguments: atan2(y, x)",
                             [](double y, double x) { return std::atan2(y, x); });
}

// A list, map, graph element or path is no scalar of a mixed column: converting one to a number is a
// mistake in the statement, reported rather than read as null.
bool is_structure(ValueKind kind) {
  return kind == ValueKind::List || kind == ValueKind::Map || kind == ValueKind::Node || kind == ValueKind::NodeRef ||
         kind == ValueKind::Relationship || kind == ValueKind::Path;
}

EvalResult structure_to_number_error(std::string_view function, const Value& value) {
  return type_error(std::string(function) + "() expects a number, a boolean or a string, got " +
              std::string(datatypes::value_kind_name(value.kind())));
}

EvalResult to_integer_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  if (is_structure(v->kind())) return structure_to_number_error("toInteger", *v);
  return expression::coerce_to_integer(*v);
}

EvalResult to_float_body(const ScalarCall& call) {
  auto v = first_argument(call);
  if (!v) return v;
  if (is_structure(v->kind())) return structure_to_number_error("toFloat", *v);
  return expression::coerce_to_float(*v);
}

constexpr std::array<ScalarFunction, 28> kNumericFunctions{{
    {"abs", abs_body},
    {"acos", float_function<acos_of>},
    {"asin", float_function<asin_of>},
    {"atan", float_function<atan_of>},
    {"atan2", atan2_body},
    {"ceil", float_function<ceil_of>},
    {"ceiling", float_function<ceil_of>},
    {"cos", float_function<cos_of>},
    {"cot", float_function<cot_of>},
    {"degrees", float_function<degrees_of>},
    {"exp", float_function<exp_of>},
    {"floor", float_function<floor_of>},
    {"haversin", float_function<haversin_of>},
    {"ln", positive_domain<ln_of>},
    {"log", positive_domain<ln_of>},
    {"log10", positive_domain<log10_of>},
    {"pi", pi_body},
    {"pow", pow_body},
    {"power", pow_body},
    {"radians", float_function<radians_of>},
    {"round", round_body},
    {"sign", sign_body},
    {"sin", float_function<sin_of>},
    {"sqrt", sqrt_body},
    {"tan", float_function<tan_of>},
    {"tofloat", to_float_body},
    {"toint", to_integer_body},
    {"tointeger", to_integer_body},
}};
static_assert(std::ranges::is_sorted(kNumericFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily numeric_functions() noexcept { return kNumericFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
