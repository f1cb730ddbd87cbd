#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_match.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/parallel/worker_team.hpp"
#include "support/result_rows_json.hpp"
#include "support/temp_dir.hpp"
#include "support/deferred_text.hpp"

// A MATCH of nodes by id after LOAD CSV is answered batch by batch from the id indexes. Each case runs the
// same statements twice, once with batch lookups and once with every record through the general matcher,
// and the two graphs, counters and errors must agree.
namespace tessel::graph::languages::cypher::statement {
namespace {

namespace fs = std::filesystem;
using tessel::testing::rows_json;

// Function nodes f0 .. f<count - 1> named n<i>.
std::string function_rows(int count) {
  std::string text = "id,name\n";
  for (int i = 0; i < count; ++i) text += "f" + std::to_string(i) + ",n" + std::to_string(i) + "\n";
  return text;
}

// Calls i -> (7 i + 3) mod `nodes`; every 97th names a function that does not exist, every 89th has an empty
// source (a null id), every 50th is repeated, and the weight is 1 except where `zero_weight_at` puts a 0.
std::string call_rows(int count, int nodes, int zero_weight_at = -1, const std::string& tail = "") {
  std::string text = "src,dst,w\n";
  for (int i = 0; i < count; ++i) {
    const std::string src = i % 89 == 5 ? "" : "f" + std::to_string(i % nodes);
    const std::string dst = i % 97 == 7 ? "missing" : "f" + std::to_string((7 * i + 3) % nodes);
    const std::string row = src + "," + dst + "," + (i == zero_weight_at ? "0" : "1") + "\n";
    text += row;
    if (i % 50 == 0) text += row;
  }
  return text + tail;
}

struct DifferentialCase {
  std::string name;
  std::vector<std::pair<std::string, tessel::testing::DeferredText>> files;
  // Run in order; each must end the same way on both roads.
  std::vector<std::string> statements;
  std::optional<std::uint64_t> max_work_units;
  std::optional<std::uint64_t> max_write_bytes = std::nullopt;
};
void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.name; }

struct RoadOutcome {
  std::vector<std::string> results;  // per statement: its counters, or its error
  std::string nodes;
  std::string edges;
};

std::string counters_text(const MutationStats& s) {
  return "nodes+" + std::to_string(s.nodes_created) + " rels+" + std::to_string(s.relationships_created) +
         " props+" + std::to_string(s.properties_set);
}

// The three roads of a LOAD CSV ingest: every record through the general matcher and CREATE; the batch
// lookups feeding the general CREATE; the batch lookups feeding the bulk relationship writer.
enum class Road { General, ByIdGeneralWrite, ByIdBulkWrite };

RoadOutcome run_road(const DifferentialCase& c, Road road) {
  tessel::testing::TempDir dir;
  for (const auto& [name, bytes] : c.files) std::ofstream(dir.path() / name, std::ios::binary) << bytes.text();
  ExecuteOptions options;
  options.load_csv.access = executor::LoadCsvAccess::within(fs::canonical(dir.path()).string());
  options.load_csv.match_ends_by_id = road != Road::General;
  options.load_csv.bulk_writes = road == Road::ByIdBulkWrite;
  options.max_work_units = c.max_work_units;
  options.max_write_bytes = c.max_write_bytes;
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  RoadOutcome out;
  for (const std::string& text : c.statements) {
    const auto result = write::execute_mut(graph, text, options);
    if (result) {
      out.results.push_back(counters_text(result->counters));
      continue;
    }
    // Each road reads its own copy of the files; the errors name them alike.
    std::string message = result.error().message();
    const std::string root = fs::canonical(dir.path()).string();
    for (std::size_t at = message.find(root); at != std::string::npos; at = message.find(root))
      message.replace(at, root.size(), "<dir>");
    out.results.push_back("error: " + message);
  }
  ExecuteOptions reads;
  const auto nodes = execute_read(graph, "MATCH (n) RETURN id(n), labels(n), properties(n) ORDER BY id(n)", reads);
  const auto edges = execute_read(
      graph, "MATCH (a)-[r]->(b) RETURN id(r), type(r), a.id, b.id, properties(r) ORDER BY id(r)", reads);
  out.nodes = nodes ? rows_json(*nodes) : "error: " + nodes.error().message();
  out.edges = edges ? rows_json(*edges) : "error: " + edges.error().message();
  return out;
}

class LoadCsvMatchByIdAgrees : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(LoadCsvMatchByIdAgrees, WithTheGeneralMatcher) {
  const DifferentialCase& c = GetParam();
  const RoadOutcome general = run_road(c, Road::General);
  for (const Road road : {Road::ByIdGeneralWrite, Road::ByIdBulkWrite}) {
    SCOPED_TRACE(road == Road::ByIdBulkWrite ? "bulk write" : "general write");
    const RoadOutcome batched = run_road(c, road);
    EXPECT_EQ(batched.results, general.results);
    EXPECT_EQ(batched.nodes, general.nodes);
    EXPECT_EQ(batched.edges, general.edges);
  }
}

const std::string kLoadFunctions = "LOAD CSV WITH HEADERS FROM 'nodes.csv' AS r CREATE (:Function {id: r.id, name: r.name})";
const std::string kLoadCalls =
    "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
    "CREATE (a)-[:CALLS]->(b)";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadCsvMatchByIdAgrees,
    ::testing::Values(
        // Missing ends, null ids, repeated rows and self loops, over three batches.
        DifferentialCase{"CallsAcrossBatches",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(2600, 300); }}},
                         {kLoadFunctions, kLoadCalls}, std::nullopt},
        // A record in the third batch is not UTF-8: nothing of the statement stays.
        DifferentialCase{"ABadRecordInALaterBatch",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(2400, 300, -1, "f1,\xFF,1\n"); }}},
                         {kLoadFunctions, kLoadCalls}, std::nullopt},
        // A relationship property fails to evaluate in the second batch: nothing of the statement stays.
        DifferentialCase{"AWriteFailsInALaterBatch",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(1800, 300, 1500); }}},
                         {kLoadFunctions,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), "
                          "(b:Function {id: r.dst}) CREATE (a)-[:CALLS {w: 10 / toInteger(r.w)}]->(b)"}, std::nullopt},
        // Relationship properties read the row and both ends; the relationship is named and points inwards.
        DifferentialCase{"PropertiesFromTheRowAndTheEnds",
                         {{"nodes.csv", [] { return function_rows(40); }},
                          {"calls.csv", [] { return call_rows(120, 40); }}},
                         {kLoadFunctions,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), "
                          "(b:Function {id: r.dst}) CREATE (a)<-[e:CALLED_BY {via: a.name + '>' + b.name, w: r.w}]-(b)"}, std::nullopt},
        // Ends of two types, one of which holds the ids as dates: a text finds a date it spells.
        DifferentialCase{"EndsOfTwoTypesAndDateIds",
                         {{"nodes.csv", [] { return function_rows(10); }},
                          {"calls.csv", "src,dst,w\n2024-01-02,f1,1\n2024-01-03,f2,1\nf3,f4,1\n2024-01-02,f9,1\n"}},
                         {kLoadFunctions, "CREATE (:Day {id: date('2024-01-02')}), (:Day {id: '2024-01-03'})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (d:Day {id: r.src}), (f:Function {id: r.dst}) "
                          "CREATE (d)-[:ON]->(f)"}, std::nullopt},
        // Two nodes share an id; a type that holds no nodes.
        DifferentialCase{"SharedIdsAndAnEmptyType",
                         {{"nodes.csv", [] { return function_rows(5) + "f1,twin\n"; }},
                          {"calls.csv", "src,dst,w\nf1,f2,1\nf2,f1,1\n"}},
                         {kLoadFunctions, kLoadCalls,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Nothing {id: r.src}), "
                          "(b:Function {id: r.dst}) CREATE (a)-[:CALLS]->(b)"}, std::nullopt},
        // The second batch holds an id in the list-text form, which sends it down the road of rows while the
        // third is looked up beside it; with labels and without.
        DifferentialCase{"ABatchOfRowsAmongLookedUpOnes",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv",
                           [] { return call_rows(1400, 300) + "\"[\"\"f1\"\"]\",f2,1\n" + call_rows(1400, 300).substr(10); }}},
                         {kLoadFunctions, kLoadCalls,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:LINKS]->(b)"},
                         std::nullopt},
        // A MATCH of one node feeding SET, and one end named by a literal id.
        DifferentialCase{"OneEndFeedingSet",
                         {{"nodes.csv", [] { return function_rows(50); }},
                          {"calls.csv", [] { return call_rows(200, 50); }}},
                         {kLoadFunctions,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}) SET a.last = r.dst",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: 'f3'}), "
                          "(b:Function {id: r.dst}) CREATE (a)-[:NOTES]->(b)"}, std::nullopt},
        // Ends without a label, over three batches: every type's id index is asked.
        DifferentialCase{"UnlabelledEndsAcrossBatches",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(2600, 300); }}},
                         {kLoadFunctions, "CREATE (:Module {id: 'm1'}), (:Module {id: 'm2'})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:CALLS]->(b)"}, std::nullopt},
        // Ends without a label whose ids two types share, or that a date of another type spells, in a batch
        // of ids found once: each such record binds every node it finds, in node order.
        DifferentialCase{"UnlabelledEndsWithIdsOfTwoTypes",
                         {{"nodes.csv", [] { return function_rows(10); }},
                          {"calls.csv", "src,dst,w\nf1,f2,1\nf3,f4,1\n2024-01-02,f5,1\nf6,f7,1\nf8,f9,1\n"}},
                         {kLoadFunctions, "CREATE (:Module {id: 'f3'}), (:Day {id: date('2024-01-02')})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:CALLS]->(b)",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b:Function {id: r.dst}) "
                          "CREATE (a)-[:NOTES]->(b)"}, std::nullopt},
        // Ids held as list texts or lists beside plain texts: a text may equal the one-element list it spells,
        // which plain-text lookups alone would not find.
        DifferentialCase{"IdsHeldAsListTexts",
                         {{"nodes.csv", [] { return function_rows(10); }},
                          {"calls.csv", "src,dst,w\nf1,f2,1\nf3,f4,1\n\"[\"\"f5\"\"]\",f6,1\nf7,f8,1\n"}},
                         {kLoadFunctions, "CREATE (:Tag {id: '[\"f3\"]'}), (:Tag {id: ['f7']}), (:Tag {id: 'f5'})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:CALLS]->(b)",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Tag {id: r.src}), (b:Function {id: r.dst}) "
                          "CREATE (a)-[:NOTES]->(b)",
                          kLoadCalls}, std::nullopt},
        // Relationship properties from the row with empty cells (nulls store nothing) and columns the
        // statement never reads, over three batches; one relationship points inwards.
        DifferentialCase{"RowPropertiesWithNullsAndExtraColumns",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] {
                             std::string text = "src,dst,w,note,unused\n";
                             for (int i = 0; i < 2500; ++i)
                               text += "f" + std::to_string(i % 300) + ",f" + std::to_string((3 * i + 1) % 300) + "," +
                                       (i % 7 == 0 ? "" : std::to_string(i % 5)) + "," + (i % 11 == 0 ? "" : "n") +
                                       ",x\n";
                             return text;
                           }()}},
                         {kLoadFunctions,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), "
                          "(b:Function {id: r.dst}) CREATE (a)-[:CALLS {w: toInteger(r.w), note: r.note}]->(b)",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)<-[:CALLED_BY {w: r.w}]-(b)"},
                         std::nullopt},
        // Ends without a label among four types, each end of any of them, written from the records over three
        // batches; then the same with an id a second type takes after the first statement.
        DifferentialCase{"UnlabelledEndsOfFourTypes",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] {
                             const std::vector<std::string> prefixes = {"f", "file", "class", "module"};
                             std::string text = "src,dst\n";
                             for (int i = 0; i < 2600; ++i)
                               text += (i % 23 == 0 ? std::string("none") : prefixes[i % 4]) + std::to_string(i % 40) +
                                       "," + prefixes[(i / 4) % 4] + std::to_string((7 * i) % 40) + "\n";
                             return text;
                           }()}},
                         {kLoadFunctions,
                          "UNWIND range(0, 39) AS i CREATE (:File {id: 'file' + toString(i)}), "
                          "(:Class {id: 'class' + toString(i)}), (:Module {id: 'module' + toString(i)})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:LINKS]->(b)",
                          "CREATE (:Module {id: 'class7'})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:LINKS_AGAIN]->(b)"},
                         std::nullopt},
        // A record in the third batch is not UTF-8, with ends without a label: nothing of the statement stays.
        DifferentialCase{"ABadRecordInALaterBatchWithUnlabelledEnds",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(2400, 300, -1, "f1,\xFF,1\n"); }}},
                         {kLoadFunctions, "CREATE (:Module {id: 'm1'})",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:CALLS]->(b)"},
                         std::nullopt},
        // A relationship property type constraint that a record of the second batch breaks: the statement
        // is refused with the constraint's text and nothing of it stays.
        DifferentialCase{"AConstraintBrokenInALaterBatch",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv",
                           [] { return call_rows(1500, 300) + "f1,f2,heavy\n" + call_rows(400, 300).substr(10); }}},
                         {kLoadFunctions, "CREATE CONSTRAINT FOR ()-[r:CALLS]-() REQUIRE r.w IS :: INTEGER",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), "
                          "(b:Function {id: r.dst}) CREATE (a)-[:CALLS {w: coalesce(toInteger(r.w), r.w)}]->(b)",
                          "MATCH ()-[r:CALLS]->() RETURN count(r)"},
                         std::nullopt},
        // Relationships written from their two ends alone, read as records: short records, a column the
        // header does not name, a self loop, an inward relationship, over three batches in both forms.
        DifferentialCase{"EndsReadFromTheRecords",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] {
                             std::string text = "w,src,dst\n";
                             for (int i = 0; i < 2500; ++i)
                               text += i % 61 == 0 ? "1,f" + std::to_string(i % 300) + "\n"
                                                   : "1,f" + std::to_string(i % 300) + ",f" + std::to_string((5 * i) % 300) + "\n";
                             return text;
                           }()}},
                         {kLoadFunctions, kLoadCalls,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)<-[:CALLED_BY]-(b)",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.source}) "
                          "CREATE (a)-[:CALLS]->(b)",
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
                          "CREATE (a)-[:SELF]->(a)"},
                         std::nullopt},
        // The write ceiling is reached in the third batch of relationships, in both forms: nothing stays.
        DifferentialCase{"ACeilingReachedInALaterBatch",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(2600, 300); }}},
                         {kLoadFunctions, kLoadCalls,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                          "CREATE (a)-[:CALLS]->(b)",
                          "MATCH ()-[r:CALLS]->() RETURN count(r)"},
                         std::nullopt, 112 * 2300},
        // A required property of the relationship type refuses the first relationship written from its ends.
        DifferentialCase{"ARequiredPropertyOfTheType",
                         {{"nodes.csv", [] { return function_rows(300); }},
                          {"calls.csv", [] { return call_rows(1500, 300); }}},
                         {kLoadFunctions, "CREATE CONSTRAINT FOR ()-[r:CALLS]-() REQUIRE r.w IS NOT NULL", kLoadCalls,
                          "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
                          "CREATE (a)-[:OTHER]->(b)"},
                         std::nullopt},
        // Records without headers and a work budget keep to the general matcher; the budget still fails alike.
        DifferentialCase{"ListRecordsAndAWorkBudget",
                         {{"nodes.csv", [] { return function_rows(30); }},
                          {"calls.csv", [] { return call_rows(400, 30); }}},
                         {kLoadFunctions,
                          "LOAD CSV FROM 'calls.csv' AS r MATCH (a:Function {id: r[0]}), (b:Function {id: r[1]}) "
                          "CREATE (a)-[:CALLS]->(b)",
                          kLoadCalls},
                         300}),
    [](const auto& info) { return info.param.name; });

// A batch of records whose ids each find one node is answered from the indexes, not handed to the general
// matcher, in both the labelled and the unlabelled form; the rows bind the nodes the ids name.
class LoadCsvMatchBatch : public ::testing::TestWithParam<std::string> {};

TEST_P(LoadCsvMatchBatch, IsAnsweredFromTheIdIndexes) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  ASSERT_TRUE(write::execute_mut(graph, "UNWIND range(0, 9) AS i CREATE (:Function {id: 'f' + toString(i)})",
                                 ExecuteOptions{}).has_value());
  ASSERT_TRUE(write::execute_mut(graph, "CREATE (:Module {id: 'm1'})", ExecuteOptions{}).has_value());
  const ExecuteOptions options;
  const auto planned =
      plan_statement(graph, "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r " + GetParam(), options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const auto& clauses = planned->plan->steps;
  const executor::CypherExecutor ex = statement_executor(graph, planned->params, options);
  const auto shape = id_match_shape(*clauses.front().as<LoadCsvClause>(), std::span<const PlanStep>(clauses).subspan(1), ex);
  ASSERT_TRUE(shape.has_value());
  executor::ResultSet batch;
  batch.columns = {"r"};
  // The second record names a function that does not exist and drops out.
  for (const auto& [src, dst] : std::vector<std::pair<std::string, std::string>>{{"f1", "f2"}, {"f3", "nope"}, {"m1", "f9"}}) {
    datatypes::PropMap record;
    record.insert("src", Value::string(src));
    record.insert("dst", Value::string(dst));
    executor::ResultRow row;
    row.bind_value("r", Value::map(std::move(record)));
    batch.rows.push_back(std::move(row));
  }
  parallel::WorkerTeam team;
  const auto matched = match_batch_by_id(ex, *shape, batch, team);
  ASSERT_TRUE(matched.has_value()) << "the batch was left to the general matcher";
  ASSERT_TRUE(matched->has_value()) << (*matched).error();
  // Nodes are numbered in creation order: f0 .. f9 are 0 .. 9 and m1 is 10.
  using Ends = std::vector<std::pair<std::optional<executor::NodeIndex>, std::optional<executor::NodeIndex>>>;
  Ends ends;
  for (const executor::ResultRow& row : (**matched).rows) ends.emplace_back(row.node("a"), row.node("b"));
  EXPECT_EQ(ends, (Ends{{1, 2}, {10, 9}}));
}

INSTANTIATE_TEST_SUITE_P(Forms, LoadCsvMatchBatch,
                         ::testing::Values("MATCH (a {id: r.src}), (b:Function {id: r.dst}) CREATE (a)-[:R]->(b)",
                                           "MATCH (a {id: r.src}), (b {id: r.dst}) CREATE (a)-[:R]->(b)"));

// A batch split into parts on helper threads answers as one pass in record order: the same rows, and the
// batch handed over untouched when only a record of its last part needs the general matcher.
TEST(LoadCsvMatchBatchParts, AgreeWithOnePass) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  ASSERT_TRUE(write::execute_mut(graph, "UNWIND range(0, 499) AS i CREATE (:Function {id: 'f' + toString(i)})",
                                 ExecuteOptions{}).has_value());
  // A date id keeps the index from holding plain texts only, so a text that spells a date needs the general
  // matcher.
  ASSERT_TRUE(write::execute_mut(graph, "CREATE (:Function {id: date('2024-01-02')})", ExecuteOptions{}).has_value());
  const ExecuteOptions options;
  const auto planned = plan_statement(
      graph, "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
             "CREATE (a)-[:R]->(b)", options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const auto& clauses = planned->plan->steps;
  const executor::CypherExecutor ex = statement_executor(graph, planned->params, options);
  const auto shape = id_match_shape(*clauses.front().as<LoadCsvClause>(), std::span<const PlanStep>(clauses).subspan(1), ex);
  ASSERT_TRUE(shape.has_value());
  const auto batch_of = [](std::size_t records, std::optional<std::size_t> date_at) {
    executor::ResultSet batch;
    batch.columns = {"r"};
    for (std::size_t i = 0; i < records; ++i) {
      datatypes::PropMap record;
      record.insert("src", Value::string(i % 13 == 0 ? "missing" : "f" + std::to_string(i % 500)));
      record.insert("dst", Value::string(date_at == i ? "2024-01-02" : "f" + std::to_string((7 * i) % 500)));
      executor::ResultRow row;
      row.bind_value("r", Value::map(std::move(record)));
      batch.rows.push_back(std::move(row));
    }
    return batch;
  };
  using Ends = std::vector<std::pair<std::optional<executor::NodeIndex>, std::optional<executor::NodeIndex>>>;
  const auto ends_with = [&](parallel::WorkerTeam& team, std::optional<std::size_t> date_at) -> std::optional<Ends> {
    executor::ResultSet batch = batch_of(1000, date_at);
    const auto matched = match_batch_by_id(ex, *shape, batch, team);
    if (!matched) {
      EXPECT_EQ(batch.rows.size(), 1000u) << "a batch handed over must be untouched";
      return std::nullopt;
    }
    EXPECT_TRUE(matched->has_value());
    Ends ends;
    for (const executor::ResultRow& row : (**matched).rows) ends.emplace_back(row.node("a"), row.node("b"));
    return ends;
  };
  parallel::WorkerTeam alone;
  parallel::WorkerTeam helped(3);
  const auto one_pass = ends_with(alone, std::nullopt);
  ASSERT_TRUE(one_pass.has_value());
  EXPECT_EQ(one_pass->size(), 1000u - 77u);
  EXPECT_EQ(ends_with(helped, std::nullopt), one_pass);
  EXPECT_EQ(ends_with(helped, 990), std::nullopt);
  EXPECT_EQ(ends_with(helped, 3), std::nullopt);
}

struct ShapeCase {
  std::string name;
  std::string statement;
  bool answered_by_id;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvMatchShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LoadCsvMatchShape, IsAnsweredByIdOnlyWhenTheIndexesAnswerItExactly) {
  const ShapeCase& c = GetParam();
  const dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const ExecuteOptions options;
  const auto planned = plan_statement(graph, c.statement, options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const auto& clauses = planned->plan->steps;
  ASSERT_FALSE(clauses.empty());
  const auto* source = clauses.front().as<LoadCsvClause>();
  ASSERT_NE(source, nullptr);
  const executor::CypherExecutor ex = statement_executor(graph, planned->params, options);
  const auto shape = id_match_shape(*source, std::span<const PlanStep>(clauses).subspan(1), ex);
  EXPECT_EQ(shape.has_value(), c.answered_by_id);
}

const std::string kHead = "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r ";

INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvMatchShape,
    ::testing::Values(
        ShapeCase{"TwoEndsById", kHead + "MATCH (a:F {id: r.src}), (b:F {id: r.dst}) CREATE (a)-[:R]->(b)", true},
        ShapeCase{"ALiteralId", kHead + "MATCH (a:F {id: 'x'}), (b:F {id: r.dst}) CREATE (a)-[:R]->(b)", true},
        ShapeCase{"OneEndFeedingSet", kHead + "MATCH (a:F {id: r.src}) SET a.x = r.dst", true},
        ShapeCase{"ListRecords", "LOAD CSV FROM 'c.csv' AS r MATCH (a:F {id: r[0]}) SET a.x = 1", false},
        ShapeCase{"AComputedId", kHead + "MATCH (a:F {id: toLower(r.src)}) SET a.x = 1", false},
        ShapeCase{"AnotherProperty", kHead + "MATCH (a:F {name: r.src}) SET a.x = 1", false},
        ShapeCase{"TwoProperties", kHead + "MATCH (a:F {id: r.src, name: r.dst}) SET a.x = 1", false},
        ShapeCase{"NoLabel", kHead + "MATCH (a {id: r.src}) SET a.x = 1", true},
        ShapeCase{"NoLabelOnOneEnd", kHead + "MATCH (a {id: r.src}), (b:F {id: r.dst}) CREATE (a)-[:R]->(b)", true},
        ShapeCase{"NoLabelAndAnotherProperty", kHead + "MATCH (a {name: r.src}) SET a.x = 1", false},
        ShapeCase{"TwoLabels", kHead + "MATCH (a:F:G {id: r.src}) SET a.x = 1", false},
        ShapeCase{"ARelationshipPattern", kHead + "MATCH (a:F {id: r.src})-[:R]->(b) SET b.x = 1", false},
        ShapeCase{"AWhere", kHead + "MATCH (a:F {id: r.src}) WHERE a.x > 1 SET a.x = 1", false},
        ShapeCase{"OneNameTwice", kHead + "MATCH (a:F {id: r.src}), (a:F {id: r.dst}) SET a.x = 1", false},
        ShapeCase{"TheRecordsName", kHead + "MATCH (r:F {id: 'x'}) SET r.x = 1", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
