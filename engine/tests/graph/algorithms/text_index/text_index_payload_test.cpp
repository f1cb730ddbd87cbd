/*
 * Saves a map of text indexes to bytes and loads it back against a probe that stands for the
 * graph. An undamaged payload must restore bodies, counters and free ids so exactly that encoding
 * it again gives the same bytes. The parameterized cases alter the map, the bytes or the probe
 * around that same path. They separate two outcomes: an index that is inconsistent or no longer
 * fits the graph is left out while the others load, whereas bytes that cannot be read as a payload
 * refuse the whole load.
 */
#include "graph/algorithms/text_index/text_index_payload.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessel::graph::algorithms::text_index {
namespace {

// Two node types; slots 0-2 are Functions, 3 is a Class.
TextIndexProbe fixture_probe() {
  TextIndexProbe probe;
  probe.type_exists = [](std::string_view type) { return type == "Function" || type == "Class"; };
  // The slot ranges match the documents of fixture_map: Function documents sit in slots 0 to 2 and
  // the Class document in slot 3, so both indexes load unless a case changes something.
  probe.slot_of_type = [](std::string_view type, std::uint32_t slot) {
    return (type == "Function" && slot < 3) || (type == "Class" && slot == 3);
  };
  return probe;
}

// Documents are indexed in the order given, which decides the order in which new terms receive
// their ids.
std::shared_ptr<TextIndex> index_of(std::string column, const std::vector<std::pair<std::uint32_t, std::string>>& docs) {
  auto index = std::make_shared<TextIndex>();
  index->text_column = std::move(column);
  for (const auto& [slot, text] : docs) index->body.index_document(slot, text);
  return index;
}

TextIndexMap fixture_map() {
  TextIndexMap map;
  // Slot 1 comes last and shares no term with the other two documents, so removing it frees both
  // "gone" and "soon" and leaves the remaining terms untouched.
  auto functions = index_of("docstring", {{0, "Reads the header record"}, {2, "Writes the record"}, {1, "gone soon"}});
  // A removal leaves a free id behind, which the saved form must keep.
  functions->body.remove_document(1);
  // The five numbers from here on are all different, so a counter saved or loaded in another's
  // place fails the round trip.
  functions->skipped = 4;
  functions->auto_refresh_limit = 17;
  functions->built_node_count = 3;
  functions->writes_since_build.store(2);
  functions->generation.store(5);
  map.emplace(TextIndexKey{"Function", "docstring"}, functions);
  map.emplace(TextIndexKey{"Class", "name"}, index_of("name", {{3, "Csv Reader"}}));
  return map;
}

TEST(TextIndexPayload, RoundTripsBodiesCountersAndScores) {
  const TextIndexMap saved = fixture_map();
  const auto bytes = encode_text_index_payload(saved, kNodeTextIndexMagic);
  auto loaded = decode_text_index_payload(bytes, kNodeTextIndexMagic, fixture_probe());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 2u);
  const TextIndex& before = *saved.at(TextIndexKey{"Function", "docstring"});
  const TextIndex& after = *loaded->at(TextIndexKey{"Function", "docstring"});
  EXPECT_EQ(after.text_column, "docstring");
  EXPECT_EQ(after.skipped, 4u);
  EXPECT_EQ(after.auto_refresh_limit, 17u);
  EXPECT_EQ(after.built_node_count, 3u);
  EXPECT_EQ(after.writes_since_build.load(), 2u);
  EXPECT_EQ(after.generation.load(), 5u);
  // Order counts as well as content, because the next new term takes its id from the back of this
  // list.
  EXPECT_EQ(after.body.free_ids, before.body.free_ids);
  EXPECT_FALSE(after.body.free_ids.empty());
  EXPECT_EQ(after.body.total_len, before.body.total_len);
  EXPECT_EQ(after.body.validate(), std::nullopt);
  // "soon" lost its last document before the save and "nothing" was never indexed, so the queries
  // cover unknown terms along with known ones. Slot 1, tried below, has no document on either
  // side.
  for (const char* query : {"record", "header record writes", "soon", "nothing"}) {
    const Bm25Query q_before = before.body.prepare_query(query);
    const Bm25Query q_after = after.body.prepare_query(query);
    for (std::uint32_t slot : {0u, 1u, 2u}) {
      EXPECT_EQ(after.body.document_score(slot, q_after), before.body.document_score(slot, q_before)) << query << slot;
    }
  }
  // A term freed before the save is handed out again after the load, as it would have been.
  TextIndexBody reused = after.body;
  const std::uint32_t next_free = reused.free_ids.back();
  reused.index_document(1, "fresh");
  EXPECT_EQ(reused.term_dictionary.at("fresh"), next_free);
  // The same index saves to the same bytes.
  EXPECT_EQ(encode_text_index_payload(*loaded, kNodeTextIndexMagic), bytes);
}

// What a saved payload is turned into by a change, and which indexes survive it.
struct PayloadCase {
  std::string name;
  std::function<void(TextIndexMap&)> change_map;                 // before the save
  std::function<void(std::vector<std::uint8_t>&)> change_bytes;  // after it
  std::function<void(TextIndexProbe&)> change_probe;
  std::string error;                // the whole payload refused with this text
  std::vector<std::string> loaded;  // else the types that load
};
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class SavedPayloads : public ::testing::TestWithParam<PayloadCase> {};

// The order of the steps matters: map changes go in before encoding, so they yield a well-formed
// payload with inconsistent content, while byte changes damage the finished encoding. The probe is
// changed last and affects the load alone.
TEST_P(SavedPayloads, LoadWhatFitsTheGraphAndRefuseDamagedBytes) {
  const PayloadCase& c = GetParam();
  TextIndexMap map = fixture_map();
  if (c.change_map) c.change_map(map);
  auto bytes = encode_text_index_payload(map, kNodeTextIndexMagic);
  if (c.change_bytes) c.change_bytes(bytes);
  TextIndexProbe probe = fixture_probe();
  if (c.change_probe) c.change_probe(probe);
  auto loaded = decode_text_index_payload(bytes, kNodeTextIndexMagic, probe);
  // A non-empty error text expects the whole load to fail; an empty one expects success, even if
  // some indexes are left out.
  if (!c.error.empty()) {
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.error);
    return;
  }
  ASSERT_TRUE(loaded) << loaded.error();
  std::vector<std::string> types;
  // Types are collected in the map's own iteration order, so a case must list Class before
  // Function.
  for (const auto& [key, index] : *loaded) types.push_back(key.first);
  EXPECT_EQ(types, c.loaded);
}

// Replaces the map's Function entry with a new index and returns it, sharing ownership with the
// map, so a change made through the pointer is what gets encoded. Just the column name and the
// body are carried over; counters and generation keep their defaults.
std::shared_ptr<TextIndex> mutable_function_index(TextIndexMap& map) {
  auto copy = std::make_shared<TextIndex>();
  const TextIndex& old = *map.at(TextIndexKey{"Function", "docstring"});
  copy->text_column = old.text_column;
  copy->body = old.body;
  map[TextIndexKey{"Function", "docstring"}] = copy;
  return copy;
}

// Cases that break the Function index expect Class to load alone. The byte cases count on the
// magic being the eight characters of TSLTIDX1: b[7] overwrites its last character, and b[8] is
// the first byte behind it, where a large value announces more content than the input holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPayloads,
    ::testing::Values(
        PayloadCase{"intact", {}, {}, {}, "", {"Class", "Function"}},
        PayloadCase{"type_gone", {}, {}, [](TextIndexProbe& p) { p.type_exists = [](std::string_view t) { return t == "Function"; }; },
                    "", {"Function"}},
        // Slot 2 is no longer a Function in this graph: its document would score another entity.
        PayloadCase{"slot_of_another_type", {}, {},
                    [](TextIndexProbe& p) {
                      p.slot_of_type = [](std::string_view type, std::uint32_t slot) {
                        return (type == "Function" && slot == 0) || (type == "Class" && slot == 3);
                      };
                    },
                    "", {"Class"}},
        PayloadCase{"total_length_broken",
                    [](TextIndexMap& m) { mutable_function_index(m)->body.total_len += 1; }, {}, {}, "", {"Class"}},
        PayloadCase{"posting_frequency_broken",
                    [](TextIndexMap& m) { mutable_function_index(m)->body.postings.front().front().frequency += 1; }, {}, {},
                    "", {"Class"}},
        PayloadCase{"name_saved_twice",
                    [](TextIndexMap& m) {
                      // Two ids now carry the same name, which a dictionary from name to id cannot
                      // represent, so the index is dropped.
                      auto index = mutable_function_index(m);
                      index->body.term_names.back() = index->body.term_names.front();
                    },
                    {}, {}, "", {"Class"}},
        PayloadCase{"wrong_magic", {}, [](std::vector<std::uint8_t>& b) { b[7] = 'X'; }, {},
                    "text index payload does not start with TSLTIDX1", {}},
        PayloadCase{"trailing_byte", {}, [](std::vector<std::uint8_t>& b) { b.push_back(0); }, {},
                    "text index payload has 1 bytes after its last index", {}},
        PayloadCase{"cut_short", {}, [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 3); }, {}, "unexpected end of input", {}},
        PayloadCase{"count_beyond_input", {}, [](std::vector<std::uint8_t>& b) { b[8] = 0x7f; }, {}, "unexpected end of input", {}}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::algorithms::text_index
