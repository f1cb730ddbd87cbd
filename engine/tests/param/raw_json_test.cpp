/*
 * Checks which number params_from_json_text reports as out of range in a raw JSON text, and when
 * it reports none. A parameterized test runs a table of texts, each with a prefix pattern and the
 * expected path and kind, and a plain test adds two texts that must give nothing. Expected paths
 * leave out the params key but keep array indices, even one the pattern matched with [].
 */
#include <gtest/gtest.h>

#include "param/raw_json.hpp"
#include "support/param_names.hpp"

namespace tessel::param {
namespace {

struct ScanCase {
  const char* name;
  std::vector<std::string> pattern;
  std::string text;
  // Empty when no finding is expected, whether the numbers fit, a repeated key dropped the finding
  // or the text is malformed; the test does not tell these apart.
  std::optional<std::string> path;
  // Integer rows rely on this default, which is compared only when a finding comes back.
  ParamDecodeKind kind = ParamDecodeKind::IntegerOutOfRange;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ScanCase.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class RawJsonScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RawJsonScan, FirstSurvivingFinding) {
  const auto& c = GetParam();
  const auto got = params_from_json_text(c.text, c.pattern);
  // Ends the test on a mismatch, so c.path is never dereferenced while empty.
  ASSERT_EQ(got.has_value(), c.path.has_value()) << c.text;
  if (got) {
    EXPECT_EQ(got->path, *c.path);
    EXPECT_EQ(got->kind, c.kind);
  }
}

const std::vector<std::string> kParams = {"params"};
const auto kFloat = ParamDecodeKind::FloatOutOfRange;
// Too large even for an unsigned 64-bit integer, whose maximum is 18446744073709551615.
const std::string kTwentyNines(20, '9');

std::string nested_arrays(int n) { return std::string(n, '[') + std::string(n, ']'); }

// Integers must fit the signed 64-bit range, and floats must stay below about 1.8e308: 0.5e309 is
// a finding, while 1e-400 and a zero with a huge exponent are not. A repeated key drops the
// findings under its earlier value, so with a, b and a again in one object, both findings of the
// first a go and b is reported. Keys are compared after unescaping. A syntax error after a finding
// leaves no answer.
INSTANTIATE_TEST_SUITE_P(
    Texts, RawJsonScan,
    ::testing::Values(
        ScanCase{"big_int", kParams, R"({"params": {"ids": [1, 2, 9223372036854775808]}})", "$.ids[2]"},
        ScanCase{"int_limits", kParams, R"({"params": {"ids": [9223372036854775807, -9223372036854775808]}})",
                 std::nullopt},
        ScanCase{"float_over", kParams, R"({"params": {"x": 1e400}})", "$.x", kFloat},
        ScanCase{"float_under", kParams, R"({"params": {"x": 1e-400, "y": 1.5, "z": -0.00000e999}})", std::nullopt},
        ScanCase{"outside_prefix", kParams, R"({"other": 1e400, "params": {}})", std::nullopt},
        ScanCase{"index_pattern", {"params", "[]"}, R"({"params": [{"a": )" + kTwentyNines + "}]}", "$[0].a"},
        ScanCase{"odd_key", kParams, R"({"params": {"my key": 1e999}})", "$[\"my key\"]", kFloat},
        ScanCase{"escaped_key", kParams, R"({"params": {"a\u0041\n": 1e999}})", "$[\"aA\\n\"]", kFloat},
        ScanCase{"repeat_last_wins", kParams, R"({"params": {"x": 1e400, "x": 1}})", std::nullopt},
        ScanCase{"repeat_later_bad", kParams, R"({"params": {"x": 1, "x": 1e400}})", "$.x", kFloat},
        ScanCase{"repeat_drops_everything_under_the_earlier_value", kParams,
                 R"({"params": {"a": {"b": 1e999, "c": 99999999999999999999}, "a": 0}})", std::nullopt},
        ScanCase{"repeat_after_escape_decoding", kParams, R"({"params": {"a": 1e999, "\u0061": 5}})", std::nullopt},
        ScanCase{"repeat_keeps_the_later_finding", kParams, R"({"params": {"a": 1e999, "a": 2e999}})", "$.a", kFloat},
        ScanCase{"repeat_keeps_findings_before_and_after", kParams,
                 R"({"params": {"a": [1e999, 99999999999999999999], "b": 1e999, "a": 1}})", "$.b", kFloat},
        ScanCase{"repeat_spares_the_same_key_deeper", kParams, R"({"params": {"a": 1, "x": {"a": 1e999}, "a": 2}})",
                 "$.x.a", kFloat},
        ScanCase{"repeat_spares_another_array_element", kParams,
                 R"({"params": {"l": [{"a": 1e999}, {"a": 2, "a": 3}]}})", "$.l[0].a", kFloat},
        ScanCase{"first_in_order", kParams, R"({"params": {"a": 1e400, "b": )" + kTwentyNines + "}}", "$.a", kFloat},
        ScanCase{"deep_float", kParams, R"({"params": {"a": [[0.5e309]]}})", "$.a[0][0]", kFloat},
        ScanCase{"trailing_comma", kParams, R"({"params": {"x": 1e400,}})", std::nullopt},
        ScanCase{"leading_zero", kParams, R"({"params": {"x": 01, "y": 1e400}})", std::nullopt},
        ScanCase{"bare_point", kParams, R"({"params": {"y": 1e400, "x": 1.}})", std::nullopt},
        ScanCase{"bare_exponent", kParams, R"({"params": {"y": 1e400, "x": 1e}})", std::nullopt},
        ScanCase{"bad_escape", kParams, R"({"params": {"y": 1e400, "x": "\x"}})", std::nullopt},
        ScanCase{"raw_newline", kParams, "{\"params\": {\"y\": 1e400, \"x\": \"a\nb\"}}", std::nullopt},
        ScanCase{"trailing_text", kParams, R"({"params": {"y": 1e400}} x)", std::nullopt},
        ScanCase{"trailing_space", kParams, "{\"params\": {\"y\": 1e400}} \r\n\t", "$.y", kFloat},
        ScanCase{"lone_surrogate_key", kParams, R"({"params": {"\udc00": 1e400}})", std::nullopt},
        ScanCase{"depth_127", {"[]"}, "[" + std::string(126, '[') + "1e400" + std::string(127, ']'),
                 "$[0]" + [] {
                   // The text opens 1 + 126 = 127 arrays, so the path needs 127 indices: the one
                   // written before this lambda and 126 from the loop. The next row opens 128 and
                   // expects nothing, which pins the depth limit.
                   std::string s;
                   for (int i = 0; i < 126; ++i) s += "[0]";
                   return s;
                 }(),
                 kFloat},
        ScanCase{"depth_128", {"[]"}, "[" + std::string(127, '[') + "1e400" + std::string(128, ']'), std::nullopt},
        ScanCase{"huge_depth", kParams, "{\"params\": " + nested_arrays(100000) + "}", std::nullopt}),
    test_support::CaseName{});

TEST(RawJsonScan, WellFormedNestingWithoutFindingsAnswersNothing) {
  EXPECT_FALSE(params_from_json_text(nested_arrays(127), kParams));
  EXPECT_FALSE(params_from_json_text("", kParams));
}

}  // namespace
}  // namespace tessel::param
