/*
 * Exercises the procedures that change a graph by calling call_admin_procedure directly, without a
 * Cypher statement around it. The table procedures read a list of maps from a node property, edit
 * it and hand the whole new list to a writer callback. Here that callback records the request and
 * leaves the graph alone, so a test can compare both the answer row and the list meant for
 * storage. A last test sends names from several procedure families through the dispatcher and
 * recognises the handler by its answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/write_dispatcher.hpp"
#include "graph/storage/backend_writes.hpp"
#include "procedure_test_support.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

// The cells are taken by value, so keys and values can be moved out of them without touching the
// caller's data.
Value row_of(std::vector<std::pair<std::string, Value>> cells) {
  datatypes::PropMap::Entries entries;
  for (auto& [key, value] : cells) entries.emplace_back(std::move(key), std::move(value));
  return Value::map(datatypes::PropMap::from_entries(std::move(entries)));
}

// Item i1 holds `tbl` = [{k: 1, v: 'a'}, {k: 2, v: 'b'}, 'loose', {k: 2, v: 'c'}, {k: null, v: 'n'}, {v: 'nokey'}]
// and `note` = 'text'; item i2 holds no table.
::tessel::graph::dir_graph::SharedGraph table_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  DirGraph& graph = *held;
  // The list mixes the awkward shapes an edit must cope with: two rows sharing the key 2, an
  // element that is no map, a row whose key is null and a row with no key cell. Every expected
  // list in the cases below depends on this order.
  const Value table = Value::list({row_of({{"k", Value::int64(1)}, {"v", Value::string("a")}}),
                                   row_of({{"k", Value::int64(2)}, {"v", Value::string("b")}}), Value::string("loose"),
                                   row_of({{"k", Value::int64(2)}, {"v", Value::string("c")}}),
                                   row_of({{"k", Value::null()}, {"v", Value::string("n")}}),
                                   row_of({{"v", Value::string("nokey")}})});
  // The null cells leave i2 without a table, which the upsert on a fresh node relies on. `note`
  // holds a string, for the case where the target property is not a list.
  add_nodes(graph, "Item", {"id", "name", "tbl", "note"},
            {{Value::string("i1"), Value::string("one"), table, Value::string("text")},
             {Value::string("i2"), Value::string("two"), Value::null(), Value::null()}});
  return held;
}

// One recorded call of the writer. The property name is copied into a string because the callback
// receives it as a view, which may not outlive the call.
struct Written {
  std::uint32_t node = 0;
  std::string property;
  Value value;
};

struct TableCase {
  std::string label;
  std::string name;
  std::vector<std::pair<std::string, Value>> args;
  // Left empty, it stands for every column the catalogue lists for the procedure. Otherwise each
  // entry is a column and an optional alias.
  std::vector<YieldItem> items;
  // The row shown as "name=debug" pairs, or the error text.
  std::string answer;
  // The list written back, shown in its debug form; empty when nothing may be written.
  std::string written;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

// A property writer that keeps what it is asked to write, in order.
WriteProcedureContext recording_writes(std::vector<Written>& writes) {
  WriteProcedureContext context;
  context.set_node_property = [&writes](DirGraph&, std::uint32_t node, std::string_view property,
                                        Value value) -> executor::Status {
    writes.push_back(Written{node, std::string(property), std::move(value)});
    return {};
  };
  return context;
}

class TableProcedures : public ::testing::TestWithParam<TableCase> {};

// Checks one call from both sides: the answer or error as text, and what reached the writer. A
// case with an empty `written` must leave the writer uncalled, so a refused call cannot have
// stored anything first.
TEST_P(TableProcedures, EditTheListAndWriteItBack) {
  const TableCase& c = GetParam();
  const ::tessel::graph::dir_graph::SharedGraph graph_held = table_graph();
  DirGraph& graph = *graph_held;
  std::vector<Written> writes;
  WriteProcedureContext context = recording_writes(writes);
  ProcedureArgs args;
  // A later argument replaces an earlier one of the same name, so a case can override a default
  // given by target().
  for (const auto& [key, value] : c.args) args.insert_or_assign(key, value);
  std::vector<YieldItem> items = c.items;
  // The lookup result is dereferenced unchecked, so a case that leaves `items` empty must name a
  // procedure found in the catalogue.
  if (items.empty())
    for (const std::string_view column : lookup_procedure(c.name)->yield_columns) items.push_back({std::string(column), {}});
  const auto rows = call_admin_procedure(graph, c.name, args, items, context);
  std::string shown;
  if (!rows) {
    shown = rows.error();
  } else {
    // ASSERT is needed here because front() on an empty result would be undefined behaviour.
    ASSERT_EQ(rows->size(), 1u);
    // Joins the projected cells with spaces, giving for example "removed=Int64(2) rows=Int64(4)".
    for (const auto& [name, value] : rows->front().projected.entries())
      shown += (shown.empty() ? "" : " ") + name.str() + "=" + datatypes::value_debug(value);
  }
  EXPECT_EQ(shown, c.answer);
  if (c.written.empty()) {
    EXPECT_TRUE(writes.empty());
  } else {
    // Exactly one write is expected, carrying the complete list and not one write per changed row.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].node, node_of(graph, "Item", "i1"));
    EXPECT_EQ(writes[0].property, "tbl");
    EXPECT_EQ(datatypes::value_debug(writes[0].value), c.written);
  }
}

// The numbers are places in the list built by table_graph; the third place is kLoose, hence no
// kRow3. These strings must be defined above kTableCases, because namespace-scope objects in one
// source file are initialised in order of definition.
const std::string kRow1 = "Map(PropMap([(\"k\", Int64(1)), (\"v\", String(\"a\"))]))";
const std::string kRow2 = "Map(PropMap([(\"k\", Int64(2)), (\"v\", String(\"b\"))]))";
const std::string kRow4 = "Map(PropMap([(\"k\", Int64(2)), (\"v\", String(\"c\"))]))";
const std::string kNullRow = "Map(PropMap([(\"k\", Null), (\"v\", String(\"n\"))]))";
const std::string kNoKey = "Map(PropMap([(\"v\", String(\"nokey\"))]))";
const std::string kLoose = "String(\"loose\")";
// The items are already in debug form and are joined as they stand, without further quoting.
std::string list(std::vector<std::string> items) {
  std::string out = "List([";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "])";
}

// Supplies the arguments that address the `tbl` list of i1 keyed on `k`; `extra` adds the row or
// value of the particular call.
std::vector<std::pair<std::string, Value>> target(std::vector<std::pair<std::string, Value>> extra) {
  std::vector<std::pair<std::string, Value>> args{{"type", Value::string("Item")}, {"id", Value::string("i1")},
                                                  {"property", Value::string("tbl")}, {"key", Value::string("k")}};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// An upsert on key 2 replaces the second element and leaves the fourth, keeping 6 rows, whereas
// Float64 1.0 does not match Int64 1 and is appended as the seventh. Deleting 2 removes both
// matches (6 - 2 = 4). Deleting null removes the row whose key is null but not the one lacking the
// cell, giving 5. A delete without a match still writes the unchanged list. Node reference 1 is
// stored as i2's name "two", and 99, which names no node, as null. Yielding `rows` twice keeps the
// first alias.
const std::vector<TableCase> kTableCases = {
    {"upsert replaces the first match only", "table.upsert",
     target({{"row", row_of({{"k", Value::int64(2)}, {"v", Value::string("new")}})}}), {},
     "action=String(\"updated\") rows=Int64(6)",
     list({kRow1, "Map(PropMap([(\"k\", Int64(2)), (\"v\", String(\"new\"))]))", kLoose, kRow4, kNullRow, kNoKey})},
    {"keys compare by kind", "table.upsert", target({{"row", row_of({{"k", Value::float64(1.0)}})}}), {},
     "action=String(\"inserted\") rows=Int64(7)",
     list({kRow1, kRow2, kLoose, kRow4, kNullRow, kNoKey, "Map(PropMap([(\"k\", Float64(1.0))]))"})},
    {"delete removes every match", "table.delete", target({{"value", Value::int64(2)}}), {},
     "removed=Int64(2) rows=Int64(4)", list({kRow1, kLoose, kNullRow, kNoKey})},
    {"delete by null leaves rows without the cell", "table.delete", target({{"value", Value::null()}}), {},
     "removed=Int64(1) rows=Int64(5)", list({kRow1, kRow2, kLoose, kRow4, kNoKey})},
    {"delete of nothing still writes", "table.delete", target({{"value", Value::string("zz")}}), {},
     "removed=Int64(0) rows=Int64(6)", list({kRow1, kRow2, kLoose, kRow4, kNullRow, kNoKey})},
    {"only the yielded columns under their names", "table.delete", target({{"value", Value::int64(1)}}),
     {{"rows", std::string("n")}, {"rows", std::string("again")}}, "n=Int64(5)",
     list({kRow2, kLoose, kRow4, kNullRow, kNoKey})},
    {"node references are stored as what they name", "table.upsert",
     target({{"row", row_of({{"k", Value::int64(1)}, {"v", Value::node_ref(1)}, {"w", Value::node_ref(99)}})}}), {},
     "action=String(\"updated\") rows=Int64(6)",
     list({"Map(PropMap([(\"k\", Int64(1)), (\"v\", String(\"two\")), (\"w\", Null)]))", kRow2, kLoose, kRow4,
           kNullRow, kNoKey})},
    {"a misspelled key is ignored", "table.delete", target({{"valeu", Value::int64(1)}}), {},
     "CALL table.delete: missing parameter 'value'", ""},
    {"row of another kind", "table.upsert", target({{"row", Value::int64(3)}}), {},
     "CALL table.upsert: 'row' must be a map, got Int64", ""},
    {"row without the key cell", "table.upsert", target({{"row", row_of({{"v", Value::int64(3)}})}}), {},
     "CALL table.upsert: the row carries no 'k' cell to key on", ""},
    {"missing type", "table.upsert", {{"id", Value::string("i1")}}, {}, "CALL table.upsert: missing parameter 'type'", ""},
    {"type of another kind", "table.upsert", {{"type", Value::int64(1)}}, {},
     "CALL table.upsert: 'type' must be a string, got Int64", ""},
    {"missing id", "table.delete",
     {{"type", Value::string("Item")}, {"property", Value::string("tbl")}, {"key", Value::string("k")}}, {},
     "CALL table.delete: missing parameter 'id'", ""},
    {"unknown node", "table.delete",
     {{"type", Value::string("Item")}, {"id", Value::string("nope")}, {"property", Value::string("tbl")},
      {"key", Value::string("k")}, {"value", Value::int64(1)}},
     {}, "CALL table.delete: no Item node with id \"nope\"", ""},
    {"a property that is no list", "table.upsert",
     {{"type", Value::string("Item")}, {"id", Value::string("i1")}, {"property", Value::string("note")},
      {"key", Value::string("k")}, {"row", row_of({{"k", Value::int64(1)}})}},
     {}, "table procedure target 'note' holds String \u2014 expected a list of maps", ""},
};

INSTANTIATE_TEST_SUITE_P(Calls, TableProcedures, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return case_name(info.param.label); });

// Parameterised cases register under the Calls/ prefix, so this plain test can use the same suite
// name. i2 has no list, and the upsert starts one: the action is "inserted" and the new row is the
// sole element.
TEST(TableProcedures, StartATableOnANodeWithoutOne) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = table_graph();
  DirGraph& graph = *graph_held;
  std::vector<Written> writes;
  WriteProcedureContext context = recording_writes(writes);
  const ProcedureArgs args{{"type", Value::string("Item")}, {"id", Value::string("i2")},
                           {"property", Value::string("tbl")}, {"key", Value::string("k")},
                           {"row", row_of({{"k", Value::int64(9)}})}};
  const auto rows = call_admin_procedure(graph, "table.upsert", args, {{"action", {}}, {"rows", {}}}, context);
  // The error text is streamed only on failure, when the result really holds an error.
  ASSERT_TRUE(rows.has_value()) << rows.error();
  EXPECT_EQ(datatypes::value_debug(*rows->front().value("action")), "String(\"inserted\")");
  EXPECT_EQ(datatypes::value_debug(*rows->front().value("rows")), "Int64(1)");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].node, node_of(graph, "Item", "i2"));
  EXPECT_EQ(datatypes::value_debug(writes[0].value), "List([Map(PropMap([(\"k\", Int64(9))]))])");
  // A refused write is the procedure's answer.
  context.set_node_property = [](DirGraph&, std::uint32_t, std::string_view, Value) -> executor::Status {
    return executor::fail("schema says no");
  };
  // The recorder stored nothing in the graph, so this repeat takes the same insert path and
  // differs just in the writer's reply. That message must come back unchanged, with no procedure
  // name put in front.
  const auto refused = call_admin_procedure(graph, "table.upsert", args, {{"rows", {}}}, context);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "schema says no");
}

// The dispatcher picks a family from the name, and the family's own reply shows where the call
// went. The calls pass no arguments, so a complaint about a missing parameter is proof enough that
// the right handler was reached.
TEST(WriteDispatcher, RoutesByFamily) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = table_graph();
  DirGraph& graph = *graph_held;
  const WriteProcedureContext context;
  // Reduces a result to text: any success becomes "<rows>", whatever the rows hold, and a failure
  // becomes its message.
  const auto answer_of = [&](std::string_view name) {
    const auto rows = call_admin_procedure(graph, name, {}, {}, context);
    return rows ? std::string("<rows>") : std::string(rows.error());
  };
  EXPECT_EQ(answer_of("db.cdc.enable"), "<rows>");
  EXPECT_EQ(answer_of("db.cdc.disable"), "<rows>");
  EXPECT_EQ(answer_of("db.node_text_index.build"), "CALL db.node_text_index.build: missing parameter 'type'");
  EXPECT_EQ(answer_of("db.relationship_text_index.build"),
            "CALL db.relationship_text_index.build: missing parameter 'type'");
  // This name belongs to the node-embedding family but is not one of the calls that family's write
  // handler accepts. The call is still routed there and comes back as an internal error, not as an
  // unknown procedure.
  EXPECT_EQ(answer_of("db.node_embeddings.list"),
            "internal error: entered unreachable code: non-node-embedding procedure routed here: db.node_embeddings.list");
  EXPECT_EQ(answer_of("db.temporal.declare"),
            "CALL db.temporal.declare: name the target kind: {node: 'Label'} or {relationship: 'TYPE'[, source_type: "
            "'Label']}");
  EXPECT_EQ(answer_of("db.ontology.clear"), "<rows>");
  // The same holds for an invented name under "table." and for db.cdc.status below: the family is
  // chosen first, and the handler then turns down a name it does not serve.
  EXPECT_EQ(answer_of("table.nope"), "internal error: entered unreachable code: non-table procedure routed here: table.nope");
  EXPECT_EQ(answer_of("db.cdc.status"), "internal: 'db.cdc.status' is not a mutating CDC procedure but was routed as one");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
