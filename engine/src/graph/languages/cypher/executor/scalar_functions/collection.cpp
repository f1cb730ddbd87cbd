#include <algorithm>
#include <array>
#include <string>

#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/collection_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Sorted by name, as the table's lookup requires.
constexpr auto kCollectionFunctions = std::to_array<ScalarFunction>({
    {"coalesce", coalesce_body},
    {"head", head_body},
    {"last", last_body},
    {"length", length_body},
    {"range", range_body},
    {"reverse", reverse_body},
    {"size", size_body},
});
static_assert(std::ranges::is_sorted(kCollectionFunctions, {}, &ScalarFunction::name));

// Asked after every other family, so another family may claim these names first.
constexpr auto kTailAndToBoolean = std::to_array<ScalarFunction>({
    {"tail", tail_body},
    {"toboolean", to_boolean_body},
});
static_assert(std::ranges::is_sorted(kTailAndToBoolean, {}, &ScalarFunction::name));

}  // namespace

EvalResult coalesce_body(const ScalarCall& call) {
  // Later arguments stay unevaluated once one is not Null.
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    auto value = argument(call, i);
    if (!value || !value->is_null()) return value;
  }
  return Value::null();
}

EvalResult to_boolean_body(const ScalarCall& call) {
  if (call.args.empty()) return fail(std::string(call.name) + "() requires at least one argument");
  auto value = argument(call, 0);
  if (!value) return value;
  switch (value->kind()) {
    case ValueKind::Null:
    case ValueKind::Boolean: return value;
    case ValueKind::String: {
      // The whole text, in any ASCII case; no white space is trimmed.
      const std::string& text = value->as_string();
      if (tessel::text::ascii_iequals(text, "true")) return Value::boolean(true);
      if (tessel::text::ascii_iequals(text, "false")) return Value::boolean(false);
      return Value::null();
    }
    default:
      return type_error("toBoolean() expects a boolean or a string, got " +
                  std::string(datatypes::value_kind_name(value->kind())));
  }
}

ScalarFunctionFamily collection_functions() noexcept { return kCollectionFunctions; }

ScalarFunctionFamily tail_and_to_boolean_functions() noexcept { return kTailAndToBoolean; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
