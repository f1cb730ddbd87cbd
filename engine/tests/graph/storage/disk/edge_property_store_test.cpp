/*
 * Checks the byte codec for an edge's property list and the store built on it, which pairs an
 * in-memory overlay with a base mapped from an offsets file and a heap file. Puts and removes land
 * in the overlay, a get lets the overlay hide the base, and a write merges both into a directory
 * and empties the overlay. Many tests start from written_store, whose three edges (0 and 2 with
 * properties, 1 without) take four offsets. The recorded lengths reach open separately from the
 * files, so a test can falsify either and expect the exact error text.
 */
#include "graph/storage/disk/edge_property_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using datatypes::Value;
using tessel::testing::TempDir;
namespace fs = std::filesystem;

// The two keys that text() prints by name; any other key shows up as "?=".
const InternedKey kLine = InternedKey::from_name("line");
const InternedKey kName = InternedKey::from_name("name");

// A list of one pair. Tests give it a different number for each edge or change, so the number read
// back tells which put it came from.
EdgePropertyList list_of(std::int64_t line) { return {{kLine, Value::int64(line)}}; }

// Turns the result of a get into one string, so a single comparison covers presence, pair order,
// keys and values: edge 0 of written_store gives "line=Int64(10);", an edge without properties
// gives "none".
std::string text(const std::optional<EdgePropertyListRef>& found) {
  if (!found) return "none";
  std::string out;
  for (const auto& [key, value] : found->list()) {
    // The parentheses hold the choice of prefix together. Without them the + would belong to the
    // last branch alone, and a known key would print without its value.
    out += (key.value == kLine.value ? "line=" : key.value == kName.value ? "name=" : "?=") + datatypes::value_debug(value) + ";";
  }
  return out;
}

// Reads the offsets file as raw 64-bit numbers in the machine's byte order. Edge i owns the heap
// bytes from offsets[i] up to offsets[i + 1], so n edges take n + 1 entries and two equal
// neighbours mean an edge without properties. The division drops a tail shorter than 8 bytes.
std::vector<std::uint64_t> read_offsets(const fs::path& path) {
  const auto bytes = tessel::testing::read_file(path);
  std::vector<std::uint64_t> offsets(bytes.size() / 8);
  std::memcpy(offsets.data(), bytes.data(), offsets.size() * 8);
  return offsets;
}

// The inverse of read_offsets: it replaces the file's contents with the given entries and checks
// nothing, which lets a test store offsets that are out of range or out of order.
void write_offsets(const fs::path& path, const std::vector<std::uint64_t>& offsets) {
  std::vector<std::uint8_t> bytes(offsets.size() * 8);
  std::memcpy(bytes.data(), offsets.data(), bytes.size());
  tessel::testing::write_file(path, bytes);
}

// A written store of three edges, the middle one without properties, opened again from its files.
EdgePropertyStore written_store(const fs::path& dir) {
  EdgePropertyStore store;
  edge_property_store_put(store, 0, list_of(10));
  // A null value is still a stored pair, not an absence: this list reads back with two pairs, the
  // second one as "line=Null;".
  edge_property_store_put(store, 2, {{kName, Value::string("call")}, {kLine, Value::null()}});
  // The edge count of 3 decides the layout: four offsets are written, and edge 1, which was not
  // put, gets an empty range.
  EXPECT_TRUE(edge_property_store_write(store, dir, 3).has_value());
  // The first length counts offset entries (4 here), the second counts heap bytes; open expects
  // them in the same units.
  const auto [offsets_len, heap_len] = edge_property_store_file_sizes(dir);
  auto opened = edge_property_store_open(dir, offsets_len, heap_len);
  // The streamed message is evaluated just when the expectation fails, so error() is not called on
  // a result that holds a store.
  EXPECT_TRUE(opened.has_value()) << opened.error().message;
  return std::move(*opened);
}

TEST(EdgePropertyCodec, ListsOfEveryKindComeBackInOrder) {
  // Both keys occur twice with different values, so a decoder that merged duplicates or sorted by
  // key would fail here. The string carries a two-byte UTF-8 character, and the last value nests
  // two further kinds inside a list.
  const EdgePropertyList list{{kName, Value::string("a\xc3\xa9")}, {kLine, Value::int64(-7)},
                              {kLine, Value::null()}, {kName, Value::list({Value::float64(1.5), Value::boolean(true)})}};
  std::vector<std::uint8_t> bytes;
  edge_properties_encode(list, bytes);
  const auto decoded = edge_properties_decode(bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  // Must hold before the loop, which indexes the decoded list by the positions of the source list.
  ASSERT_EQ(decoded->size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ((*decoded)[i].first.value, list[i].first.value);
    // Values are compared through their debug text, which shows the kind as well as the content,
    // as in Int64(-7).
    EXPECT_EQ(datatypes::value_debug((*decoded)[i].second), datatypes::value_debug(list[i].second));
  }
}

// One way to spoil an encoded list: damage edits the bytes in place, and error is the whole
// message expected from the decoder, not a part of it.
struct DamagedList {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* error;
};

class EdgePropertyCodecDamage : public ::testing::TestWithParam<DamagedList> {};

TEST_P(EdgePropertyCodecDamage, IsRefusedWithTheCodecError) {
  std::vector<std::uint8_t> bytes;
  edge_properties_encode(list_of(5), bytes);  // count, key, variant byte 1, zigzag 10
  // Each case starts from its own fresh encoding, so one damage function cannot affect the next
  // case.
  GetParam().damage(bytes);
  const auto decoded = edge_properties_decode(bytes);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message(), GetParam().error);
}

// Counted from the back, the bytes are the zigzag value and then the variant byte, so size() - 2
// hits the variant however long the key is. A count of 2 over one pair makes the decoder run out
// of input while looking for the second. Bytes left after the last pair have their own message,
// because a list has to fill its input exactly.
INSTANTIATE_TEST_SUITE_P(
    Lists, EdgePropertyCodecDamage,
    ::testing::Values(
        DamagedList{"bad_variant_byte", [](auto& b) { b[b.size() - 2] = 100; }, "postcard-v1 decode failed: unknown variant index 100"},
        DamagedList{"cut_inside_the_value", [](auto& b) { b.pop_back(); }, "postcard-v1 decode failed: unexpected end of input"},
        DamagedList{"count_beyond_the_pairs", [](auto& b) { b[0] = 2; }, "postcard-v1 decode failed: unexpected end of input"},
        DamagedList{"bytes_after_the_pairs", [](auto& b) { b.push_back(0); }, "payload has 1 trailing bytes"},
        DamagedList{"empty_input", [](auto& b) { b.clear(); }, "postcard-v1 decode failed: unexpected end of input"}),
    [](const auto& info) { return std::string(info.param.name); });

// The overlay: put, remove and get on a store whose base covers edges 0-2 (edge 1 without properties).
TEST(EdgePropertyStore, TheOverlayHidesReplacesAndForgets) {
  TempDir dir;
  EdgePropertyStore store = written_store(dir.path());
  // An assertion rather than an expectation, since the next line dereferences the base.
  ASSERT_NE(store.base, nullptr);
  EXPECT_EQ(store.base->edge_count(), 3u);
  EXPECT_EQ(text(edge_property_store_get(store, 0)), "line=Int64(10);");
  EXPECT_EQ(text(edge_property_store_get(store, 1)), "none");
  EXPECT_EQ(text(edge_property_store_get(store, 2)), "name=String(\"call\");line=Null;");
  // Edge 3 is the first id past a base that covers 0 to 2. Ids outside the base read as none
  // instead of failing.
  EXPECT_EQ(text(edge_property_store_get(store, 3)), "none");
  EXPECT_EQ(text(edge_property_store_get(store, 99)), "none");

  // An empty list over a stored edge hides it with the removed marker.
  edge_property_store_put(store, 0, {});
  EXPECT_EQ(text(edge_property_store_get(store, 0)), "none");
  // Presence and content are checked apart because they mean different things: an entry holding
  // nullopt hides the stored list, while no entry at all would let the base answer with
  // "line=Int64(10);" again.
  ASSERT_TRUE(store.overlay.contains(0));
  EXPECT_FALSE(store.overlay.at(0).has_value());
  // Past the base no marker is left.
  edge_property_store_put(store, 7, list_of(7));
  edge_property_store_remove(store, 7);
  // The base ends at edge 2, so nothing lies under edge 7 that a marker would have to hide, and
  // the entry is simply gone.
  EXPECT_FALSE(store.overlay.contains(7));
  edge_property_store_put(store, 8, list_of(8));
  edge_property_store_put(store, 8, {});
  // Putting an empty list acts like a remove here too, so edge 8 leaves no entry behind.
  EXPECT_FALSE(store.overlay.contains(8));
  // Remove then put gives the new list; put then remove gives none.
  edge_property_store_remove(store, 2);
  // The new list takes the marker's place as a whole: neither the stored "call" name nor the null
  // line of edge 2 may show through.
  edge_property_store_put(store, 2, list_of(22));
  EXPECT_EQ(text(edge_property_store_get(store, 2)), "line=Int64(22);");
  edge_property_store_put(store, 1, list_of(11));
  edge_property_store_remove(store, 1);
  // Edge 1 lies inside the base but has an empty range there, so none is the answer whether it
  // comes from the overlay or from the base.
  EXPECT_EQ(text(edge_property_store_get(store, 1)), "none");
}

TEST(EdgePropertyStore, WritingMergesTheOverlayAndEmptiesIt) {
  TempDir dir;
  const auto target = dir.path() / "next";
  fs::create_directories(target);
  // Planted before the write, which has to delete the legacy file from the directory it writes to.
  tessel::testing::write_file(target / kLegacyEdgePropertiesFile, {1, 2, 3});
  EdgePropertyStore store = written_store(dir.path());
  edge_property_store_put(store, 1, list_of(11));
  edge_property_store_remove(store, 2);
  edge_property_store_put(store, 5, list_of(55));  // at the edge count: not written
  // The count grows from the base's 3 to 4, so the merge draws on each source: edge 0 from the
  // base, edge 1 from the overlay, edge 2 hidden by its marker, and edge 3 in neither.
  ASSERT_TRUE(edge_property_store_write(store, target, 4).has_value());
  // The overlay is emptied completely, including the entry of edge 5 that did not go into the
  // files.
  EXPECT_TRUE(store.overlay.empty());
  EXPECT_NE(store.base, nullptr);  // another directory: the base still maps the old files
  EXPECT_FALSE(fs::exists(target / kLegacyEdgePropertiesFile));

  const auto offsets = read_offsets(target / kEdgePropOffsetsFile);
  // Four edges need five entries; the checks below index up to offsets[4].
  ASSERT_EQ(offsets.size(), 5u);
  EXPECT_EQ(offsets[2], offsets[3]);  // edge 2 removed
  EXPECT_EQ(offsets[3], offsets[4]);  // edge 3 never had properties
  const auto [offsets_len, heap_len] = edge_property_store_file_sizes(target);
  EXPECT_EQ(offsets_len, 5u);
  // The last offset is where the last list ends, so it doubles as the used length of the heap.
  EXPECT_EQ(heap_len, offsets[4]);
  auto reopened = edge_property_store_open(target, offsets_len, heap_len);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  EXPECT_EQ(text(edge_property_store_get(*reopened, 0)), "line=Int64(10);");
  EXPECT_EQ(text(edge_property_store_get(*reopened, 1)), "line=Int64(11);");
  EXPECT_EQ(text(edge_property_store_get(*reopened, 2)), "none");
  EXPECT_EQ(text(edge_property_store_get(*reopened, 5)), "none");
}

TEST(EdgePropertyStore, WritingBackIntoItsOwnFilesLetsTheBaseGo) {
  TempDir dir;
  EdgePropertyStore store = written_store(dir.path());
  const EdgePropertyStore holder{{}, store.base};  // a copy sharing the base
  edge_property_store_put(store, 1, list_of(11));
  ASSERT_TRUE(edge_property_store_write(store, dir.path(), 3).has_value());
  // The store lets go of the base whose files it has just replaced; the merged lists are reached
  // by opening the directory again, as done below.
  EXPECT_EQ(store.base, nullptr);
  // Neither temporary name may survive a write that succeeded.
  EXPECT_FALSE(fs::exists(dir.path() / (std::string(kEdgePropOffsetsFile) + ".tmp")));
  EXPECT_FALSE(fs::exists(dir.path() / (std::string(kEdgePropHeapFile) + ".tmp")));
  // The copy still reads the files it mapped; the written ones hold the change.
  EXPECT_EQ(text(edge_property_store_get(holder, 1)), "none");
  const auto [offsets_len, heap_len] = edge_property_store_file_sizes(dir.path());
  auto reopened = edge_property_store_open(dir.path(), offsets_len, heap_len);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(text(edge_property_store_get(*reopened, 1)), "line=Int64(11);");
  EXPECT_EQ(text(edge_property_store_get(*reopened, 2)), "name=String(\"call\");line=Null;");
}

// A directory whose files are links of a published directory's (as a sealed generation shares its first
// segment) gets new files: the published bytes never change.
TEST(EdgePropertyStore, WritingOverLinkedFilesLeavesTheirOtherNameUnchanged) {
  TempDir dir;
  const auto published = dir.path() / "published";
  fs::create_directories(published);
  EdgePropertyStore store = written_store(published);
  // Taken before the linked write, as the bytes that must still be there afterwards.
  const auto offsets_bytes = tessel::testing::read_file(published / kEdgePropOffsetsFile);
  const auto heap_bytes = tessel::testing::read_file(published / kEdgePropHeapFile);
  const auto next = dir.path() / "next";
  fs::create_directories(next);
  // A hard link is a second name for the same file, so writing in place through next would change
  // the bytes under published as well. Putting a new file under the name leaves the other name's
  // bytes alone.
  fs::create_hard_link(published / kEdgePropOffsetsFile, next / kEdgePropOffsetsFile);
  fs::create_hard_link(published / kEdgePropHeapFile, next / kEdgePropHeapFile);
  // The value 1000 becomes zigzag 2000 and needs two varint bytes where 10 became 20 in one, so
  // the new heap is bound to differ from the published one.
  edge_property_store_put(store, 0, list_of(1000));
  ASSERT_TRUE(edge_property_store_write(store, next, 3).has_value());
  EXPECT_EQ(tessel::testing::read_file(published / kEdgePropOffsetsFile), offsets_bytes);
  EXPECT_EQ(tessel::testing::read_file(published / kEdgePropHeapFile), heap_bytes);
  // Shows that the write took effect; the two checks above would also hold if nothing had been
  // written.
  EXPECT_NE(tessel::testing::read_file(next / kEdgePropHeapFile), heap_bytes);
}

TEST(EdgePropertyStore, EmptyStoresWriteEmptyFilesOrTheSingleOffset) {
  TempDir dir;
  tessel::testing::write_file(dir.path() / kLegacyEdgePropertiesFile, {1});
  EdgePropertyStore empty;
  // With neither base nor overlay the edge count of 4 has no effect on the layout: the offsets
  // file is empty, not five zeros, and its recorded length is 0.
  ASSERT_TRUE(edge_property_store_write(empty, dir.path(), 4).has_value());
  EXPECT_EQ(fs::file_size(dir.path() / kEdgePropOffsetsFile), 0u);
  EXPECT_EQ(fs::file_size(dir.path() / kEdgePropHeapFile), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / kLegacyEdgePropertiesFile));
  EXPECT_EQ(edge_property_store_file_sizes(dir.path()), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));

  EdgePropertyStore overlay_only;
  // One overlay entry is enough to leave the empty layout, so the file gets count + 1 offsets,
  // which for a count of 0 is the single entry 0. Edge 3 lies past that count, so the heap stays
  // empty, yet its overlay entry is cleared.
  edge_property_store_put(overlay_only, 3, list_of(3));
  ASSERT_TRUE(edge_property_store_write(overlay_only, dir.path(), 0).has_value());
  EXPECT_EQ(read_offsets(dir.path() / kEdgePropOffsetsFile), std::vector<std::uint64_t>{0});
  EXPECT_EQ(fs::file_size(dir.path() / kEdgePropHeapFile), 0u);
  EXPECT_TRUE(overlay_only.overlay.empty());
}

TEST(EdgePropertyStore, OpeningWithoutOffsetsGivesAnEmptyStore) {
  TempDir dir;
  // The lengths announce 4 offsets and 10 heap bytes, but with no files in the directory the
  // result is an empty store and not an error.
  auto missing = edge_property_store_open(dir.path(), 4, 10);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->base, nullptr);
  written_store(dir.path());
  // The files exist this time; a recorded offsets length of 0 makes open leave them unmapped.
  auto unrecorded = edge_property_store_open(dir.path(), 0, 0);
  ASSERT_TRUE(unrecorded.has_value());
  EXPECT_EQ(unrecorded->base, nullptr);
  EXPECT_EQ(text(edge_property_store_get(*unrecorded, 0)), "none");
  // A directory that does not exist reports zero lengths, the same pair that open takes as an
  // empty store.
  EXPECT_EQ(edge_property_store_file_sizes(dir.path() / "absent"), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

// One kind of damage and the message it must cause. Both functions take the directory, because the
// path and the heap length quoted in the message are known only once the test runs.
struct HostileFiles {
  const char* name;
  // Damages the files of the written store; answers the sizes to open with.
  std::function<std::pair<std::uint64_t, std::uint64_t>(const fs::path& dir, std::uint64_t heap_len)> damage;
  std::function<std::string(const fs::path& dir)> error;
};

class EdgePropertyStoreHostile : public ::testing::TestWithParam<HostileFiles> {};

TEST_P(EdgePropertyStoreHostile, IsRefusedNamingTheFile) {
  TempDir dir;
  // The returned store dies at the end of this statement, so its mapping is released before the
  // files are cut or rewritten.
  written_store(dir.path());
  const auto heap_len = fs::file_size(dir.path() / kEdgePropHeapFile);
  const auto [offsets_len, recorded_heap] = GetParam().damage(dir.path(), heap_len);
  const auto opened = edge_property_store_open(dir.path(), offsets_len, recorded_heap);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, GetParam().error(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EdgePropertyStoreHostile,
    ::testing::Values(
        HostileFiles{"truncated_heap",
                     [](const fs::path& dir, std::uint64_t heap_len) {
                       // The recorded length stays at heap_len, one byte more than the file now
                       // holds.
                       fs::resize_file(dir / kEdgePropHeapFile, heap_len - 1);
                       return std::pair<std::uint64_t, std::uint64_t>{4, heap_len};
                     },
                     [](const fs::path& dir) {
                       return "opening '" + (dir / kEdgePropHeapFile).string() + "': File too small for byte buffer";
                     }},
        HostileFiles{"truncated_offsets",
                     [](const fs::path& dir, std::uint64_t heap_len) {
                       // Leaves 24 bytes, three entries, while four are still recorded for the
                       // three edges.
                       fs::resize_file(dir / kEdgePropOffsetsFile, 3 * 8);
                       return std::pair<std::uint64_t, std::uint64_t>{4, heap_len};
                     },
                     [](const fs::path& dir) {
                       return "opening '" + (dir / kEdgePropOffsetsFile).string() +
                              "': File too small: 24 bytes for 4 elements of size 8";
                     }},
        HostileFiles{"offsets_past_the_heap",
                     [](const fs::path& dir, std::uint64_t heap_len) {
                       auto offsets = read_offsets(dir / kEdgePropOffsetsFile);
                       // Entry 3 ends the last list and normally equals the heap length. Raised by
                       // 5 it points past the heap while both file sizes still match their
                       // records, so a size check alone would miss it.
                       offsets[3] = heap_len + 5;
                       write_offsets(dir / kEdgePropOffsetsFile, offsets);
                       return std::pair<std::uint64_t, std::uint64_t>{4, heap_len};
                     },
                     [](const fs::path& dir) {
                       // The heap file was not touched, so its size still gives the bound, and the
                       // reported entry is that size plus 5.
                       const auto heap = std::to_string(fs::file_size(dir / kEdgePropHeapFile));
                       return "invalid edge property offsets '" + (dir / kEdgePropOffsetsFile).string() + "': entry 3 (" +
                              std::to_string(std::stoull(heap) + 5) + ") lies past the heap's " + heap + " bytes";
                     }},
        HostileFiles{"used_length_recorded_short",
                     [](const fs::path&, std::uint64_t heap_len) {
                       // Both files stay whole and just the recorded heap length is one short. The
                       // bound is the recorded length, not the file's size, so the intact last
                       // entry now lies past it.
                       return std::pair<std::uint64_t, std::uint64_t>{4, heap_len - 1};
                     },
                     [](const fs::path& dir) {
                       const auto heap = fs::file_size(dir / kEdgePropHeapFile);
                       return "invalid edge property offsets '" + (dir / kEdgePropOffsetsFile).string() + "': entry 3 (" +
                              std::to_string(heap) + ") lies past the heap's " + std::to_string(heap - 1) + " bytes";
                     }},
        HostileFiles{"offsets_running_backwards",
                     [](const fs::path& dir, std::uint64_t heap_len) {
                       auto offsets = read_offsets(dir / kEdgePropOffsetsFile);
                       // Entry 1 jumps to the end of the heap, which is still within bounds. Entry
                       // 2, where edge 0's list really ends, is now the smaller one, so it takes
                       // the order check to notice.
                       offsets[1] = offsets[3];
                       write_offsets(dir / kEdgePropOffsetsFile, offsets);
                       return std::pair<std::uint64_t, std::uint64_t>{4, heap_len};
                     },
                     [](const fs::path& dir) {
                       // Read after the damage on purpose: the message quotes entry 1 as it now
                       // stands in the file.
                       const auto offsets = read_offsets(dir / kEdgePropOffsetsFile);
                       return "invalid edge property offsets '" + (dir / kEdgePropOffsetsFile).string() + "': entry 2 (" +
                              std::to_string(offsets[2]) + ") lies before entry 1 (" + std::to_string(offsets[1]) + ")";
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored list that does not decode reads as none through `get`, and as an error naming the heap file and
// the edge through `read`, which the graph's open uses so that a damaged heap never loses properties silently.
TEST(EdgePropertyStore, AnUndecodableListIsNoneOrAnErrorNamingTheHeap) {
  TempDir dir;
  written_store(dir.path());
  const auto offsets = read_offsets(dir.path() / kEdgePropOffsetsFile);
  auto heap = tessel::testing::read_file(dir.path() / kEdgePropHeapFile);
  // Edge 0's list ends at offsets[1]. Its value 10 is stored as zigzag 20 in one byte, so the
  // variant byte sits two before that end.
  heap[offsets[1] - 2] = 100;  // edge 0's variant byte
  tessel::testing::write_file(dir.path() / kEdgePropHeapFile, heap);
  // The heap keeps its length and the offsets are intact, so open succeeds; a list that cannot be
  // decoded comes to light when its edge is read.
  auto store = edge_property_store_open(dir.path(), offsets.size(), heap.size());
  ASSERT_TRUE(store.has_value()) << store.error().message;
  EXPECT_EQ(text(edge_property_store_get(*store, 0)), "none");
  // The damage stays confined to edge 0, as each list is decoded from its own range of the heap.
  EXPECT_EQ(text(edge_property_store_get(*store, 2)), "name=String(\"call\");line=Null;");
  const auto read = edge_property_store_read(*store, 0);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "invalid edge properties of edge 0 in '" + (dir.path() / kEdgePropHeapFile).string() +
                                      "': postcard-v1 decode failed: unknown variant index 100");
}

}  // namespace
}  // namespace tessel::graph::storage::disk
