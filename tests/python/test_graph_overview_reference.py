"""The Cypher reference an agent reads through a real stdio MCP session: `graph_overview(cypher=...)` answers with
the overview or the named topic entries, and an unknown topic is an error naming every topic there is.
"""

import pytest

from test_graph_mcp_writes import Server

AVAILABLE = (
    "MATCH, WHERE, FILTER, RETURN, FINISH, WITH, HAVING, ORDER BY, OFFSET, UNWIND, UNION, CALL_SUBQUERY, CASE, "
    "CREATE, INSERT, SET, DELETE, NODETACH DELETE, REMOVE, MERGE, EXPLAIN, PROFILE, operators, functions, "
    "patterns, spatial, temporal, pagerank, betweenness, degree, closeness, louvain, leiden, label_propagation, "
    "connected_components, k_core, clustering_coefficient, cluster, orphan_node, self_loop, cycle_2step, "
    "missing_required_edge, missing_inbound_edge, duplicate_title, duplicate_id, null_property, inverse_violation, "
    "transitivity_violation, cardinality_violation, type_domain_violation, type_range_violation, parallel_edges, "
    "ontology, node_semantic, relationship_semantic")

PAGERANK = """\
<cypher>
  <pagerank>
    <desc>Compute PageRank centrality for all nodes. Higher score = more influential.</desc>
    <syntax>CALL pagerank({params}) YIELD node, score</syntax>
    <params>
      <param name="damping_factor" type="float" default="0.85">Probability of following a link vs random jump.</param>
      <param name="max_iterations" type="int" default="100">Convergence iteration limit.</param>
      <param name="tolerance" type="float" default="1e-6">Convergence threshold.</param>
      <param name="connection_types" type="string|list">Filter to specific relationship types.</param>
      <param name="node_type" type="string|list">Scope to a node label (subgraph). In-memory graphs only.</param>
      <param name="where" type="string">Scope to nodes matching a predicate over the node variable `n` (e.g. \
'n.is_test = false AND n.is_external = false'). In-memory graphs only. Applies to all centrality + community \
procedures (pagerank/degree/betweenness/closeness/louvain/leiden/label_propagation).</param>
    </params>
    <examples>
      <ex desc="basic">CALL pagerank() YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 10</ex>
      <ex desc="filtered">CALL pagerank({connection_types: 'CITES'}) YIELD node, score RETURN node.name, score \
ORDER BY score DESC</ex>
      <ex desc="scoped to library functions">CALL pagerank({node_type: 'Function', connection_types: 'CALLS', \
where: 'n.is_test = false'}) YIELD node, score RETURN node.name, score ORDER BY score DESC LIMIT 15</ex>
    </examples>
  </pagerank>
</cypher>
"""


@pytest.fixture
def server(shop_graph, tmp_path):
    path = tmp_path / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    running = Server(["--graph", str(path)])
    yield running
    running.process.stdin.close()
    running.process.wait(timeout=30)


def body(text):
    """The description after the active-graph header line, without the notes a first answer may carry."""
    assert text.startswith("<active_graph "), text[:200]
    return text.split("\n", 1)[1]


def test_the_overview_names_every_clause_and_ends_with_a_tool_call_hint(server):
    is_error, text = server.call("graph_overview", {"cypher": True})
    assert not is_error, text
    document = body(text)
    assert document.startswith("<cypher>\n  <clauses>\n    <clause name=\"MATCH\">Pattern-match nodes and "
                               "relationships. OPTIONAL MATCH for left-join semantics.</clause>\n")
    assert document.count("\n    <clause name=") == 26
    assert ("  <hint>Use graph_overview(cypher=['MATCH','cluster','spatial',...]) for detailed docs with "
            "examples.</hint>\n</cypher>\n") in document
    _, listed = server.call("graph_overview", {"cypher": []})
    assert body(listed).split("</cypher>\n")[0] == document.split("</cypher>\n")[0]


@pytest.mark.parametrize("topics", [["pagerank"], ["PageRank"], ["PAGERANK"]])
def test_a_named_topic_is_its_entry(server, topics):
    is_error, text = server.call("graph_overview", {"cypher": topics})
    assert not is_error, text
    assert body(text).startswith(PAGERANK)


@pytest.mark.parametrize("topics, shown", [(["MATCH", "nope", "WITH"], "nope"), ([""], ""), (["call{}"], "call{}")])
def test_an_unknown_topic_is_an_error_naming_every_topic(server, topics, shown):
    is_error, text = server.call("graph_overview", {"cypher": topics})
    assert is_error
    assert text.startswith(f"graph_overview error: Unknown Cypher topic '{shown}'. Available: {AVAILABLE}"), text
    assert "<MATCH>" not in text


def test_the_python_functions_the_texts_send_an_agent_to_exist(server):
    """Every `tessel.NAME` or `vantrel.NAME` the overview or a procedure's description names is in that package."""
    import re

    import tessel
    import vantrel

    packages = {"tessel": tessel, "vantrel": vantrel}
    is_error, overview = server.call("graph_overview", {})
    assert not is_error, overview
    listed = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": "SHOW PROCEDURES",
                                                                           "_response": {"mode": "full"}}})
    rows = listed["structuredContent"]["rows"]
    assert "outline" in {row[0] for row in rows}
    texts = [("overview", overview)] + [(row[0], row[1]) for row in rows]
    missing = [f"{where}: {match[0]}" for where, text in texts
               for match in re.finditer(r"\b(tessel|vantrel)\.([a-z_][a-z0-9_]*)", text)
               if not hasattr(packages[match[1]], match[2])]
    assert missing == []
