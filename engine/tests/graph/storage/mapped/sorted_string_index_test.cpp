/*
 * Looks up texts in one fixed index and compares the nodes returned, once for equal keys and once
 * for keys that start with the text. Keys and nodes are two parallel lists, so a match is a run of
 * neighbouring keys answered with the nodes at the same positions. The last tests cover an index
 * without keys and one with fewer nodes than keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/storage/mapped/sorted_string_index.hpp"

// Equality and prefix lookups over a sorted string index, in byte order: upper case before lower case,
// bytes above 0x7f after every ASCII byte, a proper prefix before the texts it starts.
namespace tessel::graph::storage::mapped {
namespace {

// Sorted as the index requires; node i + 10 for key i, so that positions and nodes read apart.
const SortedStringIndex kIndex{{"Apple", "app", "apple", "apple", "applet", "b", "\xc3\xa9t\xc3\xa9"},
                               {10, 11, 12, 13, 14, 15, 16}};

// A text with the nodes expected for equality and for the prefix; both lists are in key order.
struct LookupCase {
  std::string label;
  std::string text;
  std::vector<NodeIndex> equal;
  std::vector<NodeIndex> prefixed;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }

class SortedStringIndexLookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SortedStringIndexLookups, AnswerTheRunOfMatchingKeys) {
  const LookupCase& c = GetParam();
  const auto equal = mapped_string_index_lookup(kIndex, c.text);
  ASSERT_TRUE(equal) << equal.error();
  EXPECT_EQ(*equal, c.equal);
  const auto prefixed = mapped_string_index_prefix(kIndex, c.text);
  ASSERT_TRUE(prefixed) << prefixed.error();
  EXPECT_EQ(*prefixed, c.prefixed);
}

// "apple" stands at positions 2 and 3 and so gives nodes 12 and 13; as a prefix it also takes in
// "applet" at position 4, node 14. A text may have no equal key and still be a prefix, as "appl"
// is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortedStringIndexLookups,
    ::testing::Values(LookupCase{"repeated_key", "apple", {12, 13}, {12, 13, 14}},
                      LookupCase{"proper_prefix_of_longer_keys", "app", {11}, {11, 12, 13, 14}},
                      LookupCase{"upper_case_is_another_text", "Apple", {10}, {10}},
                      LookupCase{"lower_case_prefix_misses_upper_case", "appl", {}, {12, 13, 14}},
                      LookupCase{"empty_prefix_answers_every_node", "", {}, {10, 11, 12, 13, 14, 15, 16}},
                      LookupCase{"bytes_above_ascii_sort_last", "\xc3\xa9", {}, {16}},
                      LookupCase{"past_every_key", "zzz", {}, {}},
                      LookupCase{"before_every_key", "A", {}, {10}},
                      LookupCase{"between_keys", "ba", {}, {}}),
    [](const auto& info) { return info.param.label; });

TEST(SortedStringIndex, AnEmptyIndexAnswersNothing) {
  const SortedStringIndex empty;
  EXPECT_EQ(mapped_string_index_lookup(empty, "a"), std::vector<NodeIndex>{});
  // The empty prefix matches every key, and here there are none, so the result is an empty list
  // and not an error.
  EXPECT_EQ(mapped_string_index_prefix(empty, ""), std::vector<NodeIndex>{});
}

TEST(SortedStringIndex, AMatchingKeyWithoutANodeIsAnInternalFault) {
  const SortedStringIndex short_values{{"a", "b", "b"}, {1, 2}};
  EXPECT_EQ(mapped_string_index_lookup(short_values, "a"), std::vector<NodeIndex>{1});
  // "b" matches positions 1 and 2, but only position 1 has a node. The whole lookup fails rather
  // than answering with node 2 alone, while "a" at position 0 is unaffected.
  const auto lookup = mapped_string_index_lookup(short_values, "b");
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error(), "internal error: sorted string index key 2 has no node (2 values for 3 keys)");
  // The empty prefix takes in all three keys and so meets the one without a node.
  EXPECT_FALSE(mapped_string_index_prefix(short_values, ""));
}

}  // namespace
}  // namespace tessel::graph::storage::mapped
