#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_pairs.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/parallel/worker_team.hpp"
#include "support/temp_dir.hpp"

// A batch of records whose two id columns each find one node is answered from the records as read, without
// rows; one that the indexes cannot answer exactly is handed back for the road of rows.
namespace tessel::graph::languages::cypher::statement {
namespace {

namespace fs = std::filesystem;

struct PairCase {
  std::string name;
  std::string statement;
  std::string setup;
  std::string calls;
  // The pairs found, in record order; none when the batch must take the road of rows.
  std::optional<std::vector<IdPair>> pairs;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvIdPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(LoadCsvIdPairs, AreTheNodesOfBothColumns) {
  const PairCase& c = GetParam();
  tessel::testing::TempDir dir;
  std::ofstream(dir.path() / "calls.csv", std::ios::binary) << c.calls;
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // Nodes are numbered in creation order: f0 .. f9 are 0 .. 9.
  ASSERT_TRUE(write::execute_mut(graph, "UNWIND range(0, 9) AS i CREATE (:Function {id: 'f' + toString(i)})",
                                 ExecuteOptions{}).has_value());
  if (!c.setup.empty()) {
    ASSERT_TRUE(write::execute_mut(graph, c.setup, ExecuteOptions{}).has_value());
  }
  const ExecuteOptions options;
  const auto planned = plan_statement(graph, "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r " + c.statement, options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const auto& clauses = planned->plan->steps;
  const executor::CypherExecutor ex = statement_executor(graph, planned->params, options);
  const auto& source = *clauses.front().kept_load_csv();
  const auto match = id_match_shape(source, std::span<const PlanStep>(clauses).subspan(1), ex);
  ASSERT_TRUE(match.has_value());
  const auto shape = id_pair_shape(source, *match);
  ASSERT_TRUE(shape.has_value());

  const auto access = executor::LoadCsvAccess::within(fs::canonical(dir.path()).string());
  auto file = executor::open_load_csv_source("calls.csv", access);
  ASSERT_TRUE(file.has_value()) << file.error();
  auto reader = executor::load_csv_open(source, std::move(*file), executor::LoadCsvSettings{}.limits);
  ASSERT_TRUE(reader.has_value()) << reader.error();
  executor::LoadCsvRecords records;
  ASSERT_TRUE(executor::load_csv_next_records(*reader, 1000, records).has_value());
  for (const unsigned helpers : {0u, 3u}) {
    SCOPED_TRACE(helpers);
    parallel::WorkerTeam team(helpers);
    // Indexes that cannot answer the batch hand every batch back.
    const auto indexes = id_pair_indexes(ex, *shape, team);
    const IdPairLookup matched =
        indexes ? match_pairs_by_id(ex, *shape, *indexes, records, *reader, team) : IdPairLookup();
    if (!c.pairs) {
      EXPECT_FALSE(matched.has_value()) << "the batch was answered without rows";
      continue;
    }
    ASSERT_TRUE(matched.has_value()) << "the batch was handed back";
    ASSERT_TRUE(matched->has_value()) << matched->error();
    EXPECT_EQ(**matched, *c.pairs);
  }
}

// 300 records: f(i % 10) -> f((3 i) % 10), every seventh naming a function that does not exist, every
// eleventh with an empty target and every thirteenth cut short before it.
std::string many_calls() {
  std::string text = "src,dst\n";
  for (int i = 0; i < 300; ++i) {
    const std::string src = i % 7 == 0 ? "g" + std::to_string(i) : "f" + std::to_string(i % 10);
    text += i % 13 == 0 ? src + "\n" : src + "," + (i % 11 == 0 ? "" : "f" + std::to_string((3 * i) % 10)) + "\n";
  }
  return text;
}
std::vector<IdPair> many_pairs() {
  std::vector<IdPair> pairs;
  for (int i = 0; i < 300; ++i)
    if (i % 7 != 0 && i % 11 != 0 && i % 13 != 0)
      pairs.push_back({static_cast<executor::NodeIndex>(i % 10), static_cast<executor::NodeIndex>((3 * i) % 10)});
  return pairs;
}

// One node of id 'f1' in each of `types` types T0, T1, ...
std::string one_id_in_many_types(int types) {
  std::string text = "CREATE ";
  for (int t = 0; t < types; ++t) text += (t == 0 ? "" : ", ") + std::string("(:T") + std::to_string(t) + " {id: 'f1'})";
  return text;
}

// Files, classes and modules beside the functions, 10 of each after f0 .. f9: file i is node 10 + i, class i
// is 20 + i, module i is 30 + i.
const std::string kOtherTypes =
    "UNWIND range(0, 9) AS i CREATE (:File {id: 'file' + toString(i)}) WITH count(*) AS done "
    "UNWIND range(0, 9) AS i CREATE (:Class {id: 'class' + toString(i)}) WITH count(*) AS done "
    "UNWIND range(0, 9) AS i CREATE (:Module {id: 'module' + toString(i)})";

// 400 records whose ends are of every type in turn, in parts on the team, every ninth naming no node.
std::string mixed_calls() {
  const std::vector<std::string> prefixes = {"f", "file", "class", "module"};
  std::string text = "src,dst\n";
  for (int i = 0; i < 400; ++i) {
    const std::string src = i % 9 == 0 ? "none" + std::to_string(i) : prefixes[i % 4] + std::to_string(i % 10);
    text += src + "," + prefixes[(i / 4) % 4] + std::to_string((3 * i) % 10) + "\n";
  }
  return text;
}
std::vector<IdPair> mixed_pairs() {
  std::vector<IdPair> pairs;
  for (int i = 0; i < 400; ++i)
    if (i % 9 != 0)
      pairs.push_back({static_cast<executor::NodeIndex>(10 * (i % 4) + i % 10),
                       static_cast<executor::NodeIndex>(10 * ((i / 4) % 4) + (3 * i) % 10)});
  return pairs;
}

const std::string kLabelled = "MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) CREATE (a)-[:R]->(b)";
const std::string kUnlabelled = "MATCH (a {id: r.src}), (b {id: r.dst}) CREATE (a)-[:R]->(b)";

INSTANTIATE_TEST_SUITE_P(
    Batches, LoadCsvIdPairs,
    ::testing::Values(
        PairCase{"Labelled", kLabelled, "", "src,dst\nf1,f2\nf3,nope\nf2,f1\nf1,f2\n,f4\nf5\n",
                 std::vector<IdPair>{{1, 2}, {2, 1}, {1, 2}}},
        PairCase{"UnlabelledAcrossTypes", kUnlabelled, "CREATE (:Module {id: 'm1'})", "dst,src\nf2,m1\nf9,f8\n",
                 std::vector<IdPair>{{10, 2}, {8, 9}}},
        PairCase{"InParts", kLabelled, "", many_calls(), many_pairs()},
        PairCase{"AColumnTheHeaderLacks", "MATCH (a:Function {id: r.src}), (b:Function {id: r.to}) CREATE (a)-[:R]->(b)",
                 "", "src,dst\nf1,f2\n", std::vector<IdPair>{}},
        // The last of repeated header names is the one the record's map keeps.
        PairCase{"ARepeatedHeaderName", kLabelled, "", "src,dst,dst\nf1,f2,f3\n", std::vector<IdPair>{{1, 3}}},
        PairCase{"AnIdTwoTypesHold", kUnlabelled, "CREATE (:Module {id: 'f2'})", "src,dst\nf1,f3\nf1,f2\n",
                 std::nullopt},
        PairCase{"UnlabelledEndsOfFourTypesInParts", kUnlabelled, kOtherTypes, mixed_calls(), mixed_pairs()},
        // Reached in the last record of the last part only.
        PairCase{"AnIdTwoTypesHoldLate", kUnlabelled,
                 kOtherTypes + " WITH count(*) AS done CREATE (:Tag {id: 'late'}), (:Module {id: 'late'})",
                 mixed_calls() + "late,f4\n", std::nullopt},
        // Every one of 256 types holds the id: the count of types holding it must not wrap around to none.
        PairCase{"AnIdEveryOneOf256TypesHolds", kUnlabelled, one_id_in_many_types(255), "src,dst\nf2,f3\nf2,f1\n",
                 std::nullopt},
        PairCase{"AListText", kLabelled, "", "src,dst\nf1,f2\n\"[\"\"f3\"\"]\",f4\n", std::nullopt},
        PairCase{"AnIndexOfOtherKinds", kLabelled, "CREATE (:Function {id: 42})", "src,dst\nf1,f2\n", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
