"""The code-analysis and schema procedures on graphs that `vantrel-cli build` made, against the artifact's listing.

Each tree is built through the command line and queried through `vantrel-cli query`, as users do. The expected
rows are computed here from `graph_listing --artifact`, which reads the saved file without the query engine:
the unused functions from the node properties and use edges, the tests reaching a file from the IMPORTS edges,
the per-type edge counts from the edge lines, and the revision buckets of a multi-revision build from each node's
`revs` and `rev_fp` lists.
"""

import collections
import json
import os
import pathlib
import subprocess

import pytest

from built_graph import build
from conftest import CLI, built_tool
from test_revision_builds import parse_properties as properties_of, unescape

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
TREES = [FIXTURES / "loader" / "shop", FIXTURES / "python" / "app", FIXTURES / "build" / "typescript"]
USE_EDGES = {"CALLS", "REFERENCES_FN", "HANDLES", "IMPLEMENTED_BY", "DECORATES"}
PUBLIC = {"pub", "public", "export", "exported"}


Listing = collections.namedtuple("Listing", "nodes edges")


def listing(artifact):
    """nodes: [(type, id, properties)]; edges: [(type, source type, source id, target type, target id)]."""
    run = subprocess.run([str(built_tool("graph_listing")), "--artifact", str(artifact)], capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    nodes, edges = [], []
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "node":
            nodes.append((fields[1], unescape(fields[2]), properties_of(fields[4])))
        else:
            edges.append((fields[1], fields[2], unescape(fields[3]), fields[4], unescape(fields[5])))
    return Listing(nodes, edges)


def rows(artifact, statement):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json", statement],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return [tuple(row) for row in json.loads(run.stdout)["rows"]]


def failure(artifact, statement):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), statement], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 1, run.stdout
    return run.stderr


@pytest.fixture(scope="module", params=TREES, ids=lambda tree: tree.name)
def built(request, tmp_path_factory):
    artifact = build(request.param, tmp_path_factory.mktemp(request.param.name))
    return artifact, listing(artifact)


def unused_functions(graph, exclude_public=False, include_tests=False):
    used = {(t, i) for kind, _, _, t, i in graph.edges if kind in USE_EDGES}
    decorators = {(t, i) for kind, t, i, _, _ in graph.edges if kind == "DECORATES"}
    out = []
    for node_type, node_id, properties in graph.nodes:
        if node_type != "Function":
            continue
        last = node_id.replace(":", ".").rsplit(".", 1)[-1]
        if not include_tests and properties.get("is_test") == "true":
            continue
        if exclude_public and properties.get("visibility", "").strip('"') in PUBLIC:
            continue
        if last == "main" or (len(last) >= 2 and last.startswith("__") and last.endswith("__")):
            continue
        if (node_type, node_id) in used or (node_type, node_id) in decorators:
            continue
        if properties.get("called_by_name") == "true":
            continue
        out.append((node_id,))
    return sorted(out)


@pytest.mark.parametrize("arguments", [{}, {"exclude_public": True}, {"include_tests": True}])
def test_dead_code_lists_the_functions_nothing_uses(built, arguments):
    artifact, graph = built
    given = ", ".join(f"{key}: {str(value).lower()}" for key, value in arguments.items())
    got = rows(artifact, f"CALL dead_code({{{given}}}) YIELD node RETURN node.id")
    assert sorted(got) == unused_functions(graph, **arguments)


GO_DEAD_CODE = FIXTURES / "go" / "dead_code"


@pytest.fixture(scope="module")
def go_dead_code(tmp_path_factory):
    return build(GO_DEAD_CODE, tmp_path_factory.mktemp("go_dead_code"))


def test_dead_code_on_go_spares_init_and_interface_methods(go_dead_code):
    got = dict(rows(go_dead_code, "CALL dead_code() YIELD node RETURN node.id, node.file_path"))
    reached = {"main.init", "main.byAge.Len", "main.byAge.Swap", "main.byAge.Less", "main.Shape.Area",
               "main.Shape.Scale", "main.square.Area", "main.square.Scale", "main.label.String"}
    assert not reached & got.keys()
    assert {"main.square.Resize", "main.label.Unused", "main.neverUsed"} <= got.keys()
    assert set(got.values()) == {"main.go"}


def test_dead_code_on_go_spares_functions_used_as_values(go_dead_code):
    got = {row[0] for row in rows(go_dead_code, "CALL dead_code() YIELD node RETURN node.id")}
    assert not {"main.handler", "main.counter.Bump"} & got
    uses = rows(go_dead_code,
                "MATCH (a:Function)-[r:REFERENCES_FN]->(b:Function) RETURN a.id, b.id, r.line ORDER BY b.id")
    assert uses == [("main.main", "main.counter.Bump", 64), ("main.main", "main.handler", 62)]


# A package-level initializer belongs to no function, so no REFERENCES_FN edge starts there; the name it writes
# keeps the function.
def test_dead_code_on_go_spares_functions_of_package_level_tables(go_dead_code):
    got = {row[0] for row in rows(go_dead_code, "CALL dead_code() YIELD node RETURN node.id")}
    assert "main.helper" not in got


DEAD_CODE_CAUSES = FIXTURES / "dead_code_causes"


@pytest.fixture(scope="module")
def dead_code_causes(tmp_path_factory):
    artifact = build(DEAD_CODE_CAUSES, tmp_path_factory.mktemp("dead_code_causes"))
    return {row[0] for row in rows(artifact, "CALL dead_code() YIELD node RETURN node.id")}, artifact


# Each way a used function was once reported dead, with a function of the same fixture that nothing uses, which
# still is.
@pytest.mark.parametrize("used, unused", [
    # a method called on a value whose type the call does not state: no edge, but the call names it
    pytest.param("main/app.registry.add", "main/app.registry.drop", id="method-on-value-of-unstated-type"),
    # a package imported by a path that begins above the indexed folder, with no go.mod to say so
    pytest.param("shapes/shapes.Unit", "shapes/shapes.Orphan", id="go-import-path-above-the-root"),
    # the concrete method of an abstract class, and the subclass method its body calls through `this`
    pytest.param("web/schema.Schema.validate", "web/schema.Schema.neverCalled", id="abstract-class-method"),
    pytest.param("web/schema.Text.check", "web/schema.Schema.neverCalled", id="method-called-through-this"),
    # code outside every function: a callback handed to a top-level call, a package-level table
    pytest.param("web/schema.prepare", "web/schema.run", id="call-in-top-level-callback"),
    pytest.param("web/schema.define", "web/schema.run", id="call-in-top-level-initializer"),
    # a call inside an arrow function that its enclosing function returns
    pytest.param("web/schema.plural", "web/schema.run", id="call-in-returned-arrow-function"),
    # a call inside an arrow function bound to a local name that has no function record of its own
    pytest.param("web/schema.track", "web/schema.run", id="call-in-unrecorded-local-arrow-function"),
    # a function named by the code that uses it, not called: resolved by lexical scope, so a nested function
    # counts where its enclosing function passes, stores or returns it
    pytest.param("web/schema.options.format", "web/schema.unrelated.never", id="nested-arrow-function-returned-by-name"),
    pytest.param("web/schema.sorted.ascending", "web/schema.unrelated.never", id="nested-function-passed-by-name"),
    pytest.param("web/schema.collect", "web/schema.unrelated.never", id="function-stored-in-object-literal"),
    pytest.param("main/app.start", "main/app.registry.drop", id="go-package-level-table"),
    # a Go function of another package stored by index, called with type arguments, named by a method expression
    pytest.param("shapes/shapes.Encode", "shapes/shapes.Orphan", id="go-function-of-other-package-stored-by-index"),
    pytest.param("shapes/shapes.NewSet", "shapes/shapes.Orphan", id="go-generic-call-with-type-arguments"),
    pytest.param("shapes/shapes.Square.Grow", "shapes/shapes.Square.Shrink", id="go-method-expression"),
    # a function of another module read as a member of the namespace import that binds it
    pytest.param("web/format.replacer", "web/format.unusedFormat", id="member-of-namespace-import-as-value"),
    # functions declared inside a macro call's body
    pytest.param("crate::engine::Gate::toggle", "crate::engine::Gate::stale", id="item-inside-macro-call"),
    pytest.param("crate::engine::Gate::flip", "crate::engine::Gate::stale", id="method-of-item-in-macro"),
    # a method whose only caller is a method written inside a macro call in the impl block
    pytest.param("crate::engine::Pipe::drain", "crate::engine::Pipe::unused_drain", id="caller-in-macro-in-impl"),
    pytest.param("crate::engine::Pipe::read", "crate::engine::Pipe::unused_drain", id="method-in-macro-in-impl"),
    # Rust code outside every function: a static's initializer, the arguments of a macro call among the items
    pytest.param("crate::engine::wake_noop", "crate::engine::stale_hook", id="rust-static-initializer"),
    pytest.param("crate::engine::checked", "crate::engine::stale_hook", id="rust-macro-call-among-items"),
    # the expansion of a macro defined among the items, or inside a braced macro call, and a static in such a call
    pytest.param("crate::engine::hook_target", "crate::engine::stale_hook", id="rust-macro-definition-expansion"),
    pytest.param("crate::engine::Tracer::id_of", "crate::engine::stale_hook", id="rust-macro-definition-in-macro-call"),
    pytest.param("crate::engine::table_entry", "crate::engine::stale_hook", id="rust-static-in-macro-call"),
    # a function passed to a call with its type arguments
    pytest.param("crate::engine::raw_clone", "crate::engine::raw_stale", id="rust-generic-function-as-argument"),
])
def test_dead_code_spares_used_functions_whatever_hides_the_use(dead_code_causes, used, unused):
    dead, artifact = dead_code_causes
    functions = {row[0] for row in rows(artifact, "MATCH (f:Function) RETURN f.id")}
    assert {used, unused} <= functions
    assert used not in dead
    assert unused in dead


def test_functions_named_as_values_are_referenced_from_the_function_in_whose_scope_they_are(dead_code_causes):
    _, artifact = dead_code_causes
    uses = rows(artifact, "MATCH (a:Function)-[r:REFERENCES_FN]->(b:Function) WHERE a.file_path = 'web/schema.ts' "
                          "RETURN a.id, b.id ORDER BY a.id, b.id")
    assert uses == [("web/schema.options", "web/schema.options.format"), ("web/schema.sink", "web/schema.collect"),
                    ("web/schema.sorted", "web/schema.sorted.ascending")]


# Two modules define `replacer`: the name alone decides nothing, the import decides.
def test_functions_of_other_modules_named_as_values_are_referenced_where_the_import_points(dead_code_causes):
    _, artifact = dead_code_causes
    uses = rows(artifact, "MATCH (a:Function)-[r:REFERENCES_FN]->(b:Function) WHERE a.file_path = 'web/report.ts' "
                          "RETURN a.id, b.id ORDER BY a.id, b.id")
    assert uses == [("web/report.render", "web/format.replacer"), ("web/report.settle", "web/legacy.onDone")]


def test_calls_through_an_import_path_above_the_root_and_into_macro_bodies_are_edges(dead_code_causes):
    _, artifact = dead_code_causes
    calls = rows(artifact, "MATCH (a:Function)-[:CALLS]->(b:Function) WHERE a.id <> b.id RETURN a.id, b.id")
    assert ("main/app.main", "shapes/shapes.Unit") in calls
    assert ("crate::engine::start", "crate::engine::Gate::toggle") in calls
    assert ("crate::engine::Gate::toggle", "crate::engine::Gate::flip") in calls
    assert ("crate::engine::pump", "crate::engine::Pipe::read") in calls
    assert ("crate::engine::Pipe::read", "crate::engine::Pipe::drain") in calls


def reaching_tests(graph, path, max_depth):
    files = {node_id for node_type, node_id, _ in graph.nodes if node_type == "File"}
    tests = {(t, i) for t, i, p in graph.nodes if p.get("is_test") == "true"}
    importers = collections.defaultdict(list)
    for kind, source_type, source_id, target_type, target_id in graph.edges:
        if kind == "IMPORTS" and target_type == "File":
            importers[target_id].append((source_type, source_id))
    if path not in files:
        return []
    depth = {("File", path): 0}
    queue = collections.deque([("File", path)])
    while queue:
        node = queue.popleft()
        if depth[node] >= max_depth or node[0] != "File":
            continue
        for source in importers[node[1]]:
            if source not in depth:
                depth[source] = depth[node] + 1
                queue.append(source)
    return sorted((i, d) for (t, i), d in depth.items() if d >= 1 and (t, i) in tests)


@pytest.mark.parametrize("max_depth", [1, 10])
def test_affected_tests_follow_imports_to_the_changed_file(built, max_depth):
    artifact, graph = built
    files = sorted(node_id for node_type, node_id, _ in graph.nodes if node_type == "File")
    assert files
    answered = []
    for path in files:
        got = rows(artifact, f"CALL affected_tests({{files: ['{path}'], max_depth: {max_depth}}}) "
                             "YIELD test_file, depth RETURN test_file, depth")
        assert got == reaching_tests(graph, path, max_depth), path
        answered += got
    test_files = {i for t, i, p in graph.nodes if t == "File" and p.get("is_test") == "true"}
    if any(kind == "IMPORTS" and s == "File" and i in test_files and t == "File" for kind, s, i, t, _ in graph.edges):
        assert answered


def test_refresh_stats_counts_edges_per_type_triple(built):
    artifact, graph = built
    counts = collections.Counter((s, kind, t) for kind, s, _, t, _ in graph.edges)
    expected = sorted((s, kind, t, n) for (s, kind, t), n in counts.items())
    assert rows(artifact, "CALL refresh_stats() YIELD src_type, edge_type, tgt_type, count "
                          "RETURN src_type, edge_type, tgt_type, count") == expected


def test_schema_listings_agree_with_the_listing(built):
    artifact, graph = built
    types = sorted({node_type for node_type, _, _ in graph.nodes})
    assert rows(artifact, "CALL db.labels()") == [(t,) for t in types]
    assert rows(artifact, "CALL db.relationshipTypes()") == [(k,) for k in sorted({e[0] for e in graph.edges})]
    assert rows(artifact, "CALL db.graph_stats() YIELD node_count, edge_count, label_count, relationship_type_count "
                          "RETURN node_count, edge_count, label_count, relationship_type_count") == [
        (len(graph.nodes), len(graph.edges), len(types), len({e[0] for e in graph.edges}))]
    ids = collections.Counter(node_id for node_type, node_id, _ in graph.nodes if node_type == "Function")
    assert rows(artifact, "CALL db.property_uniqueness({node_type: 'Function', property: 'id'}) "
                          "YIELD is_unique, violation_count, distinct_count "
                          "RETURN is_unique, violation_count, distinct_count") == [
        (bool(ids) and max(ids.values()) == 1, sum(ids.values()) - len(ids), len(ids))]


def test_per_type_properties_and_value_statistics_agree_with_the_listing(built):
    artifact, graph = built
    properties = collections.defaultdict(set)
    for node_type, _, node_properties in graph.nodes:
        properties[node_type].update(node_properties)
    # The recorded columns include those no node of the type fills, which the listing does not show.
    schema = rows(artifact, "CALL db.schema() YIELD nodeType, properties RETURN nodeType, properties")
    assert [node_type for node_type, _ in schema] == sorted(properties)
    for node_type, names in schema:
        assert names == sorted(names) and properties[node_type] <= set(names), node_type
    ids = [node_id for node_type, node_id, _ in graph.nodes if node_type == "Function"]
    assert rows(artifact, "CALL db.property_stats({node_type: 'Function', property: 'id'}) "
                          "YIELD value_count, null_count, distinct_count AS d RETURN value_count, null_count, d") == [
        (len(ids), 0, len(set(ids)))]


def json_rows(artifact, statement):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json", statement],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def test_schema_visualization_draws_the_labels_and_the_recorded_type_combinations(built):
    artifact, graph = built
    labels = sorted({node_type for node_type, _, _ in graph.nodes})
    index_rows = json_rows(artifact, "CALL db.indexes() YIELD name, labelsOrTypes RETURN name, labelsOrTypes")
    constraint_rows = json_rows(artifact, "CALL db.constraints() YIELD name, labelsOrTypes RETURN name, labelsOrTypes")
    nodes = [{"id": position, "labels": [label],
              "properties": {"name": label,
                             "indexes": [name for name, covered in index_rows if label in covered],
                             "constraints": [name for name, covered in constraint_rows if label in covered]}}
             for position, label in enumerate(labels)]
    # A connection type records the types its edges start and end at; every pairing of the two is drawn.
    sources, targets = collections.defaultdict(set), collections.defaultdict(set)
    for kind, source_type, _, target_type, _ in graph.edges:
        sources[kind].add(source_type)
        targets[kind].add(target_type)
    pairs = [(kind, s, t) for kind in sorted(sources) for s in sorted(sources[kind]) for t in sorted(targets[kind])]
    relationships = [{"id": number, "start": labels.index(s), "end": labels.index(t), "type": kind, "properties": {}}
                     for number, (kind, s, t) in enumerate(pairs)]
    assert json_rows(artifact, "CALL db.schema.visualization()") == [[nodes, relationships]]


def test_no_revisions_on_a_working_tree_build(built):
    artifact, _ = built
    assert failure(artifact, "CALL rev_diff({from: 'r1', to: 'r2'})").endswith(
        "error: Cypher execution error: CALL rev_diff: this graph has no `revs` property \u2014 it is not a multi-rev "
        "graph. Build one with a multi-rev code-graph builder (vantrel: build --revs v1,v2).\n")


HISTORY = [
    {"pkg/a.py": "def foo():\n    return 1\n\n\ndef bar():\n    return foo()\n",
     "pkg/b.py": "def keep():\n    return 2\n"},
    {"pkg/a.py": "def foo():\n    x = 1\n    return x\n\n\ndef baz():\n    return foo()\n",
     "pkg/b.py": "def keep():\n    return 2\n"},
    {"pkg/a.py": "def baz():\n    return 3\n\n\ndef bar():\n    return 4\n",
     "pkg/b.py": "def keep(y):\n    return y\n"},
]
TAGS = ["r1", "r2", "r3"]


@pytest.fixture(scope="module")
def multi_revision(tmp_path_factory):
    base = tmp_path_factory.mktemp("revisions")
    repo = base / "project"
    repo.mkdir()
    env = dict(os.environ, GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")

    def git(*args):
        subprocess.run(["git", *args], cwd=repo, check=True, capture_output=True, env=env)

    git("init", "-q")
    for tag, files in zip(TAGS, HISTORY):
        for name, text in files.items():
            (repo / name).parent.mkdir(parents=True, exist_ok=True)
            (repo / name).write_text(text)
        git("add", "-A")
        git("-c", "user.email=dev@example.invalid", "-c", "user.name=dev", "commit", "-q", "-m", tag)
        git("tag", tag)
    artifact = base / "all.tsl"
    run = subprocess.run([str(CLI), "build", str(repo), "-o", str(artifact), "--revs", *TAGS], capture_output=True,
                         text=True, check=False, env=env)
    assert run.returncode == 0, run.stderr
    return artifact, listing(artifact)


def revision_buckets(graph, old, new):
    out = []
    for node_type, node_id, properties in graph.nodes:
        if "revs" not in properties:
            continue
        revs = json.loads(properties["revs"])
        fingerprints = json.loads(properties["rev_fp"]) if "rev_fp" in properties else None
        if new in revs and old not in revs:
            out.append(("added", node_type, node_id))
        elif old in revs and new not in revs:
            out.append(("removed", node_type, node_id))
        elif old in revs and new in revs and fingerprints is not None:
            if fingerprints[revs.index(old)] != fingerprints[revs.index(new)]:
                out.append(("changed", node_type, node_id))
    return sorted(out, key=lambda row: (row[0], row[2]))


@pytest.mark.parametrize("old,new", [(a, b) for a in TAGS for b in TAGS])
def test_rev_diff_buckets_each_entity_by_its_revisions(multi_revision, old, new):
    artifact, graph = multi_revision
    expected = revision_buckets(graph, old, new)
    if old != new:
        # The history renames, removes and reshapes functions between every pair of revisions.
        assert expected
    assert rows(artifact, f"CALL rev_diff({{from: '{old}', to: '{new}'}}) YIELD bucket, type, qualified_name "
                          "RETURN bucket, type, qualified_name") == expected


def test_rev_diff_names_the_revisions_it_has(multi_revision):
    artifact, _ = multi_revision
    assert failure(artifact, "CALL rev_diff({from: 'r1', to: 'r9'})").endswith(
        "error: Cypher execution error: CALL rev_diff: revision r9 is not present in this graph. "
        "Available revs: [r1, r2, r3].\n")
