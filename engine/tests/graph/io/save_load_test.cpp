#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/column_store/spill_part.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/parallel/thread_start.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;
using testing::graph_picture;
using testing::sample_graph;
using ::testing::HasSubstr;

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) { return tessel::testing::read_file(path); }

// How a loaded graph gets its bytes: read whole (small files) or mapped (from 65,536 bytes on).
struct ModeCase {
  std::string name;
  int padding_nodes;
  bool expect_mapped;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class SaveLoadRoundTrip : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SaveLoadRoundTrip, GraphWithHolesAndEveryValueKindLoadsBackEqual) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  for (int i = 0; i < GetParam().padding_nodes; ++i) {
    testing::add_node(*graph, "Bulk", Value::int64(i), Value::string("bulk " + std::to_string(i)),
                      {{"weight", Value::int64(i * 7)}, {"label", Value::string("label-" + std::to_string(i % 977))}});
  }
  const auto path = dir / "g.tsl";
  ASSERT_TRUE(save_graph_locked(graph, path).has_value());
  EXPECT_EQ(std::filesystem::file_size(path) > kReadWholeFileBytes, GetParam().expect_mapped);

  auto loaded = load_graph_path(path, LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(graph_picture(**loaded), graph_picture(*graph));
  // The holes stay where they were: every slot is live in the loaded graph exactly when it was before.
  const std::size_t slots = graph_backend(*graph).memory_graph()->graph.node_slot_count();
  for (storage::NodeIndex n = 0; n < slots; ++n) {
    EXPECT_EQ(storage::storage_node_record(graph_backend(*(*loaded)), n) == nullptr,
              storage::storage_node_record(graph_backend(*graph), n) == nullptr)
        << "node slot " << n;
  }
  EXPECT_EQ(storage::storage_edge_weight(graph_backend(*(*loaded)), 1), nullptr);
  // Declared indexes are rebuilt and answer lookups.
  auto found = dir_graph::equality_index_lookup(**loaded, "Function", "name", Value::string("name2"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::vector<storage::NodeIndex>(found->begin(), found->end()), (std::vector<storage::NodeIndex>{2}));
  EXPECT_EQ(graph_provenance(**loaded).writer_versions.library_version, "0.20.0");
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveLoadRoundTrip,
                         ::testing::Values(ModeCase{"ReadIntoMemory", 0, false}, ModeCase{"MappedWithLargeColumns", 40'000, true},
                                           // Rows are attached to their nodes in ranges of 65,536 side by side.
                                           ModeCase{"MappedWithRowsOfATypeInSeveralRanges", 140'000, true}),
                         [](const auto& info) { return info.param.name; });

// Both variables a temporary file could be placed by, pointed at one fresh directory for a test's length.
class TemporaryBase {
 public:
  TemporaryBase() {
    for (const char* name : {"TESSEL_TMPDIR", "TMPDIR"}) {
      if (const char* was = std::getenv(name)) saved_.emplace_back(name, was);
      ::setenv(name, dir_.path().c_str(), 1);
    }
  }
  ~TemporaryBase() {
    ::unsetenv("TESSEL_TMPDIR");
    ::unsetenv("TMPDIR");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) found.push_back(entry.path().string());
    return found;
  }

 private:
  tessel::testing::TempDir dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Column parts far above the size that a writer spills (a mapped file of 40,000 rows) are decoded into
// memory: an open, and the queries of the graph it gives, write nothing that a killed process could leave.
TEST(SaveLoad, AnOpenWritesNoFileEvenForLargeColumnParts) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  storage::NodeIndex last = 0;
  for (int i = 0; i < 40'000; ++i) {
    last = testing::add_node(*graph, "Bulk", Value::int64(i), Value::string("bulk " + std::to_string(i)),
                             {{"w", Value::int64(i)}, {"label", Value::string("label-" + std::to_string(i))}});
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const TemporaryBase base;
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // The columns are packed: their largest parts pass the size from which a writer would spill them.
  const auto store = storage::storage_column_store(graph_backend(*(*loaded)), storage::InternedKey::from_name("Bulk"));
  ASSERT_NE(store, nullptr);
  EXPECT_GE(store->heap_bytes(), 2 * storage::column_store::kSpillThresholdBytes);
  EXPECT_EQ(storage::storage_node_property(graph_backend(*(*loaded)), last, storage::InternedKey::from_name("w")),
            std::optional(Value::int64(39'999)));
  EXPECT_EQ(storage::storage_node_property(graph_backend(*(*loaded)), last, storage::InternedKey::from_name("label")),
            std::optional(Value::string("label-39999")));
  EXPECT_THAT(base.entries(), ::testing::IsEmpty());
  loaded->reset();
  EXPECT_THAT(base.entries(), ::testing::IsEmpty());
}

// A loaded node of a type with columns lives in its row: its id and title are read from the store and the
// record holds none of its own, whether the type's columns were written from rows or from maps.
TEST(SaveLoad, LoadedNodesOfATypeWithColumnsHoldNoIdOrTitleOfTheirOwn) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  for (int i = 0; i < 50; ++i) {
    testing::add_node(*graph, "Bulk", Value::int64(1000 + i), Value::string("bulk " + std::to_string(i)),
                      {{"w", Value::int64(i)}});
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  const storage::GraphBackend& backend = graph_backend(*(*loaded));
  std::size_t column_backed = 0;
  for (storage::NodeIndex n = 0; n < 64; ++n) {
    const auto before = storage::storage_node_view(graph_backend(*graph), n);
    const auto after = storage::storage_node_view(backend, n);
    ASSERT_EQ(before.has_value(), after.has_value()) << n;
    if (!after) continue;
    EXPECT_EQ(storage::node_view_id(*after).into_owned(), storage::node_view_id(*before).into_owned()) << n;
    EXPECT_EQ(storage::node_view_title(*after).into_owned(), storage::node_view_title(*before).into_owned()) << n;
    if (after->record->column_row() == nullptr) continue;
    ++column_backed;
    EXPECT_FALSE(after->record->holds_id_or_title()) << n;
    EXPECT_TRUE(after->record->id().is_null()) << n;
  }
  EXPECT_GE(column_backed, 50u);
}

// The column sections are decoded while the topology is: a topology refused after that leaves no file
// behind either.
TEST(SaveLoad, ARefusedTopologyLeavesNoSpilledColumnFiles) {
  tessel::testing::TempDir dir;
  tessel::testing::TempDir base;
  ::setenv("TESSEL_TMPDIR", base.path().c_str(), 1);
  SharedGraph graph = sample_graph();
  for (int i = 0; i < 40'000; ++i) testing::add_node(*graph, "Bulk", Value::int64(i), Value::null(), {{"w", Value::int64(i)}});
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const auto broken = testing::with_section_payload(file_bytes(dir / "g.tsl"), "topology",
                                                    [](SectionBytes& payload) { payload.push_back(0); });
  ASSERT_FALSE(broken.empty());
  tessel::testing::write_file(dir / "broken.tsl", broken);
  auto loaded = load_graph_path(dir / "broken.tsl", LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_THAT(loaded.error().message, HasSubstr("trailing"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base.path())) left.push_back(entry.path().string());
  EXPECT_THAT(left, ::testing::IsEmpty());
  ::unsetenv("TESSEL_TMPDIR");
}

TEST(SaveLoad, EmptyGraphWritesTopologyOnlyWithCoreDataVersionThree) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const auto bytes = file_bytes(dir / "g.tsl");
  const auto header = GraphFileHeader::parse(bytes);
  EXPECT_EQ(header.core_data_version, 3u);
  auto checked = check_head_and_metadata(bytes, "v8");
  ASSERT_TRUE(checked.has_value());
  EXPECT_TRUE(checked->metadata.column_sections.empty());
  EXPECT_EQ(checked->metadata.section_digests.size(), 1u);
  EXPECT_EQ(checked->sections_offset + checked->metadata.topology_compressed_size, bytes.size());
  // The topology payload of an empty graph: no nodes, no holes, directed, no edge slots.
  auto payload = decompress_section(std::span(bytes).subspan(checked->sections_offset));
  ASSERT_TRUE(payload.has_value());
  EXPECT_TRUE(std::ranges::equal(payload->bytes, std::vector<std::uint8_t>{0, 0, 1, 0}));
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*loaded))), 0u);
}

TEST(SaveLoad, MetadataMembersAreWrittenInAscendingOrderWithSizesAndDigests) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const auto bytes = file_bytes(dir / "g.tsl");
  const auto header = GraphFileHeader::parse(bytes);
  const std::string json(bytes.begin() + kHeadBytes, bytes.begin() + kHeadBytes + header.metadata_length - 4);
  EXPECT_TRUE(json.starts_with("{\"auto_vacuum_threshold\":"));
  EXPECT_THAT(json, HasSubstr("\"vector_index_compressed_size\":0}"));
  EXPECT_THAT(json, HasSubstr("\"section_digests\":{\"columns:File\":"));
  EXPECT_THAT(json, ::testing::Not(HasSubstr("\"checkpoint_lsn\"")));
  EXPECT_THAT(json, ::testing::Not(HasSubstr("\"edge_embeddings_compressed_size\"")));
  auto checked = check_head_and_metadata(bytes, "v8");
  ASSERT_TRUE(checked.has_value());
  std::vector<std::string> types;
  for (const auto& s : checked->metadata.column_sections) types.push_back(s.type_name);
  EXPECT_EQ(types, (std::vector<std::string>{"File", "Function", "Zed"}));
  EXPECT_EQ(checked->metadata.column_sections[0].row_count, 2u);  // of the File nodes 1, 3, 5 and 7, 3 and 5 were removed
}

// Readers of the file take edge totals from the record, so a save counts them when nothing asked before:
// the sample keeps two CALLS edges and one SELF loop (the DEFINES edge went with its node).
TEST(SaveLoad, EdgeTypeCountsAreRecordedWithoutAnEarlierCount) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  ASSERT_FALSE(dir_graph::has_edge_type_counts(*graph));
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto checked = check_head_and_metadata(file_bytes(dir / "g.tsl"), "v8");
  ASSERT_TRUE(checked.has_value());
  const dir_graph::EdgeTypeCounts expected{{"CALLS", 2}, {"SELF", 1}};
  EXPECT_EQ(checked->metadata.edge_type_counts, expected);
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*dir_graph::edge_type_counts(**loaded), expected);
}

TEST(SaveLoad, SecondSaveReplacesTheFileAndLeavesNoTemporaryFile) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  testing::add_node(*graph, "File", Value::int64(100), Value::string("late"));
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Beside the file only the writer lock's two companions, which outlive every holder.
  EXPECT_EQ(names, (std::vector<std::string>{"g.tsl", "g.tsl.lock", "g.tsl.lock-owner"}));
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(graph_picture(**loaded), graph_picture(*graph));
}

TEST(SaveLoad, StaleTemporaryFileOrPlantedLinkAtTheTemporaryNameIsReplacedNotFollowed) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  // The counter is process-wide: plant entries for the next few values.
  const std::string victim = (dir / "victim").string();
  { std::ofstream(victim) << "keep"; }
  for (int n = 0; n < 200; ++n) {
    const auto planted = dir / (temp_file_name_for(dir / "g.tsl") + std::to_string(::getpid()) + "." + std::to_string(n));
    std::filesystem::create_symlink(victim, planted);
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "g.tsl"));
  EXPECT_TRUE(load_graph_path(dir / "g.tsl", LoadOptions{}).has_value());
}

// The file at the path carries the permission bits the writer asked for: the temporary sibling that is
// renamed over it is created with them. The umask is cleared so that a creation at 0666 shows as 0666.
struct CreateModeCase {
  std::string name;
  std::optional<unsigned> requested;
  unsigned expected;
};

void PrintTo(const CreateModeCase& c, std::ostream* out) { *out << c.name; }

class SavedFileMode : public ::testing::TestWithParam<CreateModeCase> {};

TEST_P(SavedFileMode, FinalFileHasTheRequestedPermissionsUnderAnEmptyUmask) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  FileWriteOptions options;
  if (GetParam().requested) options.create_mode = *GetParam().requested;
  const mode_t previous = ::umask(0);
  auto saved = save_graph_locked(graph, dir / "g.tsl", options);
  ::umask(previous);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "g.tsl").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, GetParam().expected);
  EXPECT_TRUE(load_graph_path(dir / "g.tsl", LoadOptions{}).has_value());
}

INSTANTIATE_TEST_SUITE_P(Modes, SavedFileMode,
                         ::testing::Values(CreateModeCase{"DefaultIsReadableByAll", std::nullopt, 0666},
                                           CreateModeCase{"OwnerOnlyForHandOff", 0600, 0600},
                                           CreateModeCase{"GroupReadable", 0640, 0640}),
                         [](const auto& info) { return info.param.name; });

TEST(SaveLoad, UnregisteredColumnKeyIsRefusedBeforeAnythingIsWritten) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  prepare_portable_save(graph);
  DirGraph& g = dir_graph::make_mut(graph);
  auto* slot = storage::storage_column_store_mut(graph_backend_for_write(g), storage::InternedKey::from_name("Zed"));
  auto& store = storage::column_store::make_unique_segment(*slot);
  store.schema = std::make_shared<storage::column_store::TypeSchema>(*store.schema);
  store.schema->slot_for(12345);
  auto written = write_graph_file(g, dir / "g.tsl");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message,
            "ColumnStore for type 'Zed' contains unregistered InternedKey 12345; refusing to serialize an unknown "
            "property name");
  EXPECT_FALSE(std::filesystem::exists(dir / "g.tsl"));
}

// The CREATE INDEX road records nothing in the declared key lists itself: the save takes them from the indexes
// the graph holds, so an index declared since the last load is in the file.
TEST(SaveLoad, AnIndexCreatedAfterTheLastLoadIsDeclaredInTheFileAndAnswersAfterTheNextLoad) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  const auto widget = testing::add_node(*graph, "Class", Value::string("c1"), Value::string("Widget"),
                                        {{"name", Value::string("Widget")}});
  testing::add_node(*graph, "Class", Value::string("c2"), Value::string("Gadget"), {{"name", Value::string("Gadget")}});
  ASSERT_TRUE(dir_graph::create_single_property_index(*graph, "Class", "name").has_value());
  ASSERT_TRUE(graph_catalogue(*graph).property_index_keys().empty());
  const auto path = dir / "g.tsl";
  ASSERT_TRUE(save_graph_locked(graph, path).has_value());

  auto loaded = load_graph_path(path, LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_TRUE(dir_graph::has_equality_index(**loaded, "Class", "name"));
  const auto found = dir_graph::equality_index_lookup(**loaded, "Class", "name", Value::string("Widget"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::vector<storage::NodeIndex>(found->begin(), found->end()), (std::vector<storage::NodeIndex>{widget}));
}

TEST(SaveLoad, DeferredIndexRebuildKeepsTheDeclaredKeysAndBuildsOnFirstUse) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  LoadOptions options;
  options.defer_index_rebuild = true;
  auto loaded = load_graph_path(dir / "g.tsl", options);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(dir_graph::graph_index_builds_deferred(**loaded));
  EXPECT_TRUE(dir_graph::graph_property_indices(**loaded).empty());
  dir_graph::leave_deferred_index_state(**loaded);
  EXPECT_FALSE(dir_graph::graph_property_indices(**loaded).empty());
}

// The file's bytes are the same however many threads encode and compress its sections, and the bytes a
// save shows its observer are the file's own, each once and in order: a digest taken while saving is the
// digest of the file on disk.
class SaveThreads : public ::testing::TestWithParam<unsigned> {};

TEST_P(SaveThreads, FileBytesDoNotDependOnThreadsAndAreWhatTheObserverSaw) {
  tessel::testing::TempDir dir;
  SharedGraph one_thread = sample_graph();
  FileWriteOptions single;
  single.threads = 1;
  ASSERT_TRUE(save_graph_locked(one_thread, dir / "single.tsl", single).has_value());

  SharedGraph graph = sample_graph();
  std::vector<std::uint8_t> seen;
  FileWriteOptions options;
  options.threads = GetParam();
  options.on_written = [&seen](std::span<const std::uint8_t> bytes) { seen.insert(seen.end(), bytes.begin(), bytes.end()); };
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl", options).has_value());
  const std::vector<std::uint8_t> on_disk = tessel::testing::read_file(dir / "g.tsl");
  EXPECT_EQ(seen, on_disk);
  EXPECT_EQ(on_disk, tessel::testing::read_file(dir / "single.tsl"));
}

INSTANTIATE_TEST_SUITE_P(Counts, SaveThreads, ::testing::Values(1u, 3u, 8u));

// Saving and loading while the system refuses threads: every stage that works beside another, or on a team,
// runs on the threads it gets, down to the calling thread alone. The file is byte for byte that of an
// unhindered save, and the loaded graph that graph. Large enough that its sections are streamed and its
// columns spilled.
class RefusedThreadsSaveLoad : public ::testing::TestWithParam<unsigned> {};

TEST_P(RefusedThreadsSaveLoad, FileAndGraphAreThoseOfAnUnhinderedRun) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  for (int i = 0; i < 140'000; ++i) {
    testing::add_node(*graph, "Bulk", Value::int64(i), Value::string("bulk " + std::to_string(i)),
                      {{"weight", Value::int64(i * 7)}, {"label", Value::string("label-" + std::to_string(i % 977))}});
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "free.tsl").has_value());
  {
    parallel::ThreadStartRefusal refusal(GetParam());
    ASSERT_TRUE(save_graph_locked(graph, dir / "refused.tsl").has_value());
    auto loaded = load_graph_path(dir / "refused.tsl", LoadOptions{});
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(graph_picture(**loaded), graph_picture(*graph));
  }
  EXPECT_EQ(tessel::testing::read_file(dir / "refused.tsl"), tessel::testing::read_file(dir / "free.tsl"));
}

INSTANTIATE_TEST_SUITE_P(Allowances, RefusedThreadsSaveLoad, ::testing::Values(0u, 1u, 3u),
                         [](const auto& info) { return "allowed_" + std::to_string(info.param); });


// A loaded graph has no id index: the first lookup builds it from the loaded columns, reading ids in blocks
// side by side. It must map every id to the node a one-by-one walk of the type meets first, across the
// ranges a block is cut into, with repeated ids, integer ids and nodes without an id.
TEST(SaveLoad, FirstIdLookupAfterALoadFindsTheFirstNodeOfEachId) {
  // The repeated ids are meant: their warning is collected here, not printed against the process's budget.
  dir_graph::DuplicateIdCollector repeated;
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  for (int i = 0; i < 70'000; ++i) {
    Value id = i % 11 == 0 ? Value::null() : i % 5 == 0 ? Value::int64(i % 20'000) : Value::string("b" + std::to_string(i % 45'000));
    testing::add_node(*graph, "Bulk", std::move(id), Value::null(), {{"w", Value::int64(i)}});
  }
  std::map<std::string, storage::NodeIndex> first;
  std::size_t with_id = 0;
  const auto members = storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(*graph), "Bulk"));
  for (const std::uint32_t node : members) {
    const auto id = storage::storage_node_id(graph_backend(*graph), node);
    ASSERT_TRUE(id.has_value());
    ++with_id;
    first.try_emplace(datatypes::value_to_text(*id) + (id->is(datatypes::ValueKind::String) ? "'" : ""), node);
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;

  std::uint64_t nodes = 0;
  const dir_graph::IdIndex index = dir_graph::build_id_index(**loaded, "Bulk", nodes);
  EXPECT_EQ(nodes, with_id);
  std::map<std::string, storage::NodeIndex> found;
  index.for_each([&](const Value& id, storage::NodeIndex node) {
    found.emplace(datatypes::value_to_text(id) + (id.is(datatypes::ValueKind::String) ? "'" : ""), node);
  });
  EXPECT_EQ(found, first);
  const auto cached = dir_graph::current_id_index(**loaded, "Bulk", &repeated);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->size(), index.size());
  EXPECT_EQ(cached->at(Value::string("b44999")), members[44'999]);
}


// A column section of several MiB is taken column by column while it is still being decompressed: it loads
// back equal, and a column broken inside it fails the first statement that reads it with that column's own error.
TEST(SaveLoad, LargeColumnSectionTakenWhileArrivingLoadsEqualOrFailsWithItsColumnsErrorAtItsFirstRead) {
  tessel::testing::TempDir dir;
  SharedGraph graph = sample_graph();
  for (int i = 0; i < 100'000; ++i) {
    testing::add_node(*graph, "Bulk", Value::int64(i), Value::null(),
                      {{"text", Value::string("text-" + std::to_string(i) + std::string(40, 'x'))}, {"w", Value::int64(i % 97)}});
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(graph_picture(**loaded), graph_picture(*graph));

  const auto broken = testing::with_section_payload(file_bytes(dir / "g.tsl"), "columns:Bulk", [](SectionBytes& payload) {
    ASSERT_GT(payload.size(), std::size_t{4} << 20);
    for (const auto& record : storage::column_store::packed_records_within(payload)) {
      if (record.name != "text") continue;
      // The first text byte, after the row offsets and the end offset.
      payload[static_cast<std::size_t>(record.blob.data() - payload.data()) + 8 * 100'001] = 0xFF;
    }
  });
  ASSERT_FALSE(broken.empty());
  tessel::testing::write_file(dir / "broken.tsl", broken);
  // The open leaves the column in its saved form; the first statement that reads it meets the fault.
  auto opened = load_graph_path(dir / "broken.tsl", LoadOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const auto refused = languages::cypher::statement::execute_read(**opened, "MATCH (b:Bulk) RETURN b.text LIMIT 1",
                                                                  languages::cypher::statement::ExecuteOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "File I/O error: column 'text' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0");
}

// Rows enough that every wide column's part spans whole 2 MiB pages, which the load gives back once the column
// is decoded; the section streams in several frames.
constexpr int kStreamedRows = 480'000;

struct StreamedKinds {
  SharedGraph graph;
  std::filesystem::path path;
  // The graph as one load of the file gives it, or the load's error.
  std::expected<SharedGraph, IoError> loaded = std::unexpected(IoError{});
};

// A node type whose columns are one of each kind the column store keeps, nulls sprinkled through them, with
// ids and titles in the store, and the file it was saved to: its section is decoded while it arrives and
// its pages go back column by column.
const StreamedKinds& streamed_kinds() {
  static tessel::testing::TempDir dir;
  static const StreamedKinds kinds = [] {
    SharedGraph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    for (int i = 0; i < kStreamedRows; ++i) {
      const auto u = static_cast<std::uint32_t>(i);
      std::vector<std::pair<std::string, Value>> props{
          {"scattered", Value::int64(static_cast<std::int64_t>(std::uint64_t{u} * 0x9E3779B97F4A7C15ULL))},
          {"ascending", Value::int64(i * 3)},
          {"ratio", Value::float64(i / 7.0)},
          {"ref", Value::unique_id(u * 7 + 1)},
          {"flag", Value::boolean(i % 3 == 0)},
          {"day", Value::date(datatypes::Date{i % 40'000})},
          {"text", Value::string("text-" + std::to_string(i))},
          {"mixed", i % 2 == 0 ? Value::int64(i) : Value::string("m" + std::to_string(i))}};
      if (i % 11 == 5) props.erase(props.begin() + i % 9);
      testing::add_node(*graph, "Wide", Value::string("w" + std::to_string(i)),
                        i % 13 == 0 ? Value::null() : Value::string("title " + std::to_string(i)), std::move(props));
    }
    const auto saved = dir / "kinds.tsl";
    if (!save_graph_locked(graph, saved)) return StreamedKinds{};
    return StreamedKinds{graph, saved, load_graph_path(saved, LoadOptions{})};
  }();
  return kinds;
}

// The cells of one property (or the id or title) of every node, in node order, as queries see them.
std::vector<std::string> column_cells(const DirGraph& g, const std::string& property) {
  std::vector<std::string> cells;
  storage::NodeIndices indices = storage::storage_node_indices(graph_backend(g));
  while (auto node = indices.next()) {
    std::optional<Value> cell;
    if (property == "id") {
      cell = storage::storage_node_id(graph_backend(g), *node);
    } else if (property == "title") {
      cell = storage::storage_node_title(graph_backend(g), *node);
    } else {
      const auto view = storage::storage_node_view(graph_backend(g), *node);
      for (const auto& [key, value] : storage::node_properties_entries(*view)) {
        if (graph_interner(g).resolve(key) == property) cell = value;
      }
    }
    cells.push_back(std::to_string(*node) + " " + datatypes::value_debug(cell.value_or(Value::null())));
  }
  return cells;
}

// A column of the section, by the name it is stored under, and the kind its record names.
struct StreamedColumnCase {
  std::string property;
  std::string stored_as;
  std::string tag;
};

void PrintTo(const StreamedColumnCase& c, std::ostream* out) { *out << c.property; }

class StreamedColumnKind : public ::testing::TestWithParam<StreamedColumnCase> {};

// Each column reads back cell for cell as it was saved, although the section's pages under the columns went
// back while the others and the topology were still decoding.
TEST_P(StreamedColumnKind, ReadsBackEveryCellAfterTheSectionsPagesWentBack) {
  const StreamedKinds& kinds = streamed_kinds();
  ASSERT_NE(kinds.graph, nullptr);
  const StreamedColumnCase& column = GetParam();
  // The column is in the section as the kind it is meant to test, and large enough to own whole huge pages.
  std::optional<std::pair<std::string, std::size_t>> stored;
  testing::with_section_payload(file_bytes(kinds.path), "columns:Wide", [&](SectionBytes& payload) {
    ASSERT_GT(payload.size(), std::size_t{16} << 20);
    for (const auto& record : storage::column_store::packed_records_within(payload)) {
      if (record.name == column.stored_as) stored.emplace(std::string(record.tag), record.blob.size());
    }
  });
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->first, column.tag);
  ASSERT_TRUE(kinds.loaded.has_value()) << kinds.loaded.error().message;
  const std::vector<std::string> saved = column_cells(*kinds.graph, column.property);
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kStreamedRows));
  const std::vector<std::string> read = column_cells(**kinds.loaded, column.property);
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(read[i], saved[i]) << "node " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamedColumnKind,
                         ::testing::Values(StreamedColumnCase{"id", "__id__", "string"},
                                           StreamedColumnCase{"title", "__title__", "string"},
                                           StreamedColumnCase{"scattered", "scattered", "int64"},
                                           StreamedColumnCase{"ascending", "ascending", "int64d"},
                                           StreamedColumnCase{"ratio", "ratio", "float64"},
                                           StreamedColumnCase{"ref", "ref", "uniqueid"},
                                           StreamedColumnCase{"flag", "flag", "bool"},
                                           StreamedColumnCase{"day", "day", "date"},
                                           StreamedColumnCase{"text", "text", "string"},
                                           StreamedColumnCase{"mixed", "mixed", "mixed"}),
                         [](const auto& info) { return info.param.property; });

}  // namespace
}  // namespace tessel::graph::io
