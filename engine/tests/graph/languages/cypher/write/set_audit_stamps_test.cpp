/*
 * Runs Cypher write statements against a small graph and checks which nodes and relationships come
 * back with audit stamps. Each parameterised case gets a fresh graph from the fixture function,
 * samples the stamp time, runs its statement, samples the time again, then reads the three stamp
 * columns back with a second statement. A stamped element must hold a time between the two samples
 * plus the graph's identity strings, while an unstamped one must hold three nulls. A separate test
 * clears the identity and expects the time alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/schema/schema_definition.hpp"

// A type whose declared schema asks for automatic timestamps carries updated_at (and git_sha, modified_by when
// the graph has them) on every element a SET changes or a CREATE makes; other types carry none.
namespace tessel::graph::languages::cypher::write {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;
using datatypes::ValueKind;
using statement::ExecuteOptions;

// Two Doc nodes linked to Plain nodes, written before the schema asks for stamps: nothing carries one yet.
dir_graph::DirGraph unstamped_docs() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(graph,
                                   "CREATE (:Doc {name: 'd'})-[:LINKS {w: 0}]->(:Plain {name: 'p'}), "
                                   "(:Doc {name: 'e'})-[:OTHER {w: 0}]->(:Plain {name: 'q'})",
                                   ExecuteOptions{});
  // The streamed error() is evaluated only when the check fails, so a successful result is never
  // asked for its error.
  EXPECT_TRUE(created.has_value()) << created.error().message();
  schema::SchemaDefinition definition;
  definition.node_schemas["Doc"].auto_timestamp = true;
  definition.node_schemas["Plain"].auto_timestamp = false;
  definition.connection_schemas["LINKS"].auto_timestamp = true;
  definition.connection_schemas["OTHER"].auto_timestamp = false;
  const auto defined = schema::define_schema(graph, std::move(definition), true);
  EXPECT_TRUE(defined.has_value()) << defined.error().message();
  // These two strings are what the parameterised test expects back as git_sha and modified_by.
  dir_graph::set_graph_audit_identity(graph, "abc123", "tester");
  return graph;
}

// Takes the time from the graph's own stamp list, so it compares directly with a stored
// updated_at. This relies on the list being non-empty and starting with the timestamp entry.
LocalDateTime now(const dir_graph::DirGraph& graph) {
  return dir_graph::graph_audit_stamp_properties(graph).front().second.as_timestamp();
}

struct StampCase {
  std::string name;
  std::string statement;
  // Answers updated_at, git_sha and modified_by of the elements the statement should have stamped (or not).
  std::string read_back;
  bool stamped;
  // Total over all matched elements, not per element: setting two keys on both Doc nodes gives 2 *
  // 2 = 4.
  std::uint64_t properties_set;
};
// GoogleTest picks this overload up by argument-dependent lookup and shows the case name in its
// messages.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class AuditStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(AuditStamps, FollowTheDeclaredSchema) {
  const StampCase& c = GetParam();
  dir_graph::DirGraph graph = unstamped_docs();
  // The samples must enclose the write. Both comparisons below are inclusive, so a write within
  // the same clock tick still passes.
  const LocalDateTime before = now(graph);
  const auto written = execute_mut(graph, c.statement, ExecuteOptions{});
  const LocalDateTime after = now(graph);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  // The stamps are not the statement's own writes.
  EXPECT_EQ(written->counters.properties_set, c.properties_set);

  const auto read = execute_mut(graph, c.read_back, ExecuteOptions{});
  ASSERT_TRUE(read.has_value()) << read.error().message();
  // Without this, a read-back that matched nothing would skip the loop and pass.
  ASSERT_FALSE(read->rows.empty());
  for (const std::vector<Value>& row : read->rows) {
    ASSERT_EQ(row.size(), 3u);
    if (!c.stamped) {
      EXPECT_EQ(row, (std::vector<Value>{Value::null(), Value::null(), Value::null()}));
      continue;
    }
    // Also catches a user value that survived: the case creating a relationship with updated_at: 1
    // would return an integer here.
    ASSERT_TRUE(row[0].is(ValueKind::Timestamp)) << "updated_at is not a timestamp";
    EXPECT_LE(before, row[0].as_timestamp());
    EXPECT_GE(after, row[0].as_timestamp());
    // Every element of one clause carries the same time.
    EXPECT_EQ(row[0], read->rows.front()[0]);
    EXPECT_EQ(row[1], Value::string("abc123"));
    EXPECT_EQ(row[2], Value::string("tester"));
  }
}

// Column order matters, as the test indexes updated_at, git_sha and modified_by as 0, 1 and 2.
constexpr const char* kDocs = "MATCH (n:Doc) RETURN n.updated_at, n.git_sha, n.modified_by";
constexpr const char* kPlains = "MATCH (n:Plain) RETURN n.updated_at, n.git_sha, n.modified_by";
constexpr const char* kLinks = "MATCH ()-[r:LINKS]->() RETURN r.updated_at, r.git_sha, r.modified_by";
// Selects by start node, not type; in the fixture, node e has only the OTHER relationship.
constexpr const char* kOthers = "MATCH (:Doc {name: 'e'})-[r]->() RETURN r.updated_at, r.git_sha, r.modified_by";

// Read-backs must cover only elements the statement touched: the FOREACH and MERGE cases change d
// alone, so reading every Doc would also return e with nulls. That FOREACH counts 2 because it
// writes one node twice.
INSTANTIATE_TEST_SUITE_P(
    EachWayOfWriting, AuditStamps,
    ::testing::Values(
        StampCase{"PropertyOfAStampedNodeType", "MATCH (n:Doc) SET n.x = 1", kDocs, true, 2},
        StampCase{"LabelOfAStampedNodeType", "MATCH (n:Doc) SET n:Seen", kDocs, true, 2},
        StampCase{"MapOntoAStampedNodeType", "MATCH (n:Doc) SET n += {x: 1, y: 2}", kDocs, true, 4},
        StampCase{"ReplacingMapOfAStampedNodeType", "MATCH (n:Doc) SET n = {name: 'z'}", kDocs, true, 2},
        StampCase{"SetInsideForeach", "MATCH (n:Doc {name: 'd'}) FOREACH (i IN [1, 2] | SET n.x = i)",
                  "MATCH (n:Doc {name: 'd'}) RETURN n.updated_at, n.git_sha, n.modified_by", true, 2},
        StampCase{"SetOfMergeOnMatch", "MERGE (n:Doc {name: 'd'}) ON MATCH SET n.x = 1",
                  "MATCH (n:Doc {name: 'd'}) RETURN n.updated_at, n.git_sha, n.modified_by", true, 1},
        StampCase{"PropertyOfAStampedRelationshipType", "MATCH ()-[r]->() SET r.w = 1", kLinks, true, 2},
        StampCase{"CreatedRelationshipOfAStampedTypeOverItsOwnValue",
                  "MATCH (a:Doc {name: 'e'}), (b:Plain {name: 'q'}) CREATE (a)-[:LINKS {updated_at: 1}]->(b)",
                  "MATCH (:Doc {name: 'e'})-[r:LINKS]->() RETURN r.updated_at, r.git_sha, r.modified_by", true, 0},
        StampCase{"PropertyOfAnUnstampedNodeType", "MATCH (n) SET n.x = 1", kPlains, false, 4},
        StampCase{"PropertyOfAnUnstampedRelationshipType", "MATCH ()-[r]->() SET r.w = 1", kOthers, false, 2},
        StampCase{"ALabelTheNodeAlreadyHasChangesNothing", "MATCH (n:Doc) SET n:Doc", kDocs, false, 0}),
    [](const auto& info) { return info.param.name; });

TEST(AuditStampsWithoutSession, CarryOnlyTheTime) {
  dir_graph::DirGraph graph = unstamped_docs();
  // Removes the identity the fixture set, leaving the schema's timestamp request in place.
  dir_graph::set_graph_audit_identity(graph, std::nullopt, std::nullopt);
  ASSERT_TRUE(execute_mut(graph, "MATCH (n:Doc {name: 'd'}) SET n.x = 1", ExecuteOptions{}).has_value());
  const auto read = execute_mut(graph, "MATCH (n:Doc {name: 'd'}) RETURN n.updated_at, n.git_sha, n.modified_by",
                                ExecuteOptions{});
  ASSERT_TRUE(read.has_value()) << read.error().message();
  ASSERT_EQ(read->rows.size(), 1u);
  EXPECT_TRUE(read->rows[0][0].is(ValueKind::Timestamp));
  EXPECT_TRUE(read->rows[0][1].is_null());
  EXPECT_TRUE(read->rows[0][2].is_null());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
