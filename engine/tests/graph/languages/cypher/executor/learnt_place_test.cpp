// A name read row after row through one learnt place: the rows of one set need not lay their names out alike,
// and a name may be borrowed from one table, from another or copied. Every row must read what a search by
// name in that row reads.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

// Two tables holding the same names at other addresses, as two plans' name tables do.
const std::vector<std::string>& first_table() {
  static const std::vector<std::string> names = {"a", "b", "c", "caller"};
  return names;
}
const std::vector<std::string>& second_table() {
  static const std::vector<std::string> names = {"a", "b", "c", "caller"};
  return names;
}

enum class Held { First, Second, Copied, FirstLettersOfCaller };

struct Entry {
  Held held;
  std::string name;
  int payload;
};

RowName row_name(const Entry& e) {
  const auto kept = [&](const std::vector<std::string>& table) -> std::string_view {
    for (const std::string& name : table)
      if (name == e.name) return name;
    return {};
  };
  switch (e.held) {
    case Held::First: return RowName::borrowed(kept(first_table()));
    case Held::Second: return RowName::borrowed(kept(second_table()));
    case Held::Copied: return RowName(e.name);
    case Held::FirstLettersOfCaller:  // `name` is the first letters of "caller", borrowed from its text
      return RowName::borrowed(std::string_view(first_table()[3]).substr(0, e.name.size()));
  }
  return RowName();
}

struct PlaceCase {
  std::string label;
  std::string read;
  std::vector<std::vector<Entry>> rows;  // read in turn through one place
  std::vector<std::optional<int>> want;  // one per row: the payload, or none where the row lacks the name
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.label; }

const std::vector<PlaceCase> kCases = {
    {"rows laid out alike", "b",
     {{{Held::First, "a", 1}, {Held::First, "b", 2}}, {{Held::First, "a", 3}, {Held::First, "b", 4}}},
     {2, 4}},
    {"the name held at another slot", "b",
     {{{Held::First, "a", 1}, {Held::First, "b", 2}}, {{Held::First, "b", 3}, {Held::First, "a", 4}},
      {{Held::First, "a", 5}, {Held::First, "b", 6}}},
     {2, 3, 6}},
    {"another borrowed name of the same length at the learnt slot", "b",
     {{{Held::First, "b", 1}}, {{Held::First, "c", 2}}, {{Held::Second, "c", 3}, {Held::First, "b", 4}}},
     {1, std::nullopt, 4}},
    {"the name copied after it was borrowed", "b",
     {{{Held::First, "b", 1}}, {{Held::Copied, "b", 2}}, {{Held::Copied, "a", 3}, {Held::Copied, "b", 4}}},
     {1, 2, 4}},
    {"the name borrowed from another table", "b",
     {{{Held::First, "b", 1}}, {{Held::Second, "b", 2}}, {{Held::First, "c", 3}}, {{Held::First, "b", 4}}},
     {1, 2, std::nullopt, 4}},
    {"a borrowed name that is the first letters of the learnt text", "caller",
     {{{Held::First, "caller", 1}}, {{Held::FirstLettersOfCaller, "call", 2}}, {{Held::FirstLettersOfCaller, "c", 3}}},
     {1, std::nullopt, std::nullopt}},
    {"rows that lack the name between rows that hold it", "b",
     {{{Held::First, "a", 1}, {Held::First, "b", 2}}, {{Held::First, "a", 3}}, {},
      {{Held::First, "a", 4}, {Held::First, "b", 5}}},
     {2, std::nullopt, std::nullopt, 5}},
};

class LearntPlaceRows : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LearntPlaceRows, ReadWhatASearchByNameReads) {
  const PlaceCase& c = GetParam();
  ASSERT_EQ(c.rows.size(), c.want.size());
  std::uint32_t place = UINT32_MAX;
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    NameList<int> list;
    for (const Entry& e : c.rows[r]) list.append_absent(row_name(e), e.payload);
    const int* by_name = list.find(c.read);
    ASSERT_EQ(by_name != nullptr, c.want[r].has_value()) << "row " << r;
    const int* got = find_learning(list, c.read, place);
    if (!c.want[r]) {
      EXPECT_EQ(got, nullptr) << "row " << r;
      continue;
    }
    ASSERT_NE(got, nullptr) << "row " << r;
    EXPECT_EQ(*got, *c.want[r]) << "row " << r;
    EXPECT_EQ(got, by_name) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, LearntPlaceRows, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
