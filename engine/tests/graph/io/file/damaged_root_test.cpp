#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/root_checksums.hpp"
#include "support/temp_dir.hpp"

// Every file of a disk root damaged one at a time, as a broken disk or a hostile hand would leave it: the
// open refuses it with an error naming the damaged file, or opens into a graph that answers statements;
// never a crash and never an internal fault.
namespace tessel::graph::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using languages::cypher::statement::ExecuteOptions;
using languages::cypher::statement::testing::build_code_graph;

// Statements that between them read every node's id, title, properties and labels, every edge's endpoints,
// type and properties, the type counts and the adjacency both ways.
const char* const kReads[] = {
    "MATCH (n) RETURN n.id, n.title, n.name, n.lines, labels(n), properties(n)",
    "MATCH (a)-[r]->(b) RETURN a.id, type(r), r.line, properties(r), b.id",
    "MATCH (a)<-[r:CALLS]-(b) RETURN a.name, count(r)",
    "MATCH ()-[r]->() RETURN type(r), count(*)",
    "MATCH (n:Function) RETURN count(n)",
    "MATCH (f:Function {id: 'fn:util'}) RETURN f.name",
    "MATCH (c:Class {id: 'cls:Widget'}) RETURN c.name",
    // Label-free: through the global index of the title where it serves, else the walk over every node.
    "MATCH (n {title: 'util'}) RETURN n.id",
    "MATCH (n) WHERE n.title STARTS WITH 'he' RETURN n.id ORDER BY n.id",
};

struct Outcome {
  bool opened = false;
  std::string text;  // the refusal, or what went wrong after the open
  std::vector<std::string> rows;  // what the statements answered over what opened
};

// One change of a value no structural check can see, in each file that holds values: refused by the file's
// checksum with its text, naming the file (and the record holding the checksum).
struct ChecksumCase {
  std::string name;
  std::string file;          // below the generation; "<Function>" stands for the Function type's column file
  std::size_t at = 0;        // a binary file: the byte whose lowest bit flips
  std::string find = {};     // a document: replaced by `replace` instead
  std::string replace = {};
  std::string error;  // <root>, <gen> and <file> stand for the root, the generation directory and the changed file
};
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

// The refusal of an array file whose bytes differ from the checksum the document `record` holds for it.
std::string refused_by_checksum_in(const std::string& record) {
  return "Failed to open disk graph at '<root>': invalid disk graph arrays '<file>': the bytes do not match the "
         "checksum recorded in '<gen>/" + record + "'";
}

// A root of the small code graph, saved and opened again, so that it holds every file a save writes.
class DamagedRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disk_ = new tessel::testing::DiskModeGraph(tessel::testing::reopened_disk_mode_graph(build_code_graph()));
    disk_->graph.reset();
    expected_rows_ = answers();
  }
  static void TearDownTestSuite() {
    delete disk_;
    disk_ = nullptr;
  }
  // The root after further saves of the reopened graph, each after its statements ran. With `age`, the
  // first generation's documents are first turned into those of an older save (`age` is given the
  // generation directory) and the graph opened again from them.
  static void set_up_after_saves(const std::vector<std::vector<const char*>>& saves,
                                 void (*age)(const fs::path&) = nullptr) {
    auto reopened = tessel::testing::reopened_disk_mode_graph(build_code_graph());
    if (age != nullptr) {
      reopened.graph.reset();
      const auto current = storage::disk::read_current_generation(reopened.dir->path() / "graph");
      if (!current) throw std::runtime_error(current.error().message);
      age(current->directory);
      auto opened = load_disk_graph_dir(reopened.dir->path() / "graph");
      if (!opened) throw std::runtime_error(opened.error().message);
      reopened.graph = std::move(*opened);
    }
    for (const auto& statements : saves) {
      for (const char* text : statements) {
        auto changed = languages::cypher::write::execute_mut(*reopened.graph, text, ExecuteOptions{});
        if (!changed) throw std::runtime_error(changed.error().message());
      }
      if (auto saved = save_disk_dir_graph(*reopened.graph); !saved) throw std::runtime_error(saved.error());
    }
    reopened.graph.reset();
    disk_ = new tessel::testing::DiskModeGraph(std::move(reopened));
    expected_rows_ = answers();
  }
  // What the statements answer over the undamaged root.
  static std::vector<std::string> answers() {
    auto opened = load_disk_graph_dir(root());
    if (!opened) throw std::runtime_error(opened.error().message);
    return tessel::testing::statements_rows(**opened, kReads);
  }
  static fs::path root() { return disk_->dir->path() / "graph"; }

  // "CURRENT" and every file of the generation it names: what an open reads (older generations and the
  // writer's lock are not read).
  static std::vector<fs::path> files() {
    std::vector<fs::path> out{root() / "CURRENT"};
    const auto current = storage::disk::read_current_generation(root());
    EXPECT_TRUE(current.has_value());
    if (!current) return out;
    for (const auto& entry : fs::recursive_directory_iterator(current->directory)) {
      if (entry.is_regular_file()) out.push_back(entry.path());
    }
    std::sort(out.begin() + 1, out.end());
    return out;
  }

  // Opens the root after `file` was replaced by `bytes` (a new file: a name another generation shares
  // keeps its bytes) and runs the statements over what opened.
  static Outcome open_damaged(const fs::path& file, const Bytes& bytes) {
    fs::remove(file);
    tessel::testing::write_file(file, bytes);
    auto opened = load_disk_graph_dir(root());
    if (!opened) return {false, opened.error().message, {}};
    try {
      return {true, {}, tessel::testing::statements_rows(**opened, kReads)};
    } catch (const std::exception& fault) {
      return {true, std::string("a statement raised: ") + fault.what(), {}};
    }
  }

  // A cache the open passes over when it is damaged, building the index from the nodes instead: the root
  // then opens and answers as it does with the file intact. A global index bundle is read at the first
  // label-free lookup, and a damaged one sends that lookup to the walk over every node. A damaged list of the
  // arrays' identities sends the open to its full checks of the arrays.
  static bool is_cache(const fs::path& file) {
    return file.filename() == storage::disk::kIdIndexFile || file.filename() == storage::disk::kArrayIdentitiesFile ||
           file.filename().string().starts_with(storage::disk::kGlobalBundlePrefix);
  }
  // A file the open takes as absent when it is shorter than its header: the index then comes from the nodes.
  static bool absent_below(const fs::path& file, std::size_t length) {
    return file.filename() == storage::disk::kTypeIndexFile && length < 32;
  }
  static void expect_answers_unchanged(const fs::path& file, const Outcome& outcome, const Outcome& good,
                                       const std::string& what) {
    EXPECT_TRUE(outcome.opened && outcome.text.empty()) << what << " of " << file << ": " << outcome.text;
    EXPECT_EQ(outcome.rows, good.rows) << what << " of " << file;
  }

  // A file whose bytes describe others (their lengths, names or offsets): a fault found where the
  // description and the described file disagree may name the described file instead.
  static bool describes(const fs::path& damaged, const std::string& refusal) {
    const std::string name = damaged.filename().string();
    const auto names_segment_file = [&](std::string_view part) {
      return refusal.find((damaged.parent_path() / "seg_000").string()) != std::string::npos &&
             refusal.find(part) != std::string::npos;
    };
    if (name == "disk_graph_meta.json") return names_segment_file(".bin");
    if (name == "columns_meta.json") return refusal.find((damaged.parent_path() / "type_columns").string()) != std::string::npos;
    if (name == "edge_prop_offsets.bin") return refusal.find((damaged.parent_path() / "edge_prop_heap.bin").string()) != std::string::npos;
    return false;
  }

  static void expect_refused_naming(const fs::path& file, const Outcome& outcome, const std::string& what) {
    EXPECT_TRUE(outcome.text.find(file.string()) != std::string::npos || describes(file, outcome.text))
        << what << " of " << file << ": " << outcome.text;
  }

  static void expect_every_truncation_refused();
  static void expect_every_flip_refused_or_opening();
  static void expect_refused_by_checksum(const ChecksumCase& c);
  static void expect_unchecked_open_as_before();

  static tessel::testing::DiskModeGraph* disk_;
  static std::vector<std::string> expected_rows_;
};

tessel::testing::DiskModeGraph* DamagedRoot::disk_ = nullptr;
std::vector<std::string> DamagedRoot::expected_rows_;

TEST_F(DamagedRoot, HoldsTheFilesOfEveryPart) {
  std::vector<std::string> names;
  for (const auto& file : files()) names.push_back(file.filename().string());
  for (const char* part : {"CURRENT", "disk_graph_meta.json", "seg_manifest.json", "metadata.json", "interner.bin.zst",
                           "columns_meta.json", "node_slots.bin", "edge_endpoints.bin", "out_offsets.bin", "in_edges.bin",
                           "edge_prop_offsets.bin", "edge_prop_heap.bin", "id_indices.bin", "type_indices.bin",
                           "node_type_metadata.bin.zst"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
  }
  EXPECT_TRUE(load_disk_graph_dir(root()).has_value());
}

TEST_F(DamagedRoot, EveryTruncationIsRefusedNamingTheFile) { expect_every_truncation_refused(); }

void DamagedRoot::expect_every_truncation_refused() {
  for (const auto& file : files()) {
    const Bytes good = tessel::testing::read_file(file);
    const Outcome intact = open_damaged(file, good);
    for (std::size_t length = 0; length < good.size(); ++length) {
      const Outcome outcome = open_damaged(file, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
      if (is_cache(file) || absent_below(file, length)) {
        expect_answers_unchanged(file, outcome, intact, "a cut to " + std::to_string(length) + " bytes");
        continue;
      }
      EXPECT_FALSE(outcome.opened) << file << " cut to " << length << " bytes opened";
      expect_refused_naming(file, outcome, "a cut to " + std::to_string(length) + " bytes");
    }
    ASSERT_TRUE(open_damaged(file, good).text.empty()) << file;
  }
}

// One bit of every byte (a different bit from byte to byte): refused naming the file, or opened into a graph
// that answers every statement exactly as the undamaged root does (a flip the format cannot see, such as one
// in a byte nothing reads, may open); a changed value is never served.
TEST_F(DamagedRoot, EveryBitFlipIsRefusedNamingTheFileOrChangesNothing) { expect_every_flip_refused_or_opening(); }

void DamagedRoot::expect_every_flip_refused_or_opening() {
  for (const auto& file : files()) {
    const Bytes good = tessel::testing::read_file(file);
    const Outcome intact = open_damaged(file, good);
    for (std::size_t at = 0; at < good.size(); ++at) {
      Bytes flipped = good;
      flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
      const Outcome outcome = open_damaged(file, flipped);
      const std::string what = "a flip at byte " + std::to_string(at);
      if (is_cache(file)) {
        expect_answers_unchanged(file, outcome, intact, what);
      } else if (outcome.opened) {
        EXPECT_TRUE(outcome.text.empty()) << what << " of " << file << ": " << outcome.text;
        EXPECT_TRUE(outcome.rows == expected_rows_) << what << " of " << file << " opened with changed answers";
      } else {
        expect_refused_naming(file, outcome, what);
      }
    }
    ASSERT_TRUE(open_damaged(file, good).text.empty()) << file;
  }
}

// The same root after a save that kept the Function column file and appended changed cells to it (an
// integer, a text and a float, the last two properties the file did not have): its patches are damaged like
// every other byte.
class DamagedPatchedRoot : public DamagedRoot {
 protected:
  static void SetUpTestSuite() {
    set_up_after_saves({{"MATCH (f:Function {name: 'util'}) SET f.lines = 4242, f.doc = 'utility', f.fresh = 1.5"}});
  }
};

TEST_F(DamagedPatchedRoot, HoldsPatchesOfThreeColumns) {
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  auto envelope = read_columns_meta(current->directory / "seg_000" / kColumnsMetaJson);
  ASSERT_TRUE(envelope.has_value()) << envelope.error().message;
  std::size_t patches = 0;
  for (const ColumnTypeMeta& meta : envelope->types) {
    patches += meta.patches.size();
    // The checksum covers the file as this generation left it: the shared bytes and the appended patches.
    ASSERT_TRUE(meta.file_checksum.has_value()) << meta.type_name;
    EXPECT_EQ(meta.file_checksum->len,
              fs::file_size(current->directory / "seg_000" / envelope->files.at(meta.type_name)))
        << meta.type_name;
  }
  EXPECT_EQ(patches, 3u);
  EXPECT_TRUE(load_disk_graph_dir(root()).has_value());
}

TEST_F(DamagedPatchedRoot, EveryTruncationIsRefusedNamingTheFile) { expect_every_truncation_refused(); }

TEST_F(DamagedPatchedRoot, EveryBitFlipIsRefusedNamingTheFileOrChangesNothing) { expect_every_flip_refused_or_opening(); }

// The same root after two saves that only added nodes and edges, each sealed as a segment of its own: the
// first's edges stay among its new nodes, the second's reach back to functions of the first save. The
// files of every segment are damaged like those of one.
class DamagedSealedRoot : public DamagedRoot {
 protected:
  static void SetUpTestSuite() {
    set_up_after_saves(
        {{"CREATE (:Function {id: 'fn:late', name: 'late', lines: 3})-[:CALLS {line: 40}]->"
          "(:Function {id: 'fn:later', name: 'later', lines: 5})",
          "CREATE (:Class {id: 'cls:Late', name: 'Late'})"},
         {"CREATE (:Function {id: 'fn:last', name: 'last', lines: 7})",
          "MATCH (a:Function {id: 'fn:last'}), (b:Function {name: 'util'}) CREATE (a)-[:CALLS {line: 50}]->(b)",
          "MATCH (a:Function {id: 'fn:last'}), (c:Class {id: 'cls:Late'}) CREATE (c)-[:HAS_METHOD]->(a)"}});
  }
};

TEST_F(DamagedSealedRoot, HoldsThreeSegmentsWithTheirChecksums) {
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  const auto segments = storage::disk::read_segment_manifest(current->directory);
  ASSERT_TRUE(segments.has_value()) << segments.error().message;
  ASSERT_EQ(segments->size(), 3u);
  EXPECT_EQ(storage::disk::list_segment_dirs(current->directory).size(), 3u);
  for (const auto& summary : *segments) {
    EXPECT_EQ(summary.file_checksums.size(), 6u) << summary.segment_id;
    for (const auto& [file, checksum] : summary.file_checksums) {
      EXPECT_EQ(checksum.len, fs::file_size(current->directory / storage::disk::segment_dir_name(summary.segment_id) / file))
          << summary.segment_id << " " << file;
    }
  }
  // The statements see the added nodes and edges.
  const auto has = [](const std::string& part) {
    return std::any_of(expected_rows_.begin(), expected_rows_.end(),
                       [&](const std::string& row) { return row.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("later") && has("last") && has("Late")) << ::testing::PrintToString(expected_rows_);
}

TEST_F(DamagedSealedRoot, EveryTruncationIsRefusedNamingTheFile) { expect_every_truncation_refused(); }

TEST_F(DamagedSealedRoot, EveryBitFlipIsRefusedNamingTheFileOrChangesNothing) { expect_every_flip_refused_or_opening(); }

class ChangedSegmentValues : public DamagedSealedRoot, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ChangedSegmentValues, AreRefusedByTheChecksumsOfTheManifest) { expect_refused_by_checksum(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Files, ChangedSegmentValues,
    ::testing::Values(
        // The row of each segment's first node slot: another row of the same type.
        ChecksumCase{"ANodeSlotsRowOfTheFirstSegment", "seg_000/node_slots.bin", 8, "", "",
                     refused_by_checksum_in("seg_manifest.json")},
        ChecksumCase{"ANodeSlotsRowOfASealedSegment", "seg_001/node_slots.bin", 8, "", "",
                     refused_by_checksum_in("seg_manifest.json")},
        // The connection type of the last seal's first edge: a key of another name.
        ChecksumCase{"AConnectionTypeOfASealedSegment", "seg_002/edge_endpoints.bin", 8, "", "",
                     refused_by_checksum_in("seg_manifest.json")},
        // A summary member's name: the summary would read without the checksums of its arrays.
        ChecksumCase{"AMemberOfTheManifest", "seg_manifest.json", 0, "\"file_checksums\"", "\"file_checksumz\"",
                     "Failed to open disk graph at '<root>': invalid segment manifest '<file>': the text does not "
                     "match its checksum"}),
    [](const auto& info) { return info.param.name; });

// Two files of the sealed root damaged at once: the refusal names the one a check of the segments in order,
// and of a segment's files in order, meets first, however the checks are spread over threads. A flipped
// bit is seen by the file's checksum, a file cut by one byte when it is mapped.
struct Damage {
  std::string file;  // below the generation
  bool cut = false;  // else the lowest bit of the first byte flips
};
struct TwoDamagesCase {
  std::string name;
  Damage first, second;  // `first` is the one refused
};
void PrintTo(const TwoDamagesCase& c, std::ostream* os) { *os << c.name; }

class TwoDamagedSegmentFiles : public DamagedSealedRoot, public ::testing::WithParamInterface<TwoDamagesCase> {};

TEST_P(TwoDamagedSegmentFiles, AreRefusedNamingTheFirstInSegmentOrder) {
  const TwoDamagesCase& c = GetParam();
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  const fs::path first = current->directory / c.first.file;
  const fs::path second = current->directory / c.second.file;
  const Bytes first_good = tessel::testing::read_file(first);
  const Bytes second_good = tessel::testing::read_file(second);
  const auto damaged = [](Bytes bytes, const Damage& damage) {
    if (damage.cut) bytes.pop_back();
    else bytes.at(0) ^= 1;
    return bytes;
  };
  // The second first, so that neither the order of the writes nor the order of the arguments decides.
  fs::remove(second);
  tessel::testing::write_file(second, damaged(second_good, c.second));
  const Outcome outcome = open_damaged(first, damaged(first_good, c.first));
  const std::string prefix =
      "Failed to open disk graph at '" + root().string() + "': invalid disk graph arrays '" + first.string() + "': ";
  EXPECT_FALSE(outcome.opened);
  if (c.first.cut) {
    EXPECT_EQ(outcome.text.rfind(prefix, 0), 0u) << outcome.text;
    EXPECT_NE(outcome.text.find("bytes are not a whole number of"), std::string::npos) << outcome.text;
  } else {
    EXPECT_EQ(outcome.text, prefix + "the bytes do not match the checksum recorded in '" +
                                (current->directory / "seg_manifest.json").string() + "'");
  }
  fs::remove(second);
  tessel::testing::write_file(second, second_good);
  ASSERT_TRUE(open_damaged(first, first_good).text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoDamagedSegmentFiles,
    ::testing::Values(
        TwoDamagesCase{"AChecksumOfAnEarlierSegment", {"seg_000/node_slots.bin"}, {"seg_002/edge_endpoints.bin"}},
        TwoDamagesCase{"AChecksumBeforeALaterSegmentThatDoesNotMap", {"seg_001/in_edges.bin"},
                       {"seg_002/node_slots.bin", true}},
        TwoDamagesCase{"AnEarlierSegmentThatDoesNotMap", {"seg_000/out_edges.bin", true}, {"seg_002/edge_endpoints.bin"}},
        TwoDamagesCase{"TheEarlierFileOfOneSegment", {"seg_001/node_slots.bin"}, {"seg_001/in_edges.bin"}}),
    [](const auto& info) { return info.param.name; });

class ChangedValues : public DamagedRoot, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ChangedValues, AreRefusedByTheFilesChecksum) { expect_refused_by_checksum(GetParam()); }

void DamagedRoot::expect_refused_by_checksum(const ChecksumCase& c) {
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  fs::path file = current->directory / c.file;
  if (c.file == "<Function>") {
    auto envelope = read_columns_meta(current->directory / "seg_000" / kColumnsMetaJson);
    ASSERT_TRUE(envelope.has_value()) << envelope.error().message;
    file = current->directory / "seg_000" / envelope->files.at("Function");
  }
  const Bytes good = tessel::testing::read_file(file);
  Bytes changed = good;
  if (c.find.empty()) {
    ASSERT_LT(c.at, changed.size());
    changed[c.at] ^= 1;
  } else {
    std::string text(good.begin(), good.end());
    const auto at = text.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.find;
    text.replace(at, c.find.size(), c.replace);
    changed.assign(text.begin(), text.end());
  }
  const Outcome outcome = open_damaged(file, changed);
  std::string expected = c.error;
  for (std::size_t at; (at = expected.find("<gen>")) != std::string::npos;) expected.replace(at, 5, current->directory.string());
  for (std::size_t at; (at = expected.find("<file>")) != std::string::npos;) expected.replace(at, 6, file.string());
  for (std::size_t at; (at = expected.find("<root>")) != std::string::npos;) expected.replace(at, 6, root().string());
  EXPECT_FALSE(outcome.opened);
  EXPECT_EQ(outcome.text, expected);
  ASSERT_TRUE(open_damaged(file, good).text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangedValues,
    ::testing::Values(
        // The row of node slot 0: another row of the same type.
        ChecksumCase{"ANodeSlotsRow", "seg_000/node_slots.bin", 8, "", "",
                     refused_by_checksum_in("disk_graph_meta.json")},
        ChecksumCase{"AnEdgePropertyValue", "seg_000/edge_prop_heap.bin", 12, "", "",
                     refused_by_checksum_in("disk_graph_meta.json")},
        ChecksumCase{"AColumnCell", "<Function>", 280, "", "",
                     "column file '<file>' does not match the checksum its column metadata records"},
        // A member's name: the record would read it as absent and take the default.
        ChecksumCase{"AMemberOfTheArrayRecord", "disk_graph_meta.json", 0, "\"edge_properties_meta\"",
                     "\"edge_properties_mete\"",
                     "Failed to open disk graph at '<root>': invalid disk graph metadata '<file>': the text does "
                     "not match its checksum"},
        ChecksumCase{"ARegionOfTheColumnDocument", "seg_000/columns_meta.json", 0, "\"len\":9}", "\"len\":8}",
                     "disk graph column metadata '<file>' does not match its checksum"},
        ChecksumCase{"AMemberOfTheCompletionRecord", "metadata.json", 0, "\"title_field_aliases\"",
                     "\"title_field_aliasex\"", "<file> does not match its checksum"}),
    [](const auto& info) { return info.param.name; });

// A root saved before files had checksums (its documents without any) opens and answers as before.
class OlderRoot : public DamagedRoot {};

TEST_F(OlderRoot, WithoutChecksumsOpensAndAnswersAsBefore) { expect_unchecked_open_as_before(); }

class OlderSealedRoot : public DamagedSealedRoot {};

TEST_F(OlderSealedRoot, WithoutChecksumsOpensAndAnswersAsBefore) { expect_unchecked_open_as_before(); }

// The root with its checksums cut as an older save wrote it (the array record and the manifest without any),
// opened and asked.
void DamagedRoot::expect_unchecked_open_as_before() {
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  tessel::testing::strip_root_checksums(current->directory);
  for (const char* name : {"disk_graph_meta.json", "seg_manifest.json"}) {
    const Bytes bytes = tessel::testing::read_file(current->directory / name);
    const std::string document(bytes.begin(), bytes.end());
    ASSERT_EQ(document.find("checksum"), std::string::npos) << document;
    ASSERT_EQ(document.find("crc32"), std::string::npos) << document;
  }
  auto opened = load_disk_graph_dir(root());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(tessel::testing::statements_rows(**opened, kReads), expected_rows_);
}

// A root whole-saved before segment summaries carried checksums (its array record has them, its manifest
// none), then sealed once: the first segment's summary takes the checksums the record held, so every
// change of its arrays is refused by them, as the new segment's are.
const char* const kOneSeal[] = {"CREATE (:Function {id: 'fn:late', name: 'late', lines: 3})-[:CALLS {line: 40}]->"
                                "(:Function {id: 'fn:later', name: 'later', lines: 5})",
                                "MATCH (a:Function {id: 'fn:late'}), (b:Function {name: 'util'}) "
                                "CREATE (a)-[:CALLS {line: 41}]->(b)"};

class SealedOlderRoot : public DamagedRoot {
 protected:
  static void SetUpTestSuite() {
    set_up_after_saves({{std::begin(kOneSeal), std::end(kOneSeal)}}, tessel::testing::strip_segment_checksums);
  }
  static std::vector<storage::disk::SegmentSummary> summaries() {
    const auto current = storage::disk::read_current_generation(root());
    if (!current) throw std::runtime_error(current.error().message);
    auto segments = storage::disk::read_segment_manifest(current->directory);
    if (!segments) throw std::runtime_error(segments.error().message);
    return *segments;
  }
};

const char* const kArrayFiles[] = {"node_slots.bin", "edge_endpoints.bin", "out_offsets.bin",
                                   "out_edges.bin",  "in_offsets.bin",     "in_edges.bin"};

TEST_F(SealedOlderRoot, EveryBitFlipOfTheFirstSegmentsArraysIsRefusedByItsSummary) {
  const auto segments = summaries();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].file_checksums.size(), 6u);
  EXPECT_EQ(segments[1].file_checksums.size(), 6u);
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  for (const char* name : kArrayFiles) {
    const fs::path file = current->directory / "seg_000" / name;
    const std::string refusal = "Failed to open disk graph at '" + root().string() + "': invalid disk graph arrays '" +
                                file.string() + "': the bytes do not match the checksum recorded in '" +
                                (current->directory / "seg_manifest.json").string() + "'";
    const Bytes good = tessel::testing::read_file(file);
    ASSERT_FALSE(good.empty()) << file;
    for (std::size_t at = 0; at < good.size(); ++at) {
      Bytes flipped = good;
      flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
      const Outcome outcome = open_damaged(file, flipped);
      EXPECT_FALSE(outcome.opened) << "a flip at byte " << at << " of " << file << " opened";
      EXPECT_EQ(outcome.text, refusal) << "a flip at byte " << at << " of " << file;
    }
    ASSERT_TRUE(open_damaged(file, good).text.empty()) << file;
  }
}

// The same root whose array record had no checksums either (saved before any file carried them): the seal
// finds nothing that vouches for the first segment, which opens unchecked and answers as the checked one.
class SealedOldestRoot : public SealedOlderRoot {
 protected:
  static void SetUpTestSuite() {
    SealedOlderRoot::SetUpTestSuite();
    checked_rows_ = expected_rows_;
    TearDownTestSuite();
    set_up_after_saves({{std::begin(kOneSeal), std::end(kOneSeal)}}, tessel::testing::strip_root_checksums);
  }
  static std::vector<std::string> checked_rows_;
};

std::vector<std::string> SealedOldestRoot::checked_rows_;

TEST_F(SealedOldestRoot, KeepsTheFirstSegmentUncheckedAndAnswersAsTheCheckedOne) {
  const auto segments = summaries();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_TRUE(segments[0].file_checksums.empty());
  EXPECT_EQ(segments[1].file_checksums.size(), 6u);
  auto opened = load_disk_graph_dir(root());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const auto rows = tessel::testing::statements_rows(**opened, kReads);
  EXPECT_EQ(rows, checked_rows_);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) { return row.find("later") != std::string::npos; }));
}

// A key the graph's names do not hold, written over node slot 0's type or edge 0's connection type, and a
// type name of the column document changed: each refused with its text, before any statement reads it.
struct KeyCase {
  std::string name;
  std::string file;    // below the generation
  std::size_t at;      // where the change starts
  std::string bytes;   // written there
  std::string error;   // <gen> stands for the generation directory
  std::string find = {};     // when set: every occurrence replaced by `replace` instead
  std::string replace = {};
};

class DamagedKeys : public DamagedRoot, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DamagedKeys, AreRefusedWithTheirText) {
  const KeyCase& c = GetParam();
  const auto current = storage::disk::read_current_generation(root());
  ASSERT_TRUE(current.has_value());
  // The checksums would refuse every change first; these checks are what a root saved without them has.
  tessel::testing::strip_root_checksums(current->directory);
  const fs::path file = current->directory / c.file;
  const Bytes good = tessel::testing::read_file(file);
  Bytes changed = good;
  if (c.find.empty()) {
    ASSERT_LE(c.at + c.bytes.size(), changed.size());
    std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(c.at));
  } else {
    std::string text(good.begin(), good.end());
    ASSERT_NE(text.find(c.find), std::string::npos);
    for (std::size_t at; (at = text.find(c.find)) != std::string::npos;) text.replace(at, c.find.size(), c.replace);
    changed.assign(text.begin(), text.end());
  }
  const Outcome outcome = open_damaged(file, changed);
  std::string expected = c.error;
  for (std::size_t at; (at = expected.find("<gen>")) != std::string::npos;) {
    expected.replace(at, 5, current->directory.string());
  }
  EXPECT_FALSE(outcome.opened);
  EXPECT_EQ(outcome.text, expected);
  ASSERT_TRUE(open_damaged(file, good).text.empty());
}

// Little-endian 12345 as the eight bytes of a key.
const std::string kUnknownKey("\x39\x30\0\0\0\0\0\0", 8);

INSTANTIATE_TEST_SUITE_P(
    Keys, DamagedKeys,
    ::testing::Values(
        KeyCase{"NodeTypeWithoutAName", "seg_000/node_slots.bin", 0, kUnknownKey,
                "disk graph node slot 0's type in '<gen>/seg_000/node_slots.bin' holds the key 12345, which the names "
                "in '<gen>/interner.bin.zst' do not hold"},
        // Edge 6 (left to right) is the only edge of both its ends, so no order of types within a range breaks.
        KeyCase{"ConnectionTypeWithoutAName", "seg_000/edge_endpoints.bin", 6 * 16 + 8, kUnknownKey,
                "disk graph edge 6's connection type in '<gen>/seg_000/edge_endpoints.bin' holds the key 12345, which "
                "the names in '<gen>/interner.bin.zst' do not hold"},
        KeyCase{"ColumnsUnderAnotherType", "seg_000/columns_meta.json", 0, "",
                "disk graph node slot 0 in '<gen>/seg_000/node_slots.bin' has the type 'Function', for which "
                "'<gen>/seg_000/columns_meta.json' holds no columns",
                "\"Function\"", "\"Fxnction\""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
