// The writer binds a match by slot at the places it found once for the row the matches extend; what it writes
// must be the row that binding each name in turn makes, whatever that row already holds, for every match written
// after the first and after the writer is aimed at a row laid out otherwise.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../../../cypher_test_support.hpp"
#include "graph/languages/cypher/executor/operators/match/match_row_writer.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

using cypher::testing::case_name;
using cypher::testing::parse_ok;
using executor::EdgeBinding;
using executor::ResultRow;
using pattern::HopRelationship;
using pattern::PatternMatch;
using pattern::VarLengthPath;

// Slots 0 a, 1 r, 2 b, 3 the unnamed list's path (__anon_vlpath_4), 4 c, 5 rs; the last `a` is slot 0 again,
// which a match binds once.
constexpr const char* kPattern = "(a)-[r]->(b)-[*1..2]->(c)<-[rs*1..3]-(a)";

// A match of kPattern, its numbers drawn from `seed`, its bindings in the matcher's order.
PatternMatch match_of(std::uint32_t seed) {
  PatternMatch match;
  match.bindings.emplace_back(0, seed);
  match.bindings.emplace_back(1, HopRelationship{{}, seed, seed + 1, 10 * seed});
  match.bindings.emplace_back(2, seed + 1);
  match.bindings.emplace_back(3, VarLengthPath{{{10 * seed + 1, seed + 2}}, seed + 1, seed + 2});
  match.bindings.emplace_back(4, seed + 2);
  match.bindings.emplace_back(5, VarLengthPath{{{10 * seed + 2, seed + 3}, {10 * seed + 3, seed}}, seed + 2, seed});
  return match;
}

// What binding each of the match's names in turn makes of `row`.
ResultRow bound_by_name(const PatternMatch& match, const MatchNames& names, ResultRow row) {
  for (const auto& [slot, value] : match.bindings) {
    const std::string_view name = names.name_of(slot);
    if (const auto* node = std::get_if<executor::NodeIndex>(&value)) {
      row.bind_node(name, *node);
    } else if (const auto* rel = std::get_if<HopRelationship>(&value)) {
      row.bind_edge(name, EdgeBinding{std::nullopt, rel->from, rel->to, rel->edge});
    } else {
      row.bind_path(name, relationship_list(std::get<VarLengthPath>(value), nullptr));
    }
  }
  return row;
}

struct RowCase {
  std::string label;
  ResultRow row;  // the row the matches extend
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.label; }

ResultRow row_with(std::vector<std::string> nodes, std::vector<std::string> edges = {},
                   std::vector<std::string> paths = {}, std::vector<std::string> values = {}) {
  ResultRow row;
  executor::NodeIndex next = 900;
  for (const std::string& name : nodes) row.bind_node(name, next++);
  for (const std::string& name : edges) row.bind_edge(name, EdgeBinding{std::nullopt, 1, 2, next++});
  for (const std::string& name : paths) row.bind_path(name, executor::PathBinding{{}, 1, 1, 0, true});
  for (const std::string& name : values) row.bind_value(name, datatypes::Value::int64(next++));
  return row;
}

// Forty names before the pattern's `b`: the row's node list keeps a hash index of its names.
ResultRow wide_row() {
  std::vector<std::string> nodes;
  for (int i = 0; i < 40; ++i) nodes.push_back("w" + std::to_string(i));
  nodes.push_back("b");
  return row_with(std::move(nodes));
}

const std::vector<RowCase> kRows = {
    {"an empty row", ResultRow{}},
    {"a row binding other names", row_with({"x", "y"}, {"e"}, {"p"}, {"v"})},
    {"a row binding the pattern's nodes out of its order", row_with({"x", "c", "y", "a"})},
    {"a row binding its relationship and its list", row_with({"b"}, {"q", "r"}, {"p", "rs"})},
    {"a row holding the unnamed list's path name", row_with({}, {}, {"__anon_vlpath_4"})},
    {"a row binding the pattern's relationship alone", row_with({}, {"r"})},
    {"a row whose node list is indexed", wide_row()},
    {"a row holding the pattern's names as values", row_with({}, {}, {}, {"a", "r", "rs"})},
};

// Whether every name `written` holds past those of `aimed` (the names the writer added) is borrowed.
template <typename T>
void expect_added_names_borrowed(const executor::NameList<T>& written, const executor::NameList<T>& aimed,
                                 bool borrowed) {
  for (std::size_t i = aimed.size(); i < written.size(); ++i)
    EXPECT_EQ(written.entries()[i].first.borrowed(), borrowed) << written.entries()[i].first.view();
}

void expect_added_names_borrowed(const ResultRow& written, const ResultRow& aimed, bool borrowed) {
  expect_added_names_borrowed(written.node_bindings, aimed.node_bindings, borrowed);
  expect_added_names_borrowed(written.edge_bindings, aimed.edge_bindings, borrowed);
  expect_added_names_borrowed(written.path_bindings, aimed.path_bindings, borrowed);
}

class MatchRowWriterRows : public ::testing::TestWithParam<RowCase> {};

// With names kept by the plan and with names made for one call: the rows are the same, and they borrow only
// names the plan keeps (the names of a call die with it, before the rows made from them).
TEST_P(MatchRowWriterRows, WriteTheRowsThatBindingByNameMakes) {
  const CypherQuery query = parse_ok(std::string("MATCH ") + kPattern + " RETURN 1");
  const Pattern& pattern = query.clauses[0].as<MatchClause>()->patterns[0];
  const MatchNames names(pattern);
  for (const MatchRowWriter::Names life : {MatchRowWriter::Names::OfTheCall, MatchRowWriter::Names::KeptByThePlan}) {
    SCOPED_TRACE(life == MatchRowWriter::Names::KeptByThePlan ? "names kept by the plan" : "names of the call");
    const bool borrowed = life == MatchRowWriter::Names::KeptByThePlan;
    MatchRowWriter writer(names, life);
    // Aimed at each other row first, so every place the writer keeps is found again for this one.
    for (const RowCase& other : kRows) {
      if (other.label == GetParam().label) continue;
      writer.aim(other.row);
      ResultRow written = other.row;
      writer.write(match_of(1), written, nullptr);
      ASSERT_EQ(written, bound_by_name(match_of(1), names, other.row)) << other.label;
      expect_added_names_borrowed(written, other.row, borrowed);
    }
    const ResultRow& row = GetParam().row;
    writer.aim(row);
    for (const std::uint32_t seed : {3u, 7u, 11u}) {
      ResultRow written = row;
      writer.write(match_of(seed), written, nullptr);
      EXPECT_EQ(written, bound_by_name(match_of(seed), names, row)) << "match " << seed;
      expect_added_names_borrowed(written, row, borrowed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MatchRowWriterRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return case_name(info.param.label); });

// A relationship list whose variable spells the name an unnamed list's path is bound under: the two slots share
// one name in the row, which the second binding overwrites, as binding by name does, on every match, in a row
// that binds nothing as in one that binds other names.
TEST(MatchRowWriter, OverwritesANameTwoSlotsShare) {
  const CypherQuery query = parse_ok("MATCH (a)-[`__anon_vlpath_4`*1..2]->(b)-[*1..2]->(c) RETURN 1");
  const Pattern& pattern = query.clauses[0].as<MatchClause>()->patterns[0];
  const MatchNames names(pattern);
  ASSERT_EQ(names.name_of(1), names.name_of(3));
  MatchRowWriter writer(names, MatchRowWriter::Names::KeptByThePlan);
  for (const ResultRow& row : {ResultRow{}, row_with({"x"})}) {
    writer.aim(row);
    for (const std::uint32_t seed : {2u, 5u}) {
      PatternMatch match;
      match.bindings.emplace_back(0, seed);
      match.bindings.emplace_back(1, VarLengthPath{{{seed, seed + 1}}, seed, seed + 1});
      match.bindings.emplace_back(2, seed + 1);
      match.bindings.emplace_back(3, VarLengthPath{{{seed + 1, seed + 2}, {seed + 2, seed + 3}}, seed + 1, seed + 3});
      match.bindings.emplace_back(4, seed + 3);
      ResultRow written = row;
      writer.write(match, written, nullptr);
      EXPECT_EQ(written, bound_by_name(match, names, row)) << "match " << seed;
      EXPECT_EQ(written.path_bindings.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
