/*
 * Checks what the capture log holds after indexes and spatial configurations are declared on a
 * graph. The fixture adds one node, wraps the backend for capture and then turns recording on, so
 * a test's log begins with its own declarations. Tests call the ordinary create, drop and merge
 * functions and read the log back through payloads() or declarations(). One table of cases runs
 * twice, with capture on and with it off.
 */
#include <gtest/gtest.h>

#include <functional>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"
#include "graph_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using storage::IndexDeclarationChange;
using storage::IndexDeclarationKind;
using storage::SpatialConfigChange;
using testing::add_node;
using testing::names;

// One index declaration as the capture log should hold it: type, properties, created, kind.
struct Declared {
  std::string node_type;
  std::vector<std::string> properties;
  bool created = false;
  IndexDeclarationKind kind = IndexDeclarationKind::Equality;

  friend bool operator==(const Declared&, const Declared&) = default;
};

class DeclarationCapture : public ::testing::Test {
 protected:
  // The node goes in before the wrap and before capture_on is set, so its own write is not part of
  // the logs compared below.
  void SetUp() override {
    add_node(g, "A", Value::int64(1), Value::null(), {{"a", Value::int64(1)}, {"b", Value::int64(2)}});
    storage::wrap_for_capture(graph_backend_for_write(g));
    recording().capture_on = true;
  }
  // Dereferences the recording storage unchecked, so it relies on SetUp having wrapped the
  // backend.
  storage::RecordingBackend& recording() { return *graph_backend_for_write(g).recording_for_write(); }
  // The payloads of the log in order; the test fails on an event that carries no payload.
  std::vector<storage::CapturePayload> payloads() {
    std::vector<storage::CapturePayload> out;
    for (const auto& event : recording().capture_log) {
      const auto* payload = std::get_if<storage::PayloadEvent>(&event);
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value. The loop goes on, and the guard below leaves the event out.
      EXPECT_NE(payload, nullptr) << "event kind " << int(storage::capture_event_kind(event));
      if (payload) out.push_back(payload->payload);
    }
    return out;
  }
  std::vector<Declared> declarations() {
    std::vector<Declared> out;
    for (const auto& payload : payloads()) {
      // std::get throws std::bad_variant_access on another kind of payload, so this helper suits
      // logs of index declarations alone; the spatial test reads payloads() itself.
      const auto& change = std::get<IndexDeclarationChange>(payload);
      out.push_back({change.node_type, change.properties, change.created, change.index_kind});
    }
    return out;
  }
  DirGraph g = DirGraph::new_empty();
};

struct CaptureCase {
  const char* name;
  std::function<void(DirGraph&)> run;
  std::vector<Declared> captured;
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class IndexDeclarationCapture : public DeclarationCapture, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(IndexDeclarationCapture, LogsTheRequestAfterTheWork) {
  GetParam().run(g);
  EXPECT_EQ(declarations(), GetParam().captured);
}

TEST_P(IndexDeclarationCapture, LogsNothingWhileCaptureIsOff) {
  // SetUp has already turned capture on and the recording storage stays in place, so the flag
  // alone must keep the log empty.
  recording().capture_on = false;
  GetParam().run(g);
  EXPECT_TRUE(recording().capture_log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexDeclarationCapture,
    ::testing::Values(CaptureCase{"CompositeKeepsTheRequestOrder",
                                  [](DirGraph& g) {
                                    // The properties are given as b, a, which is not sorted order;
                                    // a log that held a sorted key would show a, b and fail the
                                    // comparison.
                                    create_composite_index(g, "A", names({"b", "a"}));
                                    drop_composite_index(g, "A", names({"b", "a"}));
                                  },
                                  {{"A", names({"b", "a"}), true, IndexDeclarationKind::Composite},
                                   {"A", names({"b", "a"}), false, IndexDeclarationKind::Composite}}},
                      CaptureCase{"AbsentCompositeDropLogsNothing",
                                  [](DirGraph& g) { drop_composite_index(g, "A", names({"a"})); },
                                  {}},
                      CaptureCase{"Range",
                                  [](DirGraph& g) { create_range_index(g, "A", "b"); },
                                  {{"A", names({"b"}), true, IndexDeclarationKind::Range}}},
                      CaptureCase{"EqualityCreateAndDrop",
                                  [](DirGraph& g) {
                                    // Three calls give two log entries: the second drop returns
                                    // false because the index is already gone, and it is not
                                    // logged. A failing ASSERT leaves this lambda only, so the
                                    // test body would still compare the log.
                                    ASSERT_TRUE(create_single_property_index(g, "A", "a").has_value());
                                    ASSERT_EQ(drop_property_index(g, "A", "a"), true);
                                    ASSERT_EQ(drop_property_index(g, "A", "a"), false);
                                  },
                                  {{"A", names({"a"}), true, IndexDeclarationKind::Equality},
                                   {"A", names({"a"}), false, IndexDeclarationKind::Equality}}},
                      CaptureCase{"RefusedSecondaryLabelLogsNothing",
                                  [](DirGraph& g) {
                                    // Hot is entered directly in the store as a secondary label
                                    // listing node 0; the equality index on it is then refused.
                                    DirGraphBuilder::store(g).has_secondary_labels = true;
                                    DirGraphBuilder::store(g).secondary_labels[InternedKey::from_name("Hot")] = {0};
                                    ASSERT_FALSE(create_single_property_index(g, "Hot", "a").has_value());
                                  },
                                  {}}),
    test_support::CaseName{});

TEST_F(DeclarationCapture, SpatialConfigurationIsLoggedAsGivenAndInOrderWithIndexes) {
  SpatialConfig old_config;
  old_config.location = {{"lat", "lon"}};
  merge_spatial_config(g, "A", old_config);
  // Placed between the two merges to show that both kinds of change share one sequence: spatial,
  // range, spatial.
  create_range_index(g, "A", "b");
  SpatialConfig config;
  config.geometry = "wkt";
  merge_spatial_config(g, "A", config);

  const auto logged = payloads();
  ASSERT_EQ(logged.size(), 3u);
  const auto& first = std::get<SpatialConfigChange>(logged[0]);
  EXPECT_EQ(first.node_type, "A");
  EXPECT_EQ(first.config_json, R"({"location":["lat","lon"]})");
  EXPECT_EQ(std::get<IndexDeclarationChange>(logged[1]).index_kind, IndexDeclarationKind::Range);
  // The replacement is logged whole, with nothing of the configuration it replaced.
  EXPECT_EQ(std::get<SpatialConfigChange>(logged[2]).config_json, R"({"geometry":"wkt"})");
  // The catalogue too holds the second configuration alone: location is gone, so merging here does
  // not combine the fields of one type.
  EXPECT_EQ(DirGraphBuilder::catalog(g).spatial_configs.at("A"), config);
}

TEST_F(DeclarationCapture, IndexesBuildThroughTheRecordingStorage) {
  // The only node has a = 1 and b = 2, so each build reports 1 and the lookup of a = 1 finds node
  // 0, all through the wrapped backend.
  EXPECT_EQ(create_range_index(g, "A", "b"), 1u);
  EXPECT_EQ(create_property_index(g, "A", "a"), (PropertyIndexBuild{1, false}));
  EXPECT_EQ(equality_index_lookup(g, "A", "a", Value::int64(1)), NodeList{0});
}

}  // namespace
}  // namespace tessel::graph::dir_graph
