"""What `vantrel-cli query` answers for statements it does not run, and how its human form shows awkward text.

A small tree is built once; every statement then runs through the real command line, and the test reads the
exit status and the exact error line the user sees.
"""

import subprocess

import pytest

from conftest import CLI


READ_ONLY = (
    "error: vantrel query runs read-only Cypher against a saved graph; write clauses (CREATE, MERGE, SET, DELETE, "
    "REMOVE, FOREACH), index and constraint changes, procedures that change the graph, and LOAD CSV anywhere but "
    "as the first clause of a read are not supported by this command\n"
)


def query(graph, statement, *extra):
    return subprocess.run(
        [str(CLI), "query", "-g", str(graph), *extra, statement], capture_output=True, text=True, timeout=120
    )


@pytest.mark.parametrize(
    "statement",
    [
        "CREATE (n:Note {text: 'x'})",
        "MATCH (n) SET n.seen = true RETURN n",
        "MATCH (n) DETACH DELETE n",
        "MERGE (n:Note {text: 'x'})",
        "MATCH (n) REMOVE n.name",
        "FOREACH (x IN [1] | CREATE (:Note))",
        "CREATE INDEX FOR (n:Function) ON (n.name)",
        "CALL db.cdc.enable()",
        "LOAD CSV WITH HEADERS FROM 'file:///etc/hostname' AS row CREATE (:Note {text: row.a})",
    ],
    ids=["create", "set", "delete", "merge", "remove", "foreach", "index", "write_procedure",
         "load_csv_writing"],
)
def test_statements_the_command_does_not_run_are_refused_in_its_own_words(shop_graph, statement):
    run = query(shop_graph, statement)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.endswith(READ_ONLY), run.stderr
    assert "execute_mut" not in run.stderr and "internal error" not in run.stderr


def test_load_csv_without_a_granted_directory_names_the_option_that_grants_one(shop_graph):
    run = query(shop_graph, "LOAD CSV FROM 'file:///etc/hostname' AS row RETURN row")
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.endswith(
        "error: LOAD CSV is off for vantrel query unless it is given a directory to read from: rerun with "
        "--allow-csv-import <DIR> to let the statement read CSV files beneath DIR, or pass the rows in as a "
        "parameter (--param or --params) and UNWIND them\n"), run.stderr


OFFERED = (
    "pagerank", "betweenness", "degree", "closeness", "louvain", "leiden", "label_propagation", "connected_components",
    "k_core", "ready_set", "clustering_coefficient", "triangle_count", "eccentricity", "diameter", "cluster", "orphan_node", "self_loop", "cycle_2step", "missing_required_edge",
    "missing_inbound_edge", "duplicate_title", "duplicate_id", "null_property", "outline", "inverse_violation",
    "transitivity_violation", "cardinality_violation", "type_domain_violation", "type_range_violation",
    "db.node_embeddings.list", "db.node_embeddings.query", "db.ontology.show", "db.temporal.declarations",
    "db.node_text_index.list",
    "db.embeddings.list", "db.embeddings.query", "db.relationship_embeddings.list", "db.relationship_embeddings.query",
    "db.relationship_text_index.list",
    "ontology_audit", "node_property_violation", "edge_property_violation", "parallel_edges", "kg_knn", "affected_tests", "rev_diff", "dead_code", "refresh_stats", "list_procedures", "db.labels",
    "db.relationshipTypes", "db.indexes", "db.constraints", "db.propertyKeys", "db.schema", "db.schema.visualization",
    "db.schema.nodeTypeProperties",
    "db.schema.relTypeProperties", "apoc.meta.nodeTypeProperties", "apoc.meta.relTypeProperties", "db.graph_stats",
    "db.property_stats", "db.property_uniqueness", "db.cdc.status", "db.cdc.current", "db.cdc.earliest",
    "db.cdc.query",
)
# A saved graph opens without change capture: these readers answer that in their own words.
NEEDS_CAPTURE = ("db.cdc.current", "db.cdc.earliest", "db.cdc.query")
OFFERED_ARGUMENTS = {
    "affected_tests": "{files: []}",
    "ready_set": "{done: 'n.path IS NOT NULL'}",
    "rev_diff": "{from: 'a', to: 'b'}",
    "db.property_stats": "{node_type: 'File', property: 'path'}",
    "db.property_uniqueness": "{node_type: 'File', property: 'path'}",
    "orphan_node": "{type: 'File'}",
    "self_loop": "{type: 'File', edge: 'IMPORTS'}",
    "cycle_2step": "{type: 'File', edge: 'IMPORTS'}",
    "missing_required_edge": "{type: 'File', edge: 'DEFINES'}",
    "missing_inbound_edge": "{type: 'File', edge: 'HAS_SOURCE'}",
    "duplicate_title": "{type: 'File'}",
    "duplicate_id": "{type: 'File'}",
    "null_property": "{type: 'File', property: 'path'}",
    "inverse_violation": "{rel_a: 'HAS_FILE', rel_b: 'HAS_SOURCE'}",
    "transitivity_violation": "{rel: 'IMPORTS'}",
    "cardinality_violation": "{type: 'File', edge: 'DEFINES', min: 1}",
    "type_domain_violation": "{edge: 'DEFINES', expected_source: 'File'}",
    "type_range_violation": "{edge: 'DEFINES', expected_target: 'Function'}",
    "parallel_edges": "{edge: 'IMPORTS'}",
    "outline": "{root: 'shop', root_type: 'Project', edge: 'HAS_SOURCE'}",
    "kg_knn": "{lat: 0, lon: 0, target_type: 'File'}",
}
# cluster() groups the nodes the rows before it bind: called alone, it says so in its own words.
# The embedding queries need the text column of the stores they search, and name it. The ontology listings need a
# declared ontology, which a built graph does not hold.
OWN_REFUSALS = {
    "cluster": "cluster() requires a preceding MATCH clause that binds nodes",
    "db.node_embeddings.query": "CALL db.node_embeddings.query: missing parameter 'text_column'",
    "db.embeddings.query": "CALL db.node_embeddings.query: missing parameter 'text_column'",
    "db.relationship_embeddings.query": "CALL db.relationship_embeddings.query: missing parameter 'text_column'",
    **{name: f"{name}: no ontology declared \u2014 declare one with CALL db.ontology.declare({{...}})"
       for name in ("ontology_audit", "node_property_violation", "edge_property_violation")},
}


def test_unknown_procedure_offers_only_procedures_that_run(shop_graph):
    run = query(shop_graph, "CALL nope()")
    assert run.returncode == 1
    assert run.stderr.endswith(
        "error: Cypher execution error: Unknown procedure 'nope'. Available: " + ", ".join(OFFERED) + "\n"
    ), run.stderr
    # Each procedure the message offers answers (those that need arguments, with arguments).
    for name in OFFERED:
        offered = query(shop_graph, f"CALL {name}({OFFERED_ARGUMENTS.get(name, '')})")
        if name == "rev_diff":
            # It runs, and says in its own words that a graph of one working tree has no revisions.
            assert "this graph has no `revs` property" in offered.stderr, offered.stderr
        elif name in OWN_REFUSALS:
            assert OWN_REFUSALS[name] in offered.stderr, offered.stderr
        elif name in NEEDS_CAPTURE:
            assert offered.stderr.endswith(
                f"{name}: change data capture is not enabled on this graph. Start it with CALL db.cdc.enable() "
                "\u2014 the log is opt-in runtime state, so nothing was recorded before it was enabled.\n"
            ), offered.stderr
        else:
            assert offered.returncode == 0, offered.stderr


def test_human_rows_escape_backslashes_tabs_and_line_breaks(shop_graph):
    # The first value holds a backslash and a t, the second a real tab: they must not print alike.
    run = query(shop_graph, "RETURN 'a\\\\tb' AS `x\\y`, 'a\\tb' AS `t\tab`, 'line\\nbreak' AS n")
    assert run.returncode == 0, run.stderr
    assert run.stdout == "x\\\\y\tt\\tab\tn\na\\\\tb\ta\\tb\tline\\nbreak\n"
