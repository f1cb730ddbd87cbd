#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/storage_conversion.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/mapped_graph.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/mapped_mode_graph.hpp"

namespace tessel::graph::dir_graph {
namespace {

using storage::BackendKind;
using storage::StorageMode;

// The code graph with an index, a removed node and a removed relationship, so that vacant slots, the index
// and column-backed nodes all have to come through a conversion.
DirGraph conversion_graph() {
  DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  for (const char* text : {"CREATE INDEX FOR (f:Function) ON (f.lines)", "MATCH (f:Function {name: 'lonely'}) DELETE f",
                           "MATCH (:Function {name: 'left'})-[r:CALLS]->() DELETE r",
                           "CREATE (:Note {text: 'row form', n: 1})"}) {
    const auto done = languages::cypher::write::execute_mut(graph, text, {});
    if (!done) throw std::runtime_error(done.error().message());
  }
  return graph;
}

// Everything the graph holds, and every node and relationship under its own index.
std::vector<std::string> listing(const DirGraph& graph) {
  std::vector<std::string> rows = tessel::testing::whole_graph_listing(graph);
  for (const char* text : {"MATCH (n) RETURN id(n), labels(n), n.id, properties(n) ORDER BY id(n)",
                           "MATCH (a)-[r]->(b) RETURN id(r), id(a), type(r), properties(r), id(b) ORDER BY id(r)"}) {
    for (std::string& row : tessel::testing::statement_rows(graph, text)) rows.push_back(std::move(row));
  }
  return rows;
}

TEST(StorageConversion, MemoryToMappedAndBackKeepsEveryIndexRecordAndStore) {
  DirGraph graph = conversion_graph();
  const std::vector<std::string> before = listing(graph);
  const auto stores = storage::storage_column_stores(graph_backend(graph));
  ASSERT_FALSE(stores.empty());
  ASSERT_TRUE(convert_storage_mode(graph, StorageMode::Mapped).has_value());
  EXPECT_EQ(graph_backend(graph).kind(), BackendKind::Mapped);
  EXPECT_EQ(listing(graph), before);
  // The stores are carried over as the same shared stores.
  for (const auto& [type, store] : stores) EXPECT_EQ(storage::storage_column_store(graph_backend(graph), type), store);
  ASSERT_TRUE(convert_storage_mode(graph, StorageMode::Default).has_value());
  EXPECT_EQ(graph_backend(graph).kind(), BackendKind::Memory);
  EXPECT_EQ(listing(graph), before);
  // Writes after the round trip land where they land in a graph never converted.
  DirGraph unconverted = conversion_graph();
  for (DirGraph* target : {&graph, &unconverted}) {
    ASSERT_TRUE(languages::cypher::write::execute_mut(*target, "CREATE (:Function {id: 'fn:new', name: 'new'})", {}));
  }
  EXPECT_EQ(listing(graph), listing(unconverted));
}

// A container whose storage another container shares converts a copy of the slots: the other keeps its graph,
// both ways.
TEST(StorageConversion, SlotsSharedWithAnotherContainerAreCopiedNotTaken) {
  DirGraph graph = conversion_graph();
  const std::vector<std::string> before = listing(graph);
  const DirGraph in_memory = graph;
  ASSERT_TRUE(convert_storage_mode(graph, StorageMode::Mapped).has_value());
  const DirGraph mapped = graph;
  ASSERT_TRUE(convert_storage_mode(graph, StorageMode::Default).has_value());
  EXPECT_EQ(graph_backend(in_memory).kind(), BackendKind::Memory);
  EXPECT_EQ(graph_backend(mapped).kind(), BackendKind::Mapped);
  for (const DirGraph* kept : std::initializer_list<const DirGraph*>{&in_memory, &mapped, &graph}) {
    EXPECT_EQ(listing(*kept), before);
  }
}

// The user's road both ways: saved from memory, opened mapped, saved again and opened in memory.
TEST(StorageConversion, AFileOpenedMappedAndSavedOpensInMemoryWithEverything) {
  const DirGraph graph = conversion_graph();
  tessel::testing::MappedModeGraph mapped = tessel::testing::mapped_mode_graph(graph);
  ASSERT_EQ(graph_backend(*mapped.graph).kind(), BackendKind::Mapped);
  EXPECT_EQ(listing(*mapped.graph), listing(graph));
  tessel::testing::TempDir dir;
  const auto again = tessel::testing::open_graph_file(tessel::testing::saved_graph_file(*mapped.graph, dir),
                                                      StorageMode::Default);
  EXPECT_EQ(graph_backend(*again).kind(), BackendKind::Memory);
  EXPECT_EQ(listing(*again), listing(graph));
}

struct RefusalCase {
  const char* name;
  const char* start;  // "memory", "mapped", "disk", "recording memory" or "recording mapped"
  StorageMode requested;
  const char* refusal;  // null: the conversion succeeds
  BackendKind kind_after;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kFromDisk =
    "': the directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.tsl` file "
    "rather than a disk-graph directory, or export the data and rebuild it in the mode you want.";
constexpr const char* kToDisk =
    "' graph cannot be converted to disk mode in place: a disk graph is a directory, not a file, and nothing "
    "converts one into the other. Create the directory graph directly (storage mode 'disk' on a new directory) "
    "and load the data into it.";
constexpr const char* kLogged =
    "' on a graph with write-ahead logging already attached. Open the graph in the mode you want, then enable "
    "durability.";

class StorageConversionRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal leaves the graph as it was; the checks run in their order, so a disk graph asked for memory gets
// the disk message and a recorded graph asked for disk the to-disk one.
TEST_P(StorageConversionRefusal, RefusesInOrderAndLeavesTheGraphAlone) {
  const RefusalCase& c = GetParam();
  const std::string start = c.start;
  std::optional<tessel::testing::DiskModeGraph> disk;
  std::unique_ptr<DirGraph> owned;
  DirGraph* graph = nullptr;
  if (start == "disk") {
    disk = tessel::testing::disk_mode_graph(conversion_graph());
    graph = disk->graph.get();
  } else {
    owned = std::make_unique<DirGraph>(conversion_graph());
    graph = owned.get();
    if (start.ends_with("mapped")) {
      ASSERT_TRUE(convert_storage_mode(*graph, StorageMode::Mapped).has_value());
    }
    if (start.starts_with("recording")) {
      ASSERT_TRUE(cdc::cdc_enable(*graph, std::nullopt, cdc::CdcEnrichment::Off).has_value());
      ASSERT_NE(graph_backend(*graph).recording(), nullptr);
    }
  }
  const std::vector<std::string> before = listing(*graph);
  const auto converted = convert_storage_mode(*graph, c.requested);
  if (c.refusal != nullptr) {
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error(), c.refusal);
  } else {
    EXPECT_TRUE(converted.has_value()) << converted.error();
  }
  EXPECT_EQ(graph_backend(*graph).kind(), c.kind_after);
  EXPECT_EQ(graph_backend(*graph).recording() != nullptr, start.starts_with("recording"));
  EXPECT_EQ(listing(*graph), before);
}

const std::string kDiskToMemory = std::string("this graph is a disk-mode directory, which cannot be converted to 'memory") + kFromDisk;
const std::string kDiskToMapped = std::string("this graph is a disk-mode directory, which cannot be converted to 'mapped") + kFromDisk;
const std::string kMemoryToDisk = std::string("a 'memory") + kToDisk;
const std::string kMappedToDisk = std::string("a 'mapped") + kToDisk;
const std::string kLoggedToMapped = std::string("cannot switch storage mode to 'mapped") + kLogged;
const std::string kLoggedToMemory = std::string("cannot switch storage mode to 'memory") + kLogged;

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageConversionRefusal,
    ::testing::Values(
        RefusalCase{"disk_to_memory", "disk", StorageMode::Default, kDiskToMemory.c_str(), BackendKind::Disk},
        RefusalCase{"disk_to_mapped", "disk", StorageMode::Mapped, kDiskToMapped.c_str(), BackendKind::Disk},
        RefusalCase{"disk_to_disk", "disk", StorageMode::Disk, nullptr, BackendKind::Disk},
        RefusalCase{"memory_to_disk", "memory", StorageMode::Disk, kMemoryToDisk.c_str(), BackendKind::Memory},
        RefusalCase{"mapped_to_disk", "mapped", StorageMode::Disk, kMappedToDisk.c_str(), BackendKind::Mapped},
        RefusalCase{"mapped_to_mapped", "mapped", StorageMode::Mapped, nullptr, BackendKind::Mapped},
        RefusalCase{"recording_to_disk", "recording memory", StorageMode::Disk, kMemoryToDisk.c_str(), BackendKind::Memory},
        RefusalCase{"recording_to_mapped", "recording memory", StorageMode::Mapped, kLoggedToMapped.c_str(),
                    BackendKind::Memory},
        RefusalCase{"recording_stays_memory", "recording memory", StorageMode::Default, nullptr, BackendKind::Memory},
        RefusalCase{"recording_mapped_to_memory", "recording mapped", StorageMode::Default, kLoggedToMemory.c_str(),
                    BackendKind::Mapped},
        RefusalCase{"recording_stays_mapped", "recording mapped", StorageMode::Mapped, nullptr, BackendKind::Mapped}),
    [](const auto& info) { return std::string(info.param.name); });

// A graph whose storage another container shares becomes a fork at its next write; asked for memory it stays
// one, asked for mapped storage it is flattened first, and the other holder keeps its own graph.
TEST(StorageConversion, AForkStaysAForkInMemoryAndIsFlattenedWhenMapped) {
  auto original = std::make_shared<DirGraph>(conversion_graph());
  const std::vector<std::string> before = listing(*original);
  SharedGraph copy = original;
  DirGraph& writer = make_mut(copy);
  ASSERT_EQ(graph_backend(writer).kind(), BackendKind::Forked);
  // A relationship added through the fork lives in its overlay alone.
  const NodeIndex main = languages::cypher::statement::testing::node_of(writer, "Function", "fn:main");
  const NodeIndex pong = languages::cypher::statement::testing::node_of(writer, "Function", "fn:pong");
  storage::storage_add_edge(graph_backend_for_write(writer), main, pong,
                            storage::EdgeRecord{{}, graph_intern(writer, "CALLS")});
  ASSERT_EQ(graph_backend(writer).kind(), BackendKind::Forked);
  const std::vector<std::string> forked = listing(writer);
  ASSERT_NE(forked, before);
  ASSERT_TRUE(convert_storage_mode(writer, StorageMode::Default).has_value());
  EXPECT_EQ(graph_backend(writer).kind(), BackendKind::Forked);
  ASSERT_TRUE(convert_storage_mode(writer, StorageMode::Mapped).has_value());
  EXPECT_EQ(graph_backend(writer).kind(), BackendKind::Mapped);
  EXPECT_EQ(listing(writer), forked);
  EXPECT_EQ(graph_backend(*original).kind(), BackendKind::Memory);
  EXPECT_EQ(listing(*original), before);
}

// A mapped graph shared by two containers is copied whole for the one that writes (never forked); the copy
// shares the column stores, and so their files, until it writes to one.
TEST(StorageConversion, ASharedMappedGraphIsCopiedWholeForItsWriter) {
  tessel::testing::MappedModeGraph mapped = tessel::testing::mapped_mode_graph(conversion_graph());
  const SharedGraph reader = mapped.graph;
  const std::vector<std::string> before = listing(*reader);
  const storage::MappedGraph* shared = graph_backend(*reader).mapped();
  ASSERT_NE(shared, nullptr);
  const storage::InternedKey function = storage::InternedKey::from_name("Function");
  const auto store = storage::storage_column_store(graph_backend(*reader), function);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(store->mapped_base, nullptr) << "the store reads its column file";
  SharedGraph copy = mapped.graph;
  DirGraph& writer = make_mut(copy);
  ASSERT_EQ(graph_backend(writer).kind(), BackendKind::Mapped);
  EXPECT_NE(graph_backend(writer).mapped(), shared);
  EXPECT_EQ(storage::storage_column_store(graph_backend(writer), function), store);
  ASSERT_TRUE(languages::cypher::write::execute_mut(writer, "MATCH (f:Function {name: 'util'}) SET f.lines = 50", {}));
  ASSERT_TRUE(languages::cypher::write::execute_mut(writer, "CREATE (:Function {id: 'fn:new', name: 'new'})", {}));
  EXPECT_EQ(graph_backend(writer).kind(), BackendKind::Mapped);
  EXPECT_EQ(tessel::testing::statement_rows(writer, "MATCH (f:Function {name: 'util'}) RETURN f.lines"),
            std::vector<std::string>{"Int64(50)"});
  EXPECT_EQ(graph_backend(*reader).mapped(), shared);
  EXPECT_EQ(storage::storage_column_store(graph_backend(*reader), function), store);
  EXPECT_EQ(listing(*reader), before);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
