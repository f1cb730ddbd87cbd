"""CALLS edges of TypeScript and JavaScript packages, checked against the TypeScript compiler's type checker.

A graph is built from each package's sources with `vantrel-cli build` and its edges read back with
`vantrel-cli query`, the road a user takes. `typescript_call_oracle.cjs` asks the type checker of the pinned
compiler where every call of the same files goes. The checker's answer for a call is a declaration (file and
line); when it is a function with a body in the package, the pair (enclosing function, that function) is an
oracle pair.

precision: of the edges' call lines where the checker names a declaration for every call on the line (none of
  them an interface or abstract member, which any implementation may answer), the share whose callee is one of
  those declarations;
recall: of the oracle pairs, the share the graph holds as a CALLS edge.

Every difference is counted under a named rule and the report printed; the floors sit a little under what is
measured, so that a regression fails.
"""

import collections
import json
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR, REPO_ROOT

CLI = BUILD_DIR / "bin" / "vantrel-cli"
CORPUS = REPO_ROOT / "tests" / "corpus" / "typescript"
MODULES = CORPUS / "node_modules"
COMPILER = MODULES / "typescript"
ORACLE = REPO_ROOT / "tests" / "python" / "typescript_call_oracle.cjs"
EXTENSIONS = (".ts", ".tsx", ".js", ".jsx", ".mjs")

# A fixed set of package source folders per language, small enough to check in well under two minutes: the
# graph and the checker read the same files.
PACKAGES = {
    "typescript": ["immer/src", "mobx/src", "@trpc/server/src"],
    "javascript": ["axios/lib", "express/lib", "commander/lib", "yargs/build/lib"],
}
# language -> (precision floor, recall floor)
FLOORS = {
    "typescript": (0.98, 0.88),
    "javascript": (0.97, 0.91),
}

FUNCTIONS = "MATCH (f:Function) RETURN f.qualified_name, f.file_path, f.line_number"
EDGES = (
    "MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.qualified_name, a.file_path, a.line_number, "
    "b.qualified_name, b.file_path, b.line_number, r.call_lines"
)


pytestmark = [pytest.mark.long_running]


def query(graph, text):
    run = subprocess.run([str(CLI), "query", "--graph", str(graph), "--format", "json", text],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def call_lines(value):
    if isinstance(value, list):
        return [int(v) for v in value]
    return [int(v) for v in str(value).replace(" ", "").split(",") if v]


def source_files(root):
    return sorted(str(p) for p in root.rglob("*") if p.is_file() and p.name.endswith(EXTENSIONS)
                  and not p.name.endswith(".d.ts"))


def package_facts(root, scratch):
    """The graph's functions and edges and the checker's call sites of one package folder."""
    graph = scratch / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(root), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    functions = collections.defaultdict(set)
    for name, file_path, line in query(graph, FUNCTIONS):
        functions[(file_path, int(line))].add(name)
    edges = [((a_file, int(a_line)), (b_file, int(b_line)), call_lines(lines))
             for _, a_file, a_line, _, b_file, b_line, lines in query(graph, EDGES)]
    graph.unlink()
    oracle = subprocess.run([shutil.which("node"), str(ORACLE), str(COMPILER), str(root)],
                            input="".join(f"{p}\n" for p in source_files(root)),
                            capture_output=True, text=True, check=True)
    sites = [json.loads(line) for line in oracle.stdout.splitlines()]
    return functions, edges, sites


def compare(functions, edges, sites, report):
    """Adds one package's counts and difference rules to `report`."""
    rules = report["rules"]
    # (caller, line) -> the checker's targets of the calls on that line; None for a call it names nothing for.
    by_site = collections.defaultdict(list)
    oracle_pairs = collections.defaultdict(list)
    for site in sites:
        caller = next(((site["file"], line) for line in site["callers"] if (site["file"], line) in functions), None)
        if caller is None:
            report["calls_outside_functions"] += 1
            continue
        target = site["target"]
        key = None if target is None else (target["file"], target["line"], target["project"], target["body"])
        by_site[(caller, site["line"])].append(key)
        if key is not None and target["project"] and target["body"]:
            oracle_pairs[(caller, (target["file"], target["line"]))].append(site["line"])
    edge_pairs = {(caller, callee) for caller, callee, _ in edges}
    edge_lines = collections.defaultdict(set)
    for caller, callee, lines in edges:
        for line in lines:
            edge_lines[(caller, line)].add(callee)

    for caller, callee, lines in edges:
        for line in lines:
            targets = by_site.get((caller, line))
            if targets is None:
                rules["edge line: the checker sees no call there"] += 1
                continue
            if any(t is None for t in targets):
                rules["edge line: the checker names no declaration for a call there"] += 1
                continue
            if any(t[2] and not t[3] for t in targets):
                # An interface or abstract member: any implementation may run, so no single callee is confirmed.
                rules["edge line: the checker names a project member without a body (interface, abstract)"] += 1
                continue
            report["edges_judged"] += 1
            if any(t[2] and (t[0], t[1]) == callee for t in targets):
                report["edges_confirmed"] += 1
            elif not any(t[2] for t in targets):
                rules["wrong edge: the callee is outside the package (built-in, standard library, package)"] += 1
            else:
                rules["wrong edge: another project function"] += 1

    for (caller, callee), lines in oracle_pairs.items():
        report["pairs"] += 1
        if (caller, callee) in edge_pairs:
            report["pairs_found"] += 1
        elif callee not in functions:
            rules["missed pair: the callee definition is not a graph node"] += 1
        elif any(edge_lines.get((caller, line)) for line in lines):
            rules["missed pair: the call line links elsewhere"] += 1
        else:
            rules["missed pair: no edge at the call line"] += 1
    report["definitions_missing"] += len({callee for _, callee in oracle_pairs if callee not in functions})


def format_report(language, report):
    precision = report["edges_confirmed"] / max(report["edges_judged"], 1)
    recall = report["pairs_found"] / max(report["pairs"], 1)
    lines = [
        f"{language}: packages {PACKAGES[language]}",
        f"  precision {precision:.3f} ({report['edges_confirmed']}/{report['edges_judged']} edge lines)",
        f"  recall    {recall:.3f} ({report['pairs_found']}/{report['pairs']} oracle pairs)",
        f"  oracle targets not in the graph: {report['definitions_missing']}; "
        f"calls outside any graph function: {report['calls_outside_functions']}",
    ]
    lines.extend(f"    {count:6d}  {rule}" for rule, count in sorted(report["rules"].items(), key=lambda i: -i[1]))
    return "\n".join(lines), precision, recall


@pytest.mark.parametrize("language", sorted(PACKAGES))
def test_calls_agree_with_the_type_checker(language, tmp_path):
    if shutil.which("node") is None:
        pytest.skip("node is not installed")
    if not COMPILER.is_dir():
        pytest.fail(f"{COMPILER} is missing: scripts/setup installs the corpus")
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    report = collections.Counter()
    report["rules"] = collections.Counter()
    for package in PACKAGES[language]:
        compare(*package_facts(MODULES / package, tmp_path), report)
    text, precision, recall = format_report(language, report)
    print(text)
    assert report["edges_judged"] > 0 and report["pairs"] > 0, text
    precision_floor, recall_floor = FLOORS[language]
    assert precision >= precision_floor, text
    assert recall >= recall_floor, text


FIXTURES = REPO_ROOT / "tests" / "fixtures" / "typescript"
CALLS = "MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.qualified_name, b.qualified_name"
EXTENDS = "MATCH (a)-[:EXTENDS]->(b) RETURN labels(a), a.qualified_name, labels(b), b.qualified_name"
IMPLEMENTS = "MATCH (a)-[:IMPLEMENTS]->(b) RETURN labels(a), a.qualified_name, labels(b), b.qualified_name"
CLASSES = "MATCH (c:Class) RETURN c.qualified_name"
HAS_METHOD = "MATCH (c)-[:HAS_METHOD]->(f) RETURN c.qualified_name, f.qualified_name"


def rows(graph, text):
    return sorted(tuple(x if not isinstance(x, list) else tuple(x) for x in row) for row in query(graph, text))


@pytest.fixture(scope="module")
def fixture_graphs(tmp_path_factory):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    graphs = {}
    for name in ("call_bindings", "type_relations", "plugin_hooks"):
        graph = tmp_path_factory.mktemp(name) / "g.tsl"
        run = subprocess.run([str(CLI), "build", str(FIXTURES / name), "--output", str(graph)],
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        graphs[name] = graph
    return graphs


# Every edge of each small tree, exactly. call_bindings: a Map's `get` is no project method, a bare name no
# method, a package import and a parameter no project function; an import, a typed parameter, a constructed
# local and `this` reach theirs. type_relations: interfaces extend interfaces and stay interfaces; a name no
# file defines becomes an external class.
EXPECTED = [
    pytest.param("call_bindings", CALLS, [
        ("app.constructed", "registry.Registry.get"),
        ("app.titled", "app.label"),
        ("app.titled", "util.normalize"),
        ("app.typed", "registry.Registry.get"),
        ("registry.Registry.describe", "registry.Registry.get"),
    ], id="calls"),
    # plugin_hooks: the hooks of a default-exported object, an arrow-valued property of an exported object and
    # a class-field arrow function are functions of their own that call the helpers; a hook object returned from
    # a factory lends its calls to the factory.
    pytest.param("plugin_hooks", CALLS, [
        ("plugin.Panel.handle", "helpers.work"),
        ("plugin.default.transform", "helpers.transformSource"),
        ("plugin.makePlugin", "helpers.transformSource"),
        ("plugin.routes.shouldServe", "helpers.checkLoadingAccess"),
    ], id="plugin-hooks"),
    # schemas/classic: an abstract class and its subclasses beside an interface and a constant of the same name
    # in another module, each relation between the types of its own module.
    pytest.param("type_relations", EXTENDS, [
        (("Class",), "schemas.TextSchema", ("Class",), "schemas.Schema"),
        (("Class",), "schemas.ListSchema", ("Class",), "schemas.Schema"),
        (("Interface",), "classic.NumberSchema", ("Interface",), "classic.Schema"),
        (("Class",), "shapes.Child", ("Class",), "shapes.Base"),
        (("Interface",), "shapes.Named", ("Interface",), "shapes.Shape"),
        (("Interface",), "shapes.Styled", ("Class",), "Printable"),
        (("Interface",), "shapes.Styled", ("Interface",), "shapes.Named"),
    ], id="extends"),
    pytest.param("type_relations", IMPLEMENTS, [
        (("Class",), "shapes.Square", ("Interface",), "shapes.Named"),
    ], id="implements"),
    pytest.param("type_relations", CLASSES, [("Printable",), ("schemas.ListSchema",), ("schemas.Schema",),
                                             ("schemas.TextSchema",), ("shapes.Base",), ("shapes.Child",),
                                             ("shapes.Square",)], id="classes"),
    pytest.param("type_relations", HAS_METHOD, [
        ("classic.NumberSchema", "classic.NumberSchema.min"), ("classic.Schema", "classic.Schema.parse"),
        ("schemas.ListSchema", "schemas.ListSchema.check"), ("schemas.Schema", "schemas.Schema.parse"),
        ("schemas.TextSchema", "schemas.TextSchema.check"), ("shapes.Named", "shapes.Named.label"),
        ("shapes.Shape", "shapes.Shape.area"), ("shapes.Square", "shapes.Square.area"),
        ("shapes.Square", "shapes.Square.label"), ("shapes.Styled", "shapes.Styled.color"),
    ], id="has-method"),
]


@pytest.mark.parametrize("tree, text, expected", EXPECTED)
def test_fixture_edges_are_exactly_these(fixture_graphs, tree, text, expected):
    assert rows(fixture_graphs[tree], text) == sorted(expected)
