// The evaluator support routines that live beside the parser: the instant error text and the node key listing.
#include <gtest/gtest.h>

#include "graph/languages/cypher/evaluator_support/instant_value_error.hpp"
#include "graph/languages/cypher/evaluator_support/node_property_list.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// The bound word leads the message and the kind stands in parentheses after the value's text,
// which appears as given, so the quotes around 'x' come from the caller. Only this form adds that
// NULL leaves the bound open.
TEST(InstantValueError, BoundFormEndsWithTheNullNote) {
  EXPECT_EQ((InstantValueError{"5", "INTEGER", IntervalBound::From}.message()),
            "the from bound 5 (INTEGER) is not a date, a local datetime, a zoned datetime or an ISO date/datetime "
            "string (NULL leaves it open)");
  EXPECT_EQ((InstantValueError{"'x'", "STRING", IntervalBound::To}.message()),
            "the to bound 'x' (STRING) is not a date, a local datetime, a zoned datetime or an ISO date/datetime "
            "string (NULL leaves it open)");
}

// Without a bound the message starts at the value itself and drops the NULL note, since there is
// no interval end to leave open.
TEST(InstantValueError, PlainFormHasNoBound) {
  EXPECT_EQ((InstantValueError{"true", "BOOLEAN", std::nullopt}.message()),
            "true (BOOLEAN) is not a date, a local datetime, a zoned datetime or an ISO date/datetime string");
}

// Keys are derived from the names alone, with no interner involved, so a test can store a key that
// its interner cannot turn back into a name. Every value is 1, as these tests look at keys only.
storage::NodeRecord record_with(std::initializer_list<std::string_view> names) {
  storage::NodeRecord record;
  storage::PropertyMap map;
  for (const auto name : names) map.emplace(storage::InternedKey::from_name(name), datatypes::Value::int64(1));
  record.properties = std::move(map);
  return record;
}

// All four names are interned, so the three missing ones are left out by name and not for want of
// one. The list is added to, not replaced: "id" goes in and "id", "name" comes out. False means
// that no key lacked a name.
TEST(NodePropertyList, LeavesOutEngineOwnedNames) {
  storage::StringInterner interner;
  for (const auto name : {"git_sha", "name", "title", "updated_at"}) interner.intern(name);
  const auto record = record_with({"git_sha", "name", "title", "updated_at"});
  std::vector<std::string> names{"id"};
  EXPECT_FALSE(node_view_property_list(names, storage::NodeProperties{&record, nullptr, 0}, interner));
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name"}));
}

// "ghost" is in the record but was never interned. The result turns true for it, yet the key that
// does resolve is still listed.
TEST(NodePropertyList, ReportsKeysWithoutAName) {
  storage::StringInterner interner;
  interner.intern("name");
  const auto record = record_with({"name", "ghost"});
  std::vector<std::string> names;
  EXPECT_TRUE(node_view_property_list(names, storage::NodeProperties{&record, nullptr, 0}, interner));
  EXPECT_EQ(names, (std::vector<std::string>{"name"}));
}

TEST(NodePropertyList, EmptyInternerAddsNothing) {
  const storage::StringInterner interner;
  const auto record = record_with({"name"});
  std::vector<std::string> names;
  EXPECT_TRUE(node_view_property_list(names, storage::NodeProperties{&record, nullptr, 0}, interner));
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
