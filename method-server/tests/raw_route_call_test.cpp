/*
 * Table-driven tests pin down two steps that let a call with floats too large for a double still
 * be read. neutralise_numbers scans JSON text and overwrites such floats with a zero padded by
 * blanks, but only below a given path. decode_raw_route_call takes one request line and a route
 * table, and yields a parsed call or nothing. Each suite pairs a case struct with a parameterised
 * fixture, and the shared route table feeds both decoding tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stdio/raw_route_call.hpp"

namespace ferrule::stdio {
namespace {

struct NeutraliseCase {
  // Becomes the suffix of the generated test name, so it must be unique within the table and hold
  // only letters, digits and underscores.
  const char* name;
  std::string text;
  // Keys from the root inwards, where "[]" stands for any array index but not for an object key
  // such as "0". An empty path covers the whole document.
  std::vector<std::string> path;
  // Holds nullopt when the text breaks the JSON grammar or nests too deeply: 127 levels pass, 128
  // do not.
  std::optional<std::string> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
void PrintTo(const NeutraliseCase& c, std::ostream* os) { *os << c.name; }

class NeutraliseNumbers : public ::testing::TestWithParam<NeutraliseCase> {};

TEST_P(NeutraliseNumbers, OverwritesOnlyUnreadableFloatsBelowThePathKeepingEveryOffset) {
  const auto& c = GetParam();
  const auto out = neutralise_numbers(c.text, c.path);
  EXPECT_EQ(out, c.expected);
  if (out) {
    // Also checks the table itself: 1e400 takes five characters, so its replacement must be 0 and
    // four blanks.
    EXPECT_EQ(out->size(), c.text.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeutraliseNumbers,
    ::testing::Values(
        NeutraliseCase{"float_beyond_range_everywhere", R"({"a":1e400,"b":[-2.5E+999]})", {},
                       R"({"a":0    ,"b":[0        ]})"},
        NeutraliseCase{"readable_floats_and_integers_stay", R"({"a":1.5e300,"b":99999999999999999999,"c":-0.0})", {},
                       R"({"a":1.5e300,"b":99999999999999999999,"c":-0.0})"},
        NeutraliseCase{"only_below_the_path", R"({"x":1e400,"p":{"q":[1,1e999]}})", {"p", "q"},
                       R"({"x":1e400,"p":{"q":[1,0    ]}})"},
        NeutraliseCase{"element_marker_matches_any_index", R"({"p":[[1e400],[2e400]]})", {"p", "[]"},
                       R"({"p":[[0    ],[0    ]]})"},
        NeutraliseCase{"a_key_is_no_element", R"({"p":{"0":1e400}})", {"p", "[]"}, R"({"p":{"0":1e400}})"},
        NeutraliseCase{"escaped_key_matches_its_plain_name", R"({"p\u0061":1e400})", {"p\\u0061"},
                       R"({"p\u0061":0    })"},
        NeutraliseCase{"escape_resolved_before_comparing", R"({"a\/b":1e400})", {"a/b"}, R"({"a\/b":0    })"},
        NeutraliseCase{"blanks_around_tokens", " [ 1e400 , 2 ] \r\n", {}, " [ 0     , 2 ] \r\n"},
        NeutraliseCase{"trailing_text_fails", R"({"a":1} x)", {}, std::nullopt},
        NeutraliseCase{"leading_zero_fails", R"([01])", {}, std::nullopt},
        NeutraliseCase{"bare_fraction_point_fails", R"([1.])", {}, std::nullopt},
        NeutraliseCase{"unknown_escape_fails", R"(["\q"])", {}, std::nullopt},
        NeutraliseCase{"control_character_in_string_fails", "[\"a\tb\"]", {}, std::nullopt},
        NeutraliseCase{"unclosed_object_fails", R"({"a":1)", {}, std::nullopt},
        NeutraliseCase{"nesting_of_127_levels_reads", std::string(127, '[') + std::string(127, ']'), {},
                       std::string(127, '[') + std::string(127, ']')},
        NeutraliseCase{"nesting_of_128_levels_fails", std::string(128, '[') + std::string(128, ']'), {},
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Maps a tool name to the path, from the message root, below which floats may be overwritten.
const RawQueryRoutes kRoutes{{"cypher_query", {"params", "arguments", "params"}}, {"tool", {"params", "arguments"}}};

TEST(DecodeRawRouteCall, RebuildsACallOfARawRouteWithItsUnreadableParameterNeutralised) {
  const auto call = decode_raw_route_call(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tool","arguments":{"ids":[1,1e400]}}})",
      kRoutes);
  // Stops the test here on an empty result, which the next lines would otherwise dereference.
  ASSERT_TRUE(call);
  EXPECT_EQ((*call)["params"]["arguments"]["ids"], nlohmann::json::parse("[1,0]"));
  EXPECT_EQ((*call)["id"], 3);
}

struct RefusedCall {
  const char* name;
  const char* line;
};
void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }

class DecodeRawRouteCallRefuses : public ::testing::TestWithParam<RefusedCall> {};

TEST_P(DecodeRawRouteCallRefuses, LeavesTheLineToTheOrdinaryError) {
  EXPECT_FALSE(decode_raw_route_call(GetParam().line, kRoutes));
}

// In the last case the path ends at arguments.params, so timeout_ms, a sibling of that key, keeps
// its 1e400 and the call is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRawRouteCallRefuses,
    ::testing::Values(
        RefusedCall{"not_json", R"({"jsonrpc":"2.0","id":1,)"},
        RefusedCall{"another_method", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"name":"tool","x":1e400}})"},
        RefusedCall{"a_tool_that_is_no_raw_route",
                    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"other","arguments":{"x":1e400}}})"},
        RefusedCall{"params_that_are_no_object", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":[1e400]})"},
        RefusedCall{"an_unreadable_number_outside_the_path",
                    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"cypher_query",)"
                    R"("arguments":{"query":"RETURN 1","timeout_ms":1e400}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrule::stdio
