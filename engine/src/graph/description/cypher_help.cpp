/*
 * Writes the Cypher reference into a caller's string, either as one compact overview or as the
 * detailed entries of requested topics. A requested name is upper-cased, resolved to an element
 * name through two small tables and then the entry list, and the entry with that element is
 * appended unchanged. Both writers add to the end of the string they are given and wrap their
 * output in one cypher element. The texts are constants and no state is kept between calls, so the
 * result depends on the arguments alone.
 */
#include "graph/description/cypher_help.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tessel::graph::description {
namespace {

// The body is appended verbatim, so whoever edits it must escape markup by hand: a relationship
// arrow is written -&gt; and a less-than sign &lt;, while characters such as → and ± stand as
// plain UTF-8. It starts at two spaces of indent and ends with a newline because
// write_cypher_overview puts the root tags and the hint around it. Its lines and the topic list
// differ on purpose of content: leiden and k_core are topics without a line here, while dead_code
// and rev_diff have a line here but are not in kCypherAvailableTopics.
constexpr std::string_view kCypherOverviewBody = R"~(  <clauses>
    <clause name="MATCH">Pattern-match nodes and relationships. OPTIONAL MATCH for left-join semantics.</clause>
    <clause name="WHERE">Filter by predicate (comparison, null check, regex, string predicates).</clause>
    <clause name="FILTER">Standalone post-match row filter, equivalent to WITH * WHERE predicate.</clause>
    <clause name="RETURN">Project columns. Supports DISTINCT, aliases (AS), aggregations.</clause>
    <clause name="FINISH">Terminal alternative to RETURN: preserve side effects and return no rows or columns.</clause>
    <clause name="WITH">Intermediate projection, aggregation, and variable scoping.</clause>
    <clause name="ORDER BY">Sort results. Append DESC for descending. Combine with SKIP n or its OFFSET synonym, then LIMIT n.</clause>
    <clause name="UNWIND">Expand a list into one row per element.</clause>
    <clause name="UNION">Combine the rows of two queries with the same columns. UNION drops duplicate rows, UNION ALL keeps them.</clause>
    <clause name="CASE">Conditional expression: CASE WHEN cond THEN val [WHEN ...] ELSE default END, or CASE expr WHEN value THEN ... END.</clause>
    <clause name="CREATE">Create nodes and relationships. A new node gets its primary type from its first label.</clause>
    <clause name="INSERT">Synonym of CREATE for new nodes and relationships, written with the same patterns.</clause>
    <clause name="SET">Set properties (n.p = v, n += {map}) or add secondary labels (n:Label).</clause>
    <clause name="DELETE">Delete nodes or relationships; DETACH DELETE also removes a node's relationships. REMOVE drops properties or labels.</clause>
    <clause name="MERGE">Match a pattern or create it when absent. ON CREATE SET / ON MATCH SET for conditional updates.</clause>
    <clause name="CALL { }">Subquery run once per input row; its RETURN columns join the outer row. CALL { } IN TRANSACTIONS is not supported.</clause>
    <clause name="HAVING">Filter on aggregated values after RETURN or WITH aggregation, e.g. HAVING cnt > 5.</clause>
    <clause name="CREATE INDEX">CREATE INDEX [name] FOR (n:Label) ON (n.prop [, n.prop2]) builds an equality or composite index; CREATE RANGE INDEX for range lookups.</clause>
    <clause name="DROP INDEX">DROP INDEX name removes an index by the name SHOW INDEXES lists.</clause>
    <clause name="SHOW INDEXES">List the graph's indexes with their names, types, labels and properties.</clause>
    <clause name="CREATE CONSTRAINT">CREATE CONSTRAINT [name] FOR (n:Label) REQUIRE n.prop IS UNIQUE | IS NOT NULL | IS NODE KEY | IS :: TYPE; relationships take NOT NULL and IS :: TYPE.</clause>
    <clause name="DROP CONSTRAINT">DROP CONSTRAINT name removes a constraint by the name SHOW CONSTRAINTS lists.</clause>
    <clause name="SHOW CONSTRAINTS">List the graph's constraints with their names, kinds, types and properties.</clause>
    <clause name="SHOW ONTOLOGY">List the declared ontology: classes, relationships and their enforcement levels.</clause>
    <clause name="EXPLAIN">Show the query plan without executing.</clause>
    <clause name="PROFILE">Execute and show the plan with per-operator row counts and timings.</clause>
  </clauses>
  <operators>
    <group name="math">+ - * /</group>
    <group name="string">|| (concatenation)</group>
    <group name="comparison">= &lt;&gt; &lt; &gt; &lt;= &gt;= IN</group>
    <group name="logical">AND OR NOT XOR</group>
    <group name="null">IS NULL, IS NOT NULL</group>
    <group name="regex">=~ 'pattern' (whole-value match; wrap with .* to search)</group>
    <group name="predicates">CONTAINS, STARTS WITH, ENDS WITH</group>
  </operators>
  <functions>
    <group name="math">abs, ceil, floor, round(x [,decimals]), sqrt, sign, log, log10, exp, pow(x,y), pi, rand, randomUUID, toInteger, toFloat</group>
    <group name="trig">sin, cos, tan, asin, acos, atan, atan2(y,x), cot, haversin, degrees, radians (radians; NULL/non-numeric → NULL)</group>
    <group name="string">toString, toUpper, toLower, trim, lTrim, rTrim, replace, substring, left, right, split, reverse</group>
    <group name="aggregate">count, sum, avg, min, max, collect, stDev</group>
    <group name="graph">size, length, id, labels, type, coalesce, range, keys</group>
    <group name="spatial">distance(a,b)→m, contains(a,b), intersects(a,b), centroid(n), area(n)→m², perimeter(n)→m</group>
    <group name="temporal">date(str)/datetime(str) (ZonedDateTime, optionally in an IANA zone: datetime({..., timezone: 'Europe/Oslo'}); localdatetime() is the zone-less form), localtime() (LocalTime) and time() (Time, with offset; equal by instant of day), date_diff(d1,d2), date ± N (days), date - date → int, d.year/d.month/d.day, valid_at(...), valid_during(...)</group>
    <group name="window">row_number() OVER (...), rank() OVER (...), dense_rank() OVER (...). OVER (PARTITION BY expr ORDER BY expr [DESC])</group>
  </functions>
  <procedures>
    <semantics>Ordinary CALL procedure(...) YIELD ... evaluates parameters and inner-joins yielded rows once per input row; an empty input remains empty. cluster() is the set-input exception and consumes the full preceding cohort.</semantics>
    <proc name="pagerank" yields="node, score">PageRank centrality for all nodes.</proc>
    <proc name="betweenness" yields="node, score">Betweenness centrality for all nodes.</proc>
    <proc name="degree" yields="node, score">Degree centrality for all nodes.</proc>
    <proc name="closeness" yields="node, score">Closeness centrality for all nodes.</proc>
    <proc name="louvain" yields="node, community">Community detection (Louvain algorithm).</proc>
    <proc name="label_propagation" yields="node, community">Community detection (label propagation).</proc>
    <proc name="connected_components" yields="node, component">Weakly connected components.</proc>
    <proc name="cluster" yields="node, cluster">DBSCAN/K-means clustering on spatial or property data.</proc>
    <proc name="dead_code" yields="node">Code graphs: functions and methods that nothing calls, references or exports, excluding entry points and tests.</proc>
    <proc name="rev_diff" yields="bucket, type, qualified_name, name, file, line">Code graphs: the symbols added, removed or changed between two recorded revisions of the source tree, one row per symbol and bucket.</proc>
    <proc name="db.cdc.*" yields="id, seq, operation, elementType, nodeType, nodeId, relationshipType, srcType, srcId, tgtType, tgtId, state">Change capture: db.cdc.current() gives the latest change id, db.cdc.changes(from) the node and relationship changes after it, in commit order.</proc>
    <proc name="db.node_embeddings.*" yields="per procedure; query: node, score, search_method, type">Node embedding stores: build, list and drop vector indexes and query the nearest nodes to a vector or a text, with the search method used.</proc>
    <proc name="db.node_text_index.*" yields="build: indexed, skipped, terms; refresh: refreshed; drop: dropped; list: entity, type, text_column, documents, terms, skipped, index_state, delta, auto_refresh_limit">Node text indexes: build a BM25 index over a text column, refresh it after writes, drop it, list every index with its state.</proc>
    <proc name="db.embeddings.* / db.text_index.*" yields="as the procedure routed to">Short forms that route to the node or relationship procedure of the same name, chosen by the entity the arguments name.</proc>
    <proc name="db.relationship_embeddings.*" yields="per procedure; query: relationship, score, search_method, type">Relationship embedding stores: the same procedures as for nodes, answering with relationships.</proc>
    <proc name="db.relationship_text_index.*" yields="build: indexed, skipped, terms; refresh: refreshed; drop: dropped; list: entity, type, text_column, documents, terms, skipped, index_state, delta, auto_refresh_limit">Relationship text indexes: build, refresh, drop and list BM25 indexes over a relationship type's text column.</proc>
  </procedures>
  <patterns>(n:Label), (n {prop: val}), (a)-[:TYPE]-&gt;(b), (a)-[:T*1..3]-&gt;(b), [x IN list WHERE pred | expr], n {.p1, .p2}</patterns>
  <limitations>
    <item feature="LOAD CSV http(s):// source" note="LOAD CSV [WITH HEADERS] FROM &lt;file:// URL or local path&gt; AS row [FIELDTERMINATOR &lt;sep&gt;] IS supported as the leading clause; http(s):// is not, because the engine ships no HTTP client. Reading local files is off for remote callers unless the server enabled it. Row-local pipelines stream in batches, including ordinary CALL procedures; aggregates, ORDER BY, SKIP/OFFSET, LIMIT, DISTINCT, set operations, cluster(), and CALL subqueries read the whole file in one capped pass. CALL { } IN TRANSACTIONS is not supported."/>
    <item feature="Relationship UNIQUE / RELATIONSHIP KEY, and property types outside the accepted set" note="Node constraints are UNIQUE, NOT NULL, NODE KEY and IS :: TYPE; relationship constraints are NOT NULL and IS :: TYPE, written FOR ()-[r:TYPE]-(). Both are validated against the existing data when declared and enforced on every write path (Cypher CREATE/INSERT/MERGE/SET/REMOVE and bulk loads alike). IS UNIQUE and IS RELATIONSHIP KEY on a relationship are refused: Tessel has no single answer for when two relationships of a type are the same one — the bulk loader deduplicates (type, source, target), plus a declared temporal from bound, while Cypher CREATE freely makes parallel edges. IS :: accepts BOOLEAN, STRING, INTEGER, FLOAT, DATE, LOCAL DATETIME, DURATION, POINT — the type names with an exact value counterpart; LIST&lt;...&gt;, unions, zoned temporal types and decorated forms are rejected rather than approximated. For those, define_schema() plus validate_schema() audits existing data and lock_schema() rejects writes that disagree with a node type's recorded property type."/>
    <item feature="TEXT / FULLTEXT / POINT / VECTOR / LOOKUP INDEX" note="Only equality, composite, and RANGE index DDL is served. CONTAINS/STARTS WITH need no text index; use build_text_index() + text_bm25() for ranked text retrieval and build_vector_index() for vector search; label lookup is always indexed."/>
    <item feature="Primary-type mutation" note="Each node has an immutable primary type plus optional secondary labels via SET n:Label / CREATE (n:A:B) / g.add_label(...). MATCH (n:A:B) AND-intersects. SET n.type writes a property; recreate or migrate the node to change its primary type."/>
    <item feature="Variable-length weighted paths" note="Unweighted variable-length paths (*1..3) are supported"/>
  </limitations>
)~";

// The accepted names beyond each topic's own upper-cased name, with the element of the entry they select.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kCypherTopicAliases{{
    {"ORDER BY", "ORDER_BY"},
    {"ORDERBY", "ORDER_BY"},
    {"OFFSET", "ORDER_BY"},
    {"REMOVE", "DELETE"},
    {"NODETACH DELETE", "DELETE"},
    {"NODETACH_DELETE", "DELETE"},
    {"CALLSUBQUERY", "CALL_SUBQUERY"},
    {"CALL {}", "CALL_SUBQUERY"},
    {"CALL { }", "CALL_SUBQUERY"},
    {"KCORE", "k_core"},
    {"CORENESS", "k_core"},
    {"LABELPROPAGATION", "label_propagation"},
    {"CONNECTEDCOMPONENTS", "connected_components"},
    {"CLUSTERINGCOEFFICIENT", "clustering_coefficient"},
}};

// The concept topics are written as `topic` elements; their accepted names are their upper-cased names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCypherConceptTopics{{
    {"ONTOLOGY", "topic name=\"ontology\""},
    {"NODE_SEMANTIC", "topic name=\"node_semantic\""},
    {"RELATIONSHIP_SEMANTIC", "topic name=\"relationship_semantic\""},
}};

}  // namespace

// Used on both sides of a topic comparison, for the requested name and for the entry's element, so
// the two always pass through the same mapping. The full mapping can change the length of a text:
// "straße" has six letters and becomes "STRASSE" with seven, so positions in the result do not
// carry back to the input.
std::string unicode_uppered(std::string_view text) {
  std::string out;
  // ICU works on UTF-16, hence the round trip from UTF-8 and back. StringPiece takes a pointer and
  // a 32-bit length, which lets the view be passed without a terminating zero and requires the
  // text to fit that length. Malformed UTF-8 does not raise an error here; ICU substitutes the
  // replacement character, and such a name then simply matches no topic. toUTF8String appends, so
  // the result is exact because out starts empty.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper()
      .toUTF8String(out);
  return out;
}

// Resolution goes from the special spellings to the general rule. "OFFSET" is found in the alias
// table and gives ORDER_BY, "ONTOLOGY" is found in the concept table, and "PAGERANK" passes both
// tables and matches the element pagerank once that is upper-cased. A caller that passes
// "pagerank" in lower case gets the empty view, since no comparison here changes the argument.
std::string_view cypher_topic_element(std::string_view upper_name) {
  // Keys in this table have to be upper case, because the argument already is, while the
  // right-hand side has to repeat the element's own casing: KCORE maps to k_core, not K_CORE. The
  // table is needed for names that differ from the element by more than case, such as "ORDER BY"
  // with its space, and for names that share an entry, such as REMOVE with DELETE.
  for (const auto& [name, element] : kCypherTopicAliases) {
    if (name == upper_name) return element;
  }
  // Concept entries are identified by a tag name plus an attribute, so upper-casing their element
  // could never give the plain word a user types. This table makes the link from ONTOLOGY to the
  // element string topic name="ontology", quotes included, and that string must match the entry's
  // element character for character.
  for (const auto& [name, element] : kCypherConceptTopics) {
    if (name == upper_name) return element;
  }
  // Every other entry is selected by its element name upper-cased.
  for (const CypherHelpEntry& entry : cypher_help_entries()) {
    // Without this skip, a request spelled like the whole tag, attribute and quotes included,
    // would be accepted as a topic name. The trailing space in the prefix limits the skip to
    // elements that carry an attribute.
    if (entry.element.starts_with("topic ")) continue;
    // The element is returned in its original casing, since write_cypher_topics searches the
    // entries with an exact comparison afterwards. The upper-casing is redone for each entry
    // passed on the way, so the cost grows with the entry list; that suits a handful of topics per
    // request.
    if (unicode_uppered(entry.element) == upper_name) return entry.element;
  }
  // An empty view is the signal for an unknown name, which works as long as no table row or entry
  // has an empty element.
  return {};
}

// Appends and never clears, so text the caller has already gathered in out stays in front. There
// is no failure path, which is why write_cypher_topics can fall back on it and report success
// right after.
void write_cypher_overview(std::string& out, HintSyntax syntax) {
  out += "<cypher>\n";
  out += kCypherOverviewBody;
  // The hint is built at run time because its wording depends on the caller's syntax, and it comes
  // after the fixed body so that it is the last child before the closing tag. Both spellings name
  // the same three sample topics, MATCH, cluster and spatial. They have to remain accepted topic
  // names, or a reader who follows the hint would get the unknown-topic error.
  out += "  <hint>Use " + hint_call(syntax, "cypher=['MATCH','cluster','spatial',...]", "--cypher-topics MATCH,cluster,spatial") +
         " for detailed docs with examples.</hint>\n";
  out += "</cypher>\n";
}

// Entries come out in request order and nothing is deduplicated: asking for "ORDER BY" and
// "OFFSET" writes the ORDER_BY entry twice, because both names resolve to that element. Names are
// handled one at a time while writing, so an error can arrive after output has been appended.
std::expected<void, std::string> write_cypher_topics(std::string& out, const std::vector<std::string>& topics,
                                                     HintSyntax syntax) {
  // This test has to come before the opening tag is written, as write_cypher_overview writes its
  // own pair of root tags and would otherwise end up nested in a second one.
  if (topics.empty()) {
    write_cypher_overview(out, syntax);
    return {};
  }
  const auto entries = cypher_help_entries();
  out += "<cypher>\n";
  for (const std::string& topic : topics) {
    // The view stays usable after the temporary upper-cased string is gone, because it refers to a
    // table literal or to an entry's element and never to the argument.
    const std::string_view element = cypher_topic_element(unicode_uppered(topic));
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [element](const CypherHelpEntry& entry) { return entry.element == element; });
    // Two cases end here. An empty element means the name is no topic; a search that reaches the
    // end means a table row names an element that no entry carries, for instance after an entry
    // was renamed. The second test also keeps found from being dereferenced at the end position
    // below.
    if (element.empty() || found == entries.end()) {
      // The message quotes the topic as the caller typed it, not the upper-cased form. By now out
      // holds the opening tag and the entries of earlier topics but no closing tag: for MATCH
      // followed by an unknown name, it ends after the MATCH block. A caller that needs
      // well-formed output has to drop what was appended.
      return std::unexpected("Unknown Cypher topic '" + topic + "'. Available: " + std::string(kCypherAvailableTopics));
    }
    // The stored text already has its own tags, indent and final newline, so blocks can follow one
    // another with no separator. Escaping it again here would turn &gt; into &amp;gt;.
    out += found->text;
  }
  out += "</cypher>\n";
  return {};
}

}  // namespace tessel::graph::description
