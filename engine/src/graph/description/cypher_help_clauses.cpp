/*
 * Holds the reference text of the query clauses as constants, one block per clause, with no logic
 * of its own. Each block has the shape write_cypher_topics appends unchanged: an element indented
 * by two spaces, markup escaped by hand, and a newline after the closing tag. The outer tag is the
 * name a topic lookup has to arrive at, so renaming one also touches the alias table in
 * cypher_help.cpp. A const object at namespace scope has internal linkage by default in C++, so
 * other source files can use these names only when an extern declaration comes first.
 */
#include "graph/description/cypher_help_texts.hpp"

// The entries of the clause topics. Every example names only the labels and properties of the small shared
// vocabulary of the reference (Person, Project, Function, Site, ...), so one fixture graph can run them all.
namespace tessel::graph::description::help_texts {

// In the pitfall, the 150 rows mean that the bad query's collect(a) gathers 150 values for 10
// distinct nodes, each repeated 5 × 3 = 15 times. The good query folds every branch into a list
// before opening the next, so a node has at most 10 rows at once instead of 150. The alias as_
// carries its underscore to stay apart from the keyword AS.
const std::string_view kMatchEntry = R"~(  <MATCH>
    <desc>Pattern-match nodes and relationships. OPTIONAL MATCH returns nulls for non-matching patterns (left join).</desc>
    <syntax>MATCH (n:Label {prop: val})-[r:TYPE]-&gt;(m)</syntax>
    <examples>
      <ex desc="all nodes of type">MATCH (n:Project) RETURN n.name</ex>
      <ex desc="with relationship">MATCH (a:Person)-[:KNOWS]-&gt;(b) RETURN a.name, b.name</ex>
      <ex desc="variable-length path">MATCH (a)-[:KNOWS*1..3]-&gt;(b) RETURN a, b</ex>
      <ex desc="inline property filter">MATCH (n:Project {status: 'active'}) RETURN n</ex>
      <ex desc="optional match">MATCH (a:Project) OPTIONAL MATCH (a)-[:HAS]-&gt;(b:Well) RETURN a.name, b.name</ex>
    </examples>
    <pitfall name="cartesian product from multiple OPTIONAL MATCH">
      Multiple OPTIONAL MATCH clauses create a cross-product of all matched paths.
      If a node connects to 10 proposals × 5 plays × 3 contracts = 150 rows per node.
      Fix: break with WITH to collapse dimensions before expanding the next.
      <bad>MATCH (w:Well) OPTIONAL MATCH (w)-[:A]-&gt;(a) OPTIONAL MATCH (w)-[:B]-&gt;(b) OPTIONAL MATCH (w)-[:C]-&gt;(c) RETURN w, collect(a), collect(b), collect(c)</bad>
      <good>MATCH (w:Well) OPTIONAL MATCH (w)-[:A]-&gt;(a) WITH w, collect(DISTINCT a.title) AS as_ OPTIONAL MATCH (w)-[:B]-&gt;(b) WITH w, as_, collect(DISTINCT b.title) AS bs OPTIONAL MATCH (w)-[:C]-&gt;(c) RETURN w.title, as_, bs, collect(DISTINCT c.title) AS cs</good>
    </pitfall>
  </MATCH>
)~";

const std::string_view kWhereEntry = R"~(  <WHERE>
    <desc>Filter the rows a MATCH or WITH binds. Predicates combine with AND, OR, NOT and XOR; a predicate that evaluates to NULL drops the row.</desc>
    <examples>
      <ex desc="comparison">MATCH (p:Person) WHERE p.age &gt; 30 RETURN p.name</ex>
      <ex desc="null check">MATCH (p:Person) WHERE p.email IS NOT NULL RETURN p.name, p.email</ex>
      <ex desc="string predicate">MATCH (f:Function) WHERE f.name STARTS WITH 'parse' RETURN f.name</ex>
      <ex desc="regex (whole value)">MATCH (p:Person) WHERE p.name =~ 'A.*' RETURN p.name</ex>
      <ex desc="list membership">MATCH (p:Project) WHERE p.status IN ['active', 'planned'] RETURN p.name</ex>
      <ex desc="pattern predicate">MATCH (p:Person) WHERE NOT (p)-[:KNOWS]-&gt;() RETURN p.name</ex>
    </examples>
  </WHERE>
)~";

// The second example depends on the WITH before it: people exists only once the aggregation has
// bound it, and p is no longer in scope at that point. A project with two people passes people >
// 1, and one with a single person is dropped.
const std::string_view kFilterEntry = R"~(  <FILTER>
    <desc>A standalone row filter between clauses, equivalent to WITH * WHERE predicate: every bound variable stays in scope.</desc>
    <syntax>MATCH ... FILTER predicate RETURN ...</syntax>
    <examples>
      <ex desc="filter after match">MATCH (p:Person) FILTER p.age &gt;= 30 RETURN p.name</ex>
      <ex desc="filter after aggregation">MATCH (p:Person)-[:WORKS_ON]-&gt;(j:Project) WITH j, count(p) AS people FILTER people &gt; 1 RETURN j.name, people</ex>
    </examples>
  </FILTER>
)~";

// Grouping is implicit, so the other columns decide the size of the groups. Three people living in
// Oslo, Oslo and Bergen give two rows, Oslo with 2 and Bergen with 1; adding p.name to the grouped
// count would split them by name as well.
const std::string_view kReturnEntry = R"~(  <RETURN>
    <desc>Project the result columns. Expressions take aliases with AS; DISTINCT drops repeated rows; an aggregate groups by the other returned expressions.</desc>
    <examples>
      <ex desc="columns with aliases">MATCH (p:Person) RETURN p.name AS name, p.age AS age</ex>
      <ex desc="distinct values">MATCH (p:Person) RETURN DISTINCT p.city</ex>
      <ex desc="grouped count">MATCH (p:Person) RETURN p.city, count(*) AS people ORDER BY people DESC</ex>
      <ex desc="map projection">MATCH (p:Person) RETURN p {.name, .age} AS person LIMIT 3</ex>
    </examples>
  </RETURN>
)~";

// The project name 'Tundra' used here also appears in the CREATE, SET, DELETE and EXPLAIN entries.
// A fixture that runs the examples needs that project, so a rename has to be made in all of them
// together.
const std::string_view kFinishEntry = R"~(  <FINISH>
    <desc>End a query without returning anything: the writes and procedure calls before it take effect and the result has no columns and no rows.</desc>
    <syntax>... FINISH</syntax>
    <examples>
      <ex desc="write without result">MATCH (p:Project {name: 'Tundra'}) SET p.reviewed = true FINISH</ex>
      <ex desc="read that only checks">MATCH (p:Person) FINISH</ex>
    </examples>
  </FINISH>
)~";

// In the top-k example the place of LIMIT carries the meaning. Applied before the second MATCH it
// keeps three functions, which with four calls each give 12 rows; moved to the end it would keep
// three caller and callee pairs instead. A chosen function that calls nothing gives no row,
// because the second MATCH is not optional.
const std::string_view kWithEntry = R"~(  <WITH>
    <desc>Pass named values to the next part of the query. Only the listed variables stay in scope; WITH may aggregate, sort, page and be followed by WHERE.</desc>
    <examples>
      <ex desc="aggregate then filter">MATCH (p:Person)-[:KNOWS]-&gt;(f) WITH p, count(f) AS friends WHERE friends &gt;= 1 RETURN p.name, friends</ex>
      <ex desc="top-k then expand">MATCH (f:Function) WITH f ORDER BY f.lines DESC LIMIT 3 MATCH (f)-[:CALLS]-&gt;(g) RETURN f.name, g.name</ex>
      <ex desc="collect into a list">MATCH (p:Person) WITH collect(p.name) AS names RETURN size(names) AS n, names</ex>
    </examples>
  </WITH>
)~";

// Both examples filter on the alias, not on a repeated aggregate. With city groups of 3 and 1
// people, cnt > 1 leaves the group of 3. The equivalent query is WITH p.city AS city, count(*) AS
// cnt WHERE cnt > 1 RETURN city, cnt, so this entry and the WITH entry should keep telling the
// same story.
const std::string_view kHavingEntry = R"~(  <HAVING>
    <desc>Filter on aggregated values, written after the RETURN or WITH that aggregates; the same as a WITH ... WHERE on the aggregate's alias.</desc>
    <syntax>RETURN key, agg(...) AS cnt HAVING cnt &gt; 5</syntax>
    <examples>
      <ex desc="groups above a size">MATCH (p:Person) RETURN p.city AS city, count(*) AS cnt HAVING cnt &gt; 1</ex>
      <ex desc="callers with many callees">MATCH (f:Function)-[:CALLS]-&gt;(g) RETURN f.name AS caller, count(g) AS callees HAVING callees &gt;= 2</ex>
    </examples>
  </HAVING>
)~";

// A tag name cannot contain a space, hence the underscore. The alias table sends "ORDER BY",
// "ORDERBY" and "OFFSET" to this exact spelling, which is why paging is explained here and not in
// an entry of its own. Both paging examples give the same rows: of Alice, Bob, Carol and Dan,
// dropping one and keeping two leaves Bob and Carol.
const std::string_view kOrderByEntry = R"~(  <ORDER_BY>
    <desc>Sort rows by one or more expressions, ascending unless DESC is given; NULL sorts last ascending. SKIP n (or its synonym OFFSET n) drops the first n rows, LIMIT n keeps at most n.</desc>
    <syntax>ORDER BY expr [ASC|DESC] [, expr ...] [SKIP n | OFFSET n] [LIMIT n]</syntax>
    <examples>
      <ex desc="descending">MATCH (p:Person) RETURN p.name, p.age ORDER BY p.age DESC</ex>
      <ex desc="two keys">MATCH (p:Person) RETURN p.city, p.name ORDER BY p.city, p.name</ex>
      <ex desc="page with SKIP">MATCH (p:Person) RETURN p.name ORDER BY p.name SKIP 1 LIMIT 2</ex>
      <ex desc="page with OFFSET">MATCH (p:Person) RETURN p.name ORDER BY p.name OFFSET 1 LIMIT 2</ex>
    </examples>
  </ORDER_BY>
)~";

// An empty list removes the row it came with, including the other variables bound on that row. In
// the lookup example, name: name pairs the property key on the left with the unwound variable on
// the right; if Alice exists and Bob does not, one row comes back and not two.
const std::string_view kUnwindEntry = R"~(  <UNWIND>
    <desc>Turn a list into rows: one row per element, bound to the given variable. An empty list or NULL gives no rows.</desc>
    <syntax>UNWIND list AS x</syntax>
    <examples>
      <ex desc="literal list">UNWIND [1, 2, 3] AS x RETURN x * 10 AS y</ex>
      <ex desc="lookup by a list of names">UNWIND ['Alice', 'Bob'] AS name MATCH (p:Person {name: name}) RETURN p.name, p.age</ex>
      <ex desc="collected list back to rows">MATCH (p:Person) WITH collect(p.name) AS names UNWIND names AS n RETURN n</ex>
    </examples>
  </UNWIND>
)~";

// Both halves alias their column to the same name, which the combination requires. Duplicates are
// judged over whole rows of the combined result, also within one half: people Ann and Bob plus a
// project Bob give two rows with UNION and three with UNION ALL.
const std::string_view kUnionEntry = R"~(  <UNION>
    <desc>Combine the rows of two queries that return the same column names. UNION removes duplicate rows; UNION ALL keeps every row.</desc>
    <syntax>query UNION [ALL] query</syntax>
    <examples>
      <ex desc="names of two types">MATCH (p:Person) RETURN p.name AS name UNION MATCH (j:Project) RETURN j.name AS name</ex>
      <ex desc="keep duplicates">MATCH (p:Person) RETURN p.city AS city UNION ALL MATCH (p:Person) RETURN p.city AS city</ex>
    </examples>
  </UNION>
)~";

// The tag stands in for a clause whose real spelling has braces, and the alias table maps "CALL
// {}", "CALL { }" and "CALLSUBQUERY" to it. The two examples differ for rows without a match: a
// person who knows nobody gets no body row and disappears from the result, while a function
// without calls stays with callees 0, because an aggregate without grouping columns returns one
// row even over nothing.
const std::string_view kCallSubqueryEntry = R"~(  <CALL_SUBQUERY>
    <desc>Run a subquery once per input row. Variables imported with CALL (x) { ... } (or a leading WITH x inside) are visible in the body; the body's RETURN columns are joined to the outer row. A body without RETURN keeps the outer rows unchanged. CALL { } IN TRANSACTIONS is not supported.</desc>
    <syntax>CALL (var) { MATCH ... RETURN ... }</syntax>
    <examples>
      <ex desc="per-row top-1">MATCH (p:Person) CALL (p) { MATCH (p)-[:KNOWS]-&gt;(f) RETURN f.name AS friend ORDER BY f.name LIMIT 1 } RETURN p.name, friend</ex>
      <ex desc="per-row count">MATCH (f:Function) CALL (f) { MATCH (f)-[:CALLS]-&gt;(g) RETURN count(g) AS callees } RETURN f.name, callees</ex>
    </examples>
  </CALL_SUBQUERY>
)~";

// Order matters in the searched form: age 25 meets both conditions and becomes 'young' because
// that test comes first. Age 50 is 'senior', as the bound is strict. A missing age makes both
// comparisons NULL, so it also falls through to ELSE and is labelled 'senior'.
const std::string_view kCaseEntry = R"~(  <CASE>
    <desc>Conditional expression. The searched form tests conditions in order; the simple form compares one value with each WHEN value. Without ELSE a row that matches nothing gives NULL.</desc>
    <syntax>CASE WHEN cond THEN val [WHEN ...] [ELSE default] END | CASE expr WHEN value THEN val ... END</syntax>
    <examples>
      <ex desc="searched form">MATCH (p:Person) RETURN p.name, CASE WHEN p.age &lt; 30 THEN 'young' WHEN p.age &lt; 50 THEN 'middle' ELSE 'senior' END AS band</ex>
      <ex desc="simple form">MATCH (j:Project) RETURN j.name, CASE j.status WHEN 'active' THEN 1 ELSE 0 END AS live</ex>
    </examples>
  </CASE>
)~";

// CREATE runs once per row it receives. In the relationship example, one Alice and one Tundra give
// one relationship, two people named Alice would give two, and no match gives none. In the last
// example Person is the primary type because it is written first, and Contractor is secondary.
const std::string_view kCreateEntry = R"~(  <CREATE>
    <desc>Create nodes and relationships. A node's first label is its primary type and further labels are secondary; a relationship needs exactly one type and a direction.</desc>
    <examples>
      <ex desc="node">CREATE (n:Project {name: 'Aurora', status: 'planned'})</ex>
      <ex desc="relationship between existing nodes">MATCH (a:Person {name: 'Alice'}), (j:Project {name: 'Tundra'}) CREATE (a)-[:WORKS_ON {since: 2024}]-&gt;(j)</ex>
      <ex desc="node with a secondary label">CREATE (n:Person:Contractor {name: 'Dana'}) RETURN n.name</ex>
    </examples>
  </CREATE>
)~";

// INSERT has a block of its own instead of a row in the alias table, so a change to the CREATE
// semantics has to be carried over here by hand. Running the relationship example twice leaves two
// KNOWS relationships between the pair, unlike the similar example in the MERGE entry.
const std::string_view kInsertEntry = R"~(  <INSERT>
    <desc>Synonym of CREATE: the same patterns create the same nodes and relationships.</desc>
    <examples>
      <ex desc="node">INSERT (n:Project {name: 'Borealis', status: 'planned'})</ex>
      <ex desc="relationship">MATCH (a:Person {name: 'Alice'}), (b:Person {name: 'Bob'}) INSERT (a)-[:KNOWS]-&gt;(b)</ex>
    </examples>
  </INSERT>
)~";

// The difference between the two map forms is easiest to see on a node {name: 'Alice', city:
// 'Rome'}: += {city: 'Oslo', age: 41} keeps the name, changes the city and adds the age, while =
// with the same map would leave city and age alone and lose the name.
const std::string_view kSetEntry = R"~(  <SET>
    <desc>Set properties or add secondary labels. n.p = v writes one property (NULL removes it), n += {map} merges a map, n = {map} replaces all properties, n:Label adds a label.</desc>
    <examples>
      <ex desc="one property">MATCH (n:Project {name: 'Tundra'}) SET n.status = 'done'</ex>
      <ex desc="merge a map">MATCH (p:Person {name: 'Alice'}) SET p += {city: 'Oslo', age: 41}</ex>
      <ex desc="add a label">MATCH (p:Person {name: 'Bob'}) SET p:Reviewer</ex>
    </examples>
  </SET>
)~";

// This block answers for DELETE, REMOVE, "NODETACH DELETE" and "NODETACH_DELETE", so it has to
// cover removing properties as well as elements. On a node with two relationships, plain DELETE is
// refused and DETACH DELETE removes three elements.
const std::string_view kDeleteEntry = R"~(  <DELETE>
    <desc>Delete nodes or relationships. NODETACH DELETE explicitly uses plain DELETE semantics and refuses nodes that still have relationships; DETACH DELETE removes those relationships too. REMOVE drops individual properties or labels.</desc>
    <examples>
      <ex desc="delete node">MATCH (n:Project {name: 'Test'}) DELETE n</ex>
      <ex desc="explicit non-detach">MATCH (n:Project {name: 'Test'}) NODETACH DELETE n</ex>
      <ex desc="delete relationship">MATCH (a)-[r:OLD_REL]-&gt;(b) DELETE r</ex>
      <ex desc="remove property">MATCH (n:Project {name: 'Tundra'}) REMOVE n.temp_flag</ex>
    </examples>
  </DELETE>
)~";

// Binding both ends with MATCH first is what makes the relationship example reuse them. Written as
// a single MERGE over two unbound people, a missing KNOWS link would make the whole pattern count
// as absent and create a second Alice and Bob. In the node example, the first run sets age to 28,
// and a second run sets seen and leaves age alone.
const std::string_view kMergeEntry = R"~(  <MERGE>
    <desc>Match the whole pattern, or create it when it does not exist. ON CREATE SET runs only for created elements, ON MATCH SET only for matched ones. Merge on the identifying properties only, and set the rest afterwards.</desc>
    <examples>
      <ex desc="get or create a node">MERGE (p:Person {name: 'Erin'}) ON CREATE SET p.age = 28 ON MATCH SET p.seen = true</ex>
      <ex desc="get or create a relationship">MATCH (a:Person {name: 'Alice'}), (b:Person {name: 'Bob'}) MERGE (a)-[:KNOWS]-&gt;(b)</ex>
    </examples>
  </MERGE>
)~";

// The write example is there to make a point: the project's status is the same afterwards. It
// pairs with the PROFILE entry, where the same statement would change the graph, so the two texts
// should be edited together.
const std::string_view kExplainEntry = R"~(  <EXPLAIN>
    <desc>Show the plan the query would run, operator by operator, without running it and without changing the graph.</desc>
    <syntax>EXPLAIN query</syntax>
    <examples>
      <ex desc="plan of a read">EXPLAIN MATCH (p:Person)-[:KNOWS]-&gt;(f) RETURN p.name, count(f)</ex>
      <ex desc="plan of a write">EXPLAIN MATCH (n:Project {name: 'Tundra'}) SET n.status = 'done'</ex>
    </examples>
    <notes>Use it to check that an anchored lookup uses an index and that no pattern turns into a cartesian product before running an expensive query.</notes>
  </EXPLAIN>
)~";

// Row counts show where a query grows. For the traversal example, a function that calls three
// others, which call two more each, contributes 3 + 6 = 9 paths, while the final count produces a
// single row. That count is of paths, so a function reached in two ways is counted twice.
const std::string_view kProfileEntry = R"~(  <PROFILE>
    <desc>Run the query and return its plan with what each operator did, instead of the query's rows.</desc>
    <syntax>PROFILE query</syntax>
    <profile_columns>operator, rows (rows the operator produced), elapsed_us (time spent in it, microseconds)</profile_columns>
    <examples>
      <ex desc="profile a read">PROFILE MATCH (p:Person) WHERE p.age &gt; 30 RETURN p.name</ex>
      <ex desc="profile a traversal">PROFILE MATCH (f:Function)-[:CALLS*1..2]-&gt;(g) RETURN count(g)</ex>
    </examples>
    <notes>A PROFILE of a write performs the write. Timings vary from run to run; compare row counts to find the operator that blows up.</notes>
  </PROFILE>
)~";

}  // namespace tessel::graph::description::help_texts
