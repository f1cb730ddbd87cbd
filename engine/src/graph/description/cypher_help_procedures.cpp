/*
 * Holds the reference text of the procedures that are run with CALL: first graph algorithms, then
 * checks that list nodes or relationships breaking a data rule. As with the clause texts, the
 * blocks are constants in the form that is appended to the output as it stands, escaped and ending
 * in a newline. The outer tags are in lower case like the procedure names; cypher_topic_element
 * upper-cases them for comparison, so a user may type a name in either case. Parameters and
 * yielded columns are spelled out as text, which means a change to a procedure's signature has to
 * be repeated here by hand.
 */
#include "graph/description/cypher_help_texts.hpp"

// The entries of the algorithm and data-quality procedure topics.
namespace tessel::graph::description::help_texts {

// The where parameter and the node_type scope are described here on behalf of six other procedures
// too: the betweenness, degree, closeness, louvain, leiden and label_propagation entries do not
// repeat them. A change in that scope is therefore made in this text. The two limits work
// together: iteration stops once the change falls below the tolerance, or after 100 rounds at the
// latest. A damping factor of 0.85 leaves 0.15 for the random jump.
const std::string_view kPagerankEntry = R"~(  <pagerank>
    <desc>Compute PageRank centrality for all nodes. Higher score = more influential.</desc>
    <syntax>CALL pagerank({params}) YIELD node, score</syntax>
    <params>
      <param name="damping_factor" type="float" default="0.85">Probability of following a link vs random jump.</param>
      <param name="max_iterations" type="int" default="100">Convergence iteration limit.</param>
      <param name="tolerance" type="float" default="1e-6">Convergence threshold.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
      <param name="node_type" type="string|list">Scope to a node label (subgraph). In-memory graphs only.</param>
      <param name="where" type="string">Scope to nodes matching a predicate over the node variable `n` (e.g. 'n.is_test = false AND n.is_external = false'). In-memory graphs only. Applies to all centrality + community procedures (pagerank/degree/betweenness/closeness/louvain/leiden/label_propagation).</param>
    </params>
    <examples>
      <ex desc="basic">CALL pagerank() YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 10</ex>
      <ex desc="filtered">CALL pagerank({connection_types: 'CITES'}) YIELD node, score RETURN node.name, score ORDER BY score DESC</ex>
      <ex desc="scoped to library functions">CALL pagerank({node_type: 'Function', connection_types: 'CALLS', where: 'n.is_test = false'}) YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 15</ex>
    </examples>
  </pagerank>
)~";

// On a path of three nodes the middle one scores and the two ends get 0, because the sole shortest
// path with an interior node runs through the middle. Sampling limits the number of source nodes
// searched from: with sample_size 100 on 10,000 nodes, one source in a hundred is used, so scores
// are estimates and close ranks may swap.
const std::string_view kBetweennessEntry = R"~(  <betweenness>
    <desc>Compute betweenness centrality: how often a node lies on the shortest paths between other nodes. High scores mark bridges and bottlenecks.</desc>
    <syntax>CALL betweenness({params}) YIELD node, score</syntax>
    <params>
      <param name="normalized" type="bool" default="true">Normalize scores to 0..1 range.</param>
      <param name="sample_size" type="int" optional="true">Approximate by sampling N source nodes (faster for large graphs).</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="top bridges">CALL betweenness() YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 10</ex>
      <ex desc="sampled on one relationship type">CALL betweenness({sample_size: 100, connection_types: 'CALLS'}) YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 5</ex>
    </examples>
  </betweenness>
)~";

// Both directions count, so two people who know each other through two relationships have degree 2
// each, not 1. The second example has to switch normalized off explicitly, as the default of true
// would return scaled scores in place of counts.
const std::string_view kDegreeEntry = R"~(  <degree>
    <desc>Compute degree centrality: the number of relationships of each node, in both directions.</desc>
    <syntax>CALL degree({params}) YIELD node, score</syntax>
    <params>
      <param name="normalized" type="bool" default="true">Normalize by max possible degree.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="most connected">CALL degree() YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 10</ex>
      <ex desc="raw counts on one type">CALL degree({normalized: false, connection_types: 'KNOWS'}) YIELD node, score RETURN node.name, score ORDER BY score DESC</ex>
    </examples>
  </degree>
)~";

// A node at distances 1, 1 and 2 from the nodes it reaches has an average of 4/3 and so a raw
// closeness of 0.75. Unreached nodes are left out of that average, which lets a node with a single
// neighbour and no further reach score a raw 1.0; keep this in mind when comparing separate
// components.
const std::string_view kClosenessEntry = R"~(  <closeness>
    <desc>Compute closeness centrality: the inverse of a node's average shortest-path distance to the nodes it reaches.</desc>
    <syntax>CALL closeness({params}) YIELD node, score</syntax>
    <params>
      <param name="normalized" type="bool" default="true">Normalize scores.</param>
      <param name="sample_size" type="int" optional="true">Approximate by sampling N source nodes (faster for large graphs).</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="most central">CALL closeness() YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 10</ex>
      <ex desc="on one relationship type">CALL closeness({connection_types: 'KNOWS'}) YIELD node, score RETURN node.name, score ORDER BY score DESC</ex>
    </examples>
  </closeness>
)~";

// Community numbers are labels: equal numbers mean the same group, and their order means nothing,
// which is why the examples group by them. At resolution 1.0, two triangles joined by one
// relationship score a modularity of about 0.357 as two communities and 0 as one, so they are kept
// apart. The bracketed level in the syntax marks a column that may be left out of YIELD.
const std::string_view kLouvainEntry = R"~(  <louvain>
    <desc>Detect communities by Louvain modularity optimisation. Every node gets a community number; nodes of one community are densely linked to each other.</desc>
    <syntax>CALL louvain({params}) YIELD node, community [, level]</syntax>
    <params>
      <param name="resolution" type="float" default="1.0">Higher = more/smaller communities, lower = fewer/larger.</param>
      <param name="weight_property" type="string" optional="true">Edge property to use as weight.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="community sizes">CALL louvain() YIELD node, community RETURN community, count(*) AS size ORDER BY size DESC</ex>
      <ex desc="members per community">CALL louvain({resolution: 0.5}) YIELD node, community RETURN community, collect(node.name) AS members</ex>
    </examples>
  </louvain>
)~";

// The parameter lines are the same as in the louvain entry and have to be kept in step with it.
// The refinement matters because Louvain can move a bridging node out of a community and leave the
// rest of it without an internal connection.
const std::string_view kLeidenEntry = R"~(  <leiden>
    <desc>Detect communities with the Leiden refinement of Louvain, which guarantees well-connected communities.</desc>
    <syntax>CALL leiden({params}) YIELD node, community [, level]</syntax>
    <params>
      <param name="resolution" type="float" default="1.0">Higher = more/smaller communities, lower = fewer/larger.</param>
      <param name="weight_property" type="string" optional="true">Edge property to use as weight.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="community sizes">CALL leiden() YIELD node, community RETURN community, count(*) AS size ORDER BY size DESC</ex>
      <ex desc="on one relationship type">CALL leiden({connection_types: 'CALLS'}) YIELD node, community RETURN node.name, community ORDER BY community</ex>
    </examples>
  </leiden>
)~";

// A node whose neighbours carry the labels 4, 4 and 7 takes 4. The iteration limit is a hard stop,
// so the bounded example with 10 rounds may return labels that were still changing. Unlike louvain
// and leiden, this entry lists neither a resolution nor a weight parameter.
const std::string_view kLabelPropagationEntry = R"~(  <label_propagation>
    <desc>Detect communities by label propagation: every node repeatedly takes the most frequent community of its neighbours. Fast, not deterministic across graph changes.</desc>
    <syntax>CALL label_propagation({params}) YIELD node, community</syntax>
    <params>
      <param name="max_iterations" type="int" default="100">Iteration limit.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
    </params>
    <examples>
      <ex desc="community sizes">CALL label_propagation() YIELD node, community RETURN community, count(*) AS size ORDER BY size DESC</ex>
      <ex desc="bounded iterations">CALL label_propagation({max_iterations: 10}) YIELD node, community RETURN node.name, community</ex>
    </examples>
  </label_propagation>
)~";

// Direction is ignored: a → b and c → b put all three nodes in one component although neither a
// nor c reaches the other. The filter here is called relationship, not connection_types as in the
// centrality entries. In the second example, component sizes 4, 1 and 1 leave two rows after the
// WHERE, so singletons is 2.
const std::string_view kConnectedComponentsEntry = R"~(  <connected_components>
    <desc>Weakly connected components: nodes joined by relationships in either direction share a component number.</desc>
    <syntax>CALL connected_components([{node_type, relationship}]) YIELD node, component</syntax>
    <examples>
      <ex desc="component sizes">CALL connected_components() YIELD node, component RETURN component, count(*) AS size ORDER BY size DESC</ex>
      <ex desc="isolated islands">CALL connected_components() YIELD node, component WITH component, count(*) AS size WHERE size = 1 RETURN count(*) AS singletons</ex>
    </examples>
  </connected_components>
)~";

// For a triangle with one extra node hanging off a corner, the three corners have coreness 2 and
// the extra node 1; the corner's third neighbour does not lift it, since that neighbour drops out
// of the 2-core. The topic names KCORE and CORENESS are mapped to this tag in the alias table,
// which has to follow any rename.
const std::string_view kKCoreEntry = R"~(  <k_core>
    <desc>Core decomposition: a node's coreness is the largest k such that it belongs to a subgraph where every node has at least k neighbours.</desc>
    <syntax>CALL k_core([{node_type, relationship}]) YIELD node, coreness</syntax>
    <aliases>coreness</aliases>
    <examples>
      <ex desc="densest core">CALL k_core() YIELD node, coreness RETURN node.name, coreness ORDER BY coreness DESC LIMIT 10</ex>
      <ex desc="coreness histogram">CALL k_core() YIELD node, coreness RETURN coreness, count(*) AS nodes ORDER BY coreness</ex>
    </examples>
  </k_core>
)~";

// A node with four neighbours has 4 × 3 / 2 = 6 neighbour pairs; if three of those are linked, its
// coefficient is 0.5. The average example takes the mean over nodes, so a node with few neighbours
// weighs as much as a hub.
const std::string_view kClusteringCoefficientEntry = R"~(  <clustering_coefficient>
    <desc>Local clustering coefficient: the share of a node's neighbour pairs that are themselves linked, from 0 (a star centre) to 1 (a clique).</desc>
    <syntax>CALL clustering_coefficient([{node_type, relationship}]) YIELD node, coefficient</syntax>
    <aliases>local_clustering_coefficient</aliases>
    <examples>
      <ex desc="most clustered">CALL clustering_coefficient() YIELD node, coefficient RETURN node.name, coefficient ORDER BY coefficient DESC LIMIT 10</ex>
      <ex desc="average">CALL clustering_coefficient() YIELD node, coefficient RETURN avg(coefficient) AS mean</ex>
    </examples>
  </clustering_coefficient>
)~";

// The meaning of eps depends on the mode, while its listed default does not: 0.5 is half a meter
// in spatial mode and half a unit of feature distance in property mode, so most calls need to set
// it. With normalize on, function lengths from 10 to 210 lines are scaled by their range of 200,
// and eps 0.2 then spans 40 lines. Rows with cluster -1 are noise and do not form a group, even if
// a query groups by that column. The overview's hint names this topic, so the tag has to stay
// resolvable.
const std::string_view kClusterEntry = R"~(  <cluster>
    <desc>Cluster the nodes of the preceding MATCH with DBSCAN or K-means. Unlike other procedures it consumes the whole input cohort at once and yields one row per input node.</desc>
    <syntax>MATCH (n:Type) CALL cluster({params}) YIELD node, cluster RETURN ...</syntax>
    <modes>
      <spatial>Without properties: clusters by the nodes' configured location or geometry; eps is in meters.</spatial>
      <property>With properties: clusters by the listed numeric properties as a feature vector; normalize scales them first.</property>
    </modes>
    <params>
      <param name="method" type="string" default="dbscan">'dbscan' or 'kmeans'.</param>
      <param name="eps" type="float" default="0.5">DBSCAN: max neighborhood distance. In meters for spatial mode.</param>
      <param name="min_points" type="int" default="3">DBSCAN: min neighbors to form a core point.</param>
      <param name="k" type="int" default="5">K-means: number of clusters.</param>
      <param name="max_iterations" type="int" default="100">K-means: iteration limit.</param>
      <param name="normalize" type="bool" default="false">Property mode: scale features to [0,1] before clustering.</param>
      <param name="properties" type="list" optional="true">Numeric property names for property mode. Omit for spatial mode.</param>
    </params>
    <yields>node (the input node), cluster (an integer; -1 marks DBSCAN noise)</yields>
    <examples>
      <ex desc="k-means on properties">MATCH (p:Person) CALL cluster({method: 'kmeans', k: 2, properties: ['age']}) YIELD node, cluster RETURN cluster, collect(node.name) AS members</ex>
      <ex desc="dbscan on normalized properties">MATCH (f:Function) CALL cluster({properties: ['lines'], eps: 0.2, min_points: 2, normalize: true}) YIELD node, cluster RETURN node.name, cluster</ex>
    </examples>
  </cluster>
)~";

// One relationship of whatever type and direction is enough to keep a node out, so a site that is
// only pointed at is not an orphan, though missing_required_edge may still report it. A self-loop
// is a relationship too and has the same effect.
const std::string_view kOrphanNodeEntry = R"~(  <orphan_node>
    <desc>Yields nodes of {type} that have zero edges in any direction. Almost always ingest artifacts.</desc>
    <syntax>CALL orphan_node({type: 'Site'}) YIELD node</syntax>
    <yield>node — bound to the orphaned NodeIndex (use node.id, node.title, etc.)</yield>
    <examples>
      <ex desc="count orphans">CALL orphan_node({type: 'Initiative'}) YIELD node RETURN count(node) AS c</ex>
      <ex desc="top-5 orphan ids">CALL orphan_node({type: 'Site'}) YIELD node RETURN node.id, node.title LIMIT 5</ex>
    </examples>
  </orphan_node>
)~";

// With CALLS, this finds functions that call themselves directly. Recursion through a second
// function has no self-loop and belongs to cycle_2step, whose examples use the same two types for
// that reason.
const std::string_view kSelfLoopEntry = R"~(  <self_loop>
    <desc>Yields nodes of {type} with an {edge} relationship to themselves.</desc>
    <syntax>CALL self_loop({type: 'Person', edge: 'KNOWS'}) YIELD node</syntax>
    <yield>node — the node that points at itself</yield>
    <examples>
      <ex desc="list loops">CALL self_loop({type: 'Person', edge: 'KNOWS'}) YIELD node RETURN node.id, node.name</ex>
      <ex desc="recursive functions">CALL self_loop({type: 'Function', edge: 'CALLS'}) YIELD node RETURN node.name</ex>
    </examples>
  </self_loop>
)~";

// Since the condition is symmetric, a plain pattern match would find a pair as (a, b) and again as
// (b, a). Reporting it once makes count(*) the number of pairs: three functions that all call one
// another give 3, not 6. A longer ring a → b → c → a has no mutual pair and is not reported.
const std::string_view kCycle2StepEntry = R"~(  <cycle_2step>
    <desc>Yields pairs of {type} nodes that point at each other through {edge} (a → b and b → a). Each pair is reported once.</desc>
    <syntax>CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_a, node_b</syntax>
    <yield>node_a, node_b — the two nodes of the mutual pair</yield>
    <examples>
      <ex desc="mutual pairs">CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_a, node_b RETURN node_a.name, node_b.name</ex>
      <ex desc="mutual recursion">CALL cycle_2step({type: 'Function', edge: 'CALLS'}) YIELD node_a, node_b RETURN count(*) AS pairs</ex>
    </examples>
  </cycle_2step>
)~";

// Direction decides the result: a site that is merely the target of an IN_CONTRACT relationship is
// still listed. The check corresponds to cardinality_violation with a minimum of 1 and no upper
// bound, without the count column.
const std::string_view kMissingRequiredEdgeEntry = R"~(  <missing_required_edge>
    <desc>Yields nodes of {type} that have no outgoing {edge} relationship although every node of the type should have one.</desc>
    <syntax>CALL missing_required_edge({type: 'Site', edge: 'IN_CONTRACT'}) YIELD node</syntax>
    <yield>node — the node without the outgoing relationship</yield>
    <examples>
      <ex desc="sites outside any contract">CALL missing_required_edge({type: 'Site', edge: 'IN_CONTRACT'}) YIELD node RETURN node.id, node.title</ex>
      <ex desc="count">CALL missing_required_edge({type: 'Person', edge: 'WORKS_ON'}) YIELD node RETURN count(node) AS c</ex>
    </examples>
  </missing_required_edge>
)~";

// This is the mirror of missing_required_edge, and the type given is the one at the receiving end.
// WORKS_ON runs from a person to a project in these examples, so the check names Project here,
// while the missing_required_edge example names Person for the same relationship.
const std::string_view kMissingInboundEdgeEntry = R"~(  <missing_inbound_edge>
    <desc>Yields nodes of {type} that no {edge} relationship points at.</desc>
    <syntax>CALL missing_inbound_edge({type: 'Initiative', edge: 'IN_INITIATIVE'}) YIELD node</syntax>
    <yield>node — the node without the incoming relationship</yield>
    <examples>
      <ex desc="empty initiatives">CALL missing_inbound_edge({type: 'Initiative', edge: 'IN_INITIATIVE'}) YIELD node RETURN node.id, node.title</ex>
      <ex desc="projects nobody works on">CALL missing_inbound_edge({type: 'Project', edge: 'WORKS_ON'}) YIELD node RETURN node.name</ex>
    </examples>
  </missing_inbound_edge>
)~";

// The yield has a row per node, not per title. With titles A, A, A and B, three rows come back:
// the grouped example folds them into one row with three ids, and the count example returns 3
// although a single title is repeated.
const std::string_view kDuplicateTitleEntry = R"~(  <duplicate_title>
    <desc>Yields nodes of {type} whose title is shared with at least one other node of the type.</desc>
    <syntax>CALL duplicate_title({type: 'Proposal'}) YIELD node</syntax>
    <yield>node — every node of a repeated title</yield>
    <examples>
      <ex desc="grouped by title">CALL duplicate_title({type: 'Proposal'}) YIELD node RETURN node.title, collect(node.id) AS ids</ex>
      <ex desc="count">CALL duplicate_title({type: 'Proposal'}) YIELD node RETURN count(node) AS c</ex>
    </examples>
  </duplicate_title>
)~";

const std::string_view kDuplicateIdEntry = R"~(  <duplicate_id>
    <desc>Yields nodes of {type} whose id is shared with another node of the type (possible after loads that bypass id deduplication).</desc>
    <syntax>CALL duplicate_id({type: 'Artifact'}) YIELD node</syntax>
    <yield>node — every node of a repeated id</yield>
    <examples>
      <ex desc="list">CALL duplicate_id({type: 'Artifact'}) YIELD node RETURN node.id, node.title</ex>
      <ex desc="count">CALL duplicate_id({type: 'Artifact'}) YIELD node RETURN count(node) AS c</ex>
    </examples>
  </duplicate_id>
)~";

// Missing and NULL can be treated as one case because Cypher reads an absent property as NULL. A
// stored 0 or false is a value and does not count. If four of five people have an email, the count
// example returns 1.
const std::string_view kNullPropertyEntry = R"~(  <null_property>
    <desc>Yields nodes of {type} whose {property} is missing or NULL.</desc>
    <syntax>CALL null_property({type: 'Person', property: 'email'}) YIELD node</syntax>
    <examples>
      <ex desc="people without email">CALL null_property({type: 'Person', property: 'email'}) YIELD node RETURN node.name</ex>
      <ex desc="count">CALL null_property({type: 'Person', property: 'email'}) YIELD node RETURN count(node) AS c</ex>
    </examples>
  </null_property>
)~";

// One call checks one direction. Ann parent_of Bob without Bob child_of Ann is reported as (Ann,
// Bob), but a child_of relationship that lacks its parent_of goes unnoticed until the call is
// repeated with rel_a and rel_b exchanged.
const std::string_view kInverseViolationEntry = R"~(  <inverse_violation>
    <desc>Yields pairs (a, b) with a {rel_a} relationship a → b but no {rel_b} relationship b → a, for two relationship types declared as inverses.</desc>
    <syntax>CALL inverse_violation({rel_a: 'parent_of', rel_b: 'child_of'}) YIELD a, b</syntax>
    <examples>
      <ex desc="missing inverses">CALL inverse_violation({rel_a: 'parent_of', rel_b: 'child_of'}) YIELD a, b RETURN a.name, b.name</ex>
    </examples>
  </inverse_violation>
)~";

// The check looks two steps ahead, so filling the gaps may reveal new ones. A chain A → B → C → D
// yields (A, B, C) and (B, C, D). Once A → C and B → D are added, A → D is missing and is reported
// twice, by way of B and by way of C. Repeat the call until nothing comes back.
const std::string_view kTransitivityViolationEntry = R"~(  <transitivity_violation>
    <desc>Yields triples (a, b, c) with {rel} relationships a → b and b → c but none a → c, for a relationship type meant to be transitive.</desc>
    <syntax>CALL transitivity_violation({rel: 'subClassOf'}) YIELD a, b, c</syntax>
    <examples>
      <ex desc="missing shortcuts">CALL transitivity_violation({rel: 'subClassOf'}) YIELD a, b, c RETURN a.name, b.name, c.name</ex>
    </examples>
  </transitivity_violation>
)~";

// The bounds themselves are allowed values. With min 1 and max 1, a country with no capital is
// reported with count 0, one with two capitals with count 2, and one with a single capital is not
// reported. In the YIELD, count is a column name and not the aggregate function.
const std::string_view kCardinalityViolationEntry = R"~(  <cardinality_violation>
    <desc>Yields nodes of {type} whose number of outgoing {edge} relationships is below {min} or above {max}, with that number.</desc>
    <syntax>CALL cardinality_violation({type: 'Country', edge: 'HAS_CAPITAL', min: 1, max: 1}) YIELD node, count</syntax>
    <examples>
      <ex desc="countries without exactly one capital">CALL cardinality_violation({type: 'Country', edge: 'HAS_CAPITAL', min: 1, max: 1}) YIELD node, count RETURN node.name, count</ex>
    </examples>
  </cardinality_violation>
)~";

// The rows are relationships, so one wrongly typed source with three CITES relationships appears
// three times. The example returns labels(source) because that is the value which shows what the
// source is instead of the expected type.
const std::string_view kTypeDomainViolationEntry = R"~(  <type_domain_violation>
    <desc>Yields {edge} relationships whose source node is not of {expected_source}.</desc>
    <syntax>CALL type_domain_violation({edge: 'CITES', expected_source: 'Case'}) YIELD source, target</syntax>
    <examples>
      <ex desc="citations from non-cases">CALL type_domain_violation({edge: 'CITES', expected_source: 'Case'}) YIELD source, target RETURN labels(source), source.title, target.title</ex>
    </examples>
  </type_domain_violation>
)~";

// A relationship with a wrong type at both ends is reported by this check and by
// type_domain_violation, so the two counts cannot be added to get the number of bad relationships.
// The example of that entry works here too, with expected_target in place of expected_source and
// labels(target) as the telling column.
const std::string_view kTypeRangeViolationEntry = R"~(  <type_range_violation>
    <desc>Yields {edge} relationships whose target node is not of {expected_target}; the counterpart of type_domain_violation for the other end.</desc>
    <syntax>CALL type_range_violation({edge: 'CITES', expected_target: 'Case'}) YIELD source, target</syntax>
  </type_range_violation>
)~";

// Pairs are ordered: two relationships from A to B and one from B to A give a single row (A, B,
// 2), and a count of 1 is never shown. Repeated CREATE or INSERT statements are one way such pairs
// arise, since those clauses do not look for an existing relationship as MERGE does.
const std::string_view kParallelEdgesEntry = R"~(  <parallel_edges>
    <desc>Yields node pairs joined by more than one {edge} relationship in the same direction, with the number of relationships.</desc>
    <syntax>CALL parallel_edges({edge: 'CITES'}) YIELD a, b, count</syntax>
    <examples>
      <ex desc="repeated citations">CALL parallel_edges({edge: 'CITES'}) YIELD a, b, count RETURN a.title, b.title, count ORDER BY count DESC</ex>
    </examples>
  </parallel_edges>
)~";

}  // namespace tessel::graph::description::help_texts
