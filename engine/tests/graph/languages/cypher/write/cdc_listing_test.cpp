/*
 * Runs a fixed script of Cypher writes with change capture on and compares what db.cdc.query
 * returns with events worked out in another way. One suite lists the whole graph around each
 * statement and derives the events from the two listings. The other reads the full stream once,
 * filters it with a C++ predicate and expects the matching selector query to return the same rows
 * in the same order. Both run the setup statements before capture is enabled, so the stream begins
 * with the first script statement.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/cdc/cdc_switch.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "param/json_form.hpp"
#include "support/shared_graphs.hpp"

// The change stream checked against the graph itself: before and after every statement of a script the graph is
// listed with plain reads, and the events the stream reports for the statement must be exactly the difference
// of the two listings.
namespace tessel::graph::languages::cypher::write {
namespace {

using nlohmann::json;
using statement::ExecuteOptions;

std::vector<json> rows_of(dir_graph::DirGraph& graph, const std::string& text) {
  const auto result = execute_mut(graph, text, ExecuteOptions{});
  EXPECT_TRUE(result.has_value()) << text << ": " << result.error().message();
  std::vector<json> rows;
  // EXPECT does not leave the function, so a failed statement must be caught before `result` is
  // dereferenced.
  if (!result) return rows;
  for (const auto& row : result->rows) {
    json cells = json::array();
    for (const auto& cell : row) cells.push_back(param::value_to_tagged_json(cell));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Element key (kind, type, ids) to its image, in the shape the stream's state column uses.
using Listing = std::map<std::string, std::pair<json, json>>;  // key -> (identity columns, image)

Listing list_graph(dir_graph::DirGraph& graph) {
  Listing listing;
  for (const json& row : rows_of(graph, "MATCH (n) RETURN labels(n), n.id, n.title, properties(n)")) {
    const json& labels = row[0];
    // The first label is taken as the node's type and the others as secondary: ["Person", "Admin"]
    // gives type Person and labels ["Admin"].
    json secondary = json::array();
    for (std::size_t i = 1; i < labels.size(); ++i) secondary.push_back(labels[i]);
    // properties() also shows the id, the title and the type, which events carry apart.
    json properties = row[3];
    for (const char* shown_apart : {"id", "title", "type"}) properties.erase(shown_apart);
    // Same column order as the stream query below, from elementType to tgtId; a node leaves the
    // three relationship columns null. Dumped to text, it serves as the map key.
    const json identity = {"node", labels[0], row[1], nullptr, nullptr, nullptr};
    listing[identity.dump()] = {identity, {{"labels", secondary}, {"properties", properties}, {"title", row[2]}}};
  }
  for (const json& row : rows_of(graph,
                                 "MATCH (a)-[r]->(b) RETURN type(r), a.id, b.id, properties(r)")) {
    // The key holds the type and both end ids, so two relationships of one type between the same
    // nodes would share an entry. Scripts must keep to one; this one does.
    const json identity = {"relationship", nullptr, nullptr, row[0], row[1], row[2]};
    json properties = row[3];
    properties.erase("type");
    listing[identity.dump()] = {identity, {{"properties", properties}}};
  }
  return listing;
}

// The events a statement must publish, sorted: one per element that appeared, vanished or changed.
std::vector<json> expected_events(const Listing& before, const Listing& after, bool full) {
  std::vector<json> events;
  const auto event = [&](const char* operation, const json& identity, const json* old_image, const json* new_image) {
    json row = {operation};
    for (const json& cell : identity) row.push_back(cell);
    // `after` is expected under both enrichments, while `before` needs "full". With "off" a delete
    // therefore carries two nulls.
    row.push_back({{"after", new_image ? *new_image : json(nullptr)},
                   {"before", full && old_image ? *old_image : json(nullptr)}});
    events.push_back(std::move(row));
  };
  // Elements in `after` alone were created; those in both count as updated if their image differs,
  // so writing a value that was already there yields no event.
  for (const auto& [key, entry] : after) {
    const auto old = before.find(key);
    if (old == before.end()) {
      event("create", entry.first, nullptr, &entry.second);
    } else if (old->second.second != entry.second) {
      event("update", entry.first, &old->second.second, &entry.second);
    }
  }
  // What is left in `before` alone was deleted. DETACH DELETE of Person 1 gives two such events,
  // the node and its LIVES_IN relationship.
  for (const auto& [key, entry] : before)
    if (!after.contains(key)) event("delete", entry.first, &entry.second, nullptr);
  // The listings are in key order and the stream in sequence order, so both sides are sorted
  // before they are compared.
  std::sort(events.begin(), events.end());
  return events;
}

std::string current_cursor(dir_graph::DirGraph& graph) {
  return rows_of(graph, "CALL db.cdc.current() YIELD id RETURN id").at(0).at(0).get<std::string>();
}

// The stream's events after `cursor`, sorted, without their sequence numbers, which are returned apart.
std::vector<json> streamed_events(dir_graph::DirGraph& graph, const std::string& cursor, std::vector<long>& seqs) {
  std::vector<json> events;
  // The RETURN order must match the rows built by expected_events, with seq in front. The row is
  // taken by value because its first cell is removed.
  for (json row : rows_of(graph, "CALL db.cdc.query({from: '" + cursor +
                                     "'}) YIELD seq, operation, elementType, nodeType, nodeId, relationshipType, "
                                     "srcId, tgtId, state RETURN seq, operation, elementType, nodeType, nodeId, "
                                     "relationshipType, srcId, tgtId, state")) {
    // Must come before erase(0), which shifts the other cells to the left. The numbers stay in
    // stream order, as the later sort touches `events` alone.
    seqs.push_back(row[0].get<long>());
    row.erase(0);
    events.push_back(std::move(row));
  }
  std::sort(events.begin(), events.end());
  return events;
}

const std::vector<std::string> kSetup = {
    "CREATE (:Person {id: 1, name: 'Ann', age: 30}), (:Person {id: 2, name: 'Bob'}), (:City {id: 'c1'})",
    "MATCH (p:Person {id: 1}), (c:City {id: 'c1'}) CREATE (p)-[:LIVES_IN {since: 2001}]->(c)",
};

// Every kind of write, each statement on its own; the last one fails and must publish nothing.
const std::vector<std::string> kScript = {
    "CREATE (:Person {id: 3, name: 'Cy'})",
    "MATCH (p:Person {id: 1}) SET p.age = 31, p.nick = 'A'",
    "MATCH (p:Person {id: 1}) REMOVE p.nick",
    "MATCH (p:Person {id: 2}) SET p:Admin, p.level = 1",
    "MATCH (p:Person {id: 2}) REMOVE p:Admin",
    "MATCH (p:Person {id: 2}) SET p += {level: 2, team: 'x'}",
    "MERGE (p:Person {id: 4}) ON CREATE SET p.name = 'Di'",
    "MERGE (p:Person {id: 3}) ON MATCH SET p.name = 'Cyd'",
    "MATCH (a:Person {id: 2}), (c:City {id: 'c1'}) CREATE (a)-[:LIVES_IN {since: 2020}]->(c)",
    "MATCH (:Person {id: 1})-[r:LIVES_IN]->() SET r.since = 2002",
    "MATCH (:Person {id: 1})-[r:LIVES_IN]->() REMOVE r.since",
    "MATCH (:Person {id: 2})-[r:LIVES_IN]->() DELETE r",
    "MERGE (a:Person {id: 3}) MERGE (c:City {id: 'c2'}) MERGE (a)-[:LIVES_IN {since: 2024}]->(c)",
    "MATCH (p:Person {id: 1}) DETACH DELETE p",
    "CREATE (:Person {id: 9}) WITH 1 AS one MATCH (n:Person {id: 3}) SET n.id = 10",
};

class CdcStreamOfAScript : public ::testing::TestWithParam<std::string> {};

TEST_P(CdcStreamOfAScript, IsTheDifferenceOfTheGraphBeforeAndAfterEachStatement) {
  const bool full = GetParam() == "full";
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  for (const std::string& text : kSetup) rows_of(graph, text);
  rows_of(graph, "CALL db.cdc.enable({enrichment: '" + GetParam() + "'})");
  // Declared outside the loop, so the numbering is checked across statements as well as within
  // one.
  long next_seq = 1;
  for (const std::string& text : kScript) {
    const Listing before = list_graph(graph);
    const std::string cursor = current_cursor(graph);
    // Called directly and not through rows_of, which would report the intended failure of the last
    // statement as a test failure.
    const bool failed = !execute_mut(graph, text, ExecuteOptions{}).has_value();
    // Compares addresses: `text` refers to an element inside kScript, so this holds for the last
    // statement alone. A loop by value would break it.
    EXPECT_EQ(failed, &text == &kScript.back()) << text;
    const Listing after = list_graph(graph);
    if (failed) {
      // The last statement creates Person 9 before its SET fails, so equality also shows that the
      // earlier part was undone.
      EXPECT_EQ(after, before) << "a failed statement left changes behind";
    }
    std::vector<long> seqs;
    // After a failed statement both listings should be equal, which makes the expected list empty.
    // The call also fills `seqs`, which the loop below reads.
    EXPECT_EQ(streamed_events(graph, cursor, seqs), expected_events(before, after, full)) << text;
    // A statement's events take the next numbers, one each, with no gap.
    for (const long seq : seqs) EXPECT_EQ(seq, next_seq++) << text;
  }
  // next_seq is one past the last number seen. Equality with the graph's own counter shows that
  // the failed statement used up no number.
  EXPECT_EQ(next_seq, 1 + static_cast<long>(cdc::cdc_status_snapshot(graph)->current));
}

INSTANTIATE_TEST_SUITE_P(Enrichments, CdcStreamOfAScript, ::testing::Values("off", "full"),
                         [](const auto& info) { return info.param; });

// Every event of the script under enrichment "full", as objects keyed by column, oldest first.
const std::string kScriptEventColumns =
    "seq, operation, elementType, nodeType, nodeId, relationshipType, srcType, srcId, tgtType, tgtId, state";

std::vector<json> as_objects(const std::vector<json>& rows) {
  // These must stay in step with kScriptEventColumns, since cells are matched to names by place.
  static const std::vector<std::string> names = {"seq",     "operation", "elementType", "nodeType",
                                                 "nodeId",  "relationshipType", "srcType", "srcId",
                                                 "tgtType", "tgtId",     "state"};
  std::vector<json> objects;
  for (const json& row : rows) {
    json object = json::object();
    for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = row[i];
    objects.push_back(std::move(object));
  }
  return objects;
}

// A property of one side of an event's state; absent (null) when the side or the property is.
json side_property(const json& event, const char* side, const std::string& name) {
  // Indexing a const json requires the key to exist, so `state` must hold both sides; a side
  // without an image is null, like `before` of a create.
  const json& image = event["state"][side];
  if (image.is_null() || !image["properties"].contains(name)) return json();
  return image["properties"][name];
}

bool has_label(const json& event, const std::string& label) {
  const json& state = event["state"];
  // Uses the image after the change and falls back to `before` for a delete. The update that
  // removes Admin therefore does not count as labelled.
  const json& image = state["after"].is_null() ? state["before"] : state["after"];
  if (image.is_null() || !image.contains("labels")) return false;
  return std::find(image["labels"].begin(), image["labels"].end(), json(label)) != image["labels"].end();
}

struct SelectorCase {
  std::string name;
  std::string arguments;                      // the rest of the map passed to db.cdc.query
  std::function<bool(const json&)> admits;    // which events of the whole stream it must return
  std::size_t max_rows = 0;                   // 0: no cap
  bool describes_nothing = false;             // whether no event of the script passes it
};
void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.name; }

class CdcSelectorsOverAScript : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(CdcSelectorsOverAScript, ReturnExactlyTheEventsTheyDescribe) {
  const SelectorCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  for (const std::string& text : kSetup) rows_of(graph, text);
  // Needs "full", because the predicates read the `before` image as well.
  rows_of(graph, "CALL db.cdc.enable({enrichment: 'full'})");
  // The result is dropped since the last statement fails on purpose.
  for (const std::string& text : kScript) (void)execute_mut(graph, text, ExecuteOptions{});
  const std::vector<json> all =
      as_objects(rows_of(graph, "CALL db.cdc.query() YIELD " + kScriptEventColumns + " RETURN " + kScriptEventColumns));
  std::vector<json> expected;
  // copy_if keeps the stream's order and nothing is sorted here, so the order of the selected
  // events is checked too.
  std::copy_if(all.begin(), all.end(), std::back_inserter(expected), c.admits);
  // The cap is applied after the filter: maxRows counts events that passed, not events looked at.
  if (c.max_rows != 0 && expected.size() > c.max_rows) expected.resize(c.max_rows);
  const std::vector<json> selected =
      as_objects(rows_of(graph, "CALL db.cdc.query({" + c.arguments + "}) YIELD " + kScriptEventColumns + " RETURN " + kScriptEventColumns));
  EXPECT_EQ(selected, expected);
  // Guards against a case that passes because both lists are empty; cases meant to match nothing
  // must say so.
  EXPECT_EQ(expected.empty(), c.describes_nothing);
}

// Keys within one selector must all hold, while the selectors in the list, and the names in
// changesTo, are alternatives. A node key such as nodeType matches no relationship, where that
// column is null. nodeId 1.0 matches nothing although Person 1 has events in the stream, since
// float and integer ids are kept apart.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CdcSelectorsOverAScript,
    ::testing::Values(
        SelectorCase{"Deletes", "selectors: [{operation: 'delete'}]",
                     [](const json& e) { return e["operation"] == "delete"; }},
        SelectorCase{"Relationships", "selectors: [{elementType: 'relationship'}]",
                     [](const json& e) { return e["elementType"] == "relationship"; }},
        SelectorCase{"DeletesOrCities", "selectors: [{operation: 'delete'}, {nodeType: 'City'}]",
                     [](const json& e) { return e["operation"] == "delete" || e["nodeType"] == "City"; }},
        SelectorCase{"OnePerson", "selectors: [{nodeType: 'Person', nodeId: 1}]",
                     [](const json& e) { return e["nodeType"] == "Person" && e["nodeId"] == 1; }},
        SelectorCase{"AFloatIdIsNotAnIntegerId", "selectors: [{nodeId: 1.0}]",
                     [](const json&) { return false; }, 0, true},
        SelectorCase{"NodeKeysNeverMatchARelationship",
                     "selectors: [{elementType: 'relationship', nodeType: 'Person'}]",
                     [](const json&) { return false; }, 0, true},
        SelectorCase{"Labelled", "selectors: [{labels: ['Admin']}]",
                     [](const json& e) { return e["elementType"] == "node" && has_label(e, "Admin"); }},
        SelectorCase{"RelationshipsFromOneSource", "selectors: [{relationshipType: 'LIVES_IN', srcId: 2}]",
                     [](const json& e) { return e["relationshipType"] == "LIVES_IN" && e["srcId"] == 2; }},
        SelectorCase{"RelationshipsIntoOneTarget", "selectors: [{tgtType: 'City', tgtId: 'c1'}]",
                     [](const json& e) { return e["tgtType"] == "City" && e["tgtId"] == "c1"; }},
        SelectorCase{"ChangesToOneProperty", "selectors: [{changesTo: ['since']}]",
                     [](const json& e) {
                       // Absent on both sides compares as null with null, so events without
                       // `since` are not admitted, while deleting the relationship with since 2020
                       // is: 2020 before, null after.
                       return side_property(e, "before", "since") != side_property(e, "after", "since");
                     }},
        SelectorCase{"CreatesThatSetAName", "selectors: [{operation: 'create', changesTo: ['name', 'age']}]",
                     [](const json& e) {
                       // A create has no `before`, so a non-null value in `after` is the change;
                       // either name is enough.
                       return e["operation"] == "create" && (!side_property(e, "after", "name").is_null() ||
                                                             !side_property(e, "after", "age").is_null());
                     }},
        SelectorCase{"TheCapCountsSelectedEvents", "selectors: [{elementType: 'node'}], maxRows: 3",
                     [](const json& e) { return e["elementType"] == "node"; }, 3}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
