// A disk graph with a record budget drops the records its reads made beyond the budget and answers every
// read and statement as the in-memory graph it was written from.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/engine/code_entity.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/disk_write_differential.hpp"
#include "support/graph_listing.hpp"
#include "support/result_rows_json.hpp"
#include "support/shared_graphs.hpp"
#include "support/sorted_rows.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage {
namespace {

using languages::cypher::statement::ExecuteOptions;

// Records per table the budgeted graph keeps: one node chunk, four edge chunks.
constexpr std::size_t kBudget = 64;

// `functions` functions (40 unless asked), each calling five others with a line number of its own.
dir_graph::SharedGraph calls_graph(int functions = 40) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const std::string n = std::to_string(functions);
  const std::string setup[] = {
      "UNWIND range(0, " + n + " - 1) AS i CREATE (:Function {name: 'f' + toString(i), n: i})",
      "UNWIND range(1, 5) AS k MATCH (a:Function) MATCH (b:Function {n: (a.n * 7 + k) % " + n + "}) "
      "CREATE (a)-[:CALLS {line: a.n * 10 + k}]->(b)",
  };
  for (const std::string& text : setup) {
    auto done = languages::cypher::write::execute_mut(graph, text, ExecuteOptions{});
    if (!done) throw std::runtime_error(done.error().message());
  }
  return graph_handle;
}

// The graph saved into a disk root and opened again, so that no record is made yet, with `budget`.
tessel::testing::DiskModeGraph reopened_with_budget(const dir_graph::DirGraph& memory, std::size_t budget) {
  tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(memory);
  DiskGraph* graph = graph_backend_for_write(*disk.graph).disk_for_write();
  if (graph == nullptr) throw std::runtime_error("not a disk graph");
  graph->record_budget = budget;
  return disk;
}

const DiskGraph& disk_of(const tessel::testing::DiskModeGraph& disk) { return *graph_backend(*disk.graph).disk(); }

using tessel::testing::sorted_rows;

class BudgetedStatements : public ::testing::TestWithParam<const char*> {};

// Each statement reads far more records than the budget: its rows are the in-memory graph's, what the reads
// made is back under the budget once it ends, and no read ran without a guard.
TEST_P(BudgetedStatements, GiveTheInMemoryRowsAndKeepTheBudget) {
  const dir_graph::SharedGraph memory_handle = calls_graph();
  dir_graph::DirGraph& memory = *memory_handle;
  const auto disk = reopened_with_budget(memory, kBudget);
  EXPECT_EQ(sorted_rows(*disk.graph, GetParam()), sorted_rows(memory, GetParam()));
  EXPECT_LE(disk_of(disk).records_held_by_reads(), 2 * kBudget);
  // Asked again, the records dropped are made anew and read the same.
  EXPECT_EQ(sorted_rows(*disk.graph, GetParam()), sorted_rows(memory, GetParam()));
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, BudgetedStatements,
    ::testing::Values("MATCH (a)-[r]->(b) RETURN a.name, r.line, b.name",
                      "MATCH (a)-[r]->(b) RETURN id(a), type(r), properties(r), id(b)",
                      "MATCH (a)-[r:CALLS]->(b)-[s:CALLS]->(c) WHERE s.line % 3 = 0 RETURN a.n, r.line, c.n",
                      "MATCH (a:Function)-[r]->() RETURN a.name, count(r), sum(r.line)",
                      "MATCH (a) RETURN a.name, a.n, labels(a)"));

class BudgetedWholeGraphStatements : public ::testing::TestWithParam<const char*> {};

// A statement that reads every node or every relationship of a graph many times the budget frees what its
// reads dropped while it runs: at no time does the graph hold more than about twice what the budget lets
// each table keep, and the rows are those of the graph in memory.
TEST_P(BudgetedWholeGraphStatements, HoldAboutTwiceTheBudgetWhileTheyRun) {
  const dir_graph::SharedGraph memory_handle = calls_graph(640);
  dir_graph::DirGraph& memory = *memory_handle;
  const std::vector<std::string> want = sorted_rows(memory, GetParam());
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.front().rfind("<error", 0), std::string::npos) << want.front();
  for (const std::size_t budget : {kBudget, 4 * kBudget}) {
    SCOPED_TRACE("record budget " + std::to_string(budget));
    const auto disk = reopened_with_budget(memory, budget);
    EXPECT_EQ(sorted_rows(*disk.graph, GetParam()), want);
    EXPECT_LE(disk_of(disk).arena->most_held(), tessel::testing::twice_what_the_budget_keeps(budget));
    // The reads went past the budget and dropped.
    EXPECT_GT(disk_of(disk).arena->most_held(), 0u);
    EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, BudgetedWholeGraphStatements,
    ::testing::Values("MATCH (f:Function) WHERE f.name STARTS WITH 'f1' RETURN count(*)",
                      "MATCH (f:Function) RETURN f.name ORDER BY f.n DESC LIMIT 3",
                      "MATCH (f:Function) WHERE f.n % 50 = 7 RETURN f.name",
                      "MATCH (a)-[r:CALLS]->(b) WHERE r.line % 7 = 0 RETURN count(*)",
                      "MATCH (a)-[r]->(b) WHERE r.line % 97 = 0 RETURN a.name, b.name",
                      "MATCH (a)-[r]->(b) WHERE r.line < 40 RETURN a.name, r.line, b.name",
                      // Fused counts: grouped by a property, per incoming row, along chains, ranked.
                      "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c)",
                      "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.name, count(g)",
                      "MATCH (a:Function)-[:CALLS]->(b)-[:CALLS]->(c)-[:CALLS]->(d) RETURN d.name, count(*)",
                      "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name, b.n ORDER BY b.n DESC, a.name LIMIT 3",
                      // Grouped as the nodes of one label are scanned, without holding their rows.
                      "MATCH (f:Function) WHERE f.n > 10 RETURN f.name, count(*), sum(f.n)",
                      // Counted by matching the pattern from each node, along both directions of a relationship.
                      "MATCH (f:Function)-[:CALLS]-(g) RETURN f.name, count(*)",
                      "MATCH (a)-[r]-(b) RETURN count(*)"));

// A write under the budget keeps what it changed: the records it wrote are never dropped, and the graph
// reads as the in-memory graph after the same write.
TEST(BudgetedWrites, KeepTheRecordsTheyChanged) {
  const dir_graph::SharedGraph memory_handle = calls_graph();
  dir_graph::DirGraph& memory = *memory_handle;
  const auto disk = reopened_with_budget(memory, kBudget);
  const std::string write = "MATCH (a)-[r]->(b) WHERE r.line % 4 = 0 SET r.line = r.line + 1000, a.seen = true";
  EXPECT_EQ(sorted_rows(*disk.graph, write), sorted_rows(memory, write));
  for (const char* read : {"MATCH (a)-[r]->(b) RETURN a.name, r.line, b.name", "MATCH (a) RETURN a.name, a.seen"}) {
    EXPECT_EQ(sorted_rows(*disk.graph, read), sorted_rows(memory, read)) << read;
  }
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
}

// The edge walk of the storage interface, its guard registered anew at each edge (the walker keeps no
// record it read before): at every step the records held stay under the budget, and the walk lists every
// edge as the in-memory graph does. Without a budget the same walk holds a record for every edge.
TEST(BudgetedWalk, HoldsNoMoreThanTheBudgetAtAnyEdge) {
  const dir_graph::SharedGraph memory_handle = calls_graph();
  const dir_graph::DirGraph& memory = *memory_handle;
  const auto edge_text = [](const EdgeReference& edge) {
    std::string out = std::to_string(edge.source) + "->" + std::to_string(edge.target);
    for (const auto& [key, value] : edge.record->properties) out += " " + datatypes::value_debug(value);
    return out;
  };
  const auto walk = [&](const GraphBackend& backend, std::size_t& most_held) {
    std::vector<std::string> out;
    disk::RecordReadGuard reading = storage_read_guard(backend);
    EdgeReferences all = storage_edge_references(backend);
    while (auto edge = all.next()) {
      out.push_back(edge_text(*edge));
      reading.refresh();
      if (const DiskGraph* graph = backend.disk()) most_held = std::max(most_held, graph->records_held_by_reads());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  std::size_t unused = 0;
  const std::vector<std::string> want = walk(graph_backend(memory), unused);
  ASSERT_EQ(want.size(), 200u);
  for (const std::size_t budget : {kBudget, std::size_t{0}}) {
    const auto disk = reopened_with_budget(memory, budget);
    std::size_t most_held = 0;
    EXPECT_EQ(walk(graph_backend(*disk.graph), most_held), want) << "budget " << budget;
    if (budget != 0) {
      EXPECT_LE(most_held, 2 * budget);
    } else {
      EXPECT_GE(most_held, want.size());
    }
    EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
  }
}

// The calls graph with a removed node (a vacant slot) and declared indexes, which the roads below read back.
dir_graph::SharedGraph indexed_calls_graph(int functions = 40) {
  dir_graph::SharedGraph graph_handle = calls_graph(functions);
  dir_graph::DirGraph& graph = *graph_handle;
  for (const char* text : {"CREATE (:Scratch {n: 1})", "MATCH (s:Scratch) DELETE s",
                           "CREATE INDEX FOR (f:Function) ON (f.name)", "CREATE RANGE INDEX FOR (f:Function) ON (f.n)"}) {
    auto done = languages::cypher::write::execute_mut(graph, text, ExecuteOptions{});
    if (!done) throw std::runtime_error(done.error().message());
  }
  return graph_handle;
}

struct Road {
  const char* name;
  tessel::testing::DiskModeGraph (*make)(const dir_graph::DirGraph& memory);
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class GuardedRoads : public ::testing::TestWithParam<Road> {};

// Each road that reads a disk graph's records outside a statement (making one from a graph in memory, with a
// vacant slot to free; saving it; opening it, which rebuilds schemas and declared indexes from the records)
// reads under a guard, and the graph it leaves answers like the one in memory under a small budget.
TEST_P(GuardedRoads, ReadUnderAGuardAndAnswerAsInMemory) {
  const dir_graph::SharedGraph memory_handle = indexed_calls_graph();
  dir_graph::DirGraph& memory = *memory_handle;
  auto disk = GetParam().make(memory);
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
  graph_backend_for_write(*disk.graph).disk_for_write()->record_budget = kBudget;
  for (const char* read : {"MATCH (a)-[r]->(b) RETURN a.name, r.line, b.name",
                           "MATCH (f:Function) WHERE f.name = 'f7' RETURN f.n",
                           "MATCH (f:Function) WHERE f.n >= 30 RETURN f.name, labels(f)",
                           "MATCH (n) RETURN labels(n), count(*)"}) {
    EXPECT_EQ(sorted_rows(*disk.graph, read), sorted_rows(memory, read)) << read;
  }
  EXPECT_LE(disk_of(disk).records_held_by_reads(), 2 * kBudget);
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, GuardedRoads,
    ::testing::Values(Road{"created", tessel::testing::disk_mode_graph},
                      Road{"saved",
                           [](const dir_graph::DirGraph& memory) {
                             auto disk = tessel::testing::reopened_disk_mode_graph(memory);
                             // A write to the indexed property, as it stands: the save then builds that
                             // index again from the records.
                             (void)sorted_rows(*disk.graph, "MATCH (f:Function) SET f.name = f.name");
                             if (auto saved = io::save_disk_dir_graph(*disk.graph); !saved)
                               throw std::runtime_error(saved.error());
                             return disk;
                           }},
                      Road{"reopened", tessel::testing::reopened_disk_mode_graph}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// Opening a root reads records of its own (the declared indexes are built again from them): given a budget,
// the open keeps to it, and hands over a graph holding about twice what the budget lets each table keep.
// Without one it keeps the default, far above what this graph's records take.
TEST(BudgetedOpen, TheOpenKeepsTheBudgetItIsGiven) {
  const dir_graph::SharedGraph memory_handle = indexed_calls_graph(640);
  const dir_graph::DirGraph& memory = *memory_handle;
  auto saved = tessel::testing::reopened_disk_mode_graph(memory);
  saved.graph.reset();
  const auto root = saved.dir->path() / "graph";
  const auto held_after = [&](std::optional<std::size_t> budget, bool in_mode) {
    auto opened = in_mode ? engine::open_graph_in_mode(root, engine::StorageMode::disk, budget)
                          : engine::open_graph(root, budget);
    if (!opened) throw std::runtime_error(opened.error());
    const DiskGraph& graph = *graph_backend(*(*opened)).disk();
    EXPECT_EQ(graph.record_budget, budget.value_or(DiskGraph::kDefaultRecordBudget));
    EXPECT_EQ(graph.arena->unguarded_reads(), 0u);
    return graph.records_held_by_reads();
  };
  for (const bool in_mode : {false, true}) {
    SCOPED_TRACE(in_mode ? "open_graph_in_mode" : "open_graph");
    EXPECT_GE(held_after(std::nullopt, in_mode), 640u);
    EXPECT_LE(held_after(16, in_mode), tessel::testing::twice_what_the_budget_keeps(16));
  }
}

// The code entity search, which front ends run outside any statement, reads under a guard of its own and
// finds what it finds in memory.
TEST(GuardedLookups, FindACodeEntityAsInMemory) {
  const dir_graph::SharedGraph memory_handle = calls_graph();
  dir_graph::DirGraph& memory = *memory_handle;
  const auto disk = reopened_with_budget(memory, kBudget);
  const auto found = [](const dir_graph::DirGraph& graph, const char* name) -> std::string {
    const auto searched = engine::find_code_entity(graph, name, std::nullopt);
    if (!searched) return "error: " + searched.error();
    const engine::CodeEntityLookup& lookup = *searched;
    if (const auto* entity = std::get_if<engine::CodeEntity>(&lookup))
      return entity->node_type + " " + entity->qualified_name + " " + entity->title;
    if (const auto* many = std::get_if<engine::CodeEntityAmbiguous>(&lookup)) return std::to_string(many->candidates.size());
    return "not found";
  };
  for (const char* name : {"f0", "f39", "f17", "nothing"}) {
    EXPECT_EQ(found(*disk.graph, name), found(memory, name)) << name;
  }
  EXPECT_EQ(found(memory, "f17").substr(0, 9), "Function ");
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
}

// A read with no guard is counted, and from then on the graph drops nothing: the reader may still hold it.
TEST(BudgetedWalk, AReadWithoutAGuardIsCountedAndStopsTheDrops) {
  const dir_graph::SharedGraph memory_handle = calls_graph();
  dir_graph::DirGraph& memory = *memory_handle;
  const auto disk = reopened_with_budget(memory, kBudget);
  const GraphBackend& backend = graph_backend(*disk.graph);
  ASSERT_NE(storage_edge_weight(backend, 0), nullptr);
  EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 1u);
  EXPECT_EQ(sorted_rows(*disk.graph, "MATCH ()-[r]->() RETURN r.line").size(), 200u);
  EXPECT_GE(disk_of(disk).records_held_by_reads(), 200u);
}

// `count` nodes :F {id: 0 ... count - 1}, in memory.
dir_graph::SharedGraph function_nodes(int count) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  auto done = languages::cypher::write::execute_mut(
      graph, "UNWIND range(0, " + std::to_string(count - 1) + ") AS i CREATE (:F {id: i})", ExecuteOptions{});
  if (!done) throw std::runtime_error(done.error().message());
  return graph_handle;
}

// `calls.csv` in `dir`, of `rows` records `a,b,w`: row i calls `callee(i)` with the weight i % 7; and the
// options that let a LOAD CSV read it.
template <class Callee>
ExecuteOptions calls_file(const tessel::testing::TempDir& dir, int rows, const Callee& callee) {
  {
    std::ofstream csv(dir.path() / "calls.csv", std::ios::binary);
    csv << "a,b,w\n";
    for (int i = 0; i < rows; ++i) csv << i << ',' << callee(i) << ',' << i % 7 << '\n';
  }
  ExecuteOptions options;
  options.load_csv.access =
      languages::cypher::executor::LoadCsvAccess::within(std::filesystem::canonical(dir.path()).string());
  return options;
}

// A LOAD CSV that writes batch by batch into a disk graph with a record budget frees, between its batches,
// what the reads of the batches before dropped: at no time does it hold much more than one batch's records
// beside what the budget keeps, its figure against the write ceiling is what it holds (a ceiling that the same
// write into the graph in memory fits, it fits too), and it writes what the graph in memory writes. Each road
// of the batch driver: the relationship from its ends alone, the one with properties from the matched rows,
// and the general clauses after the match.
struct BatchedLoad {
  std::string name;
  std::string clauses;
};
void PrintTo(const BatchedLoad& load, std::ostream* out) { *out << load.name; }

class BudgetedLoadCsv : public ::testing::TestWithParam<BatchedLoad> {};

TEST_P(BudgetedLoadCsv, FreesWhatEachBatchReadAndWritesAsInMemory) {
  // Many times the records of one batch; row i calls i + 1, so each batch reaches nodes none before reached.
  constexpr int kNodes = 40000;
  const dir_graph::SharedGraph memory_handle = function_nodes(kNodes);
  dir_graph::DirGraph& memory = *memory_handle;
  tessel::testing::TempDir dir;
  ExecuteOptions options = calls_file(dir, kNodes - 1, [](int i) { return i + 1; });
  // About twice what the write makes the disk graph hold (some 40 k relationships, their records and
  // adjacency): the write in memory fits it too.
  options.max_write_bytes = std::uint64_t{32} << 20;
  const std::string statement = "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r "
                                "MATCH (a:F {id: toInteger(r.a)}), (b:F {id: toInteger(r.b)}) " + GetParam().clauses;
  // The smallest budget, and one of a chunk of each table.
  std::vector<std::pair<std::size_t, tessel::testing::DiskModeGraph>> disks;
  for (const std::size_t budget : {std::size_t{1}, kBudget}) disks.emplace_back(budget, reopened_with_budget(memory, budget));
  const auto want = languages::cypher::write::execute_mut(memory, statement, options);
  ASSERT_TRUE(want.has_value()) << want.error().message();
  for (const auto& [budget, disk] : disks) {
    SCOPED_TRACE("record budget " + std::to_string(budget));
    // The first batch's lookups build the id index, reading every node once inside that batch, and free
    // those records at its end: what the batches hold is counted once the first has ended (a row charges
    // its relationship, and its property if any).
    ExecuteOptions counted = options;
    disk::RecordArena* arena = disk_of(disk).arena.get();
    counted.write_charge_hook = [arena](std::uint64_t charge) {
      if (charge == 2 * languages::cypher::statement::kLoadCsvBatchRows + 1) arena->reset_most_held();
    };
    const auto got = languages::cypher::write::execute_mut(*disk.graph, statement, counted);
    EXPECT_EQ(tessel::testing::write_outcome(got, false), tessel::testing::write_outcome(want, false));
    // A batch's rows reach about one node record each, in runs of a chunk; the read of the next batch may
    // run beside it.
    EXPECT_LE(disk_of(disk).arena->most_held(),
              tessel::testing::twice_what_the_budget_keeps(budget) +
                  2 * (languages::cypher::statement::kLoadCsvBatchRows + 2 * DiskGraph::kNodeRecordChunk));
    EXPECT_GT(disk_of(disk).arena->most_held(), 0u);
    EXPECT_EQ(tessel::testing::whole_graph_listing(*disk.graph), tessel::testing::whole_graph_listing(memory));
    EXPECT_EQ(disk_of(disk).arena->unguarded_reads(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, BudgetedLoadCsv,
    ::testing::Values(BatchedLoad{"EndsAlone", "CREATE (a)-[:CALLS]->(b)"},
                      BatchedLoad{"WithProperties", "CREATE (a)-[:CALLS {w: toInteger(r.w)}]->(b)"},
                      BatchedLoad{"GeneralClauses", "MERGE (a)-[c:CALLS]->(b) SET c.w = toInteger(r.w)"}),
    [](const ::testing::TestParamInfo<BatchedLoad>& info) { return info.param.name; });

// What a write of relationships into a disk graph makes the process hold is what it is charged against its
// ceiling: the heap's growth, measured apart from the meter (the allocator's own count, taken as it is
// charged), decides where the ceiling falls. A quarter under the growth it is refused with the ceiling's
// text; a quarter over it, accepted. Each node is the source and the target of one relationship, as in a
// load of calls between many functions; each road of the batch driver that makes relationships.
struct RelationshipWrite {
  std::string name;
  std::string statement;
  // What the statement answers when it is accepted: every relationship made (and its property set).
  std::string counters;
};
void PrintTo(const RelationshipWrite& write, std::ostream* out) { *out << write.name; }

class DiskRelationshipCharge : public ::testing::TestWithParam<RelationshipWrite> {};

std::uint64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_P(DiskRelationshipCharge, FallsWithinAQuarterOfTheHeapItGrows) {
#if defined(__SANITIZE_ADDRESS__)
  // The charges are sized to the process's own allocator, its per-block overhead included; the sanitizer's
  // allocator replaces it (and leaves its counts at zero), so there is nothing here to hold them to.
  GTEST_SKIP() << "the heap measured is the process allocator's";
#endif
  constexpr int kNodes = 30000;
  const dir_graph::SharedGraph memory_handle = function_nodes(kNodes);
  const dir_graph::DirGraph& memory = *memory_handle;
  tessel::testing::TempDir dir;
  const ExecuteOptions options = calls_file(dir, kNodes, [](int i) { return (i * 7919 + 1) % kNodes; });
  const std::string statement = "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r "
                                "MATCH (a:F {id: toInteger(r.a)}), (b:F {id: toInteger(r.b)}) " + GetParam().statement;
  const auto run = [&](std::uint64_t ceiling, std::uint64_t* peak) {
    auto disk = tessel::testing::reopened_disk_mode_graph(memory);
    ExecuteOptions counted = options;
    counted.max_write_bytes = ceiling;
    const std::uint64_t before = heap_in_use();
    if (peak != nullptr) {
      // The allocator's count walks its free lists: taken at every 64th charge, a fraction of a batch apart.
      counted.write_charge_hook = [before, peak](std::uint64_t charge) {
        if (charge % 64 != 0) return;
        const std::uint64_t now = heap_in_use();
        *peak = std::max(*peak, now - std::min(before, now));
      };
    }
    return tessel::testing::write_outcome(languages::cypher::write::execute_mut(*disk.graph, statement, counted), false);
  };
  const std::vector<std::string> accepted = {"columns: []", "counters: " + GetParam().counters};
  std::uint64_t grown = 0;
  ASSERT_EQ(run(std::uint64_t{1} << 30, &grown), accepted);
  // Far past what the fixed estimates of its relationships come to: the test measures the storage beside them.
  ASSERT_GT(grown, 2u * kNodes * languages::cypher::write::kRelationshipWriteBytes);
  const std::uint64_t under = grown * 3 / 4;
  EXPECT_EQ(run(under, nullptr),
            std::vector<std::string>{"refused: Cypher execution error: " + languages::cypher::write::write_ceiling_text(under)})
      << "growth " << grown;
  EXPECT_EQ(run(grown * 5 / 4, nullptr), accepted) << "growth " << grown;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DiskRelationshipCharge,
    ::testing::Values(RelationshipWrite{"EndsAlone", "CREATE (a)-[:CALLS]->(b)", "0 30000 0 0 0 0 0 0 0 0"},
                      RelationshipWrite{"GeneralClauses", "MERGE (a)-[c:CALLS]->(b) SET c.seen = true",
                                        "0 30000 30000 0 0 0 0 0 0 0"}),
    [](const ::testing::TestParamInfo<RelationshipWrite>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
