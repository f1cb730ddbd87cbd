#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

// dot, cosine and norm over numeric lists written in the statement. Sums run in element order in double
// precision, so that a result never depends on how the list was stored.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The list an argument gives, or none for Null (the function's result is then Null).
Outcome<std::optional<Value::List>> vector_argument(const ScalarCall& call, std::string_view function,
                                                    std::size_t index) {
  const std::string_view position = index == 0 ? "first" : "second";
  auto value = argument(call, index);
  if (!value) return fail(std::move(value.error()));
  if (value->is_null()) return std::optional<Value::List>{};
  if (value->is(ValueKind::List)) return std::optional<Value::List>{value->as_list()};
  if (value->is(ValueKind::String)) {
    std::string_view text = value->as_string();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
      return std::optional<Value::List>{parse_list_literal_text(Value::string(std::string(text)))};
    return fail(std::string(function) + "(): " + std::string(position) +
                " argument must be a list of numbers, got a string that is not a bracketed list");
  }
  return fail(std::string(function) + "(): " + std::string(position) + " argument must be a list of numbers, got " +
              kind_of(*value));
}

Outcome<double> vector_element(std::string_view function, std::string_view position, const Value::List& list,
                               std::size_t at) {
  const Value& element = list[at];
  if (element.is(ValueKind::Int64)) return static_cast<double>(element.as_int64());
  if (element.is(ValueKind::Float64)) return element.as_float64();
  return fail(std::string(function) + "(): " + std::string(position) + " vector element " + std::to_string(at) +
              " must be a number, got " + kind_of(element));
}

EvalResult norm_body(const ScalarCall& call) {
  if (call.args.size() != 1) return fail("norm() requires 1 argument: norm(a)");
  auto list = vector_argument(call, "norm", 0);
  if (!list) return fail(std::move(list.error()));
  if (!*list) return Value::null();
  double squares = 0;
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    auto x = vector_element("norm", "first", **list, i);
    if (!x) return fail(std::move(x.error()));
    squares += *x * *x;
  }
  return Value::float64(std::sqrt(squares));
}

struct DotAndNorms {
  double dot = 0;
  double first = 0;   // sum of squares of the first vector
  double second = 0;  // and of the second
};

// Both arguments are evaluated before either is looked at, so an error in the second shows even when the
// first is Null. None when either is Null.
Outcome<std::optional<DotAndNorms>> dot_and_norms(const ScalarCall& call, std::string_view function) {
  if (call.args.size() != 2)
    return fail(std::string(function) + "() requires 2 arguments: " + std::string(function) + "(a, b)");
  auto a = vector_argument(call, function, 0);
  if (!a) return fail(std::move(a.error()));
  auto b = vector_argument(call, function, 1);
  if (!b) return fail(std::move(b.error()));
  if (!*a || !*b) return std::optional<DotAndNorms>{};
  const Value::List& first = **a;
  const Value::List& second = **b;
  if (first.size() != second.size())
    return fail(std::string(function) + "(): vectors must have the same length, got " + std::to_string(first.size()) +
                " and " + std::to_string(second.size()));
  DotAndNorms out;
  for (std::size_t i = 0; i < first.size(); ++i) {
    auto x = vector_element(function, "first", first, i);
    if (!x) return fail(std::move(x.error()));
    auto y = vector_element(function, "second", second, i);
    if (!y) return fail(std::move(y.error()));
    out.dot += *x * *y;
    out.first += *x * *x;
    out.second += *y * *y;
  }
  return std::optional<DotAndNorms>{out};
}

EvalResult dot_body(const ScalarCall& call) {
  auto sums = dot_and_norms(call, "dot");
  if (!sums) return fail(std::move(sums.error()));
  if (!*sums) return Value::null();
  return Value::float64((*sums)->dot);
}

// A zero vector has no direction: its cosine with anything is Null, not an error.
EvalResult cosine_body(const ScalarCall& call) {
  auto sums = dot_and_norms(call, "cosine");
  if (!sums) return fail(std::move(sums.error()));
  if (!*sums) return Value::null();
  const double norms = (*sums)->first * (*sums)->second;
  if (norms == 0) return Value::null();
  const double cosine = (*sums)->dot / std::sqrt(norms);
  if (!std::isfinite(cosine)) return Value::null();
  return Value::float64(cosine);
}

constexpr std::array<ScalarFunction, 3> kVectorFunctions{{
    {"cosine", cosine_body},
    {"dot", dot_body},
    {"norm", norm_body},
}};
static_assert(std::ranges::is_sorted(kVectorFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily vector_functions() noexcept { return kVectorFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
