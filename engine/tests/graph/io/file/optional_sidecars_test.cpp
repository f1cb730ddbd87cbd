#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/io/file/optional_sidecars_load.hpp"
#include "graph/io/file/optional_sidecars_write.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "support/saved_disk_root.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace optional_sidecars_test {

using dir_graph::DirGraph;
using Bytes = std::vector<std::uint8_t>;

// File names inside a generation directory, used both to find the files and as the file part of
// the expected error texts.
constexpr const char* kLabels = "secondary_labels.bin.zst";
constexpr const char* kNodeStores = "embeddings.bin.zst";
constexpr const char* kRelationshipStores = "edge_embeddings.bin.zst";
constexpr const char* kSeries = "timeseries.bin.zst";

// The kinds of optional data a fixture carries.
struct SidecarKinds {
  // Cases such as {true, true, true, true} fill these by position, and designated initialisers
  // have to follow this order too.
  bool labels = false;
  bool node_stores = false;
  bool relationship_stores = false;
  bool series = false;
};

// The nodes of one type in ascending order.
std::vector<storage::NodeIndex> sidecar_nodes_of(const DirGraph& graph, std::string_view type) {
  std::vector<storage::NodeIndex> out;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    // The view can be empty, so it is tested before its record is used. The record holds the type
    // as a key, which the graph's interner turns back into a name.
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    if (view && graph_interner(graph).resolve(view->record->node_type) == type) out.push_back(*node);
  }
  // The callers count on ascending order: functions[0] is the lowest index, and the expected
  // member lists are written with functions[0] before functions[2].
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<storage::EdgeIndex> sidecar_live_edges(const DirGraph& graph) {
  std::vector<storage::EdgeIndex> out;
  // Tries the first 64 slots and takes those with a weight; a null weight means no live edge.
  // Edges from slot 64 on are not seen, which suffices here because the fixture needs just two.
  for (storage::EdgeIndex edge = 0; edge < 64; ++edge) {
    if (storage::storage_edge_weight(graph_backend(graph), edge) != nullptr) out.push_back(edge);
  }
  return out;
}

// Dereferenced unchecked, so the arguments must form a real calendar date.
datatypes::Date series_date(std::int32_t y, std::uint32_t m, std::uint32_t d) { return *datatypes::date_from_ymd(y, m, d); }

// The code graph with the chosen kinds: two labels beyond the node types (one given unsorted and repeated
// members), a node store of three vectors, a relationship store of two, and the series of two functions.
DirGraph sidecar_fixture(const SidecarKinds& kinds) {
  // Built afresh on each call, so two calls with the same kinds give graphs with equal pictures.
  // Several tests compare a loaded graph with a second fixture on that ground.
  DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  const auto functions = sidecar_nodes_of(graph, "Function");
  // Labels, vectors and series below index up to functions[2].
  EXPECT_GE(functions.size(), 3U);
  if (kinds.labels) {
    hashing::FlatHashMap<storage::InternedKey, dir_graph::NodeList> labels;
    // graph_intern puts the label name into the graph's own interner, so that the key can be
    // resolved to a name when the labels are saved or pictured.
    labels[graph_intern(graph, "Hot")] = {functions[0], functions[2]};
    labels[graph_intern(graph, "Entry")] = {functions[1]};
    graph_install_secondary_labels(graph, std::move(labels));
  }
  // The stores are asked for in writable form only when one of the two kinds is wanted; otherwise
  // the graph's embedding state is not touched.
  if (kinds.node_stores || kinds.relationship_stores) {
    embeddings::EmbeddingStores& stores = dir_graph::graph_embedding_stores_mut(graph);
    if (kinds.node_stores) {
      // The chained assignment puts the store into the map and binds `store` to that entry, so the
      // calls below change the graph's store and not a copy. The vectors must have its 4
      // dimensions.
      embeddings::EmbeddingStore& store = stores.nodes[{"Function", "body_emb"}] = embeddings::EmbeddingStore::with_metric(4, "cosine");
      store.set_model("hashed-ngrams");
      for (std::size_t i = 0; i < 3; ++i) {
        // Gives {1, -0.5, 0, 3}, {2, -0.5, 0.25, 3} and {3, -0.5, 0.5, 3}. The three differ, so a
        // vector that ended up at another node would show in the picture.
        const std::vector<float> vector{1.0f + i, -0.5f, 0.25f * i, 3.0f};
        EXPECT_TRUE(store.set_embedding(functions[i], vector).has_value());
      }
      // One of the three vectors gets a source hash, so the round trip covers entries with and
      // without one.
      store.set_source_hash(functions[1], 77);
    }
    if (kinds.relationship_stores) {
      const auto edges = sidecar_live_edges(graph);
      EXPECT_GE(edges.size(), 2U);
      // Has another dimension than the node store and is given neither a model nor a source hash,
      // so the optional parts are also tried when left out.
      embeddings::EmbeddingStore& store = stores.relationships[{"CALLS", "why_emb"}] = embeddings::EmbeddingStore(2);
      for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<float> vector{0.5f * i, 2.0f};
        EXPECT_TRUE(store.set_embedding(edges[i], vector).has_value());
      }
    }
  }
  if (kinds.series) {
    // Each channel has as many values as the entry has dates: two here, one in the entry for
    // functions[2]. The two entries differ in length and channels, so mixing them up would show.
    dir_graph::graph_node_timeseries_for_write(graph, functions[0]) =
        storage::NodeTimeseries{{series_date(2020, 1, 1), series_date(2020, 2, 1)}, {{"calls", {1.5, 2.0}}, {"Errors", {0.0, -1.0}}}};
    dir_graph::graph_node_timeseries_for_write(graph, functions[2]) = storage::NodeTimeseries{{series_date(2021, 6, 1)}, {{"calls", {4.0}}}};
  }
  return graph;
}

// Everything of the four kinds a graph holds, vectors and values bit for bit.
std::string optional_picture(const DirGraph& graph) {
  // The sign after "labels" records what graph_has_secondary_labels says, apart from the labels
  // listed, so a flag that disagrees after loading is noticed even when the lists are equal.
  std::string out = "labels" + std::string(graph_has_secondary_labels(graph) ? "+" : "-") + ":";
  // Sorted by name, because the order of a hash map's entries may differ between two graphs with
  // equal labels. The members keep the order in which the graph holds them, so a change of order
  // shows.
  std::map<std::string, std::vector<std::uint32_t>> labels;
  for (const auto& [key, members] : graph_secondary_labels(graph)) {
    labels[std::string(graph_interner(graph).resolve(key))].assign(members.begin(), members.end());
  }
  for (const auto& [name, members] : labels) {
    out += " " + name + "=";
    for (const auto member : members) out += std::to_string(member) + ",";
  }
  out += "\n";
  // A graph without stores gives a null pointer and adds no text, just as one whose store maps are
  // empty.
  if (const embeddings::EmbeddingStores* stores = dir_graph::graph_embedding_stores(graph)) {
    for (const auto* map : {&stores->nodes, &stores->relationships}) {
      // Goes through the map in its own order. The fixture puts at most one store in each map, so
      // that order cannot make two equal graphs differ. A node store begins as "Function.body_emb
      // d4 cosine hashed-ngrams:".
      for (const auto& [key, store] : *map) {
        out += key.first + "." + key.second + " d" + std::to_string(store.dimension()) + " " + store.metric().value_or("-") +
               " " + store.model().value_or("-") + ":";
        // Follows the slots, so the order of the vectors within a store is compared as well as
        // their values.
        for (const std::uint64_t id : store.slot_ids()) {
          out += " " + std::to_string(id) + "=";
          const std::span<const float> vector = store.vector_of(id).value();
          // Written as the integer of its bits: 1.0f becomes 1065353216. Printing the decimal
          // value would round, and two vectors that differ slightly could look equal.
          for (const float x : vector) out += std::to_string(std::bit_cast<std::uint32_t>(x)) + ",";
          // Adds "#77" for the one vector with a source hash and nothing for the others, so a hash
          // lost or made up on the way changes the text.
          if (const auto hash = store.source_hashes().find(id); hash != store.source_hashes().end()) {
            out += "#" + std::to_string(hash->second);
          }
        }
        out += "\n";
      }
    }
  }
  // Ordered by node index, for the same reason as the labels: the picture must not depend on the
  // order in which the graph walks its series.
  std::map<storage::NodeIndex, std::string> series;
  for (const auto& [node, entry] : graph_timeseries(graph)) {
    std::string line;
    for (const auto key : entry.keys) line += datatypes::format_iso_date(key) + " ";
    for (const auto& [name, values] : entry.channels) {
      line += name + ":";
      for (const double v : values) line += std::to_string(std::bit_cast<std::uint64_t>(v)) + ",";
    }
    series[node] = line;
  }
  for (const auto& [node, line] : series) out += "series " + std::to_string(node) + " " + line + "\n";
  return out;
}

// If no current generation can be read, the test is marked as failed and the root stands in, so
// that the caller still has a path to go on with.
std::filesystem::path current_generation_of(const std::filesystem::path& root) {
  const auto current = storage::disk::read_current_generation(root);
  EXPECT_TRUE(current.has_value());
  return current ? current->directory : root;
}

// Undoes the compression alone; the frame or header of the sidecar is still in the result.
Bytes inflated_content(const Bytes& file) {
  auto content = decompress_section(file);
  EXPECT_TRUE(content.has_value());
  return content ? Bytes(content->bytes.begin(), content->bytes.end()) : Bytes{};
}

Bytes sealed_content(const Bytes& content) {
  auto file = compress_sidecar(content);
  EXPECT_TRUE(file.has_value());
  return file ? *file : Bytes{};
}

// Takes the text around the cause from corrupt_sidecar_error, so the tests fix the file and the
// cause but not the wording that joins them.
std::string corrupt_text(std::string_view file, std::string_view cause) { return corrupt_sidecar_error(file, cause).message; }

struct RoundTripCase {
  const char* name;
  SidecarKinds kinds;
  // Compared as a list, so it must follow the order in which the test looks: node stores,
  // relationship stores, series, labels.
  std::vector<std::string> files;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class OptionalSidecarRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Saved, dropped and opened again, a root gives back every kind it was saved with, from its own file; the
// record requires the relationship file exactly when one was written.
TEST_P(OptionalSidecarRoundTrip, KeepsEachKind) {
  const RoundTripCase& c = GetParam();
  // Stays in memory unchanged through the test and is the reference for both loads.
  const DirGraph memory = sidecar_fixture(c.kinds);
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(optional_picture(*reopened.graph), optional_picture(memory));
  const auto root = reopened.dir->path() / "graph";
  const auto generation = current_generation_of(root);
  std::vector<std::string> present;
  // Also notices a file that should not be there: a kind the graph does not carry must leave no
  // file behind.
  for (const char* file : {kNodeStores, kRelationshipStores, kSeries, kLabels}) {
    if (std::filesystem::exists(generation / file)) present.emplace_back(file);
  }
  EXPECT_EQ(present, c.files);
  const auto meta = storage::disk::read_disk_graph_meta(generation);
  ASSERT_TRUE(meta.has_value());
  // Format 3 stands for a generation whose relationship file is required, 2 for one without it.
  EXPECT_EQ(meta->edge_properties_format, c.kinds.relationship_stores ? 3 : 2);
  // Saved again from the reopened graph, nothing is lost either.
  ASSERT_TRUE(save_disk_dir_graph(*reopened.graph).has_value());
  // Drops the graph, so that the second picture comes from what the save put on disk.
  reopened.graph.reset();
  auto again = load_disk_graph_dir(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(optional_picture(**again), optional_picture(memory));
}

// Each kind is tried alone, so a kind that was written to or read from another's file could not
// hide behind it; None shows that a root without these files opens.
INSTANTIATE_TEST_SUITE_P(
    SidecarKinds, OptionalSidecarRoundTrip,
    ::testing::Values(RoundTripCase{"None", {}, {}}, RoundTripCase{"SecondaryLabels", {.labels = true}, {kLabels}},
                      RoundTripCase{"NodeEmbeddings", {.node_stores = true}, {kNodeStores}},
                      RoundTripCase{"RelationshipEmbeddings", {.relationship_stores = true}, {kRelationshipStores}},
                      RoundTripCase{"TimeSeries", {.series = true}, {kSeries}},
                      RoundTripCase{"All", {true, true, true, true}, {kNodeStores, kRelationshipStores, kSeries, kLabels}}),
    [](const auto& info) { return std::string(info.param.name); });

// The labels' members are checked against the node slots, so opening them makes no node record.
TEST(OptionalSidecars, LabelsOpenWithoutMakingNodeRecords) {
  const DirGraph memory = sidecar_fixture({.labels = true});
  const tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(memory);
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const storage::DiskGraph& disk = *graph_backend(*(*opened)).disk();
  // With no node slots the loop below would pass without checking anything.
  ASSERT_GT(disk.nodes.size(), 0u);
  // A null from built means that no record has been made for the slot. This runs before
  // optional_picture, so nothing the picture reads can influence it.
  for (std::size_t node = 0; node < disk.nodes.size(); ++node) EXPECT_EQ(disk.nodes.built(node), nullptr) << node;
  EXPECT_EQ(optional_picture(**opened), optional_picture(memory));
}

TEST(OptionalSidecars, LabelsAreSavedByNameWithSortedMembers) {
  DirGraph memory = sidecar_fixture({.labels = true});
  const auto functions = sidecar_nodes_of(memory, "Function");
  // A copy of the fixture's labels: Hot is replaced with members in descending order, Entry stays,
  // and the whole is installed again. The saved bytes must then show the members in ascending
  // order.
  auto labels = graph_secondary_labels(memory);
  labels[storage::InternedKey::from_name("Hot")] = {functions[2], functions[0]};
  graph_install_secondary_labels(memory, std::move(labels));
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(memory);
  const Bytes content = inflated_content(tessel::testing::file_bytes(saved.generation / kLabels));
  // "TSLSLBL1", version 1, two labels: "Entry" before "Hot", members ascending.
  Bytes expected{'T', 'S', 'L', 'S', 'L', 'B', 'L', '1', 1, 0, 0, 0, 2, 0, 0, 0};
  // Appends 32 bits, low byte first, the form of the name lengths, member counts and members.
  const auto put = [&](std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) expected.push_back(static_cast<std::uint8_t>(v >> s));
  };
  // A label is its name's length, the name, the number of members and the members. Entry takes 4 +
  // 5 + 4 + 4 = 17 bytes and Hot 4 + 3 + 4 + 8 = 19, which with the 16-byte header makes 52.
  put(5);
  expected.insert(expected.end(), {'E', 'n', 't', 'r', 'y'});
  put(1);
  put(functions[1]);
  put(3);
  expected.insert(expected.end(), {'H', 'o', 't'});
  put(2);
  put(functions[0]);
  put(functions[2]);
  EXPECT_EQ(content, expected);
}

// How a case damages the file: its compressed bytes, or its content re-sealed.
struct SidecarDamageCase {
  const char* name;
  const char* file;
  std::function<Bytes(const Bytes& file)> damage;
  // The cause inside the corrupt-sidecar text; empty: computed from the damaged bytes' own decompression.
  std::string cause;
  // When set, the test ignores `cause` and expects the load to give back the full fixture.
  bool loads = false;  // the damage is one the reader passes over
};
void PrintTo(const SidecarDamageCase& c, std::ostream* os) { *os << c.name; }

// Changes the content beneath the compression. The result decompresses without error, so the fault
// is left for the check of the header or payload to find.
Bytes resealed_content(const Bytes& file, const std::function<void(Bytes&)>& change) {
  Bytes content = inflated_content(file);
  change(content);
  return sealed_content(content);
}

// Halves the compressed file. The cause is left empty, because its text depends on the bytes and
// is worked out in the test.
SidecarDamageCase truncated(const char* name, const char* file) {
  return {name, file, [](const Bytes& f) { return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2)); }, ""};
}
SidecarDamageCase not_zstd(const char* name, const char* file) {
  return {name, file, [](const Bytes&) { return Bytes{'n', 'o', 't', ' ', 'z', 's', 't', 'd', ' ', 'a', 't', ' ', 'a', 'l', 'l'}; }, ""};
}
// Changes one byte within the eight of the frame's magic. This helper and the ones below that
// touch the content are for the three framed files; the labels file has a header of its own and
// gets separate cases.
SidecarDamageCase wrong_magic(const char* name, const char* file) {
  return {name, file, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c[6] = '2'; }); },
          "Unsupported pre-0.14 bincode persistence: unframed disk sidecar. This build reads Postcard persistence only. "
          "Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from the "
          "original source."};
}
// Seven bytes cannot hold the eight of the magic, and the refusal is the same as for a wrong
// magic.
SidecarDamageCase short_content(const char* name, const char* file) {
  return {name, file, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.resize(7); }); },
          "Unsupported pre-0.14 bincode persistence: unframed disk sidecar. This build reads Postcard persistence only. "
          "Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from the "
          "original source."};
}
// Exactly the magic: the content is recognised, but the codec tag that should follow is not there,
// so the cause is another than for seven bytes.
SidecarDamageCase only_magic(const char* name, const char* file) {
  return {name, file, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.resize(8); }); }, "disk codec frame is truncated"};
}
// Byte 8 is the first after the magic and holds the codec tag.
SidecarDamageCase codec_tag(const char* name, const char* file) {
  return {name, file, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c[8] = 1; }); },
          "disk sidecar has an invalid codec tag: unknown binary codec version 1"};
}
// The cause is a parameter because the embedding stores and the series report a byte too many in
// different words.
SidecarDamageCase trailing(const char* name, const char* file, std::string cause) {
  return {name, file, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.push_back(0); }); }, std::move(cause)};
}

class OptionalSidecarDamage : public ::testing::TestWithParam<SidecarDamageCase> {};

// A present file that cannot be used refuses the whole load with a text naming the file and the cause.
TEST_P(OptionalSidecarDamage, IsRefusedNamingTheFile) {
  const SidecarDamageCase& c = GetParam();
  // All four kinds are saved, so the file under test stands among three intact ones and the error
  // has to name the right one.
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(sidecar_fixture({true, true, true, true}));
  const auto path = saved.generation / c.file;
  const Bytes damaged = c.damage(tessel::testing::file_bytes(path));
  tessel::testing::replace_file_bytes(path, damaged);
  auto opened = load_disk_graph_dir(saved.root);
  // For damage that is passed over, opening is not enough: every kind must still be as it was
  // saved.
  if (c.loads) {
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_EQ(optional_picture(**opened), optional_picture(sidecar_fixture({true, true, true, true})));
    return;
  }
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, IoErrorKind::InvalidData);
  std::string cause = c.cause;
  if (cause.empty()) {
    // Decompresses the same damaged bytes as the loader met and takes the cause from that error.
    // They must fail here too, or there would be no text to compare.
    auto inflated = decompress_section(damaged);
    ASSERT_FALSE(inflated.has_value());
    cause = inflated.error().message;
    // The cause came from the same function, so this prefix is the one part of the text that is
    // checked independently.
    EXPECT_EQ(cause.rfind("invalid zstd section: ", 0), 0U) << cause;
  }
  EXPECT_EQ(opened.error().message, corrupt_text(c.file, cause));
}

// The labels file ends in the last member of Hot, so dropping one byte leaves 3 of its 4 and the
// node list is cut. A byte added behind it is ignored, whereas the three framed files refuse one.
// A wrong magic and version 2 give the labels the same cause.
INSTANTIATE_TEST_SUITE_P(
    Files, OptionalSidecarDamage,
    ::testing::Values(
        truncated("LabelsTruncated", kLabels), not_zstd("LabelsNotZstd", kLabels),
        SidecarDamageCase{"LabelsWrongMagic", kLabels, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c[0] = 'X'; }); },
                   "secondary_labels.bin.zst decompressed but its header is unrecognised"},
        SidecarDamageCase{"LabelsVersion2", kLabels, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c[8] = 2; }); },
                   "secondary_labels.bin.zst decompressed but its header is unrecognised"},
        SidecarDamageCase{"LabelsCutInAMemberList", kLabels, [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.pop_back(); }); },
                   "secondary_labels payload truncated (node list)"},
        SidecarDamageCase{"LabelsTrailingBytesIgnored", kLabels,
                   [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.push_back(9); }); }, "", true},
        truncated("NodeStoresTruncated", kNodeStores), not_zstd("NodeStoresNotZstd", kNodeStores),
        wrong_magic("NodeStoresWrongMagic", kNodeStores), short_content("NodeStoresSevenBytes", kNodeStores),
        only_magic("NodeStoresOnlyMagic", kNodeStores), codec_tag("NodeStoresCodecTag", kNodeStores),
        trailing("NodeStoresTrailingBytes", kNodeStores,
                 "disk sidecar payload is undecodable: postcard-v1 decode failed: trailing bytes after the last store"),
        SidecarDamageCase{"NodeStoresCutPayload", kNodeStores,
                   [](const Bytes& f) { return resealed_content(f, [](Bytes& c) { c.resize(c.size() - 3); }); },
                   "disk sidecar payload is undecodable: postcard-v1 decode failed: unexpected end of input"},
        truncated("RelationshipStoresTruncated", kRelationshipStores), not_zstd("RelationshipStoresNotZstd", kRelationshipStores),
        wrong_magic("RelationshipStoresWrongMagic", kRelationshipStores),
        only_magic("RelationshipStoresOnlyMagic", kRelationshipStores),
        codec_tag("RelationshipStoresCodecTag", kRelationshipStores),
        trailing("RelationshipStoresTrailingBytes", kRelationshipStores,
                 "disk sidecar payload is undecodable: postcard-v1 decode failed: trailing bytes after the last store"),
        truncated("SeriesTruncated", kSeries), not_zstd("SeriesNotZstd", kSeries), wrong_magic("SeriesWrongMagic", kSeries),
        only_magic("SeriesOnlyMagic", kSeries), codec_tag("SeriesCodecTag", kSeries),
        trailing("SeriesTrailingBytes", kSeries, "disk sidecar payload is undecodable: payload has 1 trailing bytes")),
    [](const auto& info) { return std::string(info.param.name); });

// What stands under a file's name instead of the file: a link to an intact copy (which a reader that
// followed it would accept), a pipe (which would block a reader) or a directory.
enum class SidecarStandin { Link, Pipe, Directory };

struct StandinCase {
  const char* name;
  const char* file;
  SidecarStandin standin;
  std::string cause;
};
void PrintTo(const StandinCase& c, std::ostream* os) { *os << c.name; }

class OptionalSidecarStandin : public ::testing::TestWithParam<StandinCase> {};

TEST_P(OptionalSidecarStandin, IsRefusedUnread) {
  const StandinCase& c = GetParam();
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(sidecar_fixture({true, true, true, true}));
  const auto path = saved.generation / c.file;
  // The copy lies outside the generation directory, so the loader can reach it only through the
  // link.
  const auto intact = saved.disk.dir->path() / "intact";
  // The copy has to be made before the file is removed, since the link case points to it.
  std::filesystem::copy_file(path, intact);
  std::filesystem::remove(path);
  switch (c.standin) {
    case SidecarStandin::Link: std::filesystem::create_symlink(intact, path); break;
    // Nothing ever writes to this pipe, so a loader that opened it for plain reading would make
    // the test hang instead of fail.
    case SidecarStandin::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case SidecarStandin::Directory: std::filesystem::create_directory(path); break;
  }
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, corrupt_text(c.file, c.cause));
}

// The causes tell a link from other things that are not regular files. For the relationship file
// either one is reported as missing.
const std::string kLinkCause = "it is a symbolic link, not a regular file";
const std::string kSpecialCause = "it is not a regular file";
const std::string kMissingCause = "required relationship-embedding sidecar is missing";

INSTANTIATE_TEST_SUITE_P(
    Files, OptionalSidecarStandin,
    ::testing::Values(StandinCase{"LabelsLink", kLabels, SidecarStandin::Link, kLinkCause},
                      StandinCase{"LabelsPipe", kLabels, SidecarStandin::Pipe, kSpecialCause},
                      StandinCase{"NodeStoresLink", kNodeStores, SidecarStandin::Link, kLinkCause},
                      StandinCase{"NodeStoresPipe", kNodeStores, SidecarStandin::Pipe, kSpecialCause},
                      StandinCase{"NodeStoresDirectory", kNodeStores, SidecarStandin::Directory, kSpecialCause},
                      StandinCase{"SeriesLink", kSeries, SidecarStandin::Link, kLinkCause},
                      StandinCase{"SeriesPipe", kSeries, SidecarStandin::Pipe, kSpecialCause},
                      // The record requires this file: anything but a regular file counts as missing.
                      StandinCase{"RelationshipStoresLink", kRelationshipStores, SidecarStandin::Link, kMissingCause},
                      StandinCase{"RelationshipStoresPipe", kRelationshipStores, SidecarStandin::Pipe, kMissingCause}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionalSidecars, ARequiredRelationshipFileThatIsMissingIsRefused) {
  // Relationship stores alone are enough to make the record require their file. The other kinds
  // have no such entry, and a root saved without their files opens normally.
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(sidecar_fixture({.relationship_stores = true}));
  std::filesystem::remove(saved.generation / kRelationshipStores);
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, corrupt_text(kRelationshipStores, kMissingCause));
}

// A record of edge property format 2 does not look at the relationship file at all, damaged or not.
TEST(OptionalSidecars, ARelationshipFileTheRecordDoesNotRequireIsNotRead) {
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(sidecar_fixture({.node_stores = true, .relationship_stores = true}));
  // Sets the record back to not requiring the file, which itself stays in place. Both steps are
  // needed: while the record required it, the single byte written next would fail the load.
  ASSERT_TRUE(record_relationship_embeddings(saved.generation, false).has_value());
  tessel::testing::replace_file_bytes(saved.generation / kRelationshipStores, Bytes{'x'});
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  // The relationship store is absent from the loaded graph although a file of that name exists,
  // and the node store is unaffected.
  EXPECT_EQ(optional_picture(**opened), optional_picture(sidecar_fixture({.node_stores = true})));
}

// A vector whose node is gone from the saved graph is refused rather than attached to the node created in
// its slot next.
TEST(OptionalSidecars, AStoreNamingANodeThatIsNotLiveIsRefused) {
  DirGraph memory = sidecar_fixture({.node_stores = true});
  auto& store = dir_graph::graph_embedding_stores_mut(memory).nodes.at({"Function", "body_emb"});
  const std::vector<float> vector{1, 2, 3, 4};
  // The store accepts 999 because it checks no node here; the vector has the four values its
  // dimension asks for. Saving succeeds too, so the refusal comes from opening the root.
  ASSERT_TRUE(store.set_embedding(999, vector).has_value());
  tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  ASSERT_TRUE(save_disk_dir_graph(*disk.graph).has_value());
  disk.graph.reset();
  auto opened = load_disk_graph_dir(disk.dir->path() / "graph");
  ASSERT_FALSE(opened.has_value());
  // The cause names the store as type and property joined by a dot, together with the node index
  // that failed.
  EXPECT_EQ(opened.error().message, corrupt_text(kNodeStores, "store 'Function.body_emb' is invalid: node 999 is not live"));
}

}  // namespace optional_sidecars_test
}  // namespace
}  // namespace tessel::graph::io
