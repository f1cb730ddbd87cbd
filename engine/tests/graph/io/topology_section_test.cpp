#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "codec/postcard/writer.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/topology_section.hpp"
#include "graph/io/io_fixtures.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using Bytes = std::vector<std::uint8_t>;

// A payload written field by field: live nodes (each an id, a null title, type "T", no properties), the
// hole list, the direction and the edge slots (each present one of type "E" without properties).
Bytes payload(std::uint64_t live, const std::vector<std::uint64_t>& holes, std::uint64_t direction,
              const std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>>& edges) {
  Bytes out;
  codec::postcard::Writer w(out);
  w.write_varint(live);
  for (std::uint64_t i = 0; i < live; ++i) {
    w.write_u8(1);  // Int64
    w.write_zigzag64(static_cast<std::int64_t>(i));
    w.write_u8(7);  // Null
    w.write_str("T");
    w.write_varint(0);
  }
  w.write_varint(holes.size());
  for (auto h : holes) w.write_varint(h);
  w.write_varint(direction);
  w.write_varint(edges.size());
  for (const auto& edge : edges) {
    if (!edge) {
      w.write_u8(0);
      continue;
    }
    w.write_u8(1);
    w.write_varint(edge->first);
    w.write_varint(edge->second);
    w.write_str("E");
    w.write_varint(0);
  }
  return out;
}

struct RefusalCase {
  std::string name;
  Bytes bytes;
  std::string expected;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TopologyRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TopologyRefusal, DecodeFailsWithTheCodecText) {
  storage::StringInterner names;
  auto decoded = decode_topology_payload(GetParam().bytes, GetParam().bytes.size(), names);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, GetParam().expected);
  EXPECT_EQ(decoded.error().kind, IoErrorKind::InvalidData);
}

const std::string kCustom = "binary deserialization failed: postcard-v1 decode failed: Serde Deserialization Error";

Bytes with_trailing(Bytes b) {
  b.insert(b.end(), {9, 9, 9});
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, TopologyRefusal,
    ::testing::Values(
        RefusalCase{"HolesDescending", payload(1, {2, 1}, 1, {}), kCustom},
        RefusalCase{"HoleAtTheSlotCount", payload(1, {2}, 1, {}), kCustom},
        RefusalCase{"EdgeTargetAtTheSlotCount", payload(2, {}, 1, {std::pair{0u, 2u}}), kCustom},
        RefusalCase{"EdgeEndpointIsAHole", payload(2, {1}, 1, {std::pair{0u, 1u}}), kCustom},
        RefusalCase{"EdgeSourceAtTheSlotCount", payload(2, {}, 1, {std::pair{2u, 0u}}), kCustom},
        RefusalCase{"EdgeSourceIsAHole", payload(2, {1}, 1, {std::pair{1u, 0u}}), kCustom},
        RefusalCase{"LaterEdgeTargetFarBeyond", payload(2, {}, 1, {std::pair{0u, 1u}, std::pair{1u, 1u << 30}}), kCustom},
        RefusalCase{"UndirectedGraph", payload(1, {}, 0, {}), kCustom},
        RefusalCase{"TrailingBytes", with_trailing(payload(1, {}, 1, {})),
                    "binary deserialization failed: payload has 3 trailing bytes"},
        RefusalCase{"CountBeyondTheInput", Bytes{0x80, 0x80, 0x80, 0x80, 0x10, 1, 2, 3},
                    "binary deserialization failed: postcard-v1 decode failed: Hit the end of buffer, expected more data"},
        RefusalCase{"Empty", Bytes{},
                    "binary deserialization failed: postcard-v1 decode failed: Hit the end of buffer, expected more data"}),
    [](const auto& info) { return info.param.name; });

// Three live nodes, then `slots` edge slots given as raw bytes: the forms a writer may choose for the same
// fields (varints with extra continuation bytes, a name length in two bytes), names met before or new,
// fields cut off by the end. Whatever route the reader takes for a slot, the outcome must be that of
// reading it field by field.
struct EdgeBytesCase {
  std::string name;
  std::uint64_t slots;
  Bytes edges;
  std::string expected;  // the live edges as "source->target type/properties", or the error text
};

void PrintTo(const EdgeBytesCase& c, std::ostream* out) { *out << c.name; }

// The live edges of a payload of three live nodes and `slots` edge slots given as raw bytes, as "source->target
// type/properties", or the decode's error text.
std::string decoded_edges(std::uint64_t slots, const Bytes& edges) {
  Bytes bytes = payload(3, {}, 1, {});
  bytes.pop_back();  // the edge slot count 0
  codec::postcard::Writer w(bytes);
  w.write_varint(slots);
  bytes.insert(bytes.end(), edges.begin(), edges.end());
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  if (!decoded) return decoded.error().message;
  std::string seen;
  for (storage::EdgeIndex e = 0; e < decoded->edge_slot_count(); ++e) {
    const storage::EdgeRecord* record = decoded->edge(e);
    if (record == nullptr) continue;
    if (!seen.empty()) seen += " ";
    seen += std::to_string(decoded->edge_source(e)) + "->" + std::to_string(decoded->edge_target(e)) + " " +
            std::string(names.resolve(record->connection_type)) + "/" + std::to_string(record->properties.size());
  }
  return seen;
}

class TopologyEdgeBytes : public ::testing::TestWithParam<EdgeBytesCase> {};

TEST_P(TopologyEdgeBytes, DecodeAsReadFieldByField) {
  EXPECT_EQ(decoded_edges(GetParam().slots, GetParam().edges), GetParam().expected);
}

const std::string kEnd = "binary deserialization failed: postcard-v1 decode failed: Hit the end of buffer, expected more data";

INSTANTIATE_TEST_SUITE_P(
    Slots, TopologyEdgeBytes,
    ::testing::Values(
        EdgeBytesCase{"KnownTypeAgain", 2, {1, 0, 1, 1, 'E', 0, 1, 1, 2, 1, 'E', 0}, "0->1 E/0 1->2 E/0"},
        EdgeBytesCase{"LongerVarintsForSmallEndpoints", 2, {1, 0, 1, 1, 'E', 0, 1, 0x81, 0x00, 0x82, 0x80, 0x00, 1, 'E', 0},
                      "0->1 E/0 1->2 E/0"},
        EdgeBytesCase{"NameLengthInTwoBytes", 2, {1, 0, 1, 1, 'E', 0, 1, 2, 0, 0x81, 0x00, 'E', 0}, "0->1 E/0 2->0 E/0"},
        EdgeBytesCase{"PropertyCountInTwoBytes", 2, {1, 0, 1, 1, 'E', 0, 1, 2, 2, 1, 'E', 0x80, 0x00}, "0->1 E/0 2->2 E/0"},
        EdgeBytesCase{"PropertyAfterAKnownType", 2, {1, 0, 1, 1, 'E', 0, 1, 1, 1, 1, 'E', 1, 1, 'w', 1, 10},
                      "0->1 E/0 1->1 E/1"},
        EdgeBytesCase{"NewTypeAfterAKnownOne", 3, {1, 0, 1, 1, 'E', 0, 1, 0, 2, 1, 'F', 0, 0}, "0->1 E/0 0->2 F/0"},
        EdgeBytesCase{"VarintOfSixBytes", 2, {1, 0, 1, 1, 'E', 0, 1, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 1, 'E', 0},
                      "binary deserialization failed: postcard-v1 decode failed: Found a varint that didn't terminate. Is "
                      "the usize too big for this platform?"},
        EdgeBytesCase{"VarintCutByTheEnd", 2, {1, 0, 1, 1, 'E', 0, 1, 0x80}, kEnd},
        // Endpoints followed by eight bytes and more, measured a word at a time: four bytes each, five bytes
        // (not taken from the word), and a fifth byte beyond what a 32-bit varint can hold.
        EdgeBytesCase{"FourByteVarintsBeforeMoreSlots", 4,
                      {1, 0, 1, 1, 'E', 0, 1, 0x80, 0x80, 0x80, 0x00, 0x82, 0x80, 0x80, 0x00, 1, 'E', 0, 0, 0},
                      "0->1 E/0 0->2 E/0"},
        EdgeBytesCase{"FiveByteVarintsBeforeMoreSlots", 4,
                      {1, 0, 1, 1, 'E', 0, 1, 0x80, 0x80, 0x80, 0x80, 0x00, 0x82, 0x80, 0x80, 0x80, 0x00, 1, 'E', 0, 0, 0},
                      "0->1 E/0 0->2 E/0"},
        EdgeBytesCase{"VarintOfSixBytesBeforeMoreSlots", 5,
                      {1, 0, 1, 1, 'E', 0, 1, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 1, 'E', 0, 0, 0, 0, 0},
                      "binary deserialization failed: postcard-v1 decode failed: Found a varint that didn't terminate. Is "
                      "the usize too big for this platform?"},
        EdgeBytesCase{"KnownNameCutByTheEnd", 2, {1, 0, 1, 1, 'E', 0, 1, 0, 1, 2, 'E'}, kEnd},
        EdgeBytesCase{"PropertyCountBeyondTheInput", 2, {1, 0, 1, 1, 'E', 0, 1, 0, 1, 1, 'E', 9}, kEnd},
        EdgeBytesCase{"SlotsBeyondTheInput", 3, {1, 0, 1, 1, 'E', 0, 0}, kEnd},
        EdgeBytesCase{"DiscriminantTwoAfterAKnownType", 2, {1, 0, 1, 1, 'E', 0, 2},
                      "binary deserialization failed: postcard-v1 decode failed: Found an Option discriminant that "
                      "wasn't 0 or 1"},
        EdgeBytesCase{"NewNameThatIsNotUtf8", 2, {1, 0, 1, 1, 'E', 0, 1, 0, 1, 1, 0xFF, 0},
                      "binary deserialization failed: postcard-v1 decode failed: Tried to parse invalid utf-8"},
        EdgeBytesCase{"KnownTypeEndpointBeyondTheSlots", 2, {1, 0, 1, 1, 'E', 0, 1, 0, 3, 1, 'E', 0}, kCustom},
        EdgeBytesCase{"KnownTypeThenTrailingBytes", 1, {1, 0, 1, 1, 'E', 0, 7},
                      "binary deserialization failed: payload has 1 trailing bytes"}),
    [](const auto& info) { return info.param.name; });

// The same cases within a stream of usual slots ("1, endpoints, E, 0"): three before them, so that their
// layout is known, and five after them, so that every case slot has the bytes a measure of the usual
// layout reads after it. Slots read as usual must read as they do field by field, and a slot of any other
// layout must still be read by the checked reader, whose outcome (or error) decides.
class TopologyEdgeBytesAmidUsualSlots : public ::testing::TestWithParam<EdgeBytesCase> {};

TEST_P(TopologyEdgeBytesAmidUsualSlots, DecodeAsReadFieldByField) {
  const Bytes usual = {1, 0, 1, 1, 'E', 0};
  Bytes edges;
  for (int i = 0; i < 3; ++i) edges.insert(edges.end(), usual.begin(), usual.end());
  edges.insert(edges.end(), GetParam().edges.begin(), GetParam().edges.end());
  for (int i = 0; i < 5; ++i) edges.insert(edges.end(), usual.begin(), usual.end());
  std::string expected = GetParam().expected;
  if (expected.find("failed") == std::string::npos) {
    expected = "0->1 E/0 0->1 E/0 0->1 E/0 " + (expected.empty() ? "" : expected + " ") +
               "0->1 E/0 0->1 E/0 0->1 E/0 0->1 E/0 0->1 E/0";
  }
  EXPECT_EQ(decoded_edges(GetParam().slots + 8, edges), expected);
}

Bytes named_slot(std::uint8_t source, std::uint8_t target, const std::string& type) {
  Bytes slot{1, source, target, static_cast<std::uint8_t>(type.size())};
  slot.insert(slot.end(), type.begin(), type.end());
  slot.push_back(0);
  return slot;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Slots, TopologyEdgeBytesAmidUsualSlots,
    ::testing::Values(
        EdgeBytesCase{"Usual", 1, {1, 2, 0, 1, 'E', 0}, "2->0 E/0"},
        EdgeBytesCase{"FourByteEndpoints", 1, {1, 0x82, 0x80, 0x80, 0x00, 0x81, 0x80, 0x80, 0x00, 1, 'E', 0}, "2->1 E/0"},
        EdgeBytesCase{"FiveByteSource", 1, {1, 0x82, 0x80, 0x80, 0x80, 0x00, 1, 1, 'E', 0}, "2->1 E/0"},
        EdgeBytesCase{"FiveByteTarget", 1, {1, 1, 0x82, 0x80, 0x80, 0x80, 0x00, 1, 'E', 0}, "1->2 E/0"},
        EdgeBytesCase{"VarintBeyondThirtyTwoBits", 1, {1, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 1, 'E', 0},
                      "binary deserialization failed: postcard-v1 decode failed: Found a varint that didn't terminate. Is "
                      "the usize too big for this platform?"},
        EdgeBytesCase{"OtherTypeOfTheSameLength", 1, {1, 0, 2, 1, 'F', 0}, "0->2 F/0"},
        EdgeBytesCase{"OtherTypeSeveralTimes", 3, joined({named_slot(1, 2, "F"), named_slot(2, 1, "F"), named_slot(0, 0, "F")}),
                      "1->2 F/0 2->1 F/0 0->0 F/0"},
        EdgeBytesCase{"KnownTypeWithAProperty", 1, {1, 1, 2, 1, 'E', 1, 1, 'w', 1, 10}, "1->2 E/1"},
        EdgeBytesCase{"NameOfTheSameLengthNotUtf8", 1, {1, 0, 1, 1, 0xFF, 0},
                      "binary deserialization failed: postcard-v1 decode failed: Tried to parse invalid utf-8"},
        EdgeBytesCase{"EndpointBeyondTheSlots", 1, {1, 0, 3, 1, 'E', 0}, kCustom},
        EdgeBytesCase{"EndpointBeyondTheSlotsInFourBytes", 1, {1, 0, 0x83, 0x80, 0x80, 0x00, 1, 'E', 0}, kCustom},
        EdgeBytesCase{"Vacant", 1, {0}, ""},
        EdgeBytesCase{"DiscriminantTwo", 1, {2},
                      "binary deserialization failed: postcard-v1 decode failed: Found an Option discriminant that "
                      "wasn't 0 or 1"},
        EdgeBytesCase{"LongTypeNames", 4,
                      joined({named_slot(0, 1, "ABCDEFGHIJKLMN"), named_slot(1, 2, "ABCDEFGHIJKLMN"),
                              named_slot(2, 0, "ABCDEFGHIJKLMNO"), named_slot(0, 2, "ABCDEFGHIJKLMNO")}),
                      "0->1 ABCDEFGHIJKLMN/0 1->2 ABCDEFGHIJKLMN/0 2->0 ABCDEFGHIJKLMNO/0 0->2 ABCDEFGHIJKLMNO/0"}),
    [](const auto& info) { return info.param.name; });

// Graph shapes for the encoder: its runs of slots are cut at every border the cases below choose, and the
// joined payload must be the one a single pass over all slots writes.
struct EncodeShape {
  std::string name;
  std::function<dir_graph::SharedGraph()> build;
};

void PrintTo(const EncodeShape& shape, std::ostream* out) { *out << shape.name; }

dir_graph::SharedGraph empty_graph() { return std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty()); }

// Ten nodes with holes at 0, 3, 4 and 9 (9 trailing), edges with vacant slots first, in the middle and last.
dir_graph::SharedGraph graph_with_holes() {
  auto graph = empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < 10; ++i) nodes.push_back(testing::add_node(*graph, "T", Value::int64(i), Value::string("n")));
  std::vector<storage::EdgeIndex> edges;
  for (int i = 0; i < 12; ++i) edges.push_back(testing::add_edge(*graph, nodes[(i * 3) % 10], nodes[(i * 7 + 1) % 10], "E"));
  for (const int e : {0, 5, 6, 11}) storage::storage_remove_edge(graph_backend_for_write(*graph), edges[e]);
  for (const int n : {0, 3, 4, 9}) storage::storage_remove_node(graph_backend_for_write(*graph), nodes[n]);
  return graph;
}

// Properties on every third edge, some with repeated keys and keys whose 64-bit order is not their
// alphabetical one.
dir_graph::SharedGraph graph_with_edge_properties() {
  auto graph = empty_graph();
  const auto a = testing::add_node(*graph, "T", Value::int64(1), Value::null());
  const auto b = testing::add_node(*graph, "T", Value::int64(2), Value::null());
  for (int i = 0; i < 9; ++i) {
    std::vector<std::pair<std::string, Value>> props;
    if (i % 3 == 0) props = {{"zeta", Value::int64(i)}, {"alpha", Value::string("a")}, {"zeta", Value::int64(-i)}};
    testing::add_edge(*graph, i % 2 ? a : b, a, "E", std::move(props));
  }
  return graph;
}

// More node and edge type names than the encoder remembers at once, an empty type name among them.
dir_graph::SharedGraph graph_with_many_types() {
  auto graph = empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < 24; ++i) {
    nodes.push_back(testing::add_node(*graph, "Type" + std::to_string(i % 9), Value::int64(i), Value::string("t")));
  }
  for (int i = 0; i < 40; ++i) {
    const std::string type = i % 7 == 0 ? "" : "REL" + std::to_string(i % 11);
    testing::add_edge(*graph, nodes[i % 24], nodes[(i * 5) % 24], type, {{"p" + std::to_string(i % 6), Value::int64(i)}});
  }
  return graph;
}

dir_graph::SharedGraph graph_with_one_node() {
  auto graph = empty_graph();
  testing::add_node(*graph, "T", Value::string("only"), Value::null());
  return graph;
}

const EncodeShape kEncodeShapes[] = {
    {"Empty", empty_graph},
    {"OneNode", graph_with_one_node},
    {"Holes", graph_with_holes},
    {"EdgeProperties", graph_with_edge_properties},
    {"ManyTypes", graph_with_many_types},
    {"EveryValueKind", testing::sample_graph},
};

class TopologyEncodeRuns : public ::testing::TestWithParam<std::tuple<EncodeShape, std::size_t, unsigned>> {};

TEST_P(TopologyEncodeRuns, JoinedRunsEqualOnePassOverAllSlots) {
  const auto& [shape, run, threads] = GetParam();
  const auto graph = shape.build();
  auto whole = encode_topology_payload(*graph, {.threads = 1, .slots_per_run = std::size_t{1} << 40});
  auto cut = encode_topology_payload(*graph, {.threads = threads, .slots_per_run = run});
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(cut.has_value());
  const SectionBytes joined = cut->joined();
  EXPECT_EQ(cut->size(), joined.size());
  const SectionBytes whole_joined = whole->joined();
  EXPECT_EQ(Bytes(joined.begin(), joined.end()), Bytes(whole_joined.begin(), whole_joined.end()));
  // Compressed from its runs the payload makes the frame its joined bytes make.
  auto from_runs = compress_section_pieces(cut->spans(), threads);
  auto from_joined = compress_section(joined, threads);
  ASSERT_TRUE(from_runs.has_value());
  ASSERT_TRUE(from_joined.has_value());
  EXPECT_TRUE(*from_runs == *from_joined);
  // Compressed run by run as it is written, the section is the same frames.
  auto streamed = encode_topology_section(*graph, {.threads = threads, .slots_per_run = run});
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  EXPECT_TRUE(*streamed == *from_joined);
  // The payload also reads back: the same slots as the graph it came from.
  storage::StringInterner names;
  auto decoded = decode_topology_payload(joined, joined.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->node_count(), graph_backend(*graph).memory_graph()->graph.node_count());
  EXPECT_EQ(decoded->edge_count(), graph_backend(*graph).memory_graph()->graph.edge_count());
}

INSTANTIATE_TEST_SUITE_P(Shapes, TopologyEncodeRuns,
                         ::testing::Combine(::testing::ValuesIn(kEncodeShapes), ::testing::Values(1, 2, 3, 7),
                                            ::testing::Values(1u, 3u, 8u)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_Run" + std::to_string(std::get<1>(info.param)) +
                                  "_Threads" + std::to_string(std::get<2>(info.param));
                         });

// The payload laid out field by field by the test itself, for the two shapes whose bytes are easy to spell:
// an empty graph, and nodes [live, vacant, live, vacant, vacant] with edges [vacant, 2->0, vacant, 0->0].
TEST(Topology, EncodedBytesAreTheFieldsInSlotOrder) {
  const auto empty = empty_graph();
  auto encoded = encode_topology_payload(*empty, {.threads = 4, .slots_per_run = 1});
  ASSERT_TRUE(encoded.has_value());
  SectionBytes joined = encoded->joined();
  EXPECT_EQ(Bytes(joined.begin(), joined.end()), (Bytes{0, 0, 1, 0}));

  auto graph = empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < 5; ++i) nodes.push_back(testing::add_node(*graph, "T", Value::int64(i), Value::null()));
  const auto first = testing::add_edge(*graph, nodes[0], nodes[2], "E");
  testing::add_edge(*graph, nodes[2], nodes[0], "E");
  const auto third = testing::add_edge(*graph, nodes[0], nodes[2], "E");
  testing::add_edge(*graph, nodes[0], nodes[0], "E");
  storage::storage_remove_edge(graph_backend_for_write(*graph), first);
  storage::storage_remove_edge(graph_backend_for_write(*graph), third);
  for (const int n : {1, 3, 4}) storage::storage_remove_node(graph_backend_for_write(*graph), nodes[n]);
  encoded = encode_topology_payload(*graph, {.threads = 2, .slots_per_run = 2});
  ASSERT_TRUE(encoded.has_value());
  // Ids and titles of a graph's nodes live in its column store: the records hold Null (7) for both.
  const Bytes expected{2,                                  // live nodes
                       7, 7, 1, 'T', 0, 7, 7, 1, 'T', 0,   // nodes 0 and 2
                       1, 1,                               // one hole: slot 1
                       1, 4,                               // directed, four edge slots
                       0, 1, 2, 0, 1, 'E', 0, 0, 1, 0, 0, 1, 'E', 0};
  joined = encoded->joined();
  EXPECT_EQ(Bytes(joined.begin(), joined.end()), expected);
}

TEST(Topology, ReservedStorageOverTheAllocationLimitIsRefusedBeforeDecoding) {
  storage::StringInterner names;
  const Bytes bytes = payload(0, {}, 1, {});
  auto decoded = decode_topology_payload(bytes, (1ULL << 31) + 1, names);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message,
            "binary payload envelope is invalid: payload allocation is 2147483649 bytes; limit is 2147483648");
}

TEST(Topology, HolesAndVacantEdgeSlotsKeepEveryIndexAndTrailingVacanciesGo) {
  // Slots [live, vacant, live, vacant]; edges [vacant, 0->2, vacant].
  const Bytes bytes = payload(2, {1, 3}, 1, {std::nullopt, std::pair{0u, 2u}, std::nullopt});
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->node_slot_count(), 3u);
  EXPECT_TRUE(decoded->node_live(0));
  EXPECT_FALSE(decoded->node_live(1));
  EXPECT_TRUE(decoded->node_live(2));
  EXPECT_EQ(decoded->edge_slot_count(), 2u);
  EXPECT_FALSE(decoded->edge_live(0));
  ASSERT_TRUE(decoded->edge_live(1));
  EXPECT_EQ(decoded->edge_source(1), 0u);
  EXPECT_EQ(decoded->edge_target(1), 2u);
  EXPECT_EQ(decoded->node(2)->id().as_int64(), 1);
  EXPECT_EQ(names.try_resolve(storage::InternedKey::from_name("E")), std::optional<std::string_view>("E"));
}

TEST(Topology, EdgePropertiesAreWrittenByKeyOrderKeepingTheLaterOfARepeatedKey) {
  auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  const auto a = testing::add_node(*graph, "T", Value::int64(1), Value::null());
  testing::add_edge(*graph, a, a, "E", {{"zeta", Value::int64(1)}, {"alpha", Value::int64(2)}, {"zeta", Value::int64(3)}});
  auto encoded = encode_topology_payload(*graph);
  ASSERT_TRUE(encoded.has_value());
  const SectionBytes joined = encoded->joined();
  storage::StringInterner names;
  auto decoded = decode_topology_payload(joined, joined.size(), names);
  ASSERT_TRUE(decoded.has_value());
  const auto& properties = decoded->edge(0)->properties;
  ASSERT_EQ(properties.size(), 2u);
  const bool zeta_first = storage::InternedKey::from_name("zeta").value < storage::InternedKey::from_name("alpha").value;
  EXPECT_EQ(properties[zeta_first ? 0 : 1].second.as_int64(), 3);
  EXPECT_EQ(properties[zeta_first ? 1 : 0].second.as_int64(), 2);
}

TEST(Topology, LongPropertyListWithRepeatedKeysKeepsTheLaterValues) {
  // One node and one self-loop whose 80 properties name 40 keys twice, as another writer might list them.
  Bytes bytes = payload(1, {}, 1, {});
  bytes.pop_back();  // the edge slot count 0
  codec::postcard::Writer w(bytes);
  w.write_varint(1);
  w.write_u8(1);
  w.write_varint(0);
  w.write_varint(0);
  w.write_str("E");
  w.write_varint(80);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      w.write_str("p" + std::to_string(i));
      w.write_u8(1);
      w.write_zigzag64(round * 100 + i);
    }
  }
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  const auto& properties = decoded->edge(0)->properties;
  ASSERT_EQ(properties.size(), 40u);
  for (std::size_t i = 0; i < properties.size(); ++i) EXPECT_EQ(properties[i].second.as_int64(), 100 + static_cast<int>(i));
}

// Large enough for the edge slots to be decoded in several runs side by side, with the tail past the slots
// reserved ahead read one at a time: node holes, vacant edge slots throughout, properties on some edges,
// and edge type and property names first met late in the payload.
dir_graph::SharedGraph graph_with_many_edge_runs() {
  auto graph = empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < 300; ++i) nodes.push_back(testing::add_node(*graph, "T", Value::int64(i), Value::null()));
  std::vector<storage::EdgeIndex> edges;
  for (int i = 0; i < 70'000; ++i) {
    std::vector<std::pair<std::string, Value>> props;
    if (i % 5 == 0) props.emplace_back(i < 50'000 ? "weight" : "late_weight", Value::int64(i));
    if (i % 17 == 0) props.emplace_back("label", Value::string("edge " + std::to_string(i)));
    const std::string type = i >= 45'000 && i % 3 == 0 ? "LATE" : "E" + std::to_string(i % 4);
    edges.push_back(testing::add_edge(*graph, nodes[(i * 7) % 300], nodes[(i * 13 + 5) % 300], type, std::move(props)));
  }
  for (std::size_t e = 0; e < edges.size(); e += 13) storage::storage_remove_edge(graph_backend_for_write(*graph), edges[e]);
  storage::storage_remove_edge(graph_backend_for_write(*graph), edges.back());
  for (const int n : {0, 150, 299}) storage::storage_remove_node(graph_backend_for_write(*graph), nodes[n]);
  return graph;
}

std::vector<storage::EdgeIndex> chain_of(const storage::StableGraph& g, storage::NodeIndex n, storage::Direction d) {
  std::vector<storage::EdgeIndex> out;
  for (storage::EdgeIndex e = g.first_edge(n, d); e != storage::kNoIndex; e = g.next_edge(e, d)) out.push_back(e);
  return out;
}

TEST(Topology, EdgeSlotsDecodedInRunsSideBySideKeepEverySlotAndChain) {
  const auto graph = graph_with_many_edge_runs();
  const storage::StableGraph& original = graph_backend(*graph).memory_graph()->graph;
  auto encoded = encode_topology_payload(*graph);
  ASSERT_TRUE(encoded.has_value());
  const SectionBytes joined = encoded->joined();
  storage::StringInterner names;
  auto decoded = decode_topology_payload(joined, joined.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->edge_count(), original.edge_count());
  ASSERT_LE(decoded->edge_slot_count(), original.edge_slot_count());
  for (storage::EdgeIndex e = 0; e < original.edge_slot_count(); ++e) {
    const storage::EdgeRecord* want = original.edge(e);
    const storage::EdgeRecord* got = decoded->edge(e);
    ASSERT_EQ(got == nullptr, want == nullptr) << "edge slot " << e;
    if (want == nullptr) continue;
    ASSERT_EQ(decoded->edge_source(e), original.edge_source(e)) << "edge slot " << e;
    ASSERT_EQ(decoded->edge_target(e), original.edge_target(e)) << "edge slot " << e;
    ASSERT_EQ(names.resolve(got->connection_type), graph_interner(*graph).resolve(want->connection_type))
        << "edge slot " << e;
    ASSERT_EQ(got->properties.size(), want->properties.size()) << "edge slot " << e;
    for (const auto& [key, value] : want->properties) {
      const Value* read = storage::edge_record_property(*got, key);
      ASSERT_NE(read, nullptr) << "edge slot " << e << " " << graph_interner(*graph).resolve(key);
      EXPECT_TRUE(*read == value) << "edge slot " << e;
    }
  }
  for (const std::string_view name : {"LATE", "late_weight", "label"}) {
    EXPECT_EQ(names.try_resolve(storage::InternedKey::from_name(name)), std::optional<std::string_view>(name));
  }
  ASSERT_EQ(decoded->node_slot_count(), original.node_slot_count() - 1);  // the trailing hole goes
  for (storage::NodeIndex n = 0; n < decoded->node_slot_count(); ++n) {
    ASSERT_EQ(decoded->node_live(n), original.node_live(n)) << "node slot " << n;
    for (const auto direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
      ASSERT_EQ(chain_of(*decoded, n, direction), chain_of(original, n, direction)) << "node slot " << n;
    }
  }
}

// Three live nodes (slot 1 a hole), then 60,000 edge slots, each the bytes `slot_of(e)` gives. The slots
// reserved ahead (a slot per eight bytes left) end at 45,000 for slots of six bytes: the rest are read one
// at a time.
constexpr std::size_t kManySlots = 60'000;

Bytes many_edge_slots(const std::function<Bytes(std::size_t)>& slot_of) {
  Bytes bytes = payload(3, {1}, 1, {});
  bytes.pop_back();  // the edge slot count 0
  codec::postcard::Writer w(bytes);
  w.write_varint(kManySlots);
  for (std::size_t e = 0; e < kManySlots; ++e) {
    const Bytes slot = slot_of(e);
    bytes.insert(bytes.end(), slot.begin(), slot.end());
  }
  return bytes;
}

// A live slot between nodes 0 or 2 and 3, of a type with a one-letter name and no properties.
Bytes plain_slot(std::size_t e, std::uint8_t type = 'E') { return Bytes{1, static_cast<std::uint8_t>(e % 2 == 0 ? 0 : 2), 3, 1, type, 0}; }

// What the decode tells of the edges is what a pass over the decoded edges finds, whichever thread decoded
// them: runs side by side, and the tail read one slot at a time (the payload below reserves slots for only
// part of its edges, so its last ones, of a type of their own, are in the tail).
TEST(Topology, EdgeFactsAreThoseOfTheDecodedLiveEdges) {
  const auto graph = graph_with_many_edge_runs();
  const SectionBytes joined = encode_topology_payload(*graph)->joined();
  storage::StringInterner names;
  TopologyEdgeFacts facts;
  auto decoded = decode_topology_payload(joined, joined.size(), names, &facts);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  hashing::FlatHashSet<storage::InternedKey> types;
  for (storage::EdgeIndex e = 0; e < decoded->edge_slot_count(); ++e) {
    if (const storage::EdgeRecord* record = decoded->edge(e)) types.insert(record->connection_type);
  }
  EXPECT_EQ(facts.connection_types, types);
  EXPECT_EQ(types.size(), 5u);  // E0-E3 and LATE
  EXPECT_TRUE(facts.any_properties);

  // Type "T" only in the tail.
  const Bytes bytes = many_edge_slots([](std::size_t e) { return plain_slot(e, e < 50'000 ? 'E' : 'T'); });
  storage::StringInterner plain_names;
  TopologyEdgeFacts plain;
  ASSERT_TRUE(decode_topology_payload(bytes, bytes.size(), plain_names, &plain).has_value());
  EXPECT_EQ(plain.connection_types, (hashing::FlatHashSet<storage::InternedKey>{storage::InternedKey::from_name("E"),
                                                                               storage::InternedKey::from_name("T")}));
  EXPECT_FALSE(plain.any_properties);
}

// 60,000 edge slots between nodes 0, 2 and 3 (slot 1 is a hole), each six bytes: the slots reserved
// ahead (a slot per eight bytes left) end at 45,000, so the faults below fall in different runs decoded
// side by side and in the tail read one slot at a time. Whichever thread meets a fault, the load must
// fail with the fault of the lowest slot, as a reader going slot by slot does.
struct ManyRunFaultCase {
  std::string name;
  std::vector<std::pair<std::size_t, Bytes>> faults;  // edge slot, its bytes
  std::string expected;
};

void PrintTo(const ManyRunFaultCase& c, std::ostream* out) { *out << c.name; }

class TopologyManyRunFaults : public ::testing::TestWithParam<ManyRunFaultCase> {};

TEST_P(TopologyManyRunFaults, TheLowestFaultySlotDecidesTheError) {
  std::map<std::size_t, Bytes> faults(GetParam().faults.begin(), GetParam().faults.end());
  const Bytes bytes = many_edge_slots([&](std::size_t e) {
    const auto fault = faults.find(e);
    return fault != faults.end() ? fault->second : plain_slot(e);
  });
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, GetParam().expected);
}

const Bytes kBeyond{1, 0, 9, 1, 'E', 0};
const Bytes kToHole{1, 1, 0, 1, 'E', 0};
const Bytes kBadDiscriminant{2, 0, 3, 1, 'E', 0};
const Bytes kNotUtf8Type{1, 0, 3, 1, 0xFF, 0};
const std::string kDiscriminantText =
    "binary deserialization failed: postcard-v1 decode failed: Found an Option discriminant that wasn't 0 or 1";
const std::string kUtf8Text = "binary deserialization failed: postcard-v1 decode failed: Tried to parse invalid utf-8";

INSTANTIATE_TEST_SUITE_P(
    Faults, TopologyManyRunFaults,
    ::testing::Values(
        ManyRunFaultCase{"EndpointInAnEarlyRunBeforeABadByteInALaterRun", {{20'000, kBeyond}, {40'000, kBadDiscriminant}}, kCustom},
        ManyRunFaultCase{"BadByteInAnEarlyRunBeforeAnEndpointInALaterRun", {{20'000, kBadDiscriminant}, {40'000, kBeyond}},
                         kDiscriminantText},
        ManyRunFaultCase{"BadNameInTheFirstRunBeforeAnEndpointInTheSecond", {{16'384, kToHole}, {3, kNotUtf8Type}}, kUtf8Text},
        ManyRunFaultCase{"EndpointInARunBeforeABadNameInTheTail", {{30'000, kToHole}, {50'000, kNotUtf8Type}}, kCustom},
        ManyRunFaultCase{"BadNameInTheTailBeforeAnEndpointAfterIt", {{50'000, kNotUtf8Type}, {59'999, kBeyond}}, kUtf8Text},
        ManyRunFaultCase{"LastSlotCutOff", {{59'999, Bytes{1, 0}}}, kEnd},
        // Slot 100 makes the property name known, so the slot at 20,000 is measured by its layout alone; its
        // text is not UTF-8, which only the full read of its run finds.
        ManyRunFaultCase{"TextNotUtf8InARunBeforeAnEndpointInALaterRun",
                         {{100, Bytes{1, 0, 3, 1, 'E', 1, 1, 'w', 1, 10}},
                          {20'000, Bytes{1, 0, 3, 1, 'E', 1, 1, 'w', 3, 1, 0xFF}},
                          {40'000, kBeyond}},
                         kUtf8Text}),
    [](const auto& info) { return info.param.name; });


// 60,000 live node records (each six bytes: an integer id, a null title, type "T", no properties), then no
// holes and no edges; `faults` replaces the records it names. The node slots reserved ahead (a slot per
// sixteen bytes left) end at 22,500: records up to there are decoded in runs side by side, the rest one at a
// time.
Bytes node_payload(const std::map<std::size_t, Bytes>& faults) {
  constexpr std::size_t kRecords = 60'000;
  Bytes bytes;
  codec::postcard::Writer w(bytes);
  w.write_varint(kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) {
    if (auto fault = faults.find(i); fault != faults.end()) {
      bytes.insert(bytes.end(), fault->second.begin(), fault->second.end());
      continue;
    }
    w.write_u8(1);
    w.write_zigzag64(static_cast<std::int64_t>(i % 50));
    w.write_u8(7);
    w.write_str("T");
    w.write_varint(0);
  }
  w.write_varint(0);  // holes
  w.write_varint(1);  // directed
  w.write_varint(0);  // edge slots
  return bytes;
}

// The text a record fails with when it is the only faulty one.
std::string failure_of(const Bytes& record) {
  Bytes bytes{1};
  bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.insert(bytes.end(), {0, 1, 0});
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  return decoded ? "decoded" : decoded.error().message;
}

const Bytes kIdNotUtf8{3, 1, 0xFF, 7, 1, 'T', 0};  // measured by its layout; its run's read finds it
const Bytes kTitleBadBoolean{1, 2, 4, 2, 1, 'T', 0};  // likewise
const Bytes kBadDateId{5, 1, 'x', 7, 1, 'T', 0};  // the walk itself reads it in full and stops there

struct NodeFaultCase {
  std::string name;
  std::vector<std::pair<std::size_t, Bytes>> faults;
  std::size_t deciding;  // the index in `faults` of the fault whose text the load must give
};

void PrintTo(const NodeFaultCase& c, std::ostream* out) { *out << c.name; }

class TopologyNodeRunFaults : public ::testing::TestWithParam<NodeFaultCase> {};

TEST_P(TopologyNodeRunFaults, TheLowestFaultyRecordDecidesTheError) {
  const auto& faults = GetParam().faults;
  const std::string expected = failure_of(faults[GetParam().deciding].second);
  ASSERT_NE(expected, "decoded");
  const Bytes bytes = node_payload(std::map<std::size_t, Bytes>(faults.begin(), faults.end()));
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TopologyNodeRunFaults,
    ::testing::Values(NodeFaultCase{"BooleanInTheFirstRunBeforeTextInTheSecond", {{10'000, kTitleBadBoolean}, {20'000, kIdNotUtf8}}, 0},
                      NodeFaultCase{"TextInTheFirstRunBeforeBooleanInTheSecond", {{10'000, kIdNotUtf8}, {20'000, kTitleBadBoolean}}, 0},
                      NodeFaultCase{"WalkStopsInTheFirstRunBeforeTextInTheSecond", {{10'000, kBadDateId}, {20'000, kIdNotUtf8}}, 0},
                      NodeFaultCase{"TextInTheSecondRunBeforeATailFault", {{20'000, kIdNotUtf8}, {30'000, kBadDateId}}, 0},
                      NodeFaultCase{"SecondRunFaultAfterAFirstRunOne", {{16'384, kTitleBadBoolean}, {3, kIdNotUtf8}}, 1},
                      NodeFaultCase{"TwoFaultsInTheTail", {{30'000, kTitleBadBoolean}, {50'000, kIdNotUtf8}}, 0}),
    [](const auto& info) { return info.param.name; });

// Node records given as raw bytes amid records that hold nothing but type "T" (null id, null title, no
// properties): three before them, so that such a record is known, and five after them, so that each has
// the bytes a comparison with the known record reads. Each node is listed as its type, then "+id",
// "+title" and "+<properties>" for what it holds; a failed decode as its error text.
struct NodeBytesCase {
  std::string name;
  std::uint64_t records;
  Bytes bytes;
  std::string expected;
};

void PrintTo(const NodeBytesCase& c, std::ostream* out) { *out << c.name; }

class TopologyNodeBytesAmidUsualRecords : public ::testing::TestWithParam<NodeBytesCase> {};

TEST_P(TopologyNodeBytesAmidUsualRecords, DecodeAsReadFieldByField) {
  const Bytes usual = {7, 7, 1, 'T', 0};
  Bytes bytes;
  codec::postcard::Writer w(bytes);
  w.write_varint(GetParam().records + 8);
  for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), usual.begin(), usual.end());
  bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
  for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), usual.begin(), usual.end());
  w.write_varint(0);  // holes
  w.write_varint(1);  // directed
  w.write_varint(0);  // edge slots
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  std::string seen;
  if (!decoded) {
    seen = decoded.error().message;
  } else {
    for (storage::NodeIndex n = 0; n < decoded->node_slot_count(); ++n) {
      const storage::NodeRecord* record = decoded->node(n);
      if (!seen.empty()) seen += " ";
      seen += std::string(names.resolve(record->node_type));
      if (!record->id().is_null()) seen += "+id";
      if (!record->title().is_null()) seen += "+title";
      if (const auto* map = record->property_map(); map != nullptr && !map->empty()) seen += "+" + std::to_string(map->size());
    }
  }
  std::string expected = GetParam().expected;
  if (expected.find("failed") == std::string::npos) expected = "T T T " + expected + " T T T T T";
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, TopologyNodeBytesAmidUsualRecords,
    ::testing::Values(
        NodeBytesCase{"Usual", 1, {7, 7, 1, 'T', 0}, "T"},
        NodeBytesCase{"OtherTypeOfTheSameLength", 2, {7, 7, 1, 'U', 0, 7, 7, 1, 'U', 0}, "U U"},
        NodeBytesCase{"SameRecordWithAnIdTwice", 2, {1, 2, 7, 1, 'T', 0, 1, 2, 7, 1, 'T', 0}, "T+id T+id"},
        NodeBytesCase{"SameRecordWithATitleTwice", 2, {7, 3, 1, 'x', 1, 'T', 0, 7, 3, 1, 'x', 1, 'T', 0}, "T+title T+title"},
        NodeBytesCase{"SameRecordWithAPropertyTwice", 2, {7, 7, 1, 'T', 1, 1, 'w', 1, 10, 7, 7, 1, 'T', 1, 1, 'w', 1, 10},
                      "T+1 T+1"},
        NodeBytesCase{"PropertyCountInTwoBytes", 1, {7, 7, 1, 'T', 0x80, 0x00}, "T"},
        NodeBytesCase{"NameOfTheSameLengthNotUtf8", 1, {7, 7, 1, 0xFF, 0},
                      "binary deserialization failed: postcard-v1 decode failed: Tried to parse invalid utf-8"},
        NodeBytesCase{"KindBeyondTheKnownOnes", 1, {0xFE, 7, 1, 'T', 0}, kCustom}),
    [](const auto& info) { return info.param.name; });

TEST(Topology, NodeRecordsDecodedInRunsKeepTheirOrderValuesAndTypes) {
  // Integer, text and boolean ids and titles, and a second type name first met in the tail.
  std::map<std::size_t, Bytes> records;
  for (std::size_t i = 0; i < 60'000; i += 7) {
    const std::string id = "n" + std::to_string(i);
    Bytes record{3, static_cast<std::uint8_t>(id.size())};
    record.insert(record.end(), id.begin(), id.end());
    record.insert(record.end(), {4, static_cast<std::uint8_t>(i % 2), 1, static_cast<std::uint8_t>(i >= 40'000 ? 'U' : 'T'), 0});
    records.emplace(i, std::move(record));
  }
  const Bytes bytes = node_payload(records);
  storage::StringInterner names;
  auto decoded = decode_topology_payload(bytes, bytes.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  ASSERT_EQ(decoded->node_count(), 60'000u);
  for (storage::NodeIndex n = 0; n < 60'000; ++n) {
    const storage::NodeRecord* record = decoded->node(n);
    ASSERT_NE(record, nullptr) << n;
    if (n % 7 == 0) {
      ASSERT_EQ(record->id().as_string(), "n" + std::to_string(n));
      ASSERT_EQ(record->title().as_boolean(), n % 2 == 1) << n;
      ASSERT_EQ(names.resolve(record->node_type), n >= 40'000 ? "U" : "T") << n;
    } else {
      ASSERT_EQ(record->id().as_int64(), static_cast<std::int64_t>(n % 50)) << n;
      ASSERT_TRUE(record->title().is_null()) << n;
      ASSERT_EQ(names.resolve(record->node_type), "T") << n;
    }
  }
}

// Which edges hold properties, by slot, and whether the load keeps the edges compact.
struct EdgeFormCase {
  std::string name;
  std::vector<bool> with_properties;
  bool compact;
};

void PrintTo(const EdgeFormCase& c, std::ostream* out) { *out << c.name; }

class TopologyEdgeForm : public ::testing::TestWithParam<EdgeFormCase> {};

// Most edges hold a line of their own; every eighth the same one, as records alike in a code graph do.
std::int64_t line_of(std::size_t edge) { return edge % 8 == 7 ? 7 : static_cast<std::int64_t>(edge); }

// Either way the decoded slots read alike and a write after the load changes what it should.
TEST_P(TopologyEdgeForm, EdgesReadAsWrittenCompactOrInSlots) {
  auto graph = empty_graph();
  const auto a = testing::add_node(*graph, "T", Value::int64(1), Value::null());
  const auto b = testing::add_node(*graph, "T", Value::int64(2), Value::null());
  const std::vector<bool>& with = GetParam().with_properties;
  for (std::size_t e = 0; e < with.size(); ++e) {
    std::vector<std::pair<std::string, Value>> props;
    if (with[e]) props.emplace_back("line", Value::int64(line_of(e)));
    testing::add_edge(*graph, e % 2 ? a : b, a, e % 3 ? "CALLS" : "DEFINES", std::move(props));
  }
  const SectionBytes joined = encode_topology_payload(*graph)->joined();
  storage::StringInterner names;
  auto decoded = decode_topology_payload(joined, joined.size(), names);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->edges_compact(), GetParam().compact);
  const auto check = [&](const storage::StableGraph& g) {
    ASSERT_EQ(g.edge_count(), with.size());
    for (storage::EdgeIndex e = 0; e < with.size(); ++e) {
      const storage::EdgeRecord* record = g.edge(e);
      ASSERT_NE(record, nullptr) << e;
      EXPECT_EQ(record->connection_type, storage::InternedKey::from_name(e % 3 ? "CALLS" : "DEFINES")) << e;
      EXPECT_EQ(g.edge_source(e), e % 2 ? a : b) << e;
      ASSERT_EQ(record->properties.size(), with[e] ? 1u : 0u) << e;
      if (with[e]) {
        EXPECT_EQ(record->properties[0].second.as_int64(), line_of(e)) << e;
      }
    }
    std::vector<storage::EdgeIndex> newest_first;
    for (storage::EdgeIndex e = static_cast<storage::EdgeIndex>(with.size()); e-- > 0;) newest_first.push_back(e);
    EXPECT_EQ(chain_of(g, a, storage::Direction::Incoming), newest_first);
  };
  check(*decoded);
  storage::StableGraph written = *decoded;
  written.edge_mut(0)->properties.emplace_back(storage::InternedKey::from_name("line"), Value::int64(99));
  EXPECT_FALSE(written.edges_compact());
  EXPECT_EQ(written.edge(0)->properties.back().second.as_int64(), 99);
  // The loaded graph the copy came from still reads as it was loaded.
  check(*decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TopologyEdgeForm,
    ::testing::Values(EdgeFormCase{"NoProperties", {false, false, false, false}, true},
                      EdgeFormCase{"PropertiesAfterThePlainFirstEdge", {false, true, false, true, true}, true},
                      EdgeFormCase{"PropertiesOnTheFirstEdge", {true, false, true, false}, true},
                      EdgeFormCase{"PropertiesOnEveryEdge", {true, true, true}, true},
                      // Enough slots for runs decoded on several threads, each keeping records of its own.
                      EdgeFormCase{"PropertiesOnEveryEdgeOfManyRuns", std::vector<bool>(70'000, true), true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
