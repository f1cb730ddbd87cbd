/*
 * Holds reference texts for a Cypher dialect as markup fragments in static string literals and
 * serves them through one table that pairs a name with its text. Two summaries are macros, so the
 * same wording is spliced at compile time into the functions entry, into a topic entry and into an
 * accessor function. The table is built on the first call of cypher_help_entries(), which hands
 * out a read-only span over it. The views and the span point at static storage, so callers own
 * nothing and no text is copied here.
 */
#include <array>

#include "graph/description/cypher_help.hpp"
#include "graph/description/cypher_help_texts.hpp"

// The entries of the reference and concept topics, and the table of every entry.
namespace tessel::graph::description::help_texts {

namespace {

// A macro rather than a constant, because only adjacent string literals are joined by the
// compiler; a string_view could not be spliced into the middle of kFunctionsEntry or
// kNodeSemanticEntry. An edit here therefore shows up in both entries and in
// node_semantic_summary(). The fragments join with nothing between them, so each one needs its own
// trailing space: without it, "against a query: the " and "query text" would run together. The
// backslash must stay the last character of its line, or the macro ends early.
#define TESSEL_NODE_SEMANTIC_SUMMARY                                                                                   \
  "text_score(n, 'col', 'query'|[0.1,0.2,...] [, metric] [, {exact:true}]) scores a bound node against a query: the " \
  "query text is embedded with the graph's registered embedder, or a literal vector is used as given, and compared "  \
  "with the node's stored embedding of column col (metric 'cosine' by default, also 'dot', 'euclidean' and "        \
  "'poincare'); a node without an embedding scores NULL. vector_score(n, 'col_emb', $v) compares with an explicit "  \
  "embedding column, embedding_norm(n, 'col_emb') gives a stored vector's length. In ORDER BY score DESC LIMIT k "   \
  "the scan uses the vector index when one is built and the exact scan otherwise; {exact:true} forces the exact "    \
  "scan. text_bm25(n, 'col', 'query') ranks by a built text index instead of embeddings."

// Built like the node summary and used in the same three ways. The text lands inside an element
// body, so the pattern arrow is written as -&gt; here already; nothing in this file escapes text
// later. Macros ignore namespaces, so the enclosing unnamed namespace does not limit this name;
// the #undef further down does.
#define TESSEL_RELATIONSHIP_SEMANTIC_SUMMARY                                                                           \
  "vector_score(r, 'col_emb', $v), text_score(r, 'col', 'query'|[...] [, metric]) and embedding_norm(r, 'col_emb') " \
  "score a bound relationship the way they score a node: the relationship's stored embedding of the column, "       \
  "written by set_relationship_embeddings() or embed_relationship_texts(), is compared with the query vector or the " \
  "embedded query text; a relationship without one scores NULL. Bind the relationship in the pattern, "             \
  "MATCH (a)-[r:TYPE]-&gt;(b), and order by the score to retrieve the closest relationships with their endpoints. "  \
  "text_bm25(r, 'col', 'query') ranks by a relationship text index built with db.relationship_text_index.build. The " \
  "db.relationship_embeddings.* and db.relationship_text_index.* procedures build, list, refresh, drop and query "   \
  "these stores; their query procedures yield relationship, score, search_method and type."

}  // namespace

// In a raw literal quotes and line breaks are taken as they stand, so the layout seen here is the
// text delivered, from the two leading spaces to the final newline. Comparison signs are written
// as &lt; and &gt; because the text is markup, even inside the desc attributes. By the stated
// rules the arithmetic example gives 3, 3.5 and 1: integer division truncates, and the float
// operand in 7 / 2.0 makes that result a float. The regex example matches 'Alice' but not 'Sally',
// since a pattern must cover the whole value.
const std::string_view kOperatorsEntry = R"~(  <operators>
    <desc>Operators of expressions, by group. NULL in any operand of arithmetic or comparison gives NULL; AND/OR follow three-valued logic.</desc>
    <group name="math" desc="+ - * / and % (remainder); integer division truncates, a float operand makes the result float"/>
    <group name="string" desc="|| concatenates strings; + also concatenates when both sides are strings"/>
    <group name="comparison" desc="= &lt;&gt; &lt; &gt; &lt;= &gt;= compare values of one kind; IN tests list membership"/>
    <group name="logical" desc="AND OR NOT XOR over booleans and NULL"/>
    <group name="null" desc="IS NULL, IS NOT NULL: the only tests that are true for NULL"/>
    <group name="regex" desc="=~ 'pattern' matches the whole value; wrap with .* to search, (?i) ignores case"/>
    <group name="predicates" desc="CONTAINS, STARTS WITH, ENDS WITH on strings, case-sensitive"/>
    <examples>
      <ex desc="arithmetic">RETURN 7 / 2 AS int_div, 7 / 2.0 AS float_div, 7 % 3 AS rest</ex>
      <ex desc="concatenation">MATCH (p:Person) RETURN p.name || ' (' || p.city || ')' AS label</ex>
      <ex desc="case-insensitive regex">MATCH (p:Person) WHERE p.name =~ '(?i)al.*' RETURN p.name</ex>
      <ex desc="null test">MATCH (p:Person) WHERE p.email IS NULL RETURN p.name</ex>
    </examples>
  </operators>
)~";

// Ordinary literals instead of a raw one, because macros are not expanded inside a raw string; the
// price is that each quote needs a backslash and each line break an explicit \n. A line of output
// may span several fragments, and only \n ends it. Keep the space between a closing quote and a
// macro name: without it the name would be read as a literal suffix and not expanded. Groups
// continue after the examples block, so a reader that stops there misses temporal, window, the
// scoring groups and others. The list comprehension example yields 1, 9 and 25.
const std::string_view kFunctionsEntry =
    "  <functions>\n"
    "    <desc>Scalar, aggregate and window functions, by group. Most return NULL for a NULL argument.</desc>\n"
    "    <group name=\"math\">abs, ceil, floor, round(x [,decimals]), sqrt, sign, log, log10, exp, pow(x,y), pi, "
    "rand, randomUUID, toInteger, toFloat, toBoolean</group>\n"
    "    <group name=\"trig\">sin, cos, tan, asin, acos, atan, atan2(y,x), cot, haversin, degrees, radians (radians; "
    "NULL/non-numeric → NULL)</group>\n"
    "    <group name=\"string\">toString, toUpper, toLower, trim, lTrim, rTrim, replace, substring, left, right, "
    "split, reverse, size</group>\n"
    "    <group name=\"text_predicates\">text_contains_any(s, [..]), text_starts_with_any(s, [..]), "
    "text_match_regex(s, pattern), text_edit_distance(a, b), text_jaccard(a, b), text_ngrams(s, n), "
    "text_normalize(s)</group>\n"
    "    <group name=\"geometry\">point({latitude, longitude}), latitude(p), longitude(p), geom_buffer, "
    "geom_convex_hull, geom_union, geom_intersection, geom_difference, geom_is_valid, geom_length (see the spatial "
    "topic)</group>\n"
    "    <group name=\"aggregate\">count, sum, avg, min, max, collect, stDev, variance, median, mode, "
    "percentile_cont, percentile_disc; count(DISTINCT x) and collect(DISTINCT x) drop repeats</group>\n"
    "    <group name=\"graph\">size, length, id, elementId, labels, type, keys, properties, degree, inDegree, "
    "outDegree, nodes, relationships, startNode, endNode, coalesce, range</group>\n"
    "    <group name=\"list\">head, last, tail, reverse, range(a, b [, step]), size, list comprehension [x IN list "
    "WHERE pred | expr]</group>\n"
    "    <group name=\"json\">parse_json(text) turns a JSON text into a value (objects become maps)</group>\n"
    "    <examples>\n"
    "      <ex desc=\"rounding\">RETURN round(3.14159, 2) AS r, toInteger('42') AS i</ex>\n"
    "      <ex desc=\"string functions\">MATCH (p:Person) RETURN toUpper(p.name) AS upper, substring(p.name, 0, 2) "
    "AS prefix</ex>\n"
    "      <ex desc=\"aggregates\">MATCH (p:Person) RETURN count(*) AS n, avg(p.age) AS mean, collect(p.name) AS "
    "names</ex>\n"
    "      <ex desc=\"list comprehension\">RETURN [x IN range(1, 5) WHERE x % 2 = 1 | x * x] AS odd_squares</ex>\n"
    "      <ex desc=\"fuzzy name match\">MATCH (f:Function) WHERE text_edit_distance(f.name, 'helpr') &lt;= 2 "
    "RETURN f.name</ex>\n"
    "    </examples>\n"
    "    <group name=\"temporal\">date(str)/datetime(str), localdatetime(), localtime(), time(), duration(str|map), "
    "date_diff(d1,d2), add_days/add_months/add_years, date_truncate(date, unit), duration.between(a, b), "
    "d.year/d.month/d.day, valid_at(...), valid_during(...) (see the temporal topic)</group>\n"
    "    <group name=\"window\">row_number() OVER (...), rank() OVER (...), dense_rank() OVER (...). OVER (PARTITION "
    "BY expr ORDER BY expr [DESC])</group>\n"
    "    <group name=\"lexical\">text_bm25(n, 'col', 'query') ranks nodes or relationships by a text index built "
    "with db.node_text_index.build / db.relationship_text_index.build</group>\n"
    "    <group name=\"hybrid\">score_fuse([s1, s2, ...] [, method]) fuses several scores of one row (for example a "
    "lexical and a semantic score) into one</group>\n"
    "    <group name=\"semantic\">" TESSEL_NODE_SEMANTIC_SUMMARY "</group>\n"
    "    <group name=\"relationship_semantic\">" TESSEL_RELATIONSHIP_SEMANTIC_SUMMARY "</group>\n"
    "    <group name=\"vector\">vector_score(x, 'col_emb', $v [, metric]) with an explicit vector parameter; "
    "embedding_norm(x, 'col_emb')</group>\n"
    "  </functions>\n";

// The ~ in the delimiter matters: the text contains a parenthesis directly followed by a quote, as
// in desc="two labels (intersection)", and a plain raw literal would end right there. New text may
// hold any characters except the closing sequence of parenthesis, tilde and quote. The
// variable-length example returns DISTINCT names because one function can be reached over several
// call paths of one to three steps, and each path would otherwise give a row of its own.
const std::string_view kPatternsEntry = R"~(  <patterns>
    <desc>Pattern notation of MATCH, MERGE and CREATE. Nodes in parentheses, relationships in brackets with a direction; a label, a type and a property map narrow them.</desc>
    <examples>
      <ex desc="label and properties">MATCH (n:Project {status: 'active'}) RETURN n.name</ex>
      <ex desc="either direction">MATCH (a:Person)-[:KNOWS]-(b:Person) RETURN a.name, b.name</ex>
      <ex desc="alternative types">MATCH (p:Person)-[r:KNOWS|WORKS_ON]-&gt;(x) RETURN p.name, type(r), x.name</ex>
      <ex desc="bounded variable length">MATCH (a:Function {name: 'main'})-[:CALLS*1..3]-&gt;(b) RETURN DISTINCT b.name</ex>
      <ex desc="named path">MATCH p = (a:Person)-[:KNOWS*1..2]-&gt;(b) RETURN length(p) AS hops, [n IN nodes(p) | n.name] AS names</ex>
      <ex desc="two labels (intersection)">MATCH (n:Person:Contractor) RETURN n.name</ex>
    </examples>
  </patterns>
)~";

// Units are part of what this text promises: meters for lengths and square meters for areas. The
// first example spans about 305 km, so its result is near 305000 rather than 305. The
// nearest-sites example sorts ascending, the opposite of the score examples in the semantic
// topics, because a smaller distance is the better match. The superscript in m² is not ASCII, so
// the size of the view counts more bytes than the text has characters.
const std::string_view kSpatialEntry = R"~(  <spatial>
    <desc>Geographic queries over points and geometries. Distances are geodesic, in meters; areas in square meters.</desc>
    <setup>Declare a node type's location or geometry columns with set_spatial() in Python; then centroid(n), area(n), distance(n, m) and the spatial cluster() mode read them. Points can also be written directly with point({latitude, longitude}).</setup>
    <note>contains(a, b) and intersects(a, b) take geometries (WKT columns) or points; a point contains nothing.</note>
    <functions>
      <fn name="distance(a, b)">Geodesic distance in meters between two points, or two nodes' locations.</fn>
      <fn name="contains(a, b)">True when geometry a contains point or geometry b.</fn>
      <fn name="intersects(a, b)">True when the two geometries share at least one point.</fn>
      <fn name="centroid(n)">The centre point of a node's geometry, or its location.</fn>
      <fn name="area(n)">Area of a node's polygon geometry, m².</fn>
      <fn name="perimeter(n)">Perimeter of a node's polygon geometry, m.</fn>
    </functions>
    <examples>
      <ex desc="distance between two points">RETURN distance(point({latitude: 59.91, longitude: 10.75}), point({latitude: 60.39, longitude: 5.32})) AS meters</ex>
      <ex desc="nearest sites">MATCH (s:Site) RETURN s.title, distance(point({latitude: s.lat, longitude: s.lon}), point({latitude: 60.0, longitude: 10.0})) AS m ORDER BY m LIMIT 3</ex>
      <ex desc="coordinates of a point">WITH point({latitude: 59.91, longitude: 10.75}) AS p RETURN latitude(p), longitude(p)</ex>
    </examples>
  </spatial>
)~";

// The examples can be checked by hand, and 2024 being a leap year matters in them: 15 January plus
// 30 days is 14 February, 1 March minus 1 January is 31 + 29 = 60 days, and date_diff up to 25
// December gives 359. Truncating 17 May to the month gives 1 May. The closing elements describe
// three ways to pick the instant, from narrow to broad: a test on one element, a prefix for the
// whole statement, and the default when neither is used. Keep them consistent with each other when
// one changes.
const std::string_view kTemporalEntry = R"~(  <temporal>
    <desc>Dates, times, durations and valid time. Temporal values compare within their kind; date arithmetic adds days.</desc>
    <functions>
      <fn name="date(str)">A Date from 'YYYY-MM-DD'; date() is today.</fn>
      <fn name="datetime(str)">A ZonedDateTime; datetime({..., timezone: 'Europe/Oslo'}) in an IANA zone.</fn>
      <fn name="localdatetime(str)">A zone-less date and time.</fn>
      <fn name="localtime(str)">A LocalTime of day.</fn>
      <fn name="time(str)">A Time with offset; equal by instant of day.</fn>
      <fn name="duration(str)">A Duration from ISO text ('P1M2D') or a map.</fn>
      <fn name="date_diff(d1, d2)">Days from d1 to d2.</fn>
      <fn name="date_truncate(date, unit)">The date cut to 'year', 'quarter', 'month' or 'week'.</fn>
      <fn name="add_days(d, n)">The date n days later; add_months and add_years likewise.</fn>
      <fn name="duration.between(a, b)">The Duration from a to b.</fn>
      <fn name="valid_at(x, d)">True when the node or relationship x is valid at instant d.</fn>
      <fn name="valid_during(x, from, to)">True when x's validity overlaps the interval.</fn>
    </functions>
    <examples>
      <ex desc="date arithmetic">RETURN date('2024-01-15') + 30 AS later, date('2024-03-01') - date('2024-01-01') AS days</ex>
      <ex desc="fields and truncation">WITH date('2024-05-17') AS d RETURN d.year, d.month, date_truncate(d, 'month') AS month_start</ex>
      <ex desc="difference">RETURN date_diff(date('2024-01-01'), date('2024-12-25')) AS days</ex>
      <ex desc="durations">RETURN duration.between(date('2024-01-01'), date('2024-03-15')) AS span</ex>
    </examples>
    <null_semantics>
      <rule>A NULL argument gives NULL: date(NULL) is NULL and comparing with NULL is NULL, so the row is dropped by WHERE.</rule>
      <rule>A text that is no valid date fails the query rather than giving NULL.</rule>
      <rule>valid_at and valid_during treat a missing bound as open: no from bound means valid since always, no to bound valid forever.</rule>
    </null_semantics>
    <declarations>A node or relationship type with declared valid-time columns (from and to) carries versions; the description marks them with their columns.</declarations>
    <functions_vs_context>valid_at()/valid_during() test one element explicitly; a FOR VALID_TIME AS OF prefix sets the instant the whole statement reads.</functions_vs_context>
    <context>Without either, a statement on a type with declared valid time reads the versions valid at the context's default instant.</context>
    <default>The default instant is today (UTC) unless the graph or server sets another one, or 'all' to read every version.</default>
  </temporal>
)~";

// Uses a topic element with a name attribute instead of an element of its own, as the two semantic
// entries below do. The table key has to repeat that whole opening tag content, attribute
// included. The caveats correct two likely misreadings: declaring an ontology does not by itself
// block writes, and is_a does not widen what a parent label matches.
const std::string_view kOntologyEntry = R"~(  <topic name="ontology">
    <summary>An ontology declares classes (node types with is_a parents, required properties and property types) and relationships (domain, range, inverse, cardinality, transitivity, symmetry). SHOW ONTOLOGY lists what the graph declares; the data-quality procedures check the data against it.</summary>
    <usage>SHOW ONTOLOGY; then check the declarations with CALL type_domain_violation({edge: 'CITES', expected_source: 'Case'}), CALL cardinality_violation({...}) or CALL inverse_violation({...}).</usage>
    <caveat>Enforcement is advisory unless the ontology or a class sets warn or error: an advisory ontology never refuses a write.</caveat>
    <caveat>MATCH (n:Parent) matches only nodes whose type or secondary label is Parent; is_a does not make subclass nodes match their parent's label.</caveat>
  </topic>
)~";

// Wraps the shared node summary with usage, a caveat and examples, so wording about the functions
// themselves belongs in the macro and only topic-specific advice belongs here. The exact-scan
// example names the metric before the options map, following the argument order given in the
// summary. The queries sort by s DESC, so the highest score comes first.
const std::string_view kNodeSemanticEntry =
    "  <topic name=\"node_semantic\">\n"
    "    <summary>" TESSEL_NODE_SEMANTIC_SUMMARY "</summary>\n"
    "    <usage>MATCH (n:Type) RETURN n.title, text_score(n, 'summary', 'query text') AS s ORDER BY s DESC LIMIT "
    "10</usage>\n"
    "    <caveat>A node type without embeddings of the column scores NULL everywhere; check the type's capabilities "
    "(vec) in the description first.</caveat>\n"
    "    <ex desc=\"exact text scan\">MATCH (f:Function) RETURN f.name, text_score(f, 'summary', 'parse a config "
    "file', 'cosine', {exact: true}) AS s ORDER BY s DESC LIMIT 5</ex>\n"
    "    <ex desc=\"explicit vector\">MATCH (f:Function) RETURN f.name, vector_score(f, 'summary_emb', $v) AS s ORDER "
    "BY s DESC LIMIT 5</ex>\n"
    "  </topic>\n";

// The relationship counterpart of the node topic, with the same structure around the other macro.
// Here the caveat concerns type as well as column: a query whose pattern binds r without a type
// can meet relationships that score NULL, which is why the examples name the type in the pattern.
// Arrows are escaped in these fragments just as in the macro they surround.
const std::string_view kRelationshipSemanticEntry =
    "  <topic name=\"relationship_semantic\">\n"
    "    <summary>" TESSEL_RELATIONSHIP_SEMANTIC_SUMMARY "</summary>\n"
    "    <usage>MATCH (a)-[r:TYPE]-&gt;(b) RETURN a.title, b.title, text_score(r, 'note', 'query text') AS s ORDER BY "
    "s DESC LIMIT 10</usage>\n"
    "    <caveat>Relationship embeddings are stored per relationship type and column; a relationship of another type "
    "scores NULL.</caveat>\n"
    "    <ex desc=\"closest relationships\">MATCH (a:Person)-[r:KNOWS]-&gt;(b) RETURN a.name, b.name, text_score(r, "
    "'note', 'met at work') AS s ORDER BY s DESC LIMIT 5</ex>\n"
    "    <ex desc=\"explicit vector\">MATCH (a)-[r:KNOWS]-&gt;(b) RETURN a.name, b.name, vector_score(r, 'note_emb', "
    "$v) AS s ORDER BY s DESC LIMIT 5</ex>\n"
    "  </topic>\n";

// Gives the bare summary without the surrounding topic markup. The view refers to a string
// literal, so it stays valid for the whole run of the program. The literal is separate from the
// longer ones that embed the same wording, so compare contents rather than data pointers.
std::string_view node_semantic_summary() { return TESSEL_NODE_SEMANTIC_SUMMARY; }
// Same lifetime as the node variant. Both accessors must stay above the #undef lines, since their
// bodies are the last uses of the macros.
std::string_view relationship_semantic_summary() { return TESSEL_RELATIONSHIP_SEMANTIC_SUMMARY; }

#undef TESSEL_NODE_SEMANTIC_SUMMARY
#undef TESSEL_RELATIONSHIP_SEMANTIC_SUMMARY

}  // namespace tessel::graph::description::help_texts

namespace tessel::graph::description {

// Returns a view of one shared table, in the order written below; repeated calls give the same
// storage. Names are not indexed or checked here, so finding an entry means scanning the span, and
// a duplicate name would go unnoticed. The using directive is confined to the function body, which
// keeps the many k...Entry names out of the enclosing namespace.
std::span<const CypherHelpEntry> cypher_help_entries() {
  using namespace help_texts;
  // The array is static so that the returned span does not dangle; it is initialised once, on the
  // first call, and the language makes that step safe under concurrent first calls. The size is
  // written by hand and must change with the list: one entry too many fails to compile, while one
  // too few leaves a value-initialised element at the end that callers would see as a real entry.
  // The doubled braces are needed because std::array wraps an inner array whose elements are
  // braced themselves. For the texts defined above, the name equals the content of the opening
  // tag, hence the escaped quotes in the three topic names.
  static const std::array<CypherHelpEntry, 52> entries{{
      {"MATCH", kMatchEntry},
      {"WHERE", kWhereEntry},
      {"FILTER", kFilterEntry},
      {"RETURN", kReturnEntry},
      {"FINISH", kFinishEntry},
      {"WITH", kWithEntry},
      {"HAVING", kHavingEntry},
      {"ORDER_BY", kOrderByEntry},
      {"UNWIND", kUnwindEntry},
      {"UNION", kUnionEntry},
      {"CALL_SUBQUERY", kCallSubqueryEntry},
      {"CASE", kCaseEntry},
      {"CREATE", kCreateEntry},
      {"INSERT", kInsertEntry},
      {"SET", kSetEntry},
      {"DELETE", kDeleteEntry},
      {"MERGE", kMergeEntry},
      {"EXPLAIN", kExplainEntry},
      {"PROFILE", kProfileEntry},
      {"operators", kOperatorsEntry},
      {"functions", kFunctionsEntry},
      {"patterns", kPatternsEntry},
      {"spatial", kSpatialEntry},
      {"temporal", kTemporalEntry},
      {"pagerank", kPagerankEntry},
      {"betweenness", kBetweennessEntry},
      {"degree", kDegreeEntry},
      {"closeness", kClosenessEntry},
      {"louvain", kLouvainEntry},
      {"leiden", kLeidenEntry},
      {"label_propagation", kLabelPropagationEntry},
      {"connected_components", kConnectedComponentsEntry},
      {"k_core", kKCoreEntry},
      {"clustering_coefficient", kClusteringCoefficientEntry},
      {"cluster", kClusterEntry},
      {"orphan_node", kOrphanNodeEntry},
      {"self_loop", kSelfLoopEntry},
      {"cycle_2step", kCycle2StepEntry},
      {"missing_required_edge", kMissingRequiredEdgeEntry},
      {"missing_inbound_edge", kMissingInboundEdgeEntry},
      {"duplicate_title", kDuplicateTitleEntry},
      {"duplicate_id", kDuplicateIdEntry},
      {"null_property", kNullPropertyEntry},
      {"inverse_violation", kInverseViolationEntry},
      {"transitivity_violation", kTransitivityViolationEntry},
      {"cardinality_violation", kCardinalityViolationEntry},
      {"type_domain_violation", kTypeDomainViolationEntry},
      {"type_range_violation", kTypeRangeViolationEntry},
      {"parallel_edges", kParallelEdgesEntry},
      {"topic name=\"ontology\"", kOntologyEntry},
      {"topic name=\"node_semantic\"", kNodeSemanticEntry},
      {"topic name=\"relationship_semantic\"", kRelationshipSemanticEntry},
  }};
  // The array converts to a span of const elements, taking its length from the array type, so
  // callers can read the entries but not replace them.
  return entries;
}

}  // namespace tessel::graph::description
