/*
 * Runs Cypher constraint statements against a small graph and checks which constraint changes end
 * up in its capture log. The graph is filled first, then wrapped for recording, then capture is
 * switched on, so the log starts without the setup data. Statements go through the write path, and
 * the log is afterwards flattened into plain records that compare and print easily. One test
 * compares the full sequence of changes, the other switches capture off and expects none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/capture_event.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

using dir_graph::DirGraph;
using storage::ConstraintDeclarationChange;

// One constraint change as the capture log should hold it.
struct Captured {
  // Empty when the statement gave no name, even though the constraint can still be dropped by a
  // name such as Person.age.
  std::optional<std::string> name;
  std::string type;
  std::vector<std::string> properties;
  int entity = 0;           // 0 node, 1 relationship
  int kind = 0;             // 0 unique, 1 not null, 2 node key, 3 property type
  std::optional<int> property_type;  // the type's ordinal: 1 string, 2 integer
  bool created = false;

  // Memberwise equality lets the test compare whole vectors, so a missing, extra or reordered
  // change fails as well as a wrong field.
  friend bool operator==(const Captured&, const Captured&) = default;
};
void PrintTo(const Captured& c, std::ostream* os) {
  *os << (c.name ? *c.name : "<none>") << " " << c.type << " entity " << c.entity << " kind " << c.kind << " type "
      << (c.property_type ? std::to_string(*c.property_type) : "-") << (c.created ? " created" : " dropped");
}

// Keeps log order and skips every event that is not a constraint change. The graph must already be
// wrapped for capture, because the recording is dereferenced unchecked.
std::vector<Captured> constraint_changes(const DirGraph& graph) {
  std::vector<Captured> out;
  for (const auto& event : graph_backend(graph).recording()->capture_log) {
    const auto* payload = std::get_if<storage::PayloadEvent>(&event);
    if (payload == nullptr) continue;
    const auto* change = std::get_if<ConstraintDeclarationChange>(&payload->payload);
    if (change == nullptr) continue;
    std::optional<int> property_type;
    if (change->property_type) property_type = *change->property_type;
    out.push_back({change->name, change->type, change->properties, change->entity, change->constraint_kind,
                   property_type, change->created});
  }
  return out;
}

// The fatal assertion needs a void function and leaves only this helper, so a test carries on
// after a failed statement.
void run(DirGraph& graph, const std::string& text) {
  const auto result = write::execute_mut(graph, text, ExecuteOptions{}, std::nullopt);
  ASSERT_TRUE(result.has_value()) << text << ": " << result.error().message();
}

DirGraph capturing_graph() {
  DirGraph graph = DirGraph::new_empty();
  run(graph, "CREATE (:Person {email: 'a@x', age: 3})-[:KNOWS {since: 2020}]->(:Person {email: 'b@x', age: 4})");
  // Wrapping comes after the CREATE and before the flag, which is set on the recording the wrap
  // provides.
  storage::wrap_for_capture(graph_backend_for_write(graph));
  graph_backend_for_write(graph).recording_for_write()->capture_on = true;
  return graph;
}

// Every constraint a statement declares or withdraws reaches the change log, named or not, with its codes; a
// statement that changes nothing (IF NOT EXISTS over a declared one, a refused drop) records nothing.
TEST(ConstraintCapture, DeclaringAndWithdrawingAreRecorded) {
  DirGraph graph = capturing_graph();
  run(graph, "CREATE CONSTRAINT person_email FOR (p:Person) REQUIRE p.email IS UNIQUE");
  run(graph, "CREATE CONSTRAINT person_email IF NOT EXISTS FOR (p:Person) REQUIRE p.email IS UNIQUE");
  run(graph, "CREATE CONSTRAINT FOR (p:Person) REQUIRE p.age IS :: INTEGER");
  run(graph, "CREATE CONSTRAINT knows_since FOR ()-[k:KNOWS]-() REQUIRE k.since IS NOT NULL");
  run(graph, "DROP CONSTRAINT person_email");
  // The backquotes make the dotted name a single identifier; the recorded drop still carries no
  // name.
  run(graph, "DROP CONSTRAINT `Person.age`");
  run(graph, "DROP CONSTRAINT knows_since");
  // Already dropped above, so this succeeds without an event: eight statements give six changes.
  run(graph, "DROP CONSTRAINT knows_since IF EXISTS");
  const std::vector<Captured> expected = {
      {"person_email", "Person", {"email"}, 0, 0, std::nullopt, true},
      {std::nullopt, "Person", {"age"}, 0, 3, 2, true},
      {"knows_since", "KNOWS", {"since"}, 1, 1, std::nullopt, true},
      {"person_email", "Person", {"email"}, 0, 0, std::nullopt, false},
      {std::nullopt, "Person", {"age"}, 0, 3, 2, false},
      {"knows_since", "KNOWS", {"since"}, 1, 1, std::nullopt, false},
  };
  EXPECT_EQ(constraint_changes(graph), expected);
}

TEST(ConstraintCapture, NothingIsRecordedWhileCaptureIsOff) {
  DirGraph graph = capturing_graph();
  // The recording stays in place, so the log can still be read; only the flag differs from the
  // test above.
  graph_backend_for_write(graph).recording_for_write()->capture_on = false;
  run(graph, "CREATE CONSTRAINT person_email FOR (p:Person) REQUIRE p.email IS UNIQUE");
  run(graph, "DROP CONSTRAINT person_email");
  EXPECT_TRUE(constraint_changes(graph).empty());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
