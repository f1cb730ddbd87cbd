#include "parsers/records/extra_properties.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/exact_json.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

using Array = nlohmann::json::array_t;

// Each setter stores its own kind: the readers and the saved columns tell 2 from 2u and a flag from a text,
// and an empty list of texts is still an entry (a Python class without decorators has "decorators": []).
TEST(ExtraProperties, SettersStoreTheirOwnKindsUnderSortedKeys) {
  ExtraProperties extras;
  extras.set_text("t", "v");
  extras.set_count("n", 2);
  extras.set_texts("d", {});
  extras.set_flag("f", false);
  extras.set_texts("l", {"b", "a"});
  EXPECT_THAT(extras, tessel::testing::IsExactJson(ExtraProperties{
                          {"d", Array{}}, {"f", false}, {"l", Array{"b", "a"}}, {"n", std::uint64_t{2}}, {"t", "v"}}));
  EXPECT_EQ(extras.as_json().dump(), R"({"d":[],"f":false,"l":["b","a"],"n":2,"t":"v"})");
}

// Setting a key again replaces its value, whatever kind it held; a copy is a map of its own.
TEST(ExtraProperties, SettingAgainReplacesAndCopiesAreApart) {
  ExtraProperties extras;
  extras.set_flag("k", true);
  extras.set_texts("d", {"x"});
  ExtraProperties copy = extras;
  copy.set_flag("k", false);
  copy.set_text("d", "y");
  EXPECT_TRUE(extra_flag(extras, "k"));
  EXPECT_EQ(extras.at("d"), nlohmann::json(Array{"x"}));
  EXPECT_FALSE(extra_flag(copy, "k"));
  EXPECT_EQ(extra_string(copy, "d"), "y");
  EXPECT_NE(copy, extras);
  copy = extras;
  EXPECT_EQ(copy, extras);
}

// However a map came to hold nothing, it is empty, finds nothing and equals every other empty map.
TEST(ExtraProperties, EveryEmptyMapIsTheSame) {
  ExtraProperties cleared;
  cleared.set_flag("k", true);
  ASSERT_FALSE(cleared.empty());
  cleared.clear();
  ExtraProperties moved_from;
  moved_from.set_flag("k", true);
  const ExtraProperties taker = std::move(moved_from);
  EXPECT_TRUE(extra_flag(taker, "k"));
  for (const ExtraProperties* empty : {&cleared, &moved_from}) {
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(empty->contains("k"));
    EXPECT_EQ(empty->find("k"), nullptr);
    EXPECT_THROW(static_cast<void>(empty->at("k")), std::out_of_range);
    EXPECT_EQ(*empty, ExtraProperties{});
    EXPECT_EQ(empty->as_json(), nlohmann::json::object());
  }
  cleared.set_count("n", 1);
  EXPECT_TRUE(extra_positive_integer(cleared, "n"));
}

struct StringsCase {
  std::string name;
  std::optional<nlohmann::json> value;  // none: nothing under the key
  std::optional<std::vector<std::string>> strings;
};

std::ostream& operator<<(std::ostream& os, const StringsCase& c) { return os << c.name; }

class ExtraStrings : public ::testing::TestWithParam<StringsCase> {};

// Only an array gives a list, and only its string elements count: an empty array is an empty list, not none.
TEST_P(ExtraStrings, ReadTheStringsOfAnArray) {
  const StringsCase& c = GetParam();
  ExtraProperties extras;
  if (c.value) extras.set_json("k", *c.value);
  EXPECT_EQ(extra_strings(extras, "k"), c.strings);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExtraStrings,
    ::testing::Values(StringsCase{"strings", Array{"cdylib", "rlib"}, std::vector<std::string>{"cdylib", "rlib"}},
                      StringsCase{"mixed", Array{"a", std::int64_t{3}, nullptr, "", true, Array{"b"}},
                                  std::vector<std::string>{"a", ""}},
                      StringsCase{"empty array", Array{}, std::vector<std::string>{}},
                      StringsCase{"string", nlohmann::json("cdylib"), std::nullopt},
                      StringsCase{"object", nlohmann::json::object(), std::nullopt},
                      StringsCase{"missing", std::nullopt, std::nullopt}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST(OwnedJson, EmptyIsNullAndCopiesAreDeep) {
  OwnedJson empty;
  EXPECT_TRUE(empty.value().is_null());
  EXPECT_EQ(empty, OwnedJson(nlohmann::json(nullptr)));
  OwnedJson held(nlohmann::json(Array{"x"}));
  OwnedJson copy = held;
  EXPECT_EQ(copy, held);
  copy.mutable_value().push_back("y");
  EXPECT_EQ(held.value(), nlohmann::json(Array{"x"}));
  EXPECT_NE(copy, held);
  copy.reset();
  EXPECT_EQ(copy, empty);
  empty.mutable_value() = 1;
  EXPECT_EQ(empty.value(), nlohmann::json(1));
}

}  // namespace
}  // namespace vantrel::ingest
