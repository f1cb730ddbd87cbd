/*
 * Checks the order ORDER BY puts values in, then checks that a bounded top-k selection keeps the
 * rows a full sort under that order would put first. Both halves rest on compare_sort_keys, whose
 * negative, zero or positive answer says which of two key lists comes first. The top-k tests feed
 * a TopKHeap row by row in input order, then move its entries into top_k_sorted_output with the
 * same specs the heap was built with, and read the input row numbers back from the payloads. Rows
 * with equal keys must come out in input order, so expected lists are exact sequences, not sets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "datatypes/civil_date.hpp"
#include "datatypes/cypher_compare.hpp"
#include "datatypes/value_test_support.hpp"
#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"

namespace tessel::graph::languages::cypher::executor::ordering {
namespace {

using ::testing::ElementsAreArray;

using datatypes::testing::kNaN;

// Each value is sorted as a key list of length one, viewed in place through a span. The sort is
// stable, so values that compare equal keep their input order, and the debug text keeps the kind
// visible: Int64(2) and Float64(2.0) tie in the order but read differently in the result.
std::vector<std::string> sorted_texts(std::vector<Value> values, SortKeySpec spec) {
  std::stable_sort(values.begin(), values.end(), [&](const Value& a, const Value& b) {
    return compare_sort_keys(std::span(&a, 1), std::span(&b, 1), std::span(&spec, 1)) < 0;
  });
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(datatypes::value_debug(v));
  return out;
}

// The first flag of a spec is ascending, the second nulls_last. Turning the direction round
// reverses the numbers, NaN with them, but leaves nulls where the second flag puts them: {false,
// true} gives NaN, 3, -1.5 and still ends with Null.
TEST(CompareSortKeys, NullsFollowTheirPlacementAndNaNIsTheGreatestNumber) {
  const std::vector<Value> values = {Value::int64(3), Value::float64(kNaN), Value::null(), Value::float64(-1.5)};
  EXPECT_THAT(sorted_texts(values, {true, true}),
              ElementsAreArray({"Float64(-1.5)", "Int64(3)", "Float64(NaN)", "Null"}));
  EXPECT_THAT(sorted_texts(values, {false, false}),
              ElementsAreArray({"Null", "Float64(NaN)", "Int64(3)", "Float64(-1.5)"}));
  EXPECT_THAT(sorted_texts(values, {false, true}),
              ElementsAreArray({"Float64(NaN)", "Int64(3)", "Float64(-1.5)", "Null"}));
  EXPECT_THAT(sorted_texts(values, {true, false}),
              ElementsAreArray({"Null", "Float64(-1.5)", "Int64(3)", "Float64(NaN)"}));
}

TEST(CompareSortKeys, MixedKindsAscendingFollowTheCypherOrderOfClasses) {
  datatypes::NodeValue node;
  node.id = 1;
  const std::vector<Value> values = {
      Value::null(), Value::int64(7), Value::boolean(true), Value::string("s"),
      Value::date(*datatypes::date_from_ymd(2024, 1, 1)), Value::list({Value::int64(1)}), Value::node(node),
      Value::map(datatypes::PropMap::from_entries({{"a", Value::int64(1)}}))};
  const auto texts = sorted_texts(values, {true, true});
  // Fatal on purpose: the indexing and the begin() + 2 below would run out of range on a shorter
  // list.
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_TRUE(texts[0].starts_with("Map("));
  EXPECT_TRUE(texts[1].starts_with("Node("));
  EXPECT_THAT(std::vector<std::string>(texts.begin() + 2, texts.end()),
              ElementsAreArray({"List([Int64(1)])", "DateTime(2024-01-01)", "String(\"s\")", "Boolean(true)",
                                "Int64(7)", "Null"}));
}

// Strings compare by byte: "ab" comes before its extension "abc", and "B" (0x42) before "a"
// (0x61), with no case folding. Int64(1) and Float64(1.0) are equal, so a later key or the input
// order decides between them.
TEST(CompareSortKeys, ComparesBytesNumbersAcrossKindsAndPadsShortKeyLists) {
  const SortKeySpec asc{true, true};
  const Value ab = Value::string("ab"), abc = Value::string("abc"), upper = Value::string("B"), lower = Value::string("a");
  EXPECT_TRUE(compare_sort_keys(std::span(&ab, 1), std::span(&abc, 1), std::span(&asc, 1)) < 0);
  EXPECT_TRUE(compare_sort_keys(std::span(&upper, 1), std::span(&lower, 1), std::span(&asc, 1)) < 0);
  const Value one = Value::int64(1), one_float = Value::float64(1.0);
  EXPECT_TRUE(compare_sort_keys(std::span(&one, 1), std::span(&one_float, 1), std::span(&asc, 1)) == 0);
  const std::vector<SortKeySpec> two = {asc, asc};
  const std::vector<Value> longer = {Value::int64(1), Value::int64(0)};
  // The missing second key of the shorter list reads as null, which sorts last.
  EXPECT_TRUE(compare_sort_keys(std::span(&one, 1), longer, two) > 0);
  // With no specs there is no key to compare, so even a number and a string tie.
  EXPECT_TRUE(compare_sort_keys(std::span(&one, 1), std::span(&ab, 1), {}) == 0);
}

// A descending item that states no null placement puts nulls first. A stated placement wins over
// the direction both ways: Last on a descending item, First on an ascending one.
TEST(SortKeySpecs, DefaultNullsFollowTheDirection) {
  OrderItem item{Expression{expr::Literal{}}, false, std::nullopt};
  EXPECT_FALSE(sort_key_spec(item).nulls_last);
  item.nulls = NullsOrder::Last;
  EXPECT_TRUE(sort_key_spec(item).nulls_last);
  item.ascending = true;
  item.nulls = NullsOrder::First;
  EXPECT_FALSE(sort_key_spec(item).nulls_last);
}

// A value from a small pool of kinds, with many ties, numbers of both kinds that are equal (2 and 2.0), large
// integers whose doubles coincide, NaN, -0.0, strings and nulls.
Value random_value(std::mt19937_64& rng) {
  // One draw gives both the kind, from r % 11, and the value, from the bits above the low eight.
  // Remainders 7 to 10 share the default, so integers from -3 to 3 are the commonest; case 2
  // covers the same range as doubles, which makes ties across the two kinds frequent.
  const std::uint64_t r = rng();
  switch (r % 11) {
    case 0: return Value::null();
    case 1: return Value::float64(kNaN);
    case 2: return Value::float64(static_cast<double>(static_cast<std::int64_t>(r >> 8) % 7) - 3.0);
    case 3: return Value::float64(-0.0);
    // Gives 2^53, 2^53 + 1 or 2^53 + 2. As doubles the first two are the same number, so a heap
    // that ranked integers by their doubles alone would tie rows the full comparison tells apart.
    case 4: return Value::int64((std::int64_t{1} << 53) + static_cast<std::int64_t>((r >> 8) % 3));
    case 5: return Value::string(std::string(1, static_cast<char>('a' + (r >> 8) % 3)));
    case 6: return Value::boolean(((r >> 8) & 1) != 0);
    default: return Value::int64(static_cast<std::int64_t>((r >> 8) % 7) - 3);
  }
}

struct TopKSeed {
  std::uint64_t seed;
};
void PrintTo(const TopKSeed& c, std::ostream* os) { *os << c.seed; }

class TopKMatchesFullSort : public ::testing::TestWithParam<TopKSeed> {};

// The full sort is the reference: row numbers sorted stably under the same comparison and cut to
// k. The heap must give the same sequence, ties included.
TEST_P(TopKMatchesFullSort, OnRandomTables) {
  std::mt19937_64 rng(GetParam().seed);
  for (int round = 0; round < 40; ++round) {
    // Tables hold 0 to 299 rows and specs 0 to 3 keys. With no keys all rows tie, and the answer
    // is the first k rows of the input.
    const std::size_t rows = rng() % 300;
    const std::size_t key_count = rng() % 4;
    std::vector<SortKeySpec> specs;
    for (std::size_t i = 0; i < key_count; ++i) specs.push_back({(rng() & 1) != 0, (rng() & 1) != 0});
    std::vector<std::vector<Value>> keys(rows);
    for (auto& row : keys) {
      // Some rows carry fewer keys than there are items: the missing ones read as null.
      const std::size_t present = key_count == 0 ? 0 : key_count - (rng() % 5 == 0 ? 1 : 0);
      for (std::size_t i = 0; i < present; ++i) row.push_back(random_value(rng));
    }
    // Covers a limit of zero, limits that usually cut the table, and one above the row count,
    // where nothing may be dropped.
    const std::uint64_t limits[] = {0, 1, 5, 20, rows + 3};
    const std::uint64_t k = limits[rng() % 5];

    std::vector<std::uint64_t> expected(rows);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return compare_sort_keys(keys[a], keys[b], specs) < 0; });
    // The minimum matters when k is rows + 3: resizing to k itself would append zeros, which read
    // as row 0.
    expected.resize(std::min<std::uint64_t>(k, rows));

    TopKHeap heap(specs, k);
    for (std::uint64_t r = 0; r < rows; ++r) top_k_heap_insert(heap, keys[r], r, r);
    std::vector<std::uint64_t> got;
    for (const TopKEntry& e : top_k_sorted_output(std::move(heap.entries), specs)) got.push_back(e.payload);
    ASSERT_EQ(got, expected) << "round " << round << ", rows " << rows << ", k " << k << ", keys " << key_count;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TopKMatchesFullSort,
                         ::testing::Values(TopKSeed{1}, TopKSeed{2}, TopKSeed{3}, TopKSeed{42}, TopKSeed{2024},
                                           TopKSeed{99991}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

// The 3 fills the heap of one; the 10 sorts before it in descending order and must push it out,
// leaving payload 1.
TEST(TopKHeap, DescendingFirstKeyKeepsTheLargest) {
  TopKHeap heap({{false, false}}, 1);
  const Value three = Value::int64(3), ten = Value::int64(10);
  top_k_heap_insert(heap, std::span(&three, 1), 0, 0);
  top_k_heap_insert(heap, std::span(&ten, 1), 1, 1);
  // Only the entries are moved out of the heap, so its specs can still be passed in the same call.
  const auto out = top_k_sorted_output(std::move(heap.entries), heap.specs);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload, 1u);
}

// The kept rows of a bounded selection, by input position, for small tables whose answer is known by hand.
struct TopKCase {
  // Becomes part of the test's name, so it holds letters and digits without spaces.
  std::string name;
  std::vector<SortKeySpec> specs;
  // One key list per input row, its keys in the order of `specs`.
  std::vector<std::vector<Value>> rows;
  std::uint64_t k;
  // Input row numbers in output order, so a right selection in the wrong order fails too.
  std::vector<std::uint64_t> kept;
};
void PrintTo(const TopKCase& c, std::ostream* os) { *os << c.name; }

class TopKSelection : public ::testing::TestWithParam<TopKCase> {};

TEST_P(TopKSelection, KeepsTheRowsThatSortFirst) {
  const TopKCase& c = GetParam();
  TopKHeap heap(c.specs, c.k);
  for (std::uint64_t r = 0; r < c.rows.size(); ++r) top_k_heap_insert(heap, c.rows[r], r, r);
  std::vector<std::uint64_t> got;
  for (const TopKEntry& e : top_k_sorted_output(std::move(heap.entries), c.specs)) got.push_back(e.payload);
  EXPECT_THAT(got, ElementsAreArray(c.kept));
}

const SortKeySpec kAscNullsLast{true, true};
const SortKeySpec kAscNullsFirst{true, false};
const SortKeySpec kDescNullsLast{false, true};
const SortKeySpec kDescNullsFirst{false, false};

std::vector<std::vector<Value>> one_key_rows(std::vector<Value> values) {
  std::vector<std::vector<Value>> rows;
  for (Value& v : values) rows.push_back({std::move(v)});
  return rows;
}

// In TiesKeepInputOrder the keys are 5, 3, 3, 1 and k is 2: the 1 in row 3 comes first, then row
// 1, the earlier of the two 3s. In SecondKeyBreaksTiesOfTheFirst row 2 wins on its first key 0;
// the others tie on 1, so the descending second key puts "z" (row 1) before "a" (row 0), and row
// 3, whose null sorts last, is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopKSelection,
    ::testing::Values(
        TopKCase{"TiesKeepInputOrder", {kAscNullsLast},
                 one_key_rows({Value::int64(5), Value::int64(3), Value::int64(3), Value::int64(1)}), 2, {3, 1}},
        TopKCase{"LaterEqualKeyNeverDisplacesAKeptOne", {kDescNullsLast},
                 one_key_rows({Value::int64(9), Value::int64(9), Value::int64(9)}), 2, {0, 1}},
        TopKCase{"IntegerAndFloatOfOneValueTie", {kAscNullsLast},
                 one_key_rows({Value::float64(2.0), Value::int64(2), Value::int64(1), Value::float64(2.0)}), 3,
                 {2, 0, 1}},
        TopKCase{"UniqueIdsRankAmongIntegers", {kAscNullsLast},
                 one_key_rows({Value::unique_id(5), Value::int64(3), Value::int64(7), Value::unique_id(3)}), 3,
                 {1, 3, 0}},
        TopKCase{"NullsLastAscending", {kAscNullsLast}, one_key_rows({Value::null(), Value::int64(1), Value::int64(2)}),
                 2, {1, 2}},
        TopKCase{"NullsLastDescending", {kDescNullsLast},
                 one_key_rows({Value::null(), Value::int64(1), Value::int64(2)}), 3, {2, 1, 0}},
        TopKCase{"NullsFirstAscending", {kAscNullsFirst},
                 one_key_rows({Value::int64(1), Value::null(), Value::int64(2)}), 2, {1, 0}},
        TopKCase{"NullsFirstDescending", {kDescNullsFirst},
                 one_key_rows({Value::int64(1), Value::null(), Value::int64(2)}), 2, {1, 2}},
        TopKCase{"NonNumericFirstKeysFallBackToTheComparison", {kDescNullsLast},
                 one_key_rows({Value::string("b"), Value::string("c"), Value::string("a")}), 2, {1, 0}},
        TopKCase{"SecondKeyBreaksTiesOfTheFirst", {kAscNullsLast, kDescNullsLast},
                 {{Value::int64(1), Value::string("a")},
                  {Value::int64(1), Value::string("z")},
                  {Value::int64(0), Value::null()},
                  {Value::int64(1), Value::null()}},
                 3, {2, 1, 0}},
        TopKCase{"LimitZeroKeepsNothing", {kAscNullsLast}, one_key_rows({Value::int64(1)}), 0, {}},
        TopKCase{"LimitAboveTheRowCountKeepsEveryRow", {kAscNullsLast},
                 one_key_rows({Value::int64(2), Value::int64(1)}), 10, {1, 0}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::ordering
