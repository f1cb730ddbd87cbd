"""The code graph's own ontology, written down as a document, checked on the graphs `vantrel-cli build` makes of two
real trees (this repository's Python package and the standard library's importlib) and served by a write-enabled
graph MCP server.

The declaration at error level is accepted with nothing to report, and a write its statement gate or after-write
rules refuse leaves the graph as it was. Declared at warn, planted violations go through, and the audit, the rule listings and a
declaration at error each report every one of them once.
"""

import json
import math
import pathlib

import pytest

from built_graph import build
from conftest import REPO_ROOT
from test_graph_mcp_writes import served, writable  # noqa: F401  (fixtures, over the shop_graph below)

# Two real trees; the standard library's is found on the machine under test.
TREES = [REPO_ROOT / "python"] + sorted(pathlib.Path("/usr/lib").glob("python3*/importlib"))[:1]

# What the builder makes of a Python tree, as an ontology: every type, the properties every node of it carries, and
# the ends of every relationship type.
CLASSES = {
    "Project": {},
    "Module": {"required_properties": ["name", "qualified_name"]},
    "File": {"required_properties": ["path", "language"],
             "property_types": {"path": "string", "loc": "integer", "is_test": "boolean"}},
    "Definition": {"abstract": True, "required_properties": ["name", "qualified_name"]},
    "Type": {"abstract": True, "is_a": "Definition"},
    "Class": {"is_a": "Type"},
    "Protocol": {"is_a": "Type"},
    "Function": {"is_a": "Definition", "required_properties": ["file_path"],
                 "property_types": {"line_number": "integer", "end_line": "integer", "is_method": "boolean"}},
    "Constant": {"is_a": "Definition"},
}
RELATIONSHIPS = {
    "HAS_SOURCE": {"domain": "Project", "range": "File", "required": True},
    "HAS_FILE": {"domain": "Module", "range": "File"},
    "HAS_SUBMODULE": {"domain": "Module", "range": "Module"},
    "DEFINES": {"domain": "File", "range": "Definition"},
    "IMPORTS": {"domain": "File"},
    "HAS_METHOD": {"domain": "Type", "range": "Function"},
    "EXTENDS": {"domain": "Type", "range": "Type"},
    "CALLS": {"domain": "Function", "range": "Function"},
    "USES_TYPE": {"domain": "Function", "range": "Type"},
}


def ontology(severity):
    return {"classes": CLASSES, "relationships": RELATIONSHIPS, "closed_labels": True, "enforcement": severity}


def declare(severity):
    return "CALL db.ontology.declare({ontology: '" + json.dumps(ontology(severity)) + "'}) YIELD warnings RETURN warnings"


AUDIT = ("CALL ontology_audit({by: 'property'}) YIELD rule, property, violations, exempted, total "
         "RETURN rule, property, violations, exempted, total")


def rows(server, statement):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": statement}})
    assert not result["isError"], result["content"][0]["text"]
    return [tuple(row) for row in result["structuredContent"]["rows"]]


def error(server, statement):
    is_error, text = server.cypher(statement)
    assert is_error, text
    return text


@pytest.fixture(scope="module", params=TREES, ids=lambda tree: tree.name)
def shop_graph(request, tmp_path_factory):
    """The graph the write-enabled server fixtures serve a copy of: here that of a real tree, not the shop."""
    return build(request.param, tmp_path_factory.mktemp("ontology"))


def violations(audit_rows):
    return {(rule, prop): n for rule, prop, n, _, _ in audit_rows if n}


def test_the_code_graph_checks_clean_against_its_own_ontology(writable):
    assert rows(writable, declare("error")) == [([],)]
    audit = rows(writable, AUDIT)
    assert violations(audit) == {}
    # Every declared check ran over something: the audit is not clean for want of nodes.
    judged = {rule: total for rule, _, _, _, total in audit}
    assert all(judged[f"{name}.domain"] > 0 for name in RELATIONSHIPS)
    assert judged["Function.required_properties"] == rows(writable, "MATCH (f:Function) RETURN count(f)")[0][0]
    assert rows(writable, "CALL type_domain_violation() YIELD source, target, rule RETURN rule") == []
    assert rows(writable, "CALL node_property_violation() YIELD node RETURN node") == []


def percent(violations, total):
    """One decimal, halves away from zero, as the audit shows it."""
    return f"{math.floor(violations / total * 1000 + 0.5) / 10:.1f}"


# (the write, the scorecard rule and property it is counted under, the line an error-level declaration refuses with),
# in the order the refusal lists them: scorecard rows (relationships, then classes), relationship rules, labels.
PLANTED = [
    ("MATCH (a:Function), (m:Module) WHERE a.file_path IS NOT NULL WITH a, m ORDER BY a.qualified_name, "
     "m.qualified_name LIMIT 1 CREATE (a)-[:CALLS]->(m)",
     ("CALLS.range", None), "edge CALLS.range: 1/{calls} ({calls_pct}%) violations"),
    ("MATCH (f:File) WITH f ORDER BY f.path LIMIT 1 CREATE (f)-[:DEFINES]->(:Function {name: 'planted', "
     "qualified_name: 'planted.planted', line_number: 1, end_line: 2, is_method: false})",
     ("Function.required_properties", "file_path"),
     "node Function.required_properties [file_path]: 1/{functions} ({function_pct}%) violations"),
    ("MATCH (f:Function) WHERE f.file_path IS NOT NULL WITH f ORDER BY f.qualified_name LIMIT 1 "
     "SET f.line_number = 'one'",
     ("Function.property_types", "line_number"),
     "node Function.property_types [line_number]: 1/{functions} ({function_pct}%) violations"),
    ("CREATE (:Project {name: 'planted'})", ("HAS_SOURCE.required", None),
     "edge HAS_SOURCE.required_relationship: 1 violation(s)"),
    ("CREATE (:Widget {name: 'planted'})", ("closed_labels", None), "node closed_labels on 'Widget': 1 node(s)"),
]

PICTURE = "MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN count(DISTINCT n), count(r)"


def test_a_write_the_error_level_rules_refuse_leaves_the_graph_as_it_was(writable):
    assert rows(writable, declare("error")) == [([],)]
    before = rows(writable, PICTURE)
    text = error(writable, "CREATE (:Project {name: 'planted'})")
    assert "ontology violation (required_relationship)" in text, text
    assert rows(writable, PICTURE) == before


# Each planted write as the statement gate refuses it at error, before anything is kept; MERGE and SET are judged
# as CREATE is. (The missing HAS_SOURCE of a new Project is the after-write rules' to refuse, above.)
GATE_REFUSALS = [
    (PLANTED[0][0], "ontology violation (range): relationship 'CALLS' has a target of type 'Module', outside the "
                    "declared range 'Function' (enforcement: error)"),
    (PLANTED[1][0], "ontology violation (required_property): node type 'Function' requires property 'file_path' "
                    "(declared on class 'Function', enforcement: error)"),
    (PLANTED[2][0], "ontology violation (property_type): node type 'Function' property 'line_number' must be of type "
                    "'integer' (declared on class 'Function', enforcement: error)"),
    (PLANTED[4][0], "ontology violation (closed_labels): node type 'Widget' is not a declared ontology class, and the "
                    "ontology closes labels (enforcement: error)"),
    ("MERGE (w:Widget {name: 'planted'})", "ontology violation (closed_labels): node type 'Widget' is not a declared "
                                           "ontology class, and the ontology closes labels (enforcement: error)"),
    ("MATCH (f:File) WITH f ORDER BY f.path LIMIT 1 "
     "MERGE (f)-[:DEFINES]->(:Function {name: 'planted', qualified_name: 'planted.merged'})",
     "ontology violation (required_property): node type 'Function' requires property 'file_path' (declared on "
     "class 'Function', enforcement: error)"),
    ("MATCH (f:File) WITH f ORDER BY f.path LIMIT 1 SET f.loc = 'many'",
     "ontology violation (property_type): node type 'File' property 'loc' must be of type 'integer' (declared on "
     "class 'File', enforcement: error)"),
]

# What a refused write must leave alone: the nodes and relationships, the properties the planted writes touch, and
# the values they plant.
CONTENT = [PICTURE,
           "MATCH (n) RETURN count(n.qualified_name), count(n.file_path), count(n.line_number), count(n.loc)",
           "MATCH (n) WHERE n.name IN ['planted', 'Planted'] OR n.loc = 'many' OR n.line_number = 'one' "
           "RETURN count(n)",
           "MATCH ()-[r]->() RETURN type(r) AS t, count(r) ORDER BY t"]


@pytest.mark.parametrize("write, message", GATE_REFUSALS, ids=range(len(GATE_REFUSALS)))
def test_the_statement_gate_refuses_a_violating_write_and_keeps_the_graph(writable, write, message):
    assert rows(writable, declare("error")) == [([],)]
    before = [rows(writable, statement) for statement in CONTENT]
    text = error(writable, write)
    assert message in text, text
    assert [rows(writable, statement) for statement in CONTENT] == before
    assert violations(rows(writable, AUDIT)) == {}


def test_each_planted_violation_is_reported_once(writable):
    assert rows(writable, declare("error")) == [([],)]
    functions = rows(writable, "MATCH (f:Function) RETURN count(f)")[0][0] + 1
    calls = rows(writable, "MATCH ()-[r:CALLS]->() RETURN count(r)")[0][0] + 1

    assert rows(writable, declare("warn")) == [([],)]
    for write, _, _ in PLANTED:
        is_error, text = writable.cypher(write)
        assert not is_error, text
    assert violations(rows(writable, AUDIT)) == {counted: 1 for _, counted, _ in PLANTED}
    planted_function = rows(writable, "MATCH (f:Function) WHERE f.line_number = 'one' RETURN f.name")[0][0]
    assert rows(writable, "CALL node_property_violation() YIELD class, check, property, node "
                        "RETURN class, check, property, node.name ORDER BY property") == [
        ("Function", "required_properties", "file_path", "planted"),
        ("Function", "property_types", "line_number", planted_function)]
    assert rows(writable, "CALL type_range_violation() YIELD source, target, rule "
                        "RETURN labels(target), rule") == [(["Module"], "CALLS.range")]
    assert rows(writable, "CALL missing_required_edge() YIELD node, rule RETURN labels(node), rule") == [
        (["Project"], "HAS_SOURCE.required")]

    refusal = error(writable, declare("error"))
    figures = {"functions": functions, "function_pct": percent(1, functions), "calls": calls,
               "calls_pct": percent(1, calls)}
    lines = "\n  ".join(line.format(**figures) for _, _, line in PLANTED)
    assert refusal.endswith(
        f"ontology declaration refused \u2014 stored data already violates {len(PLANTED)} error-level rule(s):\n  "
        f"{lines}\nFix the data, or declare the rule at 'warn' or 'advisory'; nothing was changed."), refusal
    # The refused declaration left the warn-level one in force.
    assert rows(writable, "CALL db.ontology.show() YIELD enforcement RETURN enforcement") == [("warn",)]
