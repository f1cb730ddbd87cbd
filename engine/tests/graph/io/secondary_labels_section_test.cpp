/*
 * Builds small graphs and compares the bytes of their secondary labels, and the labels read back
 * from bytes, with values written out by hand. The payload helper lays out the binary form without
 * calling the encoder, so it serves both as the expected output of encoding and as the input of
 * decoding. Damaged input is made by giving that helper a false record count or by cutting and
 * extending its result. The decode cases share one parameterised test that starts from a graph
 * already holding a label, which shows whether a payload replaced the labels or left them alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/secondary_labels_section.hpp"
#include "graph/io/io_fixtures.hpp"
#include "support/temp_dir.hpp"

// Secondary labels across a save: the section's bytes, its round trip, and every refusal of a damaged payload.
namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Ten Doc nodes, indexes 0 to 9.
dir_graph::SharedGraph doc_graph() {
  auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  for (int i = 0; i < 10; ++i) {
    testing::add_node(*graph, "Doc", datatypes::Value::int64(i), datatypes::Value::string("doc " + std::to_string(i)));
  }
  return graph;
}

// Names are interned in the graph that receives the label, because members are filed under the
// interned key and not under the text.
void label(dir_graph::DirGraph& graph, const std::string& name, std::vector<storage::NodeIndex> nodes) {
  for (const storage::NodeIndex node : nodes) dir_graph::add_node_label(graph, node, graph_intern(graph, name));
}

// Every label by name with its members, as the graph answers them.
std::map<std::string, std::vector<storage::NodeIndex>> labels_of(const dir_graph::DirGraph& graph) {
  std::map<std::string, std::vector<storage::NodeIndex>> out;
  for (const auto& [key, members] : graph_secondary_labels(graph)) {
    // Keys are turned back into text so that a loaded graph can be compared by name, whatever keys
    // its own interner gave out.
    out[std::string(graph_interner(graph).resolve(key))] =
        std::vector<storage::NodeIndex>(members.begin(), members.end());
  }
  return out;
}

void put_u32(Bytes& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01, whatever the byte order of the host.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

struct Record {
  std::string name;
  std::vector<std::uint32_t> members;
};

// `count` is written as given and not taken from `records`, so a case can announce more records
// than follow. The head takes 16 bytes: eight of magic, then version and count. A record is a name
// length, the name, a member count and four bytes per member, so one record {"A", {1}} adds 13
// bytes and makes 29.
Bytes payload(std::uint32_t version, std::uint32_t count, const std::vector<Record>& records) {
  Bytes out{'T', 'S', 'L', 'S', 'L', 'B', 'L', '1'};
  put_u32(out, version);
  put_u32(out, count);
  for (const Record& r : records) {
    put_u32(out, static_cast<std::uint32_t>(r.name.size()));
    out.insert(out.end(), r.name.begin(), r.name.end());
    put_u32(out, static_cast<std::uint32_t>(r.members.size()));
    for (const std::uint32_t m : r.members) put_u32(out, m);
  }
  return out;
}

TEST(SecondaryLabelsSection, NamesAreWrittenBytewiseAndMembersInOrder) {
  auto graph = doc_graph();
  // Labels and members are added out of order on purpose: 7, 3, 5 must come out as 3, 5, 7, and
  // "Alpha" must precede "alpha" because 'A' (0x41) sorts below 'a' (0x61).
  label(*graph, "beta", {7, 3, 5});
  label(*graph, "alpha", {1});
  label(*graph, "Alpha", {9, 2});
  const auto encoded = encode_secondary_labels(*graph);
  ASSERT_TRUE(encoded.has_value() && encoded->has_value());
  EXPECT_EQ(**encoded, payload(1, 3, {{"Alpha", {2, 9}}, {"alpha", {1}}, {"beta", {3, 5, 7}}}));
  // The outer result tells whether encoding succeeded, the inner one whether there is a section at
  // all; a graph without labels succeeds with no section.
  const auto none = encode_secondary_labels(*doc_graph());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(SecondaryLabelsSection, LabelsSurviveASaveAndLoad) {
  tessel::testing::TempDir dir;
  auto graph = doc_graph();
  label(*graph, "Reviewed", {1, 4, 6});
  label(*graph, "Stale", {4});
  // Node 6 goes before the save, so "Reviewed" must come back as 1 and 4 only, and nine of the ten
  // Doc nodes remain.
  dir_graph::delete_with_index_upkeep(*graph, {6});
  ASSERT_TRUE(save_graph_locked(graph, dir.path() / "g.tsl").has_value());
  const Bytes bytes = tessel::testing::read_file(dir.path() / "g.tsl");
  auto checked = check_head_and_metadata(bytes, "v8");
  ASSERT_TRUE(checked.has_value());
  EXPECT_NE(checked->metadata.secondary_labels_compressed_size, 0u);
  auto loaded = load_graph_path(dir.path() / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(labels_of(**loaded), (std::map<std::string, std::vector<storage::NodeIndex>>{{"Reviewed", {1, 4}},
                                                                                         {"Stale", {4}}}));
  EXPECT_EQ(labelled_node_count(*(*loaded), "Reviewed"), 2u);
  EXPECT_EQ(labelled_node_count(*(*loaded), "Doc"), 9u);
}

TEST(SecondaryLabelsSection, AGraphWithoutLabelsWritesNoSection) {
  tessel::testing::TempDir dir;
  auto graph = doc_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir.path() / "g.tsl").has_value());
  auto checked = check_head_and_metadata(tessel::testing::read_file(dir.path() / "g.tsl"), "v8");
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(checked->metadata.secondary_labels_compressed_size, 0u);
}

struct DecodeCase {
  const char* name;
  Bytes payload;
  std::string error;  // empty: decoded
  // The value a successful decode returns. False stands for a payload that is passed over without
  // an error, leaving the graph's labels as they were.
  bool recognised = true;
  std::map<std::string, std::vector<storage::NodeIndex>> labels;  // installed (or kept) afterwards
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class SecondaryLabelsDecode : public ::testing::TestWithParam<DecodeCase> {};

// The graph holds nodes 0 to 9, node 8 deleted, and a label Kept on node 0 before the payload is read.
TEST_P(SecondaryLabelsDecode, InstallsOrRefuses) {
  const DecodeCase& c = GetParam();
  auto graph = doc_graph();
  label(*graph, "Kept", {0});
  dir_graph::delete_with_index_upkeep(*graph, {8});
  const auto before = labels_of(*graph);
  // The interner's size is taken as well as the labels, since a name interned before a later
  // record fails would not show up in the labels.
  const std::size_t names_before = graph_interner(*graph).size();
  auto decoded = decode_secondary_labels(c.payload, *graph);
  if (!c.error.empty()) {
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, c.error);
    // This must hold even when an earlier record was readable: in MoreRecordsThanPresent the
    // record "A" is complete and only the second is absent.
    EXPECT_EQ(labels_of(*graph), before);
    EXPECT_EQ(graph_interner(*graph).size(), names_before);
    return;
  }
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, c.recognised);
  EXPECT_EQ(labels_of(*graph), c.labels);
}

Bytes with_tail(Bytes bytes, const Bytes& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// `bytes` without its last `drop` bytes (all of them when it holds fewer).
Bytes cut(Bytes bytes, std::size_t drop) {
  // The clamp keeps the start of the erased range from falling before the beginning of the vector.
  bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(std::min(drop, bytes.size())), bytes.end());
  return bytes;
}

// Must match the label the test puts on node 0 before decoding.
const std::map<std::string, std::vector<storage::NodeIndex>> kKept{{"Kept", {0}}};

// The last two fields are never compared for these cases, because the test returns once the error
// and the unchanged graph are checked.
DecodeCase refused(const char* name, Bytes bytes, std::string error) {
  return DecodeCase{name, std::move(bytes), std::move(error), false, {}};
}

// The cuts are counted from the end of the payload. Dropping 6 bytes from the "Abcdef" record
// removes its member count and two letters, leaving four of the six name bytes; dropping 2 from
// {"A", {1, 2}} leaves six of the eight member bytes. Where labels are installed, {9, 2, 9}
// becomes {2, 9}, and "Kept" disappears because the set is replaced as a whole. Node 8 was deleted
// and 500 never existed, so "Gone" ends up without members and is not installed.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SecondaryLabelsDecode,
    ::testing::Values(
        DecodeCase{"ShorterThanItsHead", cut(payload(1, 0, {}), 1), "", false, kKept},
        DecodeCase{"OtherVersion", payload(2, 1, {{"A", {1}}}), "", false, kKept},
        DecodeCase{"OtherMagic", Bytes{'T', 'S', 'L', 'X', 'L', 'B', 'L', '1', 1, 0, 0, 0, 0, 0, 0, 0}, "", false, kKept},
        DecodeCase{"NoLabels", payload(1, 0, {}), "", true, kKept},
        DecodeCase{"ReplacesTheLabels", payload(1, 2, {{"B", {9, 2, 9}}, {"A", {3}}}), "", true,
                   {{"A", {3}}, {"B", {2, 9}}}},
        DecodeCase{"ALaterRecordOfTheSameNameWins", payload(1, 2, {{"A", {1}}, {"A", {4, 5}}}), "", true,
                   {{"A", {4, 5}}}},
        DecodeCase{"MembersThatAreNotLiveAreDropped", payload(1, 2, {{"Gone", {8, 500}}, {"A", {8, 7}}}), "", true,
                   {{"A", {7}}}},
        DecodeCase{"OnlyDeadMembersKeepTheLabelsAsTheyWere", payload(1, 1, {{"Gone", {8}}}), "", true, kKept},
        DecodeCase{"BytesAfterTheLastRecordAreIgnored", with_tail(payload(1, 1, {{"A", {1}}}), {1, 2, 3}), "", true,
                   {{"A", {1}}}},
        refused("MoreRecordsThanPresent", payload(1, 2, {{"A", {1}}}), "secondary_labels payload truncated (name len)"),
        refused("NameRunsPastTheEnd", cut(payload(1, 1, {{"Abcdef", {}}}), 6),
                "secondary_labels payload truncated (name bytes)"),
        refused("HugeNameLength", with_tail(payload(1, 1, {}), {0xff, 0xff, 0xff, 0xff, 'A'}),
                "secondary_labels payload truncated (name bytes)"),
        refused("MembersRunPastTheEnd", cut(payload(1, 1, {{"A", {1, 2}}}), 2),
                "secondary_labels payload truncated (node list)"),
        refused("HugeMemberCount", with_tail(payload(1, 1, {}), {1, 0, 0, 0, 'A', 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0}),
                "secondary_labels payload truncated (node list)"),
        refused("NameNotUtf8", payload(1, 1, {{std::string("\xff\xfe", 2), {1}}}),
                "secondary_labels payload holds a label name that is not valid UTF-8")),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io
