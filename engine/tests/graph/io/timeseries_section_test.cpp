/*
 * Checks how time series attached to graph nodes survive a save and a load, and how they follow
 * their nodes through deletion and rollback. Most tests start from the graph built by
 * series_wells, save it to a file in a temporary directory and read it back, then compare series
 * as text that keeps the exact bits of the values. The damage cases edit the section's payload
 * inside a saved file and expect the load to fail with an exact message. The layout test calls the
 * encoder and decoder directly, without a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/timeseries_section.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;
using storage::NodeTimeseries;

constexpr double kSeriesNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSeriesInf = std::numeric_limits<double>::infinity();

// The result is dereferenced unchecked, so pass only real calendar dates.
datatypes::Date series_day(std::int32_t y, std::uint32_t m, std::uint32_t d) { return *datatypes::date_from_ymd(y, m, d); }

// Six Well nodes; series_wells 1 and 4 carry series (missing observations as NaN and infinity, a date before year 0
// and one past 9999, whose texts carry a sign), the others none.
dir_graph::SharedGraph series_wells() {
  auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  for (int i = 0; i < 6; ++i) {
    // Nodes are added in order, and the series below rely on node i having index i.
    testing::add_node(*graph, "Well", datatypes::Value::int64(i), datatypes::Value::string("W-" + std::to_string(i)));
  }
  dir_graph::TimeseriesConfig config;
  config.resolution = "month";
  graph->catalogue_for_write().set_timeseries_config("Well", std::move(config));
  // Dates must ascend and each channel needs one value per date, here three, or the decoder
  // refuses the payload. The damage cases search for the texts of the first two dates, so changing
  // these dates means changing those cases.
  dir_graph::graph_node_timeseries_for_write(*graph, 1) = NodeTimeseries{{series_day(-12, 3, 1), series_day(2020, 1, 1), series_day(12000, 12, 1)},
                                              {{"oil", {1.5, kSeriesNaN, -kSeriesInf}}, {"Gas", {0.0, 2.25, 3.0}}}};
  // This node has the highest index with a series, so its single value ends the payload, which the
  // cases that edit the tail depend on.
  dir_graph::graph_node_timeseries_for_write(*graph, 4) = NodeTimeseries{{series_day(2021, 6, 1)}, {{"oil", {kSeriesInf}}}};
  return graph;
}

// Every series with its values compared bit for bit (NaN equals NaN here, as a saved file must keep it).
std::string series_picture(const storage::TimeseriesMap& series) {
  // The ordered map makes the text independent of the order in which the series map is iterated.
  std::map<storage::NodeIndex, std::string> lines;
  for (const auto& [node, entry] : series) {
    std::string line;
    for (const auto key : entry.keys) line += datatypes::format_iso_date(key) + " ";
    for (const auto& [name, values] : entry.channels) {
      line += name + ":";
      for (const double v : values) line += std::to_string(std::bit_cast<std::uint64_t>(v)) + ",";
    }
    lines[node] = line;
  }
  std::string out;
  for (const auto& [node, line] : lines) out += std::to_string(node) + " " + line + "\n";
  return out;
}

class TimeseriesSection : public ::testing::Test {
 protected:
  Bytes saved_bytes(dir_graph::SharedGraph graph) {
    // An ASSERT needs a function returning void, so a failed save is only recorded here and the
    // test carries on to read the file.
    EXPECT_TRUE(save_graph_locked(graph, dir_ / "s.tsl").has_value());
    return tessel::testing::read_file(dir_ / "s.tsl");
  }
  std::expected<dir_graph::SharedGraph, IoError> load_bytes(const Bytes& bytes) {
    // A separate file name keeps the altered bytes from overwriting the saved file.
    tessel::testing::write_file(dir_ / "h.tsl", bytes);
    return load_graph_path(dir_ / "h.tsl", LoadOptions{});
  }
  tessel::testing::TempDir dir_;
};

TEST_F(TimeseriesSection, SeriesComeBackFromASavedFile) {
  auto graph = series_wells();
  const Bytes saved = saved_bytes(graph);
  auto checked = check_head_and_metadata(saved, "v8");
  ASSERT_TRUE(checked.has_value());
  EXPECT_NE(checked->metadata.timeseries_compressed_size, 0u);
  EXPECT_EQ(checked->header.core_data_version, 3u);
  auto loaded = load_bytes(saved);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(series_picture(graph_timeseries(**loaded)), series_picture(graph_timeseries(*graph)));
  // The resolution belongs to the catalogue rather than to the series, so the comparison above
  // would not notice its loss.
  EXPECT_EQ(graph_catalogue(**loaded).timeseries_configs().at("Well").resolution, "month");
}

TEST_F(TimeseriesSection, AGraphWithoutSeriesWritesNoSection) {
  auto graph = series_wells();
  // Only the series go; the timeseries configuration of Well stays, so a configuration alone must
  // not produce a section.
  graph_install_timeseries(*graph, {});
  auto checked = check_head_and_metadata(saved_bytes(graph), "v8");
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(checked->metadata.timeseries_compressed_size, 0u);
  EXPECT_FALSE(checked->metadata.section_digests.contains("timeseries"));
  EXPECT_EQ(checked->header.core_data_version, 3u);
}

// The layout other readers of the file rely on: nodes by slot, dates as text, channels by name bytes.
TEST(TimeseriesPayload, IsWrittenInItsFixedLayout) {
  storage::TimeseriesMap series;
  series[300] = NodeTimeseries{};
  series[2] = NodeTimeseries{{series_day(2020, 2, 1)}, {{"a", {1.0}}, {"B", {-2.0}}}};
  const Bytes payload = encode_timeseries_section(series);
  // Two nodes, then slot 2 with one date whose text is 10 bytes long.
  Bytes expected{2, 2, 1, 10};
  for (char c : std::string("2020-02-01")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.push_back(2);
  const auto push_channel = [&](char name, double value) {
    // Name length, name byte, number of values; the value itself follows as eight bytes, lowest
    // first, so 1.0 ends in 0xF0, 0x3F.
    expected.insert(expected.end(), {1, static_cast<std::uint8_t>(name), 1});
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int b = 0; b < 8; ++b) expected.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  };
  // B (0x42) sorts before a (0x61), although the series above lists a first.
  push_channel('B', -2.0);
  push_channel('a', 1.0);
  // 300 takes two bytes of seven bits each, low bits first: 300 & 127 is 44, with the continuation
  // bit 0xAC, and 300 >> 7 is 2.
  expected.insert(expected.end(), {0xAC, 0x02, 0, 0});  // slot 300, no dates, no channels
  EXPECT_EQ(payload, expected);
  auto decoded = decode_timeseries_section(payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  // Plain equality is enough because no value here is NaN; the empty series at slot 300 must come
  // back as well.
  EXPECT_EQ(*decoded, series);
}

// The series are data: a payload the writer could not have produced fails the load with its reason.
struct SeriesDamageCase {
  const char* name;
  std::function<void(SectionBytes&)> damage;
  std::string error;
};
void PrintTo(const SeriesDamageCase& c, std::ostream* os) { *os << c.name; }

// Replaces the first occurrence of `from` in the payload by `to` (of the same length).
void replace_series_text(SectionBytes& payload, const std::string& from, const std::string& to) {
  // The length byte in front of the text is left alone, which is why both texts must be equally
  // long.
  const auto at = std::search(payload.begin(), payload.end(), from.begin(), from.end());
  ASSERT_NE(at, payload.end()) << from;
  std::copy(to.begin(), to.end(), at);
}

// The fixture is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TimeseriesSectionDamage : public TimeseriesSection, public ::testing::WithParamInterface<SeriesDamageCase> {};

TEST_P(TimeseriesSectionDamage, FailsTheLoad) {
  const SeriesDamageCase& c = GetParam();
  const Bytes file = testing::with_section_payload(saved_bytes(series_wells()), "timeseries", c.damage);
  ASSERT_FALSE(file.empty());
  auto loaded = load_bytes(file);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(loaded.error().message, c.error);
}

// Cut removes five of the last value's eight bytes, so decoding runs out of input inside it. In
// DatesOutOfOrder the first date becomes the year 12000, so the second, 2020-01-01, is the one
// reported.
INSTANTIATE_TEST_SUITE_P(
    Payloads, TimeseriesSectionDamage,
    ::testing::Values(
        SeriesDamageCase{"TrailingByte", [](SectionBytes& p) { p.push_back(0); },
                   "binary deserialization failed: payload has 1 trailing bytes"},
        SeriesDamageCase{"Cut", [](SectionBytes& p) { p.resize(p.size() - 5); },
                   "binary deserialization failed: postcard-v1 decode failed: unexpected end of input"},
        SeriesDamageCase{"NotACalendarDate", [](SectionBytes& p) { replace_series_text(p, "2020-01-01", "2020-02-30"); },
                   "binary deserialization failed: postcard-v1 decode failed: invalid date '2020-02-30'"},
        SeriesDamageCase{"DatesOutOfOrder", [](SectionBytes& p) { replace_series_text(p, "-0012-03-01", "12000-03-01"); },
                   "binary deserialization failed: postcard-v1 decode failed: dates are not in ascending order at "
                   "'2020-01-01'"},
        // Well 4's single "oil" value count (1) cut to 0.
        SeriesDamageCase{"ChannelLongerThanItsDates",
                   [](SectionBytes& p) {
                     const std::string oil = "\x03oil\x01";
                     // The pattern is name length 3, the name, and a count of 1. Well 1's oil
                     // channel has a count of 3, and taking the last match also points at well 4.
                     const auto at = std::find_end(p.begin(), p.end(), oil.begin(), oil.end());
                     ASSERT_NE(at, p.end());
                     // Offset 4 skips the length byte and the three letters to reach the count.
                     at[4] = 0;
                   },
                   "binary deserialization failed: postcard-v1 decode failed: channel 'oil' holds 0 values for 1 "
                   "dates"},
        // The first node's slot (1, one byte after the node count) moved to a slot past the graph's nodes.
        SeriesDamageCase{"SlotWithoutANode",
                   [](SectionBytes& p) {
                     ASSERT_EQ(p[1], 1);
                     // 40 is below 128 and still fits in one byte, so the rest of the payload
                     // keeps its place and decodes; the graph has only slots 0 to 5.
                     p[1] = 40;
                   },
                   "timeseries section holds a series for node slot 40, which holds no node"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeseriesSection, AFlippedByteIsRefusedNamingTheSection) {
  const Bytes saved = saved_bytes(series_wells());
  auto checked = check_head_and_metadata(saved, "v8");
  ASSERT_TRUE(checked.has_value());
  // The time series are the last section of this file.
  Bytes flipped = saved;
  // One bit changes in the stored bytes and the file keeps its size. Unlike the damage cases,
  // which get as far as decoding, this is refused as corruption.
  flipped[flipped.size() - 3] ^= 0x01;
  auto loaded = load_bytes(flipped);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_TRUE(loaded.error().message.starts_with("the 'timeseries' section of this .tsl file is corrupt"))
      << loaded.error().message;
}

TEST(TimeseriesUpkeep, DeletingANodeDropsItsSeriesAndRollbackRestoresIt) {
  auto graph = series_wells();
  // A copy, since the deletion changes the graph's own map.
  const storage::TimeseriesMap before = graph_timeseries(*graph);
  storage::MemoryGraph* memory = graph_backend_for_write(*graph).memory_graph_for_write();
  ASSERT_NE(memory, nullptr);
  // The journal has to exist before the deletion, because the rollback restores from what was
  // recorded in it.
  memory->change_records.emplace();
  // Node 2 has no series, so the deletion must also cope with a node that has nothing to drop.
  dir_graph::delete_with_index_upkeep(*graph, {1, 2});
  EXPECT_FALSE(graph_timeseries(*graph).contains(1));
  EXPECT_TRUE(graph_timeseries(*graph).contains(4));
  ASSERT_TRUE(dir_graph::rollback_change_records(*graph).has_value());
  EXPECT_EQ(series_picture(graph_timeseries(*graph)), series_picture(before));

  // Without a journal the series is gone for good, and a save no longer carries it.
  memory->change_records.reset();
  dir_graph::delete_with_index_upkeep(*graph, {4});
  EXPECT_FALSE(graph_timeseries(*graph).contains(4));
  // Node 1's series, restored by the rollback, must outlast the deletion of another node.
  EXPECT_TRUE(graph_timeseries(*graph).contains(1));
}

}  // namespace
}  // namespace tessel::graph::io
