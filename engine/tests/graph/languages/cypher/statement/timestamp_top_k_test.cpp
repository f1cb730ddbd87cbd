#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/scan/cell_time.hpp"
#include "seeded_graph_suite.hpp"

// The node-scan top-k ordered first by a stored timestamp leaves, once its heap is full, every node whose
// timestamp cannot beat the worst kept one before computing its keys. Equal timestamps must still be offered
// (the earlier node stays ahead of a later equal one), nulls are placed by the key's NULLS setting, and a
// column that no longer holds only timestamps turns the shortcut off. The rows must be those of the plain
// ORDER BY.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct EventShape {
  std::uint64_t seed = 0;
  std::size_t events = 0;
  bool mixed_column = false;  // one event holds its time as text: the column is then no timestamp column
};

Value timestamp_at_second(std::int64_t second) {
  const auto at = storage::column_store::timestamp_from_micros(1'700'000'000'000'000 + second * 1'000'000);
  if (!at) throw std::runtime_error("timestamp outside the calendar");
  return Value::timestamp(*at);
}

dir_graph::SharedGraph event_graph(const EventShape& shape) {
  Draw draw(shape.seed);
  std::vector<std::vector<Value>> events;
  for (std::size_t i = 0; i < shape.events; ++i) {
    // Few distinct seconds, so that many events tie; some have no time.
    Value ts = draw.one_in(6) ? Value::null() : timestamp_at_second(static_cast<std::int64_t>(draw.below(25)));
    if (shape.mixed_column && i == shape.events / 2) ts = Value::string("yesterday");
    events.push_back({Value::string("ev:" + std::to_string(i)), Value::string("e" + std::to_string(i % 7)), ts,
                      Value::int64(static_cast<std::int64_t>(draw.below(4)))});
  }
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "ts", "level"}, std::move(events)), "Event",
                                         "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph_handle;
}

// The kind of the column the events' times are stored in: the shortcut reads only a timestamp column.
std::string time_column_kind(const DirGraph& graph) {
  const auto& stores = storage::storage_column_stores(graph_backend(graph));
  const auto it = stores.find(storage::InternedKey::from_name("Event"));
  if (it == stores.end() || it->second->schema == nullptr) return "none";
  const auto slot = it->second->schema->slot_of(storage::InternedKey::from_name("ts").value);
  if (!slot || *slot >= it->second->columns.size() || it->second->columns[*slot] == nullptr) return "none";
  return std::string(it->second->columns[*slot]->kind_name());
}

const std::vector<EventShape> kEventShapes = {{11, 40, false}, {12, 300, false}, {13, 300, true}, {14, 5, false}};

struct TopKCase {
  std::string label;
  std::string text;
};

void PrintTo(const TopKCase& c, std::ostream* out) { *out << c.text; }

class TimestampTopK : public SeededGraphSuite<TopKCase, kEventShapes, event_graph> {};

TEST_P(TimestampTopK, GivesTheRowsOfTheFullSort) {
  const TopKCase& c = GetParam();
  const param::QueryParams params;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kEventShapes[g].seed));
    const DirGraph& graph = *(*graphs_)[g];
    if (kEventShapes[g].mixed_column) ASSERT_NE(time_column_kind(graph), "timestamp");
    else ASSERT_EQ(time_column_kind(graph), "timestamp");
    const Plan fused = plan_of(graph, c.text, false);
    ASSERT_TRUE(fused.steps.size() == 1 && fused.steps.front().as<fused::NodeScanTopK>() != nullptr)
        << render_steps(fused.steps);
    expect_same_rows(run_plan_rows(graph, plan_of(graph, c.text, true), params), run_plan_rows(graph, fused, params),
                     true);
  }
}

// The same graphs saved as disk roots and opened again: the top-k, planned on the disk graph, gives the rows
// of the full sort in memory.
TEST_P(TimestampTopK, OnAReopenedDiskRootGivesTheRowsOfTheFullSortInMemory) {
  const TopKCase& c = GetParam();
  const param::QueryParams params;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kEventShapes[g].seed));
    const DirGraph& memory = *(*graphs_)[g];
    const DirGraph& disk = *reopened_disk_graphs()[g].graph;
    const Plan fused = plan_of(disk, c.text, false);
    ASSERT_TRUE(fused.steps.size() == 1 && fused.steps.front().as<fused::NodeScanTopK>() != nullptr)
        << render_steps(fused.steps);
    expect_same_rows(run_plan_rows(memory, plan_of(memory, c.text, true), params), run_plan_rows(disk, fused, params),
                     true);
  }
}

const std::vector<TopKCase> kTopKCases = {
    {"latest", "MATCH (e:Event) RETURN e.id AS id, e.ts AS ts ORDER BY e.ts DESC LIMIT 3"},
    {"earliest", "MATCH (e:Event) RETURN e.id AS id, e.ts AS ts ORDER BY e.ts LIMIT 4"},
    {"latest by alias with a second key", "MATCH (e:Event) RETURN e.ts AS ts, e.level AS level, e.id AS id ORDER BY ts DESC, level, id LIMIT 5"},
    {"earliest with nulls first", "MATCH (e:Event) RETURN e.id AS id, e.ts AS ts ORDER BY e.ts ASC NULLS FIRST LIMIT 6"},
    {"latest with nulls last", "MATCH (e:Event) RETURN e.id AS id ORDER BY e.ts DESC NULLS LAST, e.id LIMIT 7"},
    {"filtered", "MATCH (e:Event) WHERE e.level > 1 RETURN e.id AS id, e.ts AS ts ORDER BY e.ts DESC LIMIT 3"},
    {"one row", "MATCH (e:Event) RETURN e.id AS id ORDER BY e.ts DESC LIMIT 1"},
    {"more than the nodes", "MATCH (e:Event) RETURN e.id AS id, e.ts AS ts ORDER BY e.ts LIMIT 1000"},
};

INSTANTIATE_TEST_SUITE_P(Statements, TimestampTopK, ::testing::ValuesIn(kTopKCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
