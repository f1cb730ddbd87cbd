/*
 * Compares the JSON text of temporal declarations with exact strings, then follows one declaration
 * into a graph's capture log. The parameterized cases call temporal_declaration_json directly and
 * need no graph. The last test wraps a graph's backend for recording, sets its capture switch, and
 * unpacks the logged event to find the same JSON text inside.
 */
#include "graph/dir_graph/temporal_declaration_capture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/capture_event.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"

// The change-log body of a valid-time declaration: its keys, their order, and names that need escaping.
namespace tessel::graph::dir_graph {
namespace {

namespace temporal = features::temporal;

struct DeclarationJsonCase {
  std::string label;
  temporal::DeclarationTarget target;
  // Without a value the test passes a null pointer, which is written as "config":null.
  std::optional<temporal::TemporalConfig> config;
  // Written inside the config object, as in "abutting_rows":3; without a value the key is left
  // out.
  std::optional<std::uint64_t> abutting_rows;
  std::string want;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const DeclarationJsonCase& c, std::ostream* out) { *out << c.label; }

class TemporalDeclarationJson : public ::testing::TestWithParam<DeclarationJsonCase> {};

TEST_P(TemporalDeclarationJson, WritesTheKeysInOrder) {
  const DeclarationJsonCase& c = GetParam();
  const std::string json = temporal_declaration_json(c.target, c.config ? &*c.config : nullptr, c.abutting_rows);
  // Compared as text because nlohmann::json sorts object keys by default, so a parsed value would
  // not show the order they were written in.
  EXPECT_EQ(json, c.want);
  // Whatever the names hold, the body reads back as JSON with the same names.
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  // Parsing runs with exceptions off and reports bad input as a discarded value, so this has to
  // stop the test before at() is used.
  ASSERT_FALSE(parsed.is_discarded());
  EXPECT_EQ(parsed.at("name").get<std::string>(), c.target.name);
}

const temporal::TemporalConfig kClosedRule{"from", "to", temporal::ValidityConvention::Closed, "Person",
                                           temporal::EmptyWhen::ToBeforeFrom};

// Absent values are not all treated alike: a missing source type drops its key, while a missing
// config stays as null. In the last case the name is Ev"en\t with a real backslash followed by the
// letter t, not a tab, and both the quote and the backslash gain a backslash in the JSON.
INSTANTIATE_TEST_SUITE_P(
    Forms, TemporalDeclarationJson,
    ::testing::Values(
        DeclarationJsonCase{"node_removal", {temporal::DeclarationKind::Node, "Event", std::nullopt}, std::nullopt,
                            std::nullopt, R"({"kind":"node","name":"Event","config":null})"},
        DeclarationJsonCase{"relationship_with_every_key",
                            {temporal::DeclarationKind::Relationship, "KNOWS", "Person"}, kClosedRule, 3,
                            R"({"kind":"relationship","name":"KNOWS","source_type":"Person","config":{"from":"from",)"
                            R"("to":"to","convention":"closed","empty_when":"to_before_from","abutting_rows":3}})"},
        DeclarationJsonCase{"half_open_without_a_count",
                            {temporal::DeclarationKind::Relationship, "KNOWS", std::nullopt},
                            temporal::TemporalConfig{"a", "b", temporal::ValidityConvention::HalfOpen, std::nullopt,
                                                     std::nullopt},
                            std::nullopt,
                            R"({"kind":"relationship","name":"KNOWS","config":{"from":"a","to":"b","convention":)"
                            R"("half_open"}})"},
        DeclarationJsonCase{"names_with_a_quote_and_a_backslash",
                            {temporal::DeclarationKind::Node, "Ev\"en\\t", std::nullopt}, std::nullopt, std::nullopt,
                            R"({"kind":"node","name":"Ev\"en\\t","config":null})"}),
    [](const auto& info) { return info.param.label; });

TEST(TemporalDeclarationCapture, ReachesTheLogOnlyWhileCaptureIsOn) {
  const temporal::DeclarationTarget target{temporal::DeclarationKind::Node, "Event", std::nullopt};
  for (const bool on : {false, true}) {
    // Each round gets a new graph, so the log size counts this round's declaration alone.
    DirGraph g = DirGraph::new_empty();
    // Wrapping comes first, since the next line dereferences the recording layer to set its
    // switch.
    storage::wrap_for_capture(graph_backend_for_write(g));
    graph_backend_for_write(g).recording_for_write()->capture_on = on;
    capture_temporal_declaration(graph_backend_for_write(g), target, nullptr, std::nullopt);
    const auto& log = graph_backend(g).recording()->capture_log;
    // Must be fatal: front() on an empty log is undefined.
    ASSERT_EQ(log.size(), on ? 1u : 0u);
    if (!on) continue;
    // The event is a variant whose payload is itself a variant. get_if yields null for another
    // alternative, so a wrong kind fails an assertion at the level where it occurs.
    const auto* payload = std::get_if<storage::PayloadEvent>(&log.front());
    ASSERT_NE(payload, nullptr);
    const auto* change = std::get_if<storage::TemporalDeclarationChange>(&payload->payload);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->declaration_json, R"({"kind":"node","name":"Event","config":null})");
  }
}

}  // namespace
}  // namespace tessel::graph::dir_graph
