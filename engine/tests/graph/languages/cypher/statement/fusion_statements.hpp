#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// The statements every fused operator must answer as the clauses it replaced did, and the graphs they run
// over: small random graphs, each from a fixed seed, that hold what the operators find hardest: self-loops,
// parallel relationships, missing property values and equal names and counts. The names live in a namespace
// of their own: test files compile in shared batches, where another table of the same name would clash.
namespace tessel::graph::languages::cypher::statement::testing::fusion_table {

// Sizes of one graph, filled by position in the shape table, so the order of the fields matters.
// The files are not part of it, because the builder makes three of them whatever the shape: {1, 6,
// 14} gives 6 functions and 3 files, and the statement counting all nodes answers 9.
struct GraphShape {
  // Starts the sequence that the random values of the graph are drawn from. The tests print it in
  // their failure trace to say which graph went wrong, so it should differ between shapes.
  std::uint64_t seed = 0;
  // At least 1 is needed, since calls draw their ends below this number and the last function is
  // looked up at this number minus one, which would wrap at zero. The statements ask for more:
  // they name fn:0, fn:1 and fn:2, so these anchors all exist only from three functions up.
  std::size_t functions = 0;
  // Counts just the calls drawn between functions. The builder adds two more from files, so with
  // 14 here a count over all CALLS relationships gives 16, while a pattern with a Function as the
  // caller gives 14 rows.
  std::size_t calls = 0;
};

// Gives null for about one function in four and otherwise a number from 0 to 3. So few values make
// ORDER BY keys tie and groups merge, and the nulls separate count(f.lines) from count(*): values
// null, 2, 2, 3 give counts of 3 and 4 and a sum of 7. The second draw happens only when the first
// did not choose null, so a call moves the sequence on by one or two draws.
inline Value function_lines(Draw& draw) { return draw.one_in(4) ? Value::null() : Value::int64(static_cast<std::int64_t>(draw.below(4))); }

// Nodes go in first, as two batches, and relationships after them, because the ends of a
// relationship are found by looking the nodes up by id. The suites take this function as a
// template argument next to the shape table, so its signature has to stay callable with a single
// shape. It throws when a batch is refused, and otherwise hands the finished graph to the caller
// through the shared handle.
inline dir_graph::SharedGraph random_graph(const GraphShape& shape) {
  // One sequence serves nodes, calls, definitions and imports alike. A draw added for a new node
  // property would therefore also change which functions call each other, and with that the rows
  // of nearly all statements; a value worked out from the index instead, as the kind column is,
  // leaves the rest of the graph as it was.
  Draw draw(shape.seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // Rows are gathered here and added in one batch. The values of a row have no names of their own,
  // so their order must match the column list given to frame_of below.
  std::vector<std::vector<Value>> functions;
  // The values inside the braces are evaluated from left to right, so the name is drawn first,
  // then the lines, then the flag, which is null for about a third of the functions and otherwise
  // true or false. For indexes 0 to 6 the kinds come out as null, kind1, kind2, kind0, kind1,
  // null, kind0. Ids are not padded, so ORDER BY id sorts them as text: with twelve functions,
  // fn:10 and fn:11 come between fn:1 and fn:2.
  for (std::size_t i = 0; i < shape.functions; ++i) {
    // Four names for many functions: grouping on the name merges nodes, and counts tie.
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(draw.below(4))),
                         function_lines(draw), draw.one_in(3) ? Value::null() : Value::boolean(draw.one_in(2)),
                         // A stored text besides the title, with nulls and repeats, that no draw decides.
                         i % 5 == 0 ? Value::null() : Value::string("kind" + std::to_string(i * 7 % 3))});
  }
  // The column list follows the order of the values in the rows above, and a new column has to be
  // added in both places. The rows are moved into the frame, which is why the loops further down
  // count by shape.functions and not by the size of this vector.
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "lines", "flag", "kind"}, std::move(functions)),
                                         "Function", "id", "name", std::nullopt);
  // Stops the build, so that no suite goes on to compare plans over a graph lacking its functions,
  // where many statements would agree simply because they return nothing.
  if (!added) throw std::runtime_error(added.error());
  // The three files are the same in all graphs and use no draw. Their names f0, f1 and f2 differ
  // from the name0 to name3 of the functions, and the chain statements with inline properties rely
  // on the one called f1.
  std::vector<std::vector<Value>> files;
  for (std::size_t i = 0; i < 3; ++i)
    files.push_back({Value::string("file:" + std::to_string(i)), Value::string("f" + std::to_string(i))});
  // Files get neither lines, flag nor kind, so a statement without a label also meets nodes on
  // which the property it reads is absent. Grouping all nodes by name gives at most seven groups:
  // four names shared among functions and one for each file.
  auto added_files = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, std::move(files)), "File", "id", "name",
                                               std::nullopt);
  if (!added_files) throw std::runtime_error(added_files.error());

  // Looks a function up by the id text made from its index, so it can be used only once the
  // batches above are in and only with an index below shape.functions.
  const auto fn = [&](std::size_t i) { return node_of(graph, "Function", "fn:" + std::to_string(i)); };
  const auto file = [&](std::size_t i) { return node_of(graph, "File", "file:" + std::to_string(i)); };
  // Repeated pairs are left in on purpose, since parallel relationships are separate matches. In
  // the shape with 3 functions and 12 calls there are only 9 ordered pairs, so at least three
  // calls repeat an earlier one.
  for (std::size_t c = 0; c < shape.calls; ++c) {
    // Kept in a variable because a self-loop uses it for both ends. Self-loops are where counting
    // by multiplying degrees goes wrong, as one pattern may not use a relationship twice: a node
    // whose only call is to itself has one call in and one out, yet no path of two CALLS hops.
    // With two parallel self-loops there are two such paths, one for each order, and not four.
    const std::size_t from = draw.below(shape.functions);
    // One call in eight is a self-loop; the draw repeats pairs, which makes parallel relationships.
    const std::size_t to = draw.one_in(8) ? from : draw.below(shape.functions);
    // About a third of the calls carry a null line and the others a number from 0 to 49. The
    // statements that sort by r.line or match {line: 3} need this property on the relationship
    // itself, which a reopened disk graph reads from a different store than the data of its nodes.
    add_edge(graph, fn(from), fn(to), "CALLS",
             {{"line", draw.one_in(3) ? Value::null() : Value::int64(static_cast<std::int64_t>(draw.below(50)))}});
  }
  // The two draws for a function do not depend on one another. About one function in six ends up
  // with no definition, two in fifteen with two, and the rest with one, so the DEFINES hop of a
  // chain drops some functions and counts others twice.
  for (std::size_t i = 0; i < shape.functions; ++i) {
    // Some functions no file defines; a few are defined twice.
    if (!draw.one_in(5)) add_edge(graph, file(draw.below(3)), fn(i), "DEFINES");
    // Drawn even when the line before added nothing, so this can be a function's only definition.
    // It may also pick the same file again, which makes two parallel DEFINES: for that file and
    // function, count(g) then gives 2 and count(DISTINCT g) gives 1.
    if (draw.one_in(6)) add_edge(graph, file(draw.below(3)), fn(i), "DEFINES");
  }
  // A file's top-level code calls functions too, so a label on the caller narrows a count of calls.
  add_edge(graph, file(0), fn(0), "CALLS");
  // Together with the call above, this makes the statement that counts calls from File to Function
  // return exactly two rows, fn:0 and the last function, each with a count of 1, whenever there
  // are at least two functions. Neither of the two calls is given a line, so their r.line reads as
  // null.
  add_edge(graph, file(2), fn(shape.functions - 1), "CALLS");
  // A fixed import into f1, so that chains passing through the file of that name have a first hop
  // in any graph, whatever the random imports below turn out to be.
  add_edge(graph, file(0), file(1), "IMPORTS");
  // A fixed self-loop for the variable-length and undirected statements. With only this import and
  // the one before it, IMPORTS* has three paths: file:0 to file:1, file:1 to itself, and the two
  // joined together.
  add_edge(graph, file(1), file(1), "IMPORTS");
  // Brings the imports to six. The drawn pairs may repeat or be self-loops, so cycles are likely,
  // but a path may use a relationship only once and thus has at most six hops, which keeps the
  // unbounded IMPORTS* statement small.
  for (std::size_t i = 0; i < 4; ++i) add_edge(graph, file(draw.below(3)), file(draw.below(3)), "IMPORTS");
  return graph_handle;
}

// A statement and how its results may be compared. The table fills the fields by position, and
// three of them are neighbouring bools, so a new field belongs at the end: put in between, it
// would compile and silently shift the flags of existing entries.
struct DifferentialCase {
  // The suites that take one statement per test pass this through case_name to form the test's
  // name. Googletest requires those names to be unique within a suite, so labels must still differ
  // after that conversion.
  std::string label;
  // Tests also use this text in changed forms. Some put EXPLAIN in front of it, and for entries
  // whose ties follow adjacency the disk tests cut it at the last " LIMIT ", turning "ORDER BY
  // line, a LIMIT 7" into "ORDER BY line, a". Such an entry therefore needs its LIMIT in capitals,
  // between single spaces, as the final clause; anything after it would be lost with the cut, and
  // without a match the whole text would run uncut.
  std::string text;
  // True also covers the order among rows whose keys tie, and it does not require an ORDER BY: the
  // scans grouped by a computed key set it because their groups appear in the order of their first
  // node. Where ties follow adjacency, it holds between plans over one graph in memory, and the
  // comparison of disk with memory falls back to a multiset.
  bool ordered = true;  // the statement fixes the row order; otherwise rows compare as a multiset
  // When set, comparing two plans stops at the error and does not look at rows, so the value given
  // for ordered just fills its place there. The plain plan has to report a non-empty error, and
  // the disk graphs must give the same text as the graph in memory, so the failure has to happen
  // on all shapes and read alike on both storages.
  bool fails = false;   // both plans must fail, with the same text
  // The ORDER BY keys tie across rows that a LIMIT cuts between: which of them it keeps follows the order a
  // storage walks a node's edges in, which differs between the in-memory and the disk graph.
  bool ties_follow_adjacency = false;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failing parameter would be printed as raw bytes instead of as its
// statement.
inline void PrintTo(const DifferentialCase& c, std::ostream* out) { *out << c.text; }

// Graph number g of a suite is built from entry g, and the tests use that index to report the
// seed. The shapes range from one call per function, which leaves room for functions without
// callers or callees, to 60 calls among 9. No shape may have fewer than three functions, because
// of the ids the statements name. Some statements also count on the graphs staying small: SKIP
// 1000 passes all rows only while the calls drawn stay at or below 1000, and the largest shape has
// 90.
inline const std::vector<GraphShape> kShapes = {
    {1, 6, 14}, {2, 12, 40}, {3, 20, 20}, {4, 9, 60}, {5, 3, 12}, {6, 30, 90},
};

// An entry must plan to at least one fused clause on all the graphs with fusions on, and to none
// with them off, or the differential test fails before it compares rows. The table must also make
// nearly all fusion passes fire on some graph, so removing an entry can fail the coverage test.
// The label Nothing, the types HAS and OWNS and the id 'fn:none' exist in no graph and stand for
// matches that find nothing. In the keys dividing by size(b.id) - 4, fn:0 to fn:9 divide by zero,
// while fn:10 gives 10 / 1 = 10.
inline const std::vector<DifferentialCase> kStatements = {
    // Counts the graph keeps.
    {"all nodes", "MATCH (n) RETURN count(n) AS c"},
    {"typed nodes", "MATCH (n:Function) RETURN count(*) AS c"},
    {"label union", "MATCH (n:Function|File) RETURN count(n) AS c"},
    {"by labels", "MATCH (n) RETURN labels(n) AS t, count(*) AS c", false},
    {"by relationship type", "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c", false},
    {"typed relationships", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c"},
    {"typed relationships undirected", "MATCH (a)-[:CALLS]-(b) RETURN count(*) AS c"},
    {"all relationships", "MATCH (a)-[r]->(b) RETURN count(r) AS c"},
    {"anchored incoming", "MATCH (a)-[:CALLS]->({id: 'fn:0'}) RETURN count(a) AS c"},
    {"anchored outgoing", "MATCH ({id: 'fn:1'})-[:CALLS]->(b) RETURN count(b) AS c"},
    {"anchored any type", "MATCH ({id: 'fn:2'})<-[]-(b) RETURN count(*) AS c"},
    {"anchored type list", "MATCH ({id: 'fn:2'})-[:CALLS|DEFINES]->(b) RETURN count(b) AS c"},
    {"anchored missing", "MATCH ({id: 'fn:none'})-[:CALLS]->(b) RETURN count(b) AS c"},
    // Grouped counts from each group node.
    {"top k by tied names", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC LIMIT 3"},
    {"top k by a stored text", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.kind AS kind, count(c) AS n ORDER BY n DESC LIMIT 2"},
    {"top k ascending", "MATCH (c)-[:CALLS]->(f:Function) RETURN f.name AS name, count(c) AS n ORDER BY n LIMIT 2"},
    // Group nodes that each pass a test, next to the bare label whose stored list is counted as it stands.
    {"top k of property-matched groups", "MATCH (f:Function {lines: 2})<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC LIMIT 3"},
    {"top k of unlabelled groups", "MATCH (f)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC LIMIT 3"},
    {"top k with second key", "MATCH (f:Function)<-[:CALLS|DEFINES]-(c) RETURN f.id AS id, count(c) AS n ORDER BY n DESC, id LIMIT 4"},
    {"top k by tied names with second key", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name DESC LIMIT 3"},
    {"top k of labelled callers with second key", "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n ORDER BY n DESC, id LIMIT 2"},
    {"labelled callers of one type", "MATCH (c:File)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n ORDER BY id"},
    {"labelled callees", "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN c.id AS id, count(f) AS n ORDER BY n DESC, id LIMIT 3"},
    {"labelled definers", "MATCH (d:File)-[:DEFINES]->(f:Function) RETURN f.id AS id, count(d) AS n ORDER BY n DESC, id LIMIT 3"},
    {"top k by a stored text with second key", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.kind AS kind, count(*) AS n ORDER BY n DESC, kind LIMIT 1"},
    {"null keys", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.lines AS l, count(*) AS n", false},
    {"node key", "MATCH (f:Function)-[:CALLS]->(g) RETURN f, count(g) AS n", false},
    {"undirected with self loops", "MATCH (f:Function)-[:CALLS]-(g) RETURN f.id AS id, count(*) AS n ORDER BY id"},
    {"relationship and row counts", "MATCH (f:Function)<-[r:CALLS]-(c) RETURN f.id AS id, count(r) AS a, count(*) AS b ORDER BY id"},
    {"distinct far ends", "MATCH (f:File)-[:DEFINES]->(g) RETURN f, count(DISTINCT g) AS n", false},
    {"two hops", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a, count(*) AS n", false},
    {"two hops distinct", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a, count(DISTINCT g) AS n", false},
    {"whole count", "MATCH (f:Function)-[:CALLS]->(g) RETURN count(*) AS n"},
    {"whole two hop chain", "MATCH (a)-[:CALLS]->(b)-[:CALLS]->(c) RETURN count(*) AS n"},
    {"untyped undirected", "MATCH (a)-[r]-(b) RETURN count(*) AS n"},
    // Two-hop path counts walked from the group node's adjacency; both hops may use the same type.
    {"anchored two hops", "MATCH (f:Function {id: 'fn:0'})<-[:CALLS]-()<-[:CALLS]-(c) RETURN count(*) AS n"},
    {"two hops of one type", "MATCH (a:Function)-[:CALLS]->(b)-[:CALLS]->(c) RETURN a, count(*) AS n", false},
    {"two hops toward the group", "MATCH (c)-[:CALLS]->(b)-[:CALLS]->(f:Function) RETURN f, count(c) AS n", false},
    {"two hops turning back", "MATCH (a:Function)-[:CALLS]->(b)<-[:CALLS]-(c) RETURN a, count(*) AS n", false},
    {"two hops by a property of the group", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a.name AS name, count(*) AS n", false},
    {"two hops top k by tied names", "MATCH (f:Function)<-[:CALLS]-(g)<-[:CALLS]-(c) RETURN f.name AS name, count(*) AS n ORDER BY n DESC LIMIT 2"},
    {"two hops top k with second key", "MATCH (f:Function)<-[:CALLS]-(g)<-[:DEFINES]-(c) RETURN f.lines AS l, count(c) AS n ORDER BY n DESC, l LIMIT 3"},
    {"two hops with labelled ends", "MATCH (a:File)-[:DEFINES]->(f:Function)<-[:CALLS]-(g:Function) RETURN count(*) AS n"},
    // MATCH ... WITH aggregates.
    {"with then sort", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.id AS id, n ORDER BY n DESC, id"},
    {"with where", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n WHERE n > 1 RETURN f.id AS id, n", false},
    {"with top k by tied names", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name AS name, n ORDER BY n DESC LIMIT 3"},
    // The WITH ends the scope here too: the group node is bound under the names the WITH gives it, and only there.
    {"with then every name", "MATCH (f:Function)<-[:CALLS]-(c) WITH f AS x, count(c) AS n RETURN *", false},
    {"with then a match rebinding a dropped name", "MATCH (f:Function)<-[:CALLS]-(c) WITH f AS x, count(c) AS n MATCH (f:File) RETURN x.id AS id, n, f.name AS file", false},
    {"with then a subquery importing a projected name", "MATCH (f:Function)<-[:CALLS]-(c) WITH f AS x, count(c) AS n CALL { WITH x RETURN x.id AS xid } RETURN xid, n", false},
    {"with then a subquery importing a dropped name", "MATCH (f:Function)<-[:CALLS]-(c) WITH f AS x, count(c) AS n CALL { WITH f RETURN f.id AS fid } RETURN fid", false, true},
    {"with passing the group node on under an alias", "MATCH (f:Function)<-[:CALLS]-(c) WITH f AS x, count(c) AS n MATCH (x)-[:CALLS]->(h) RETURN x.id AS id, n, h.id AS callee", false},
    // Path counts of chains of three hops or more.
    {"chain of three hops", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(*) AS n"},
    {"chain with undirected hops", "MATCH (a:File)-[:IMPORTS]-(b:File)-[:DEFINES]->(f)-[:CALLS]-(g) RETURN count(g) AS n"},
    {"chain with inline properties", "MATCH (a:File)-[:IMPORTS]->(b {name: 'f1'})-[:DEFINES]->(f:Function)-[:CALLS]->(g {lines: 2}) RETURN count(*) AS n"},
    {"chain with a type list", "MATCH (a)<-[:IMPORTS]-(b)-[:DEFINES|HAS]->(f)-[:CALLS]->(g) RETURN count(f) AS n"},
    {"chain of four hops", "MATCH (a)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g)<-[:OWNS]-(h) RETURN count(*) AS n"},
    {"chain distinct far ends", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(DISTINCT g) AS n"},
    {"chain distinct far ends over undirected hops", "MATCH (a:File)-[:IMPORTS]-(b:File)-[:DEFINES]->(f)-[:CALLS]-(g) RETURN count(DISTINCT g) AS n"},
    {"chain distinct far ends with a type list", "MATCH (a)<-[:IMPORTS]-(b)-[:DEFINES|HAS]->(f)<-[:CALLS]-(g) RETURN count(DISTINCT g) AS n"},
    // Path counts of chains grouped by the last node.
    {"chain grouped by the far node", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN g, count(*) AS n", false},
    {"chain grouped by tied names", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN g.name AS name, count(*) AS n", false},
    {"chain grouped with the count first", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)<-[:CALLS]-(g) RETURN count(f) AS n, g.lines", false},
    {"chain grouped over undirected hops", "MATCH (a:File)-[:IMPORTS]-(b:File)-[:DEFINES]->(f)-[:CALLS]-(g) RETURN g.flag AS flag, count(*) AS n", false},
    {"chain grouped with inline properties", "MATCH (a:File)-[:IMPORTS]->(b {name: 'f1'})-[:DEFINES]->(f:Function)-[:CALLS]->(g {lines: 2}) RETURN g.id AS id, count(*) AS n", false},
    {"chain grouped by a key named as the node", "MATCH (a:File)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN g.lines AS g, count(*) AS n", false},
    {"chain grouped reaching nothing", "MATCH (a)-[:IMPORTS]->(b)-[:DEFINES]->(f)-[:CALLS]->(g)<-[:OWNS]-(h) RETURN h, count(*) AS n", false},
    // Counts of variable-length paths, walked without making their rows: self-loops and parallel relationships
    // are where relationship uniqueness decides the count.
    {"variable-length paths", "MATCH p = (a)-[:CALLS*1..3]->(b) RETURN count(*) AS n"},
    {"variable-length paths of any type without a path variable", "MATCH (a)-[*2..3]->(b) RETURN count(*) AS n"},
    {"variable-length paths against the direction", "MATCH p = (a)<-[:CALLS*2..4]-(b:Function) RETURN count(*) AS n"},
    {"variable-length paths undirected from zero hops", "MATCH p = (a:Function)-[:CALLS*0..2]-(b) RETURN count(p) AS n"},
    {"variable-length paths to the default ceiling", "MATCH p = (a:File)-[:IMPORTS*]->(b:File) RETURN count(*) AS n"},
    {"variable-length paths with property-matched ends", "MATCH p = (a:File)-[:DEFINES|CALLS*1..3]->(b:Function {lines: 2}) RETURN count(b) AS n"},
    // Node-scan aggregates.
    {"scan grouped", "MATCH (f:Function) RETURN f.name AS name, count(*) AS c, sum(f.lines) AS s, avg(f.lines) AS a, min(f.lines) AS lo, max(f.lines) AS hi", false},
    {"scan over booleans", "MATCH (f:Function) RETURN f.flag AS flag, sum(f.flag) AS s, avg(f.flag) AS a, count(f.flag) AS c, min(f.flag) AS lo, max(f.flag) AS hi", false},
    {"scan with where", "MATCH (f:Function) WHERE f.lines > 1 RETURN f.name AS name, count(f) AS c", false},
    {"scan with null test", "MATCH (f:Function) WHERE f.flag IS NULL RETURN count(f.lines) AS known, sum(f.lines) AS s"},
    {"scan distinct count", "MATCH (f:Function) RETURN count(DISTINCT f.name) AS names, count(DISTINCT f.lines) AS sizes, count(f.lines) AS known"},
    {"scan grouped on null keys", "MATCH (f:Function) RETURN f.lines AS l, f.flag AS flag, count(*) AS c", false},
    {"scan ordered top", "MATCH (f:Function) RETURN f.name AS name, count(*) AS c ORDER BY c DESC, name LIMIT 2"},
    {"scan return distinct", "MATCH (f:Function) RETURN DISTINCT f.lines > 1 AS big, count(*) AS c", false},
    {"scan inline property", "MATCH (f:Function {lines: 2}) RETURN count(*) AS c, sum(f.lines) AS s"},
    {"scan empty label", "MATCH (n:Nothing) RETURN count(*) AS c, sum(n.x) AS s, avg(n.x) AS a"},
    {"scan empty label grouped", "MATCH (n:Nothing) RETURN n.kind AS k, count(*) AS c"},
    {"scan every node", "MATCH (n) RETURN n.name AS name, count(*) AS c", false},
    // Keys computed from the scanned node: the groups stream, each opened by its first node in scan order.
    {"scan grouped by a computed key", "MATCH (n) RETURN labels(n)[0] AS label, count(n) AS c, sum(n.lines) AS s"},
    {"scan grouped by a computed key then sorted", "MATCH (n) RETURN labels(n)[0] AS label, count(n) AS c ORDER BY label"},
    {"scan grouped by keys over two properties", "MATCH (f:Function) RETURN f.lines + 1 AS l, f.flag AS flag, toUpper(f.name) AS name, count(*) AS c, min(f.id) AS first"},
    {"scan grouped by a computed key and the node", "MATCH (f:Function) WHERE f.lines > 1 RETURN f, f.lines % 2 AS odd, count(*) AS c"},
    {"scan grouped by a key failing on a row", "MATCH (f:Function) RETURN 10 / CASE WHEN f.id = 'fn:1' THEN 0 ELSE 1 END AS k, count(*) AS c", true, true},
    // Items computing over the groups' aggregates, evaluated once each group is complete.
    {"scan computing over aggregates", "MATCH (n) RETURN labels(n)[0] AS label, count(n) + 1 AS c, sum(n.lines) * 2 - count(*) AS s"},
    {"scan computing over aggregates then sorted by one", "MATCH (f:Function) RETURN f.flag AS flag, -count(*) AS c ORDER BY c, flag"},
    {"scan computing over aggregates cut by order", "MATCH (f:Function) RETURN f.lines AS l, count(*) * 10 AS c ORDER BY c DESC, l LIMIT 2"},
    {"scan computing without keys", "MATCH (f:Function) RETURN count(*) * 10 + 1 AS c, max(f.lines) - min(f.lines) AS spread"},
    {"scan computing over an empty label", "MATCH (n:Nothing) RETURN count(*) + 1 AS c, sum(n.x) - 1 AS s"},
    {"scan computing with an operand of the key's node", "MATCH (f:Function) RETURN f.lines AS l, count(*) + f.lines AS c, f.lines - sum(f.lines) AS d"},
    {"scan computing a failing item", "MATCH (f:Function) RETURN f.flag AS flag, count(*) % 0 AS c", true, true},
    // A HAVING keeps the groups that pass, before the ORDER BY and LIMIT after it.
    {"scan having over a computed key", "MATCH (n) RETURN labels(n)[0] AS label, count(n) AS c HAVING c > 2"},
    {"scan having then cut by order", "MATCH (f:Function) RETURN f.lines AS l, count(*) AS c HAVING c > 1 ORDER BY c DESC, l LIMIT 2"},
    {"scan having over a computed item", "MATCH (f:Function) RETURN f.flag AS flag, count(*) + 1 AS c HAVING c > 3 AND flag"},
    {"scan having an aggregate of its own", "MATCH (f:Function) RETURN f.lines % 3 AS m, count(*) AS c HAVING sum(f.lines) > 1", true, true},
    // Node-scan top k: ties keep scan order, as a stable sort of every row would.
    {"scan top k with ties", "MATCH (f:Function) RETURN f.id AS id, f.lines AS l ORDER BY l DESC LIMIT 3"},
    {"scan top k with where", "MATCH (f:Function) WHERE f.flag = true RETURN f.name AS name, f.id AS id ORDER BY name, id LIMIT 4"},
    {"scan top k by a property not returned", "MATCH (f:Function) RETURN f.id AS id ORDER BY f.lines, f.id DESC LIMIT 5"},
    {"scan top k reusing a returned property", "MATCH (f:Function) RETURN f.name AS name, f.lines AS l ORDER BY f.lines DESC, f.id LIMIT 5"},
    {"scan top k nulls first", "MATCH (f:Function) RETURN f.lines AS l, f.id AS id ORDER BY l ASC NULLS FIRST, id LIMIT 4"},
    {"scan top k of computed keys", "MATCH (f:Function) RETURN f.lines * 2 AS d, f.name AS name ORDER BY d DESC, name LIMIT 6"},
    {"scan top k above the node count", "MATCH (f:Function) RETURN f.id AS id, f.flag AS flag ORDER BY id LIMIT 1000"},
    // An item that fails only on a row the heap drops (fn:1 never sorts last) still fails the statement, and
    // before a key that fails on an earlier row: every row is projected before any is ranked.
    {"scan top k with an item failing on a dropped row", "MATCH (f:Function) RETURN f.id AS id, 10 / CASE WHEN f.id = 'fn:1' THEN 0 ELSE 1 END AS bad ORDER BY id DESC LIMIT 1", true, true},
    {"scan top k with an item failing after a key", "MATCH (f:Function) RETURN f.id AS id, size(range(1, 2, CASE WHEN f.id = 'fn:2' THEN 0 ELSE 1 END)) AS bad ORDER BY 10 / CASE WHEN f.id = 'fn:0' THEN 0 ELSE 1 END LIMIT 1", true, true},
    {"scan top k on booleans", "MATCH (f:Function) RETURN f.flag AS flag, f.id AS id ORDER BY flag DESC, id LIMIT 5"},
    {"scan top k of an empty label", "MATCH (n:Nothing) RETURN n.x AS x ORDER BY x LIMIT 3"},
    // OPTIONAL MATCH counted per incoming row: a row without a match is one null row.
    {"optional outgoing per node", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, count(g) AS n, count(*) AS rows ORDER BY id"},
    {"optional any type incoming", "MATCH (f:Function) OPTIONAL MATCH (f)<-[r]-(x) RETURN f, count(r) AS n", false},
    {"optional undirected with self loops", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]-(g) RETURN f.id AS id, count(g) AS n, count(*) AS rows ORDER BY id"},
    {"optional rows merged by a property", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.name AS name, count(g) AS n, count(*) AS rows", false},
    {"optional arithmetic over counts", "MATCH (f:Function) OPTIONAL MATCH (f)<-[:CALLS]-(g) RETURN f.id AS id, count(g) * 100 / count(*) AS pct, -count(g) + 1 AS neg ORDER BY id"},
    {"optional two hops", "MATCH (a:File) OPTIONAL MATCH (a)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a.name AS name, count(g) AS n, count(*) AS rows", false},
    {"optional labelled far end with a property", "MATCH (a:File) OPTIONAL MATCH (a)-[:DEFINES]->(f:Function {lines: 2}) RETURN a, count(f) AS n", false},
    {"optional relationship property", "MATCH (f:Function) OPTIONAL MATCH (f)-[r:CALLS {line: 3}]->(g) RETURN f.id AS id, count(r) AS n ORDER BY id"},
    {"optional between two bound nodes", "MATCH (a:Function), (b:File) OPTIONAL MATCH (b)-[:DEFINES]->(a) RETURN a.id AS id, b.name AS file, count(*) AS rows", false},
    {"optional with where on the groups", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f, count(g) AS n WHERE n > 1 RETURN f.id AS id, n ORDER BY id"},
    {"optional after no rows", "MATCH (f:Nothing) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f, count(g) AS n"},
    {"optional after a with", "MATCH (f:Function) WITH f, f.lines AS l OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN l, count(g) AS n", false},
    // The WITH ends the scope: a name it does not project is unbound after it, whatever the groups were made of;
    // a node, relationship or path it projects under another name is that binding there.
    {"optional with then every name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n RETURN *", false},
    {"optional with then a match rebinding a dropped name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n MATCH (f:File) RETURN x.id AS id, n, f.name AS file", false},
    {"optional with then an optional match rebinding a dropped name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n OPTIONAL MATCH (f)-[:CALLS]->(x) RETURN x.id AS id, n, f.id AS caller", false},
    {"optional with then a subquery importing a dropped name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n CALL { WITH f RETURN f.id AS fid } RETURN x.id AS id, fid", false, true},
    {"optional with then a subquery importing a projected name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n CALL { WITH x RETURN x.id AS xid } RETURN xid, n", false},
    {"optional with then a subquery returning a dropped name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n CALL { RETURN 1 AS f } RETURN x.id AS id, n, f", false},
    {"optional with then a subquery returning a projected name", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n CALL { RETURN 1 AS n } RETURN x.id AS id, n", false, true},
    {"optional with passing a node on under an alias", "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH f AS x, count(g) AS n MATCH (x)-[:CALLS]->(h) RETURN x.id AS id, n, h.id AS callee", false},
    {"optional with passing a relationship on under an alias", "MATCH (a:File)-[r:DEFINES]->(f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH r AS d, count(g) AS n RETURN *", false},
    {"optional with passing a path on under an alias", "MATCH p = (a:File)-[:DEFINES]->(f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) WITH p AS q, count(g) AS n RETURN q, n, length(q) AS hops", false},
    {"scan mixed case names", "MATCH (f:Function) RETURN f.flag AS flag, SUM(f.lines) AS s, Count(*) AS c", false},
    // The general top-k over RETURN, ORDER BY, LIMIT: ties keep arrival order, failing keys sort as null.
    {"top k over relationship rows with ties", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS caller, b.lines AS l ORDER BY l DESC LIMIT 5"},
    {"top k by a key not returned", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS caller, b.id AS callee ORDER BY r.line ASC NULLS FIRST, caller LIMIT 4", true, false, true},
    {"top k over parallel relationships and self-loops", "MATCH (a)-[r:CALLS]->(b) RETURN a.id AS a, b.id AS b, r.line AS line ORDER BY line, a LIMIT 7", true, false, true},
    {"top k of unaliased items", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name, b.lines ORDER BY b.lines DESC, a.name LIMIT 6"},
    {"top k after skip", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller, b.lines AS l ORDER BY l DESC SKIP 3 LIMIT 4"},
    {"top k skipping past every row", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller ORDER BY caller SKIP 1000 LIMIT 3"},
    {"top k above the row count", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller, b.flag AS flag ORDER BY flag LIMIT 100000"},
    {"top k with a failing key", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller, b.id AS callee ORDER BY 10 / (size(b.id) - 4), caller DESC LIMIT 5", true, false, true},
    {"top k by a comprehension", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller, b.id AS callee ORDER BY [x IN [b.lines, a.lines] WHERE x IS NOT NULL | x * 2] DESC, caller LIMIT 5", true, false, true},
    {"top k by a case", "MATCH (a:Function)-[:CALLS]->(b) RETURN b.id AS callee ORDER BY CASE WHEN b.flag THEN 0 WHEN b.flag = false THEN 1 ELSE 2 END, callee LIMIT 6"},
    {"top k returning a map projection", "MATCH (a:Function)-[:CALLS]->(b) RETURN b{.name, .lines} AS m, a.id AS id ORDER BY id DESC LIMIT 4", true, false, true},
    {"top k over unwound values of mixed kinds", "UNWIND [1, 2.5, null, 2, 1.0, 'a', true, null] AS x RETURN x ORDER BY x LIMIT 6"},
    {"top k descending with nulls last", "UNWIND [1, 2.5, null, 2, 1.0, 'a', true, null] AS x RETURN x ORDER BY x DESC NULLS LAST LIMIT 6"},
    {"top k opening the statement", "RETURN 1 AS x ORDER BY x LIMIT 1"},
    {"top k after a with", "MATCH (f:Function) WITH f, f.lines AS l WHERE l IS NOT NULL MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, g.id AS gid, l ORDER BY l, id LIMIT 5", true, false, true},
    {"top k by a name carried over the return", "MATCH (f:Function) WITH f, f.lines AS l MATCH (f)<-[:DEFINES]-(file) RETURN file.name AS name, f.id AS id ORDER BY l DESC, id LIMIT 4", true, false, true},
    {"top k by a name the return does not carry", "MATCH (f:Function) WITH f, f.lines AS l MATCH (f)<-[:DEFINES]-(file) RETURN file.name AS name, f.id AS id, [i IN [1] | i + l] AS z ORDER BY [i IN [1] | i + l] DESC, id LIMIT 4", true, false, true},
    {"top k by a comprehension variable named as an alias", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS x, b.lines AS l ORDER BY [x IN [b.lines] | x] DESC, x LIMIT 5"},
    {"top k with a failing item", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS caller, 10 / (size(b.id) - 4) AS bad ORDER BY caller LIMIT 2", true, true},
    // Retrieval scores: the engine has neither scoring function, so the fused clauses fail as the plain ones do.
    {"vector top k", "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'emb', [1.0, 0.0]) AS s ORDER BY s DESC LIMIT 3", true, true},
    {"vector top k by the call", "MATCH (f:Function)-[:CALLS]->(g) RETURN g.id AS id ORDER BY vector_score(f, 'emb', [1.0]) DESC, id LIMIT 3"},
    {"vector top k over non-null scores", "MATCH (f:Function) WITH f WHERE f.lines > 1 AND vector_score(f, 'emb', [1.0]) IS NOT NULL RETURN f.id AS id, vector_score(f, 'emb', [1.0]) AS s ORDER BY s DESC LIMIT 3", true, true},
    {"text top k", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'name', 'name1') AS s ORDER BY s LIMIT 3", true, true},
    // Set operations: each arm is planned as a statement of its own, the first as the arms after it.
    {"union all of counts", "MATCH (n:Function) RETURN count(n) AS c UNION ALL MATCH (n:File) RETURN count(n) AS c UNION ALL MATCH ()-[r:CALLS]->() RETURN count(r) AS c"},
    {"union of top k arms", "MATCH (f:Function) RETURN f.id AS id, f.lines AS l ORDER BY l DESC, id LIMIT 3 UNION MATCH (f:Function)<-[:CALLS]-(c) RETURN f.id AS id, count(c) AS l ORDER BY l DESC, id LIMIT 3"},
    {"union drops the rows two arms share", "MATCH (f:Function) RETURN f.name AS name, count(*) AS c UNION MATCH (f:Function) RETURN f.name AS name, count(*) AS c", false},
    {"union all keeps the rows two arms share", "MATCH (f:Function) RETURN f.name AS name, count(*) AS c UNION ALL MATCH (f:Function) RETURN f.name AS name, count(*) AS c", false},
    {"union with a fused arm after a plain one", "MATCH (f:File) RETURN f.name AS name UNION MATCH (f:Function) RETURN f.name AS name ORDER BY name DESC LIMIT 2", false},
    {"union with a body in an arm", "MATCH (f:File) RETURN f.name AS name, 0 AS c UNION ALL CALL () { MATCH (n:Function) RETURN count(n) AS c } RETURN 'all' AS name, c", false},
    {"union inside a body", "CALL () { MATCH (n:Function) RETURN count(n) AS c UNION MATCH (n:File) RETURN count(n) AS c } RETURN c ORDER BY c"},
    {"union arm that fails", "MATCH (f:Function) RETURN count(f) AS c UNION ALL MATCH (f:Function) RETURN 10 / (size(f.id) - size(f.id)) AS c ORDER BY f.id LIMIT 1", true, true},
};

}  // namespace tessel::graph::languages::cypher::statement::testing::fusion_table
